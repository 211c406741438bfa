// Stand-ins for what later modules provide: the in-game menus, the computer
// player and saved games. Each keeps the real name and fails the way the game allows (a screen that
// leaves at once), so the module that brings the real one deletes its part here.
#pragma once

#include <cstdint>
#include <string>

// The in-game menus, one tick each: the general menu is cancelled at once,
// the save menu is left at once (0).
std::string do_generalmenu();
int32_t do_savemenu();

// The computer player's tick: its turn ends at once (1).
int32_t do_ai(int plyr);
// While set, a computer unit walks, fights or teleports.
extern bool ai_unit_animating;

// The saved-game list of the front end: back to the title menu at once.
int32_t do_gameload();

// Saved games: nothing can be written yet, so every save fails the way a
// file that can't be opened fails.
bool save_game_to_file(const std::string& savetitle, const std::string& path);
