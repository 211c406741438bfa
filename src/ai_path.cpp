/*
 * Turns the path map held by worldmap into a walk and works out how much of it a unit can pay for
 * this turn. best_aipath follows the step values back from the destination, closest_move spends
 * the unit's move points along that path, and walk_of keeps just the directions. None of them
 * builds the map: the caller must have filled it from the same origin for the same player and move
 * type, or the steps describe another journey.
 */
#include "ai_path.h"

#include "debuglog.h"
#include "map.h"
#include "movement.h"
#include "player.h"

#include <algorithm>
#include <cstdlib>

int invert_dir(int dir) {
    switch (dir) {
    case DIR_RIGHT:
        return DIR_LEFT;
    case DIR_LEFT:
        return DIR_RIGHT;
    case DIR_DOWN:
        return DIR_UP;
    case DIR_UP:
        return DIR_DOWN;
    default:
        return -1;
    }
}

// Walks back from the destination, always to the neighbour of least step:
// as every tile entered costs at least 1, that neighbour lies on a cheapest
// path back to the origin.
std::vector<_aipath> best_aipath(int plyr, int mtype, int ox, int oy, int destx, int desty) {
    std::vector<_aipath> path;
    if (!worldmap.tile_in_bounds(ox, oy)) {
        qfdebug("Error generating path: origin tile is out of bounds!");
        return path;
    }
    if (!worldmap.tile_in_bounds(destx, desty)) {
        qfdebug("Error generating path: destination tile is out of bounds!");
        return path;
    }
    if (worldmap.get_tile(destx, desty)->step == UNREACHABLE) return path;

    static const int order[4][3] = {
        {-1, 0, DIR_LEFT}, {1, 0, DIR_RIGHT}, {0, -1, DIR_UP}, {0, 1, DIR_DOWN}};
    int x = destx, y = desty;
    int k = worldmap.get_tile(x, y)->step;
    while (x != ox || y != oy) {
        // Starting at UNREACHABLE with a strict comparison keeps impassable neighbours out, so
        // best stays -1 when no neighbour can be walked back to.
        int best = -1, beststep = UNREACHABLE;
        for (int n = 0; n < 4; ++n) {
            const _tile* t = worldmap.get_tile(x + order[n][0], y + order[n][1]);
            if (!t) continue;
            // A random number is drawn only for a tie, so the sequence of
            // draws is part of the result.
            if (t->step < beststep ||
                (t->step == beststep && beststep < UNREACHABLE && (rand() & 1) == 0)) {
                best = n;
                beststep = t->step;
            }
        }
        if (best < 0) {
            qfdebug("Error generating path: No good tile found!");
            return {};
        }
        _aipath move;
        move.dir = order[best][2];
        // k is the step of the tile being left on the way back, which is the tile this move enters
        // once the path is reversed.
        move.total_moves = k;
        path.push_back(move);
        if (static_cast<int>(path.size()) > MAX_PATH) {
            qfdebug("Error generating path: Number of moves has exceeded MAX_PATH");
            return {};
        }
        x += order[best][0];
        y += order[best][1];
        k = beststep;
    }
    // Collected destination first, pointing back; turn it round.
    std::reverse(path.begin(), path.end());
    for (_aipath& m : path) m.dir = invert_dir(m.dir);
    return path;
}

_loc closest_move(int plyr, int u, int mtype, int ox, int oy, int destx, int desty) {
    if (ox == destx && oy == desty) return _loc(ox, oy);
    if (plyr < 0 || plyr >= NUM_PLAYERS || u < 0 || u >= MAX_ROSTER) return _loc(ox, oy);
    const int move = player[plyr].unit[u].move;

    _loc cand(ox, oy);
    int m = move, x = ox, y = oy;
    // With move 3 and tiles costing 1, 2 and 1, m goes 3, 2, 0 and the loop stops with cand on the
    // second tile; costs of 2 and 2 take m to -1, so cand stays on the first.
    for (const _aipath& step : best_aipath(plyr, mtype, ox, oy, destx, desty)) {
        if (m <= 0) break;
        step_towards(step.dir, x, y);
        m -= moves_needed(mtype, x, y, plyr);
        if (m < 0) break;
        cand = _loc(x, y);
    }
    if (any_unit_here(cand.x, cand.y) == -1) return cand;

    // Rings of growing distance around cand, so the first hit is as close to it as possible. The
    // step test keeps the result within one turn's move of the origin.
    for (int r = 1; r <= move; ++r)
        for (int j = std::max(0, cand.y - r); j <= cand.y + r && j < worldmap.get_height(); ++j)
            for (int i = std::max(0, cand.x - r); i <= cand.x + r && i < worldmap.get_length();
                 ++i) {
                if (tile_distance(i, j, cand.x, cand.y) != r) continue;
                if (worldmap.get_tile(i, j)->step <= move && any_unit_here(i, j) == -1)
                    return _loc(i, j);
            }
    return _loc(ox, oy);
}

path walk_of(const std::vector<_aipath>& p) {
    path w;
    for (const _aipath& step : p) w.push_back(step.dir);
    return w;
}
