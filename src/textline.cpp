#include "textline.h"

#include "draw.h"
#include "mouse.h"
#include "platform/input.h"

#include <algorithm>

const char* const NOTHING_YET = "/NOTHING YET/";

// The text scrolls by this many pixels when the caret leaves the box.
static const int SCROLL_STEP = 40;

void _textline::init(int _x, int _y, int _w, int _h, bool _enter_clears, int charlimit) {
    reset();
    x = _x;
    y = _y;
    w = _w;
    h = _h;
    offset = 0;
    limit = charlimit;
    enter_clears = _enter_clears;
}

void _textline::reset() {
    edittext.clear();
    caret = 0;
    offset = 0;
    insert = true;
    focused = true;
}

void _textline::set_text(const std::string& text) {
    edittext = text;
    caret = static_cast<int>(edittext.size());
}

bool _textline::mouseclicked() const {
    return mouse_clicked() && x <= input::mouse_x() && input::mouse_x() <= x + w &&
           y <= input::mouse_y() && input::mouse_y() <= y + h;
}

int _textline::width_to(int chars) const {
    return normal.width(edittext.substr(0, static_cast<size_t>(std::max(chars, 0))));
}

// The character after the caret has crossed the right edge.
void _textline::caret_right_shows() {
    if (width_to(caret + 1) - offset > w) offset += SCROLL_STEP;
}

// The caret has reached the left edge.
void _textline::caret_left_shows() {
    if (width_to(caret + 1) - offset <= 0) offset = std::max(0, offset - SCROLL_STEP);
}

bool _textline::key(int k, std::string& entered) {
    // Characters of code 128 or more come out negative and are not typed.
    const signed char c = static_cast<signed char>(k & 0xff);
    const int code = (k >> 8) & 0xff;
    const int len = static_cast<int>(edittext.size());
    if (c > 31 && c != 127) {
        // Only the caret is compared with the limit, so a character may
        // still go into the middle of a full line.
        if (limit != 0 && caret >= limit) return false;
        if (insert || caret == len)
            edittext.insert(static_cast<size_t>(caret), 1, static_cast<char>(c));
        else
            edittext[static_cast<size_t>(caret)] = static_cast<char>(c);
        ++caret;
        caret_right_shows();
        return false;
    }
    switch (code) {
    case input::K_BACKSPACE:
        if (caret > 0) {
            --caret;
            edittext.erase(static_cast<size_t>(caret), 1);
            caret_left_shows();
        }
        break;
    case input::K_DEL:
        if (caret < len) edittext.erase(static_cast<size_t>(caret), 1);
        break;
    case input::K_LEFT:
        if (caret > 0) {
            --caret;
            caret_left_shows();
        }
        break;
    case input::K_RIGHT:
        if (caret < len) {
            ++caret;
            caret_right_shows();
        }
        break;
    case input::K_HOME:
        caret = 0;
        offset = 0;
        break;
    case input::K_END:
        // The end flush with the right edge, whatever the step.
        caret = len;
        offset = std::max(0, normal.width(edittext) - w);
        break;
    case input::K_INSERT:
        insert = !insert;
        break;
    case input::K_ENTER:
        if (!enter_clears) break;
        entered = edittext;
        reset();
        return true;
    default:
        break; // the keypad's Enter, Tab, Esc, Up, Down, Page Up and Down among them
    }
    return false;
}

std::string _textline::check(float bgalpha) {
    if (focused) {
        while (input::key_waiting()) {
            // readkey gives 0 and takes nothing when no keyboard is installed.
            const int k = input::read_key();
            if (k == 0) break;
            std::string entered;
            if (key(k, entered)) return entered;
        }
    }
    draw(bgalpha);
    return NOTHING_YET;
}

void _textline::draw(float bgalpha) const {
    buffer_rectfill(x, y, x + w, y + h, qf_rgb(64, 64, 64), bgalpha);
    clipbox_textout_ex(normal, edittext, x - offset, y + (h - normal.height("qjhk")) / 2, x, y, w,
                       h, color, 1.0f);
    if (!focused) return;
    const int cx = x + width_to(caret) - offset;
    if (insert)
        buffer_vline(cx, y, y + h, color, 1.0f);
    else
        buffer_rect(cx, y, x + width_to(caret + 1) - offset, y + h, color, 1.0f);
}
