// The one-line text entry field: names on the options screen, the map name
// in the editor, and the chat lines. check takes every pending key from
// Allegro's key buffer, edits the text around a caret (insert or overwrite)
// and scrolls it in steps of 40 pixels when the caret leaves the box.
#pragma once

#include "platform/colour.h"

#include <string>

// What a widget's check returns while nothing has been entered or chosen.
// A typed line with exactly this text can't be told from no entry.
extern const char* const NOTHING_YET; // "/NOTHING YET/"

class _textline {
public:
    _textline() = default;

    // reset, then the box and the limit: the highest caret position at
    // which a character may still be typed, 0 for none.
    void init(int _x, int _y, int _w, int _h, bool _enter_clears, int charlimit);
    // Empty, caret at the start, unscrolled, insert mode, focused.
    void reset();
    // The caret goes to the end; the scroll stays.
    void set_text(const std::string& text);
    std::string current_text() const { return edittext; }
    void set_color(int c) { color = c; }
    void enable() { focused = true; }
    void disable() { focused = false; }
    bool is_focused() const { return focused; }
    int get_caret() const { return caret; }
    int get_offset() const { return offset; }
    bool insert_mode() const { return insert; }
    // A click of this tick inside the box, edges included.
    bool mouseclicked() const;

    // Takes the pending keys and draws the line: the entered text when
    // Enter ends a line that clears on Enter (later keys stay in the
    // buffer), else NOTHING_YET. An unfocused line leaves the keys
    // where they are.
    std::string check(float bgalpha);
    // One key as readkey gives it (key code in the high byte, character in
    // the low byte); true when it entered a line, whose text is then in
    // `entered`.
    bool key(int k, std::string& entered);
    void draw(float bgalpha) const;

private:
    int width_to(int chars) const; // of the first `chars` characters
    void caret_right_shows();
    void caret_left_shows();

    bool focused = true;
    bool enter_clears = true;
    bool insert = true;
    int color = qf_rgb(255, 255, 255);
    int caret = 0;
    int limit = 0;
    int x = 0, y = 0, w = 0, h = 0;
    int offset = 0; // horizontal scroll in pixels
    std::string edittext;
};
