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

// Connects the world model's hooks to the game rules and effects that answer
// them: a dead unit's explosion, an unloaded unit's capture.
void install_game_hooks();

// Brings everything up; "-" on success, else the fatal message.
std::string init_everything();
// Shows "Goodbye", writes the settings back and takes everything down.
void shut_down();
