/*
 * Answers questions of cost and path on `worldmap`, adding the lookup and the map's edge to the
 * tile rules of movement.h. The path functions replay directions from a starting tile; those for
 * `movelist` start at the unit's own tile, so they hold only while it stands where the path
 * begins.
 */
#include "movement.h"

#include "map.h"
#include "player.h"
#include "tables.h"

#include <algorithm>

path movelist;

int get_ltype(int x, int y) {
    const _tile* t = worldmap.get_tile(x, y);
    return t ? tile_ltype(*t) : 9;
}

int moves_needed(int mtype, int x, int y, int p) {
    const _tile* t = worldmap.get_tile(x, y);
    if (!t) return UNREACHABLE;
    int army = (p >= 0 && p < NUM_PLAYERS) ? player[p].number : -1;
    return tile_moves_needed(*t, mtype, army);
}

int unit_movetype(const _unit& u) {
    return (u.type >= 0 && u.type < NUM_UNITS) ? unitstats[u.type].movetype : -1;
}

bool path_on_map(int x, int y, const path& steps, _loc* end) {
    for (int dir : steps) {
        if (!valid_direction(dir)) return false;
        step_towards(dir, x, y);
        if (!worldmap.tile_in_bounds(x, y)) return false;
    }
    // Written only once the whole path has passed, so a failed check leaves the caller's value
    // alone.
    if (end) *end = _loc(x, y);
    return true;
}

int list_distance(const _unit& u) {
    int x = u.tilex, y = u.tiley, total = 0;
    const int mtype = unit_movetype(u);
    for (int dir : movelist) {
        step_towards(dir, x, y);
        // A step off the map adds 9999, which puts the total beyond an ordinary move allowance.
        total += moves_needed(mtype, x, y, u.owner);
    }
    return total;
}

bool move_overlap(const _unit& u) {
    std::vector<_loc> seen;
    int x = u.tilex, y = u.tiley;
    for (int dir : movelist) {
        step_towards(dir, x, y);
        _loc here(x, y);
        if (std::find(seen.begin(), seen.end(), here) != seen.end()) return true;
        seen.push_back(here);
    }
    return false;
}
