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
// What a Mechanic of player p finds on (x, y): a unit it may take over, a
// living unit of another team that is neither infantry (move types 0 and 4)
// nor airborne (base type 1), or why not. The rule of the takeover order,
// for whoever gives or checks it; the Mechanic's own fitness (its type, its
// readiness, the tile next to it) is the caller's.
enum capture_check { CAPTURABLE, NO_ENEMY_THERE, ENEMY_INFANTRY, ENEMY_AIRBORNE };
capture_check capture_target(int p, int x, int y);
// The same rule for a unit already found (none is NO_ENEMY_THERE).
capture_check capture_of(int p, const _unit* u);
// The one takeover, whoever orders it (the player, the host for a joiner, a
// joiner on the host's word): the Mechanic capper takes over the unit on
// (captx, capty), which, with its health and cargo, becomes its owner's (not
// ready), and the Mechanic is gone. Whether the order keeps capture_target
// from a tile next door is its caller's to check; a tile without a living
// unit is logged and changes nothing.
void mechanic_capture(_unit& capper, int captx, int capty);
