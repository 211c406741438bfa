// The main loop: logic runs at 50 ticks a second, each tick calling the one
// screen function the game status selects, and one frame is drawn after each
// pass of ticks from the last tick's draw queue.
#pragma once

// The ticks the loop runs on.
#include "ticks.h"

const int TICKS_PER_SECOND = 50;

// The close-button callback (an Allegro thread).
void close_button_handler();
// SIGTERM and SIGINT: the program ends at the next tick, as by the close button.
void quit_signal_handler(int);

// Runs until the game status is -1.
void main_loop();
