// The path map as a depth-first relaxation that revisits a tile whenever a
// cheaper route reaches it. Far too slow for play (millions of calls on a
// 50 by 50 map), it is the plain statement of what a path map holds: the
// tests check the game's search against it and the benchmark times both.
#pragma once

#include "map.h"
#include "movement.h"
#include "player.h"

namespace qf_ref {

inline void relax(int plyr, int mtype, int ox, int oy, int moves, bool limited, int limit) {
    int m = moves_needed(mtype, ox, oy, plyr);
    int ref = any_unit_here(ox, oy);
    if (ref >= 0 && ref_owner(ref) != plyr && player[ref_owner(ref)].team != player[plyr].team)
        m = UNREACHABLE;
    moves += m;
    _tile* t = worldmap.get_tile(ox, oy);
    if (moves >= t->step || m == UNREACHABLE) return;
    if (limited && moves > limit) return;
    t->step = static_cast<int16_t>(moves);
    if (worldmap.tile_in_bounds(ox + 1, oy)) relax(plyr, mtype, ox + 1, oy, moves, limited, limit);
    if (worldmap.tile_in_bounds(ox - 1, oy)) relax(plyr, mtype, ox - 1, oy, moves, limited, limit);
    if (worldmap.tile_in_bounds(ox, oy - 1)) relax(plyr, mtype, ox, oy - 1, moves, limited, limit);
    if (worldmap.tile_in_bounds(ox, oy + 1)) relax(plyr, mtype, ox, oy + 1, moves, limited, limit);
}

// On `worldmap`, like `_map::create_pathmap` / `create_limited_pathmap`.
inline void reference_pathmap(int plyr, int mtype, int sx, int sy, bool limited, int limit) {
    if (!worldmap.tile_in_bounds(sx, sy)) return;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) worldmap.get_tile(x, y)->step = UNREACHABLE;
    const int nb[4][2] = {{sx + 1, sy}, {sx - 1, sy}, {sx, sy - 1}, {sx, sy + 1}};
    for (const auto& n : nb)
        if (worldmap.tile_in_bounds(n[0], n[1])) relax(plyr, mtype, n[0], n[1], 0, limited, limit);
    worldmap.get_tile(sx, sy)->step = 0;
}

} // namespace qf_ref
