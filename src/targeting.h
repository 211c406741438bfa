// Targeting: which units a unit may attack, where a transport may put a
// carried unit down, and the overlays that show targets, attack ranges, a
// Shield Generator's protection and unload tiles. Queries read `worldmap`,
// the rosters and the unit table only; the overlays queue draw commands.
#pragma once

#include "structs.h"

#include <vector>

struct _unit;

// False while a's cooldown runs; otherwise whether a's type can hit d's base
// type (ground, air or sea).
bool type_can_attack(const _unit& a, const _unit& d);
// The reference of the unit on (tx, ty) when a may attack it from where a
// stands, else -1. Units of a's team are refused unless ignore_teams is
// set; a's own units never count.
int attackable_unit_here(const _unit& a, int tx, int ty, bool ignore_teams);
int attackable_unit_here(const _unit& a, int tx, int ty);
// Every tile, in row order, holding a unit of another owner that u may
// attack this turn, team-mates included: for a direct attacker next to a
// tile it can reach in the path map built for u (or next to its own tile
// once it can no longer move), for a ranged unit within its range band.
std::vector<_loc> find_attackables(const _unit& u);
// Queues the markers of a target list: a turning crosshair on enemies, green
// brackets on units of the current player's team.
void draw_attackables(const std::vector<_loc>& list);
// The first unit in row order u could attack from its tile, teams ignored;
// -1 for none.
int enemy_in_range(const _unit& u);
// Queues u's pulsing red attack range: a ranged unit's band, or the tiles
// next to everything a direct attacker or a Mechanic can reach in the path
// map just built for it.
void draw_attackrange(const _unit& u);
// Queues the pulsing blue area a Shield Generator u protects.
void draw_shieldrange(const _unit& u);

// The free neighbours of transport u where a unit of type may be put, in the
// order west, east, north, south.
std::vector<_loc> find_unload_locations(const _unit& u, int type);
// Queues a white square over each location.
void show_unload_locations(const std::vector<_loc>& list);
