// The ticks pending: the timer adds them and wakes the main loop, the loop
// takes them one by one. Below every screen and widget, so that blocking work
// can drop the backlog without reaching up to the loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore.h>

// The timer adds 1; the loop subtracts 1 per tick and resets it to drop a
// backlog. Blocking work (text entry, a long sort, saving, loading) sets it to
// 0 when it finishes, so no catch-up burst follows.
extern std::atomic<int32_t> counter;
// Only wakes the loop; its count is not the number of ticks.
extern sem_t semaphore;

// The timer callback (Allegro's timer thread): counts a tick and wakes the
// loop, nothing else.
void timer_handler();
