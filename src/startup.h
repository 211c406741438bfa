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

// Brings everything up; "-" on success, else the fatal message.
std::string init_everything();
// Shows "Goodbye", writes the settings back and takes everything down.
void shut_down();
