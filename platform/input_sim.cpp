/*
 * Writes straight into the library's key and mouse variables and its key buffer, where input.cpp
 * reads them.
 */
#include "platform/input_sim.h"

#include <allegro.h>

namespace input::sim {

void press(int k) {
    if (k > 0 && k < KEY_MAX) key[k] = 1;
}

void release(int k) {
    if (k > 0 && k < KEY_MAX) key[k] = 0;
}

void release_all() {
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
    clear_keybuf();
}

void type(int k, char c) {
    // A negative char would otherwise extend its sign over the scancode bits.
    simulate_keypress(k << 8 | static_cast<unsigned char>(c));
}

void type(char c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Setting bit 0x20 lowers the case: 'C' becomes 'c', giving KEY_A + 2.
    type(letter ? KEY_A + (c | 0x20) - 'a' : 0, c);
}

void type(const std::string& text) {
    for (char c : text) type(c);
}

void mouse_at(int x, int y, int buttons) {
    ::mouse_x = x;
    ::mouse_y = y;
    ::mouse_b = buttons;
}

void hold_buttons(int buttons) {
    ::mouse_b = buttons;
}

void wheel_at(int notches) {
    ::mouse_z = notches;
}

} // namespace input::sim
