// The title menu, the first screen of the front end: called once per tick,
// it queues its page and returns the next game status.
#pragma once

#include <cstdint>

// A plain page offering help, credits and quitting: 0 while it shows, then
// the status chosen (6 help, 9 credits, -1 quit).
int32_t menu();
