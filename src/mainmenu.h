// The front end: the dispatcher that the main loop calls in game status 0,
// and the title menu.
#pragma once

#include "settings.h"

#include <cstdint>
#include <string>

// One call per tick in game status 0: runs the screen of the current menu
// number and returns 0 to stay in the front end, -1 to quit, or the game
// status a screen asked for. A screen's request is handed over on the next
// call, which draws nothing, so the last frame stays up for that tick.
int32_t menu();

// The title menu: 10 to stay, else the next menu number, -1 or a game status.
// Each visit after it has been left rebuilds it, resetting the players'
// armies and tints. Esc quits once it has been up since the menu was
// entered: the screens that lead back here leave on Esc too.
int32_t do_first();

// A notice the title menu shows above its bottom buttons until the player first
// leaves it (start-up's word on a settings file it couldn't use).
void show_title_notice(const std::string& text);
