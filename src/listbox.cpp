#include "listbox.h"

#include "draw.h"
#include "mouse.h"
#include "names.h"
#include "platform/input.h"
#include "ticks.h"

#include <algorithm>

static const int WHITE = qf_rgb(255, 255, 255);
static const int GREY = qf_rgb(128, 128, 128);
// Ticks an arrow, key or held button waits before it acts again: one row
// every 6 ticks while held.
static const int REPEAT_DELAY = 5;

void _listbox::init(int _x, int _y, int _w, int _h) {
    clear();
    x = _x;
    y = _y;
    w = _w - 10;
    h = _h;
    up.init(x + w + 1, y - 1, 10, 10, 0);
    down.init(x + w + 1, y + h - 9, 10, 10, 0);
    mouse_zval = input::mouse_wheel();
}

void _listbox::addline(const std::string& text) {
    if (size() >= LISTBOX_MAX_ITEMS) {
        // The selection and the top row follow their items.
        list.erase(list.begin());
        if (sel >= 0) --sel;
        if (offset > 0) --offset;
    }
    list.push_back(text);
}

// The words of a line are the texts between single blanks, so two blanks in
// a row give an empty word and the wrapped line keeps both.
static std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = text.find(sep); i != std::string::npos; i = text.find(sep, start)) {
        out.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

// A word as wide as a whole line can't move to a line of its own: it goes on
// the current one and is broken where that reaches the edge, its rest on the
// lines after. What is left of it starts the next line.
std::string _listbox::broken_word(const std::string& line, const std::string& word) {
    // Wrapped lines stay under the width less 3, as whole words do.
    const int widest = w - 4;
    std::string rest = word;
    if (!line.empty()) {
        const std::string start = line + " ";
        const size_t n = normal.fit(rest, widest - normal.width(start));
        if (normal.width(start + rest.substr(0, n)) <= widest) {
            addline(start + rest.substr(0, n));
            rest.erase(0, n);
        } else {
            addline(line);
        }
    }
    while (!rest.empty() && normal.width(rest) > widest) {
        const size_t n = normal.fit(rest, widest);
        addline(rest.substr(0, n));
        rest.erase(0, n);
    }
    return rest;
}

void _listbox::additem(const std::string& text, bool textwrapping) {
    for (const std::string& piece : split(text, '\n')) {
        if (!textwrapping) {
            addline(piece);
            continue;
        }
        std::string line;
        for (const std::string& word : split(piece, ' ')) {
            if (normal.width(word) >= w - 3) {
                line = broken_word(line, word);
                continue;
            }
            if (normal.width(line + " " + word) >= w - 3) {
                addline(line);
                line.clear();
            } else if (!line.empty()) {
                line += " ";
            }
            line += word;
        }
        addline(line);
    }
}

void _listbox::clear() {
    list.clear();
    sel = -1;
    offset = 0;
    delay = 0;
}

void _listbox::sort() {
    // std::string compares bytes as unsigned characters, as strcmp does.
    std::sort(list.begin(), list.end());
    // A long sort must not be followed by a burst of catch-up ticks.
    counter.store(0);
}

std::string _listbox::getitem(int i) const {
    if (i < 0 || i >= size()) return std::string();
    return list[static_cast<size_t>(i)];
}

const std::string* _listbox::selected() const {
    if (sel < 0 || sel >= size()) return nullptr;
    return &list[static_cast<size_t>(sel)];
}

void _listbox::scroll(int n) {
    offset += n;
    if (offset > size() - h / LISTBOX_ROW) offset = size() - h / LISTBOX_ROW;
    if (offset < 0) offset = 0;
}

void _listbox::scroll_to_end() {
    offset = std::max(0, size() - h / LISTBOX_ROW);
}

// The rows leave out the two rightmost pixels, where the frame runs.
bool _listbox::over_rows() const {
    return x < input::mouse_x() && input::mouse_x() < x + w - 2 && y < input::mouse_y() &&
           input::mouse_y() < y + h;
}

bool _listbox::over_box() const {
    return x < input::mouse_x() && input::mouse_x() < x + w && y < input::mouse_y() &&
           input::mouse_y() < y + h;
}

void _listbox::check(bool selectable) {
    if (delay > 0) {
        --delay;
    } else if (up.mousedown()) {
        scroll(-1);
        delay = REPEAT_DELAY;
    } else if (down.mousedown()) {
        scroll(1);
        delay = REPEAT_DELAY;
    } else if (sel != -1 && input::key_down(input::K_UP)) {
        // With the mouse elsewhere the key is not for this list, and the
        // Down key and the wheel are not looked at either.
        if (over_rows()) {
            if (sel > 0) --sel;
            if (sel < offset) scroll(-1);
            delay = REPEAT_DELAY;
        }
    } else if (sel != -1 && input::key_down(input::K_DOWN)) {
        if (over_rows()) {
            if (sel < size() - 1) ++sel;
            // Kept off the bottom row while more items follow.
            if (sel > offset + h / LISTBOX_ROW - 2) scroll(1);
            delay = REPEAT_DELAY;
        }
    } else if (input::mouse_wheel() != mouse_zval) {
        // One row a tick, however many notches turned.
        if (over_box()) scroll(input::mouse_wheel() > mouse_zval ? -1 : 1);
        mouse_zval = input::mouse_wheel();
    }

    if (selectable && mouse_clicked() && over_rows()) {
        sel = offset + (input::mouse_y() - y) / LISTBOX_ROW;
        if (sel >= size()) sel = -1; // below the last item
    }
    draw(1.0f, false, false);
}

void _listbox::draw(float alpha, bool textonly, bool reverseorder) {
    buffer_rectfill(x, y, x + w + 10, y + h, qf_rgb(0, 0, 0), std::max(0.0f, alpha - 0.35f));
    if (!textonly) buffer_rect(x, y, x + w, y + h, GREY, 1.0f);
    for (int i = 0; offset + i < size() && LISTBOX_ROW * (i + 1) <= h; ++i) {
        if (!textonly && offset + i == sel)
            buffer_rectfill(x, y + LISTBOX_ROW * i, x + w, y + LISTBOX_ROW * (i + 1), GREY, 0.5f);
        // A row's text a pixel below its top: the first row's letters clear
        // the box's outline, and a 12-pixel line still ends inside its row.
        if (reverseorder)
            clipped_textout_ex(normal, list[static_cast<size_t>(size() - 1 - i)], x + 2,
                               y + h - LISTBOX_ROW * (i + 1) + 1, w - 3, WHITE, alpha);
        else
            clipped_textout_ex(normal, list[static_cast<size_t>(offset + i)], x + 2,
                               y + LISTBOX_ROW * i + 1, w - 3, WHITE, alpha);
    }
    if (textonly) return;
    buffer_vline(x + w + 10, y, y + h, GREY, 1.0f);
    up.check();
    down.check();
}

std::string shown_text(const std::string& text) {
    return blanked_controls(text, '?');
}

void add_line(_listbox& box, const std::string& text) {
    box.additem(shown_text(text), true);
    box.scroll_to_end();
}
