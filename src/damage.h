// The damage model: the whole outcome of one attack, decided before any of
// it is shown. The result record says what every hit unit's health will be
// after the attacker's volley and after the counter-attack, which forest
// tiles catch fire, and the cooldowns both units get. Units are never
// changed here; a health replaced for one computation is always restored.
#pragma once

#include "structs.h"

#include <cstdint>
#include <utility>
#include <vector>

struct _unit;

struct battleparams {
    // One list per phase: [0] the attacker's volley, [1] the counter-attack.
    // An entry is the health the unit on that tile has after that phase; a
    // tile has at most one entry per list.
    std::vector<std::pair<_loc, float>> healths[2];
    std::vector<_loc> treesburned; // a tile may be listed twice
    bool counter = false;          // a counter-attack follows the volley
    uint32_t d_attackdelay = 0;    // the defender's cooldown after the battle
    uint32_t a_attackdelay = 0;    // the attacker's
    _loc aloc;
    _loc dloc;

    // The index of list n's entry for tile l, -1 for none.
    int in_healths(int n, _loc l) const;
    // That entry's health, 0 for none.
    float get_health(int n, _loc l) const;
    void clear() { *this = battleparams(); }
};

// The last result received from the host of a network game.
extern battleparams netparams;

// Terrain defence of a tile in tenths of the damage, 0 to 4.
int defbonus(int tx, int ty);
// Damage of a against b from attack and resist alone, halved when a Shield
// Generator of b's team protects b.
int basic_damage(const _unit* a, const _unit* b);
// Expected damage of a against d: scaled by a's health (never below a fifth)
// and reduced by d's terrain, unless d flies.
float total_damage(const _unit* a, const _unit* d);
// Records a's direct hit on d in list 1 for a counter-attack, else list 0.
void do_damage(_unit* a, _unit* d, battleparams* p, bool is_counterattack);
// Records the blast of a around (tx, ty), the centre excluded, in the same
// list: every ground and sea unit in reach is hit, a's own side and a itself
// included.
void radial_damage(_unit* a, int tx, int ty, battleparams* p, bool is_counterattack);
// Fills p with the complete result of a attacking d.
void get_battlestats(_unit* a, _unit* d, battleparams* p);
