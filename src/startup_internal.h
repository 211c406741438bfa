// Start-up's parts, shared with its tests; not for the game, which starts and
// ends through init_everything() and shut_down() (startup.h).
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
