// The turn cycle: what happens when a player's turn begins (readiness, turn
// time, music, income, derricks, cooldowns, Mechanics, repairs and the fire
// step), and the checks around the turns for beaten players and the last
// team standing.
#pragma once

#include <cstdint>

// The tiles of `worldmap` that are an HQ or an oil derrick owned by plyr:
// the buildings that earn funds each turn. 0 for a player outside 0..3.
int32_t money_producing_buildings_owned(int plyr);
// The turn start of the player in turn, on the first game-screen tick after
// the turn passed. A game loaded from a file skips readiness, income,
// upkeep, repairs and fire once and takes its saved turn time.
void init_logic();
// Repairs of player plyr's units standing on his own buildings of their kind;
// made even when he can't pay, his cash then stopping at 0.
void repair_units(int plyr);
// All playing players are on one team; true when nobody plays.
bool one_team_left();
// Takes every playing player who has neither units nor a production
// building to build in out of the game, his buildings going neutral and his
// units exploding; passes the turn when he was in turn.
void defeated_player_check();
// Writes "saves/gamedebug.sav" in the background; a failure is logged and
// play goes on.
void debug_savegame();
// Once the background writer has given the debug save up, tells the player
// in a fading line on the game screen: "This turn was not saved: " and why.
void tell_failed_debug_save();
