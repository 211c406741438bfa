// Push buttons. A screen keeps its buttons in its statics, sets each up once
// with init, and every tick calls check (which queues its look and plays the
// press sound) and then clicked. Buttons read Allegro's live mouse_x and
// mouse_y and the tick's button bits (mouse_buttons), not the tick's click
// edges.
#pragma once

#include <string>

#include "platform/bitmap.h"

struct _button {
    bool click = false;  // armed: the left button was seen held over it
    bool rclick = false; // the same for the right button
    bool sound = false;  // the press sound was played for this press
    int type = -1;       // look and hit area 0..6; -1 draws nothing
    int textw = 0, texth = 0;
    float texta = 0.0f; // type 1's text opacity, fading between 0.6 and 1
    std::string text;
    bool clickable = false; // false until init
    short x = -1, y = -1;
    short w = 0, h = 0;
    int color = 0;
    gfx::Bitmap* picture = nullptr; // not owned

    _button() = default;
    // A copy never carries a pending click or press sound.
    _button(const _button& o);
    _button& operator=(const _button& o);

    void init(int ix, int iy, int iw, int ih, const std::string& itext, gfx::Bitmap* ipicture,
              int itype, int icolor);
    void init(int ix, int iy, int iw, int ih, const std::string& itext, int itype, int icolor);
    void init(int ix, int iy, int iw, int ih, int itype);
    void rename(const std::string& newtext);
    void recolor(int newcolor) { color = newcolor; }
    std::string get_text() const { return text; }

    bool mouseover() const;
    bool mousedown() const;
    bool rmousedown() const;
    // True once, when a press that was seen over the button is released over
    // it; false while the button is not clickable.
    bool clicked();
    bool rclicked();

    void draw() const;
    void draw_disabled() const;
    void check();

private:
    void measure();
};

// Two black outlines round a button (Start!): its rectangle grown by 3
// pixels on every side, and its rectangle.
void frame_button(const _button& b);
