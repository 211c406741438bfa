// Rules that move units between records or between players: two damaged
// units of one type merge, a player surrenders his units and buildings, and
// a Mechanic takes over an enemy unit.
#pragma once

struct _unit;

// The lowest roster slot of player plyr, other than ignore_n, holding a unit
// that stands on (tx, ty); -1 for none.
int unit_here_thorough(int plyr, int tx, int ty, int ignore_n);
// m has just arrived on (tx, ty), where another unit of its owner stands
// (the caller has checked can_merge): m takes that unit's health, its cargo
// and its spent readiness, and the other record goes without an explosion.
// Health beyond 10 is paid back at m's price.
void merge_units(_unit& m, int tx, int ty);
// Player from stops playing: his units and buildings go to player to, or
// with to -1 the units explode and the buildings become neutral. A target
// that isn't a playing player other than from counts as -1. When from is in
// turn and no explosions are pending, the turn passes.
void do_surrender(int from, int to);
// Every unit of from becomes a unit of to on the same tile, with its health
// and cargo; those that don't fit in to's roster are paid for (at price x
// health / 10) and explode. False when some didn't fit.
bool convert_theplayers_units(int from, int to);
// The Mechanic capper takes over the unit on (captx, capty): the unit, with
// its health and cargo, becomes its owner's (not ready) and the Mechanic is
// gone. The caller checks that the target is an adjacent enemy; a tile
// without a living unit is logged and changes nothing.
void mechanic_capture(_unit& capper, int captx, int capty);
