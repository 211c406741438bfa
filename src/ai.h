// The computer player's turn: a state machine advanced one step a tick by
// the game screen in its AI_TURN state. Units are taken one at a time in
// move-priority order; each waits, is scrolled to, gets its path map and a
// plan of up to three actions (ai_rules.h), shows it, and carries it out one
// action a tick, moves through the game screen's UNIT_MOVING state and
// attacks through the battle sequence. Then the player builds (ai_build.h)
// and the turn ends.
#pragma once

#include "ai_state.h"

#include <cstdint>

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
