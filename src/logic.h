// The game screen: its dispatcher and the handlers it runs itself.
#pragma once

#include "gamestate.h"

#include <cstdint>

// The game screen, once per logic tick while a game is in progress: starts
// games and turns, runs the turn time limit, the network checks and the
// handler of the current state, and draws the map, the sidebar, the
// particles and the cursor around it. The next game status: 1 stay, 0 the
// menus, 4 the winner screen, 7 the network screens.
int32_t logic();

// Handlers of IN_BATTLE, AI_TURN and ONE_TEAM_LEFT.
void battle();
void ai();
void windelay();

// What the drawing hooks of the world read (installed by install_game_hooks,
// startup.h): the player in turn, whether units just removed are hidden (a
// teleport plays), and whether the view scrolls to a place.
int player_in_turn();
bool hide_removed_units();
bool scrolling_view();
