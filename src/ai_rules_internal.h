// Internals shared by the decision rules and their tests and benchmarks; not for the game,
// which asks ponder_action (ai_rules.h). Each rule writes into the plan `action` (ai.h).
#pragma once

#include "structs.h"

#include <vector>

// Attack and capture (the damage values are in ai_query_internal.h).
bool can_get_to_aitarget(const _unit* u, const _aitarget& t);
std::vector<_aitarget> list_targets(const _unit* u);
_aitarget best_target();
_loc capturable_building(const _unit* u);
void check_capturing(_unit& u);
void check_attackable_units(_unit& u);
void check_attackable_units(_unit& u, _loc l);
void check_closest_capturable(_unit& u);
void check_closest_attackable(_unit& u);
void check_enemy_bases(_unit& u);

// Parking, health and blocking.
bool is_good_parking_unit(const _unit& u);
bool no_better_parking_alternatives(const _unit& u);
void check_HQ_park(_unit& u);
void check_low_health(_unit& u);
void check_blocking_base(_unit& u);

// Transports and teleporters.
_loc closest_teleport();
bool reachable_within_one_tile(_loc l);
void check_teleports(_unit& u);
void check_available_lander(_unit& u);
void check_available_copter(_unit& u);
void check_convenient_APC(_unit& u);
void check_unload(_unit& t, _loc l);
void check_lander_options(_unit& u);
void check_tcopter_options(_unit& u);
void check_APC_options(_unit& u);
