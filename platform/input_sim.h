// Input as a player gives it, for tests: what the windowing library's own
// handlers leave in its key and mouse state when a key goes down or up, a
// character is typed or the mouse moves. The game reads the result through
// input.h as it reads a player's; it never calls these.
//
// Keys are input.h's scancodes; positions are screen pixels, y down; button
// bits as input.h's.
#pragma once

#include "platform/input.h"

#include <string>

namespace input::sim {

// Key k held, or let go. Out-of-range scancodes are ignored.
void press(int k);
void release(int k);
// Every key up and the key buffer empty, as when the window opened.
void release_all();

// A character in the key buffer as a key press leaves it: scancode k with
// ASCII code c (0 for a key without one).
void type(int k, char c);
// c as its own key gives it: letters with their scancodes, anything else
// with none.
void type(char c);
void type(const std::string& text);

// The pointer at (x, y) with the buttons `buttons` held.
void mouse_at(int x, int y, int buttons = 0);
void hold_buttons(int buttons);
// The wheel at `notches` from where it started.
void wheel_at(int notches);

} // namespace input::sim
