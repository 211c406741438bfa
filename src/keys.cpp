#include "keys.h"
#include "platform/input.h"

// The key that closed a screen and may still be down; -1 none.
static int held = -1;
static unsigned long ticks = 0;

bool _closing_key::pressed() {
    if (polled + 1 < ticks) was_up = false;
    polled = ticks;
    if (!input::key_down(code)) {
        was_up = true;
        return false;
    }
    if (!was_up) return false;
    was_up = false;
    held = code;
    input::clear_keys();
    return true;
}

bool closing_key_down(int scancode) {
    return held == scancode;
}

unsigned long closing_keys_tick() {
    return ticks;
}

void check_closing_keys() {
    ++ticks;
    if (held < 0) return;
    // Repeats keep coming while the key is held, the last ones just before
    // its release.
    input::clear_keys();
    if (!input::key_down(held)) held = -1;
}
