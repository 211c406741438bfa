// The keyboard and the mouse, as the windowing library keeps them: the state it updates as
// events come in, read live. The game reads keys and the mouse only through this face.
//
// Keys are named by their scancodes (the library's own numbers, so state written by it, or set
// by a test, reads the same here). Mouse positions are screen pixels, y down; button bits are
// 1 the left, 2 the right, 4 the middle.
#pragma once

namespace input {

// The scancodes the game reads.
constexpr int K_B = 2;
constexpr int K_D = 4;
constexpr int K_Z = 26;
constexpr int K_F12 = 58;
constexpr int K_ESC = 59;
constexpr int K_BACKSPACE = 63;
constexpr int K_ENTER = 67;
constexpr int K_SPACE = 75;
constexpr int K_INSERT = 76;
constexpr int K_DEL = 77;
constexpr int K_HOME = 78;
constexpr int K_END = 79;
constexpr int K_LEFT = 82;
constexpr int K_RIGHT = 83;
constexpr int K_UP = 84;
constexpr int K_DOWN = 85;
constexpr int K_ENTER_PAD = 91;
constexpr int K_LCONTROL = 117;
constexpr int K_RCONTROL = 118;

// Whether the key with scancode k is held now; false for a scancode out of range.
bool key_down(int k);

// The key buffer: each press also leaves a character there, as (scancode << 8) | ASCII code.
bool key_waiting();
// Takes the oldest character, waiting for one when the buffer is empty; 0 without a keyboard.
int read_key();
void clear_keys();

int mouse_x();
int mouse_y();
// The wheel's position, counted in notches from where it started.
int mouse_wheel();
// The buttons held now.
int mouse_buttons_held();
void place_mouse(int x, int y);
// How fast the pointer follows the mouse: 1 fastest, larger slower.
void set_mouse_speed(int xspeed, int yspeed);

} // namespace input
