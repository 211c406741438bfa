// Internals shared by the computer players' production and its tests; not for the game.
#pragma once

#include "structs.h"

#include <utility>
#include <vector>

bool production_stopped();
// Builds (or asks the host for) the best unit at the building on b.
bool build_best_unit(_loc b);
std::vector<_loc> factories_nearest_enemy(int p);
// Nearest first; buildings with no enemy inside their box are dropped.
std::vector<_loc> sort_factories(std::vector<std::pair<_loc, int>> pairs);
int32_t closest_enemy_distance(int p, int x, int y, int depth);
// Where a new unit of the move type may appear around (x, y), else on it.
_loc empty_build_space(int x, int y, int mtype, int plyr);
void refresh_factory_list(std::vector<_loc>& list);
std::vector<_loc> without_factory_types(const std::vector<_loc>& list, int building);
bool enough_cash(int p);
float get_ratio(int weight, int limit, int count);
