// Moving units: a move order turns `movelist` into the walk of one unit,
// which the game screen plays tick by tick in UNIT_MOVING, settling what
// happens where the unit arrives (boarding, merging, capturing, staying
// selected for an attack).
#pragma once

#include "structs.h"

// Whether u, standing where it stands, may end a walk on (x, y): free ground
// it can reach in the path map built for it, a transport of its owner that
// can take it aboard, or a unit of its owner it can merge with. The game
// screen tests a human's path with it, and the host a joiner's.
bool move_destination_ok(const _unit& u, int x, int y);
// Whether u's walk may end on the tile of other: a unit of its owner that
// takes it aboard or merges with it. No other unit may share a tile.
bool may_end_on(const _unit& u, const _unit& other);
// The one start of a walk, whoever orders it (the player, the host for a
// joiner, a joiner on the host's word, a computer player): u, selected, walks
// steps in UNIT_MOVING, marked as moved. The steps are checked by the caller.
void start_walk(_unit& u, const path& steps);
// Handlers of UNIT_MOVING and UNIT_MOVING_AND_ATTACKING.
void unit_moving();
void unit_moving_and_attacking();
// The tile `movelist` leads u to; not checked against the map.
_loc movelist_result(const _unit& u);
// The unit type's move sound.
void play_moving_sound(int type);
