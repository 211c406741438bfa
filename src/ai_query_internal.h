// Internals shared by the map searches and their tests and benchmarks; not for the game. The
// searches' terms (the path map in place, "reachable this turn", "free", ties) are in ai_query.h.
#pragma once

#include "structs.h"

#include <cstdint>

// Attack values: the prices of the health dealt and taken back.
int32_t get_damage_cost(const _unit* a, const _unit* d);
int32_t get_return_damage_cost(const _unit* a, const _unit* d);

// Tile tests.
int friendly_building(int plyr, int x, int y);
// A building plyr doesn't own: a neutral one when cap is set, one of
// another team unless it is an oil derrick and non_city is 1.
bool enemy_building(int plyr, int x, int y, bool cap, int non_city);
bool enemy_building(int plyr, int x, int y, bool cap);

// Neighbour picks: W, E, N, S.
_loc empty_adjacent_space(int tx, int ty);
_loc best_pathmap_loc(int tx, int ty); // lowest step

bool check_ranged_attack_here(int plyr, int n, int x, int y);

// The flood fill of ai_query.h over any number of turns, to an own
// building, and whether it finds one at all.
_loc reachable_friendly_building(int plyr, int mtype, int ox, int oy);
bool friendly_building_reachable(int plyr, int mtype, int ox, int oy);

// An unload spot exists around the tile.
bool can_unload_from_here(int x, int y, int mountains);
// Free places aboard a transport.
int free_places(const _unit& u);
