// The map searches of the computer players' decision rules. Each reads the
// path map in place, which is the moving unit's (built from its tile for
// its player and move type), and answers a tile, none when nothing
// qualifies. "Reachable this turn" is a step of at most the unit's move
// points; "free" is a tile no unit stands on; searches go in row order and
// a better value must be strictly better, so the first candidate wins ties.
// The closest-move searches answer the tile the unit moves to this turn.
#pragma once

#include "structs.h"

// The enemy of another team on (x, y) that u can hit; type -1 for none.
_aitarget aitarget_here(const _unit* u, int x, int y);

// Tile tests.
bool friendly_unit_maker_here(int tx, int ty, int plyr);

// Neighbour picks: W, E, N, S unless said otherwise.
// A free neighbour a ground unit may be put on (move type 4 when mountains
// is 1, else 2), other than ignore.
_loc unloadable_point(int x, int y, int mountains, _loc ignore);
_loc unloadable_point(int x, int y, int mountains);
_loc best_copter_adjacent_space(int tx, int ty); // free, passable on foot, lowest step
// E, W, S, N of the target: reachable, free or u's own tile.
_loc loc_to_attack(const _unit* u, const _aitarget& t);

// Scans around a unit.
// Reachable, free and not u's owner's production building.
_loc a_free_space(const _unit* u, int tx, int ty);
// An own unit u can merge with, below health 7, reachable.
_loc unhealthy_unit_nearby(const _unit* u, int tx, int ty);
// The own ground transport with room within move, lowest step.
_loc empty_APC_nearby(const _unit* u, int move);
// A reachable tile from which u could fire at a target.
_loc loc_for_ranged_attack(const _unit* u, int ox, int oy, int rmin, int rmax);

// Whole-map searches.
_loc nearest_enemy_building(int plyr, int tx, int ty);
_loc closest_free_building(int plyr, int u, int mtype, int moves, int basetype, int ox, int oy);
_loc closest_move_to_enemy_building(int plyr, int u, int mtype, int moves, int ox, int oy,
                                    int capping_unit, _loc* dest);
_loc closest_move_to_enemy_unit(int plyr, int u, int mtype, int moves, int ox, int oy, _loc* dest);
// The transport searches answer the transport's own tile when it is
// reachable this turn and takes the unit aboard: the move ends there and
// boards it.
_loc closest_move_to_available_lander(int plyr, int u, int mtype, int moves, int ox, int oy,
                                      _loc* dest);
_loc closest_move_to_empty_copter(int plyr, int u, int mtype, int moves, int ox, int oy,
                                  _loc* dest);
// Toward the free tile at exactly offset from dest with the lowest step.
_loc closest_move_to_destination(int plyr, int u, int mtype, int moves, int ox, int oy, _loc dest,
                                 int offset);
// The free teleporter nearest (destx, desty) within maxmoves for the move
// type; the path map in place is kept.
_loc closest_teleport_to_destination(int plyr, int mtype, int destx, int desty, int maxmoves);

// Flood fills over any number of turns (units don't block), depth first E,
// W, N, S: the first goal met, not the cheapest. They use a scratch array
// of their own.
_loc reachable_enemy_building(int plyr, int mtype, int ox, int oy, bool cap, int non_city);
_loc reachable_enemy_building(int plyr, int mtype, int ox, int oy, bool cap);
// Whether those find a goal at all, for callers that need no more: a
// breadth-first search, far cheaper where no goal is reachable.
bool enemy_building_reachable(int plyr, int mtype, int ox, int oy, bool cap, int non_city);

// Beaches (mapscan.h) for landers, on the lander's path map.
_loc reachable_friendly_beach(int plyr, int u, int ox, int oy, int moves);
_loc closest_enemy_beach(int plyr, int ox, int oy, bool mountain_climber);
_loc closest_beach_for_lander(int plyr, int tx, int ty, const _unit* thelander);
// The same over each of the player's landers' own path maps in turn; the
// path map in place is kept.
_loc closest_beach_for_lander(int plyr, int tx, int ty);
