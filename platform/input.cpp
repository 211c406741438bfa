/*
 * Forwards each call to the library's live keyboard and mouse state and keeps none of its own.
 */
#include "platform/input.h"

#include <allegro.h>

namespace input {

// The header repeats these numbers without including the library; a mismatch stops the build
// instead of reading the wrong key.
static_assert(K_B == KEY_B && K_D == KEY_D && K_Z == KEY_Z && K_F12 == KEY_F12 &&
                  K_ESC == KEY_ESC && K_BACKSPACE == KEY_BACKSPACE && K_ENTER == KEY_ENTER &&
                  K_SPACE == KEY_SPACE && K_INSERT == KEY_INSERT && K_DEL == KEY_DEL &&
                  K_HOME == KEY_HOME && K_END == KEY_END && K_LEFT == KEY_LEFT &&
                  K_RIGHT == KEY_RIGHT && K_UP == KEY_UP && K_DOWN == KEY_DOWN &&
                  K_ENTER_PAD == KEY_ENTER_PAD && K_LCONTROL == KEY_LCONTROL &&
                  K_RCONTROL == KEY_RCONTROL,
              "the scancodes are the library's own");

bool key_down(int k) {
    // The range is tested first, since k indexes the library's array directly.
    return k >= 0 && k < KEY_MAX && key[k] != 0;
}

bool key_waiting() {
    return keypressed() != 0;
}

int read_key() {
    return readkey();
}

void clear_keys() {
    clear_keybuf();
}

int mouse_x() {
    // Without the leading :: the name would mean this function, not the library's variable.
    return ::mouse_x;
}

int mouse_y() {
    return ::mouse_y;
}

int mouse_wheel() {
    return ::mouse_z;
}

int mouse_buttons_held() {
    return ::mouse_b;
}

void place_mouse(int x, int y) {
    position_mouse(x, y);
}

void set_mouse_speed(int xspeed, int yspeed) {
    ::set_mouse_speed(xspeed, yspeed);
}

} // namespace input
