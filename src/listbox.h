// The scrolling list of text lines of the menus, the map editor, the lobby
// and the chat windows. A screen keeps one in its statics, places it with
// init, fills it with additem, and calls check once a tick: scroll arrows,
// arrow keys and the wheel, click selection, then drawing.
#pragma once

#include "button.h"

#include <string>
#include <vector>

// Pixel height of one row.
const int LISTBOX_ROW = 13;
// A list that reaches this many items drops its oldest for each new one, so
// a long chat keeps its latest lines.
const int LISTBOX_MAX_ITEMS = 32767;

class _listbox {
public:
    _button up, down; // scroll arrows, right of the list area's top and bottom

    _listbox() = default;

    // Empties the list; the list area is _w - 10 wide, the arrows take the
    // column right of it. The wheel position is taken as seen.
    void init(int _x, int _y, int _w, int _h);
    void addline(const std::string& text);
    // Each line of text (split at "\n", empty lines kept) becomes an item;
    // with textwrapping each is wrapped at the list's width between words,
    // and a word wider than the list is broken at its edge.
    void additem(const std::string& text, bool textwrapping);
    void clear();
    // Byte order; the selection index and offset stay, so they name
    // whatever item now sits there.
    void sort();

    int size() const { return static_cast<int>(list.size()); }
    // Empty for an index outside the list.
    std::string getitem(int i) const;
    // Null when nothing (or an index outside the list) is selected.
    const std::string* selected() const;
    int getsel() const { return sel; }
    void setsel(int i) { sel = i; }
    void unselect() { sel = -1; }

    // Moves the top row by n, kept within the list.
    void scroll(int n);
    void scroll_to_end();

    int get_x() const { return x; }
    int get_y() const { return y; }
    int get_w() const { return w; } // the list area's width
    int get_h() const { return h; }
    int get_offset() const { return offset; } // the item in the top row

    void check(bool selectable);
    // textonly leaves out the frame, the selection and the arrows;
    // reverseorder puts the newest item in the bottom row.
    void draw(float alpha, bool textonly, bool reverseorder);

private:
    std::string broken_word(const std::string& line, const std::string& word);
    bool over_rows() const;
    bool over_box() const;

    int x = 0, y = 0, w = 0, h = 0;
    int sel = -1;
    int offset = 0;
    int delay = 0; // ticks before the arrows, keys or wheel act again
    int mouse_zval = 0;
    std::vector<std::string> list;
};

// Text from outside as a list shows it: control bytes as "?".
std::string shown_text(const std::string& text);
// A line from outside into a chat box: control bytes shown as "?", wrapped
// to the box, the box scrolled to its end.
void add_line(_listbox& box, const std::string& text);
