// The main loop: logic runs at 50 ticks a second, each tick calling the one
// screen function the game status selects, and one frame is drawn after each
// pass of ticks from the last tick's draw queue.
#pragma once

#include "settings.h"
#include "ticks.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <semaphore.h>

// Set by the window's close button; the loop turns it into game status -1.
extern std::atomic<bool> quit_requested;

const int TICKS_PER_SECOND = 50;
// A backlog above this is dropped, not caught up.
const int32_t MAX_BACKLOG = 20;

// The close-button callback (an Allegro thread).
void close_button_handler();
// SIGTERM and SIGINT: the program ends at the next tick, as by the close button.
void quit_signal_handler(int);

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

// Runs until the game status is -1.
void main_loop();
