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
// The game reads data/ and scripts/ relative to the folder it is started in:
// started elsewhere, the one line that names the folder it must be started
// from (the one of the program, or the one above it, that holds both), else
// "". tell_start_folder writes the line to standard error and, where a window
// can open, in the message box too; neither writes a file.
std::string start_folder_problem();
void tell_start_folder(const std::string& line);

// Brings everything up; "-" on success, else the fatal message.
std::string init_everything();
// Writes the settings back, shows "Goodbye" (under it, for a few seconds or
// until a key, why the settings were not saved when they weren't) and takes
// everything down.
void shut_down();
