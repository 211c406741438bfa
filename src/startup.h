// Start-up and shut-down of the program, in their fixed order; every step
// writes a line to the debug log, so a run's log traces both.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using screen_mode = std::pair<int32_t, int32_t>; // width, height

// Screen modes ordered by area, then width, then height, so equal modes end
// up next to each other.
bool areasort(const screen_mode& a, const screen_mode& b);
// The driver's modes of at least 800 by 600 and the four fixed modes,
// sorted by areasort and each listed once.
std::vector<screen_mode> make_screen_modes(const std::vector<screen_mode>& driver_modes);

// The one place the hooks of the world model and of the world's drawing are
// installed, once, at start-up: the units' events (units.h) go to the game
// rules and effects that answer them (a dead unit's explosion, an unloaded
// unit's smoke and capture), then the drawing's and the particles' questions
// (unitdraw.h, particles.h) to the game screen (logic.h).
void install_game_hooks();
// The largest window on a desktop whose size is not known.
const int MAX_WINDOW_SIDE = 8192;
// The size start-up asks for: the setting, a window at most the desktop's size
// (desktop sides of 0: unknown, at most MAX_WINDOW_SIDE) and a full screen at
// most MAX_WINDOW_SIDE a side, then at least 800 by 600.
screen_mode requested_mode(int w, int h, bool fullscreen, int desktop_w, int desktop_h);

// The check start-up gives select_settings_file: reads the unit and army
// tables and says why the game can't start on them (no unit table, no army
// table, a unit type short of its pictures), or "".
std::string settings_tables_problem();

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
