// The intro, help and credits screens of the main loop: each is called once
// per tick, queues its picture and returns the next game status.
#pragma once

#include <cstdint>

// Fades the title picture in and out once per run; 5 while it runs, then 0.
int32_t intro();
// Four help pages, one per click on the corner button; 6, then 0.
int32_t helpscreen();
// One page of credits with a Back button; 9, then 0.
int32_t credits();
