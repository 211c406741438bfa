// Start-up and shut-down of the program, in their fixed order; every step
// writes a line to the debug log, so a run's log traces both.
#pragma once

#include <string>

// The one place the hooks of the world model and of the world's drawing are
// installed, once, at start-up: the units' events (units.h) go to the game
// rules and effects that answer them (a dead unit's explosion, an unloaded
// unit's smoke and capture), then the drawing's and the particles' questions
// (unitdraw.h, particles.h) to the game screen (logic.h).
void install_game_hooks();
// Brings everything up; "-" on success, else the fatal message.
std::string init_everything();
// Shows "Goodbye", writes the settings back and takes everything down.
void shut_down();
