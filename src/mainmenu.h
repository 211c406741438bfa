// The front end: the dispatcher that the main loop calls in game status 0,
// and the title menu.
#pragma once

#include <cstdint>

// Front-end menu numbers. A screen returns its own number to stay, MENU_TITLE
// to go back, or a game status (1, 2, 6, 7, 9) to leave the front end. 12 is
// no menu number.
enum menu_number : int32_t {
    MENU_TITLE = 10,
    MENU_HOTSEAT = 11,
    MENU_OPTIONS = 13,
    MENU_LOADGAME = 14,
};

// One call per tick in game status 0: runs the screen of the current menu
// number and returns 0 to stay in the front end, -1 to quit, or the game
// status a screen asked for. A screen's request is handed over on the next
// call, which draws nothing, so the last frame stays up for that tick.
int32_t menu();

// The title menu: 10 to stay, else the next menu number, -1 or a game status.
// Each visit after it has been left rebuilds it, resetting the players'
// armies and tints.
int32_t do_first();
