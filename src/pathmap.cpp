#include "pathmap.h"

#include "debuglog.h"
#include "map.h"
#include "movement.h"
#include "player.h"
#include "structs.h"

#include <vector>

int32_t pathmap_limit = 0;

void _map::create_pathmap(int plyr, int mtype, int startx, int starty) {
    create_pathmap(plyr, mtype, startx, starty, false);
}

void _map::create_limited_pathmap(int plyr, int mtype, int startx, int starty, int limit) {
    if (!tile_in_bounds(startx, starty)) return;
    pathmap_limit = limit;
    create_pathmap(plyr, mtype, startx, starty, true);
}

namespace {

// The largest finite cost of entering a tile decides how many distance
// buckets the search needs: a tile is never pushed further ahead than that.
constexpr int largest_finite_cost() {
    int m = 0;
    for (int k = 0; k < NUM_LANDKINDS; ++k)
        for (int t = 0; t < NUM_MOVETYPES; ++t)
            if (movegrid[k][t] != UNREACHABLE && movegrid[k][t] > m) m = movegrid[k][t];
    return m < 1 ? 1 : m;
}

constexpr int bucket_count() {
    int n = 1;
    while (n <= largest_finite_cost()) n <<= 1;
    return n;
}

const int NUM_BUCKETS = bucket_count();

} // namespace

// A least-cost search (Dijkstra over a ring of distance buckets: costs are
// small integers). It gives the same steps as relaxing every improvement
// depth-first, in one visit per tile. The search runs on a copy of the costs
// with a border of impassable tiles, so neighbours need no bounds tests.
void _map::create_pathmap(int plyr, int mtype, int startx, int starty, bool limited) {
    if (!tile_in_bounds(startx, starty)) return;
    if (plyr < 0 || plyr >= NUM_PLAYERS) {
        qfdebug("Error creating path map: player " + std::to_string(plyr) + " is out of range");
        return;
    }
    const int army = player[plyr].number;
    const int team = player[plyr].team;
    const int limit = limited ? pathmap_limit : UNREACHABLE - 1;
    const int w = length + 2;
    const int cells = w * (height + 2);

    static std::vector<int16_t> cost;
    static std::vector<int16_t> dist;
    static std::vector<int> bucket[NUM_BUCKETS];
    cost.assign(cells, UNREACHABLE);
    dist.assign(cells, UNREACHABLE);

    bool blocks[NUM_PLAYERS];
    for (int o = 0; o < NUM_PLAYERS; ++o) blocks[o] = o != plyr && player[o].team != team;
    for (int y = 0; y < height; ++y) {
        const _tile* row = &tiles[y * length];
        int16_t* out = &cost[(y + 1) * w + 1];
        for (int x = 0; x < length; ++x) {
            const _tile& t = row[x];
            int c = tile_moves_needed(t, mtype, army);
            const int ref = t.unit_here();
            if (ref >= 0 && blocks[ref_owner(ref)]) c = UNREACHABLE;
            out[x] = static_cast<int16_t>(c);
        }
    }

    const int start = (starty + 1) * w + startx + 1;
    dist[start] = 0;
    bucket[0].push_back(start);
    int pending = 1;
    const int step[4] = {1, -1, -w, w};
    for (int d = 0; pending > 0; ++d) {
        std::vector<int>& b = bucket[d & (NUM_BUCKETS - 1)];
        for (size_t k = 0; k < b.size(); ++k) {
            const int i = b[k];
            --pending;
            if (dist[i] != d) continue; // reached more cheaply since it was queued
            for (int s : step) {
                const int j = i + s;
                const int nd = d + cost[j]; // impassable and border: nd >= 9999, never stored
                if (nd > limit || nd >= dist[j]) continue;
                dist[j] = static_cast<int16_t>(nd);
                bucket[nd & (NUM_BUCKETS - 1)].push_back(j);
                ++pending;
            }
        }
        b.clear();
    }

    for (int y = 0; y < height; ++y) {
        _tile* row = &tiles[y * length];
        const int16_t* in = &dist[(y + 1) * w + 1];
        for (int x = 0; x < length; ++x) row[x].step = in[x];
    }
}

void _map::backup_pathmap() {
    for (_tile& t : tiles) t.temp = t.step;
}

void _map::restore_pathmap() {
    for (_tile& t : tiles) t.step = t.temp;
}
