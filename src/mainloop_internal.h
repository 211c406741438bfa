// The main loop's parts, shared with its tests; not for the game, which runs
// the loop through main_loop() (mainloop.h).
#pragma once

#include "settings.h"

#include <atomic>
#include <cstdint>
#include <functional>

// Set by the window's close button; the loop turns it into game status -1.
extern std::atomic<bool> quit_requested;

// A backlog above this is dropped, not caught up.
const int32_t MAX_BACKLOG = 20;

// The screen of each game status 0..9 (settings.h); null where a status has
// none (3, 8).
using screen_function = int32_t (*)();
extern screen_function (&screen_functions)[NUM_GAME_STATUSES];

// One tick: click edges, sound, an empty queue, Left Ctrl+B, the screen.
void game_tick();

// Runs the pending ticks of one pass and returns how many ran. The pass ends
// when no tick is pending, the game status is -1, or a tick arrived while
// one ran; a backlog above MAX_BACKLOG is dropped after a tick.
int run_ticks(std::atomic<int32_t>& pending, const std::function<void()>& tick);

// Waits on the semaphore, retrying when a signal interrupts the wait.
void wait_for_tick();

// Returns once a tick is pending: at once when one is, else after the timer's
// next tick, whatever posts a reset of the counter left on the semaphore.
void wait_for_pending_tick();
