#include "textbox.h"

#include "debuglog.h"
#include "draw.h"
#include "platform/colour.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/input.h"
#include "ticks.h"

#include <chrono>
#include <thread>

const char* const TEXT_BOX_CANCEL = "_CANCEL_";
const char* const TEXT_BOX_WAITING = "Text box waiting for keys";

text_box_input::text_box_input(const std::string& initial, int leng, bool spaces)
    : text(initial.substr(0, leng > 0 ? static_cast<size_t>(leng) : 0)), leng(leng),
      spaces(spaces) {}

// Control characters (Tab, Ctrl+letter, the keypad's Enter) never become part
// of a name; neither do keys that give no character, such as the arrows.
static bool typeable(int c) {
    return (c >= 32 && c < 127) || c >= 160;
}

void text_box_input::key(int k) {
    const int scancode = (k >> 8) & 0xff;
    const int c = k & 0xff;
    bool accept = false;
    if (scancode == input::K_ENTER || scancode == input::K_ENTER_PAD) {
        accept = true;
    } else if (scancode == input::K_BACKSPACE) {
        if (!text.empty()) text.pop_back();
    } else if (scancode == input::K_ESC) {
        text = TEXT_BOX_CANCEL;
        accept = true;
    } else if (scancode == input::K_SPACE && !spaces) {
        // no blanks in this box
    } else if (typeable(c) && static_cast<int>(text.size()) < leng) {
        text.push_back(static_cast<char>(c));
    }
    // Enter on an empty text keeps the box open.
    if (accept && !text.empty()) done = true;
}

static void draw_box(int x, int y, int w, int h, const std::string& title,
                     const std::string& text) {
    // Over the last frame painted again: the back buffer holds nothing
    // defined once a frame has been shown.
    redraw_last_frame();
    gfx::rounded_rect_fill(x, y, w, h, 3.0f, gfx::Rgba(0.0f, 0.0f, 0.0f, 1.0f));
    gfx::rounded_rect_outline(x, y, w, h, 3.0f, gfx::Rgba(qf_rgb(64, 64, 64), 255), 2.0f);
    normal.set_colour(gfx::Rgba(1.0f, 1.0f, 1.0f, 1.0f));
    const int offset = title.empty() ? 0 : 15;
    if (!title.empty()) normal.print(title, x + 3, y + 3 + normal.height(title));
    normal.print(text, x + 3, y + offset + 4 + normal.height(text));
    gfx::present();
}

void text_box(int x, int y, int w, int h, std::string& ret, int leng, bool spaces,
              const std::string& title) {
    text_box_input in(ret, leng, spaces);
    draw_box(x, y, w, h, title, in.text);
    input::clear_keys();
    // From here on every key counts: whoever drives the box (a test) may type.
    qfdebug(TEXT_BOX_WAITING);
    while (!in.done) {
        in.key(input::read_key());
        if (in.text != TEXT_BOX_CANCEL) draw_box(x, y, w, h, title, in.text);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ret = in.text;
    counter.store(0);
}
