// The computer player's turn: a state machine advanced one step a tick by
// the game screen in its AI_TURN state. Units are taken one at a time in
// move-priority order; each waits, is scrolled to, gets its path map and a
// plan of up to three actions (ai_rules.h), shows it, and carries it out one
// action a tick, moves through the game screen's UNIT_MOVING state and
// attacks through the battle sequence. Then the player builds (ai_build.h)
// and the turn ends.
#pragma once

#include "ai_state.h"
#include "structs.h"

#include <cstdint>
#include <vector>

// Results of do_ai.
enum { AI_GO_ON = 0, AI_TURN_DONE = 1, AI_BUSY = 20, AI_EXPLOSIONS = 30 };

// One tick of player p's turn; AI_GO_ON, AI_TURN_DONE once per turn,
// AI_BUSY (the caller treats it as AI_GO_ON) or AI_EXPLOSIONS.
int32_t do_ai(int p);
// With reset set only marks the next call as a turn start and gives
// AI_TURN_DONE; the driver's, the teleport's and the battle's state are
// cleared then. The game screen calls it at game start and at every turn
// start, so a turn cut short (a game won, quit or given up) never carries
// over.
int32_t do_ai(int p, bool reset);

// Carries out one action of u, checked first against the map as it now
// stands: a move needs a target on the map; an attack a living enemy of
// another team in reach (a ranged unit only from the tile it planned on);
// an unload a loaded slot, a tile unit_unloadable_here accepts and a free
// roster slot; a teleport a ground unit on a teleporter and a free target
// teleporter. An action that no longer holds is logged and dropped.
void act(_unit& u, const _action& a);

// A unit of another playing player could reach `capital` within its move
// points plus 2. False when `capital` is none. The path map is kept.
bool enemy_threat(int p);
// A unit of another team within radius (tile distance) of (cx, cy).
bool enemy_within_radius(int p, int cx, int cy, int radius);
// A unit of another player on one of the four neighbours of (x, y).
bool next_to_enemy(int p, int x, int y);
inline int intmax(int a, int b) {
    return a > b ? a : b;
}
inline int intmin(int a, int b) {
    return a < b ? a : b;
}
