#include "pathmap.h"

#include "debuglog.h"
#include "map.h"
#include "movement.h"
#include "player.h"
#include "structs.h"

#include <algorithm>
#include <cstdint>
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

// The search's own cells, kept from one search to the next: the tiles with a
// border of impassable cells, so neighbours need no bounds tests.
struct search_cells {
    int length = -1, height = -1;
    std::vector<int> tile_of; // the tile of each cell, -1 on the border
    // A cell's cost and distance count only while its stamp is the current
    // search's, so a search that meets few cells clears nothing in between.
    std::vector<uint32_t> stamp;
    std::vector<int16_t> cost, dist;
    std::vector<int> reached; // cells given a distance, in no order
    std::vector<int> bucket[NUM_BUCKETS];
    uint32_t now = 0;

    void fit(int l, int h) {
        if (l == length && h == height) return;
        length = l;
        height = h;
        const int w = l + 2, n = w * (h + 2);
        tile_of.assign(n, -1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < l; ++x) tile_of[(y + 1) * w + x + 1] = y * l + x;
        stamp.assign(n, 0);
        cost.assign(n, UNREACHABLE);
        dist.resize(n);
        now = 0;
    }
    void next_search() {
        reached.clear();
        if (++now == 0) { // the stamps went round: forget them all
            std::fill(stamp.begin(), stamp.end(), 0);
            now = 1;
        }
    }
};

search_cells cells;

// What one search needs to know of the unit.
struct searcher {
    int mtype, army;
    bool blocks[NUM_PLAYERS]; // whose units block the way

    int cost_of(const _tile& t) const {
        const int m = tile_moves_needed(t, mtype, army);
        const int ref = t.unit_here();
        return ref >= 0 && blocks[ref_owner(ref)] ? UNREACHABLE : m;
    }
};

// Limited maps that reach only a small part of the map work out a cell's cost
// when they first meet it (`lazy`); the others work out every cost first, in
// one pass in map order, which costs less per tile.
template <bool lazy>
void search(std::vector<_tile>& tiles, const searcher& u, int start, int limit) {
    const int w = cells.length + 2;
    const uint32_t now = cells.now;
    uint32_t* stamp = cells.stamp.data();
    int16_t* cost = cells.cost.data();
    int16_t* dist = cells.dist.data();
    const int* tile_of = cells.tile_of.data();
    if (!lazy) {
        std::fill(cells.dist.begin(), cells.dist.end(), UNREACHABLE);
        for (int y = 0; y < cells.height; ++y) {
            const _tile* row = &tiles[y * cells.length];
            int16_t* out = &cost[(y + 1) * w + 1];
            for (int x = 0; x < cells.length; ++x) out[x] = static_cast<int16_t>(u.cost_of(row[x]));
        }
    }
    auto meet = [&](int c) {
        stamp[c] = now;
        dist[c] = UNREACHABLE;
        const int t = tile_of[c];
        cost[c] = static_cast<int16_t>(t >= 0 ? u.cost_of(tiles[t]) : UNREACHABLE);
    };

    if (lazy) meet(start);
    dist[start] = 0;
    if (lazy) cells.reached.push_back(start);
    cells.bucket[0].push_back(start);
    int pending = 1;
    const int step[4] = {1, -1, -w, w};
    for (int d = 0; pending > 0; ++d) {
        std::vector<int>& b = cells.bucket[d & (NUM_BUCKETS - 1)];
        for (size_t k = 0; k < b.size(); ++k) {
            const int i = b[k];
            --pending;
            if (dist[i] != d) continue; // reached more cheaply since it was queued
            for (int s : step) {
                const int j = i + s;
                if (lazy && stamp[j] != now) meet(j);
                const int nd = d + cost[j]; // impassable and border: nd >= 9999, never stored
                if (nd > limit || nd >= dist[j]) continue;
                if (lazy && dist[j] == UNREACHABLE) cells.reached.push_back(j);
                dist[j] = static_cast<int16_t>(nd);
                cells.bucket[nd & (NUM_BUCKETS - 1)].push_back(j);
                ++pending;
            }
        }
        b.clear();
    }

    // Every tile's step is written, since callers read the steps off the tiles.
    if (lazy) {
        for (_tile& t : tiles) t.step = UNREACHABLE;
        for (int c : cells.reached) tiles[tile_of[c]].step = dist[c];
    } else {
        for (int y = 0; y < cells.height; ++y) {
            _tile* row = &tiles[y * cells.length];
            const int16_t* in = &dist[(y + 1) * w + 1];
            for (int x = 0; x < cells.length; ++x) row[x].step = in[x];
        }
    }
}

} // namespace

// A least-cost search (Dijkstra over a ring of distance buckets: costs are
// small integers). It gives the same steps as relaxing every improvement
// depth-first, in one visit per tile.
void _map::create_pathmap(int plyr, int mtype, int startx, int starty, bool limited) {
    if (!tile_in_bounds(startx, starty)) return;
    if (plyr < 0 || plyr >= NUM_PLAYERS) {
        qfdebug("Error creating path map: player " + std::to_string(plyr) + " is out of range");
        return;
    }
    searcher u{mtype, player[plyr].number, {}};
    for (int o = 0; o < NUM_PLAYERS; ++o)
        u.blocks[o] = o != plyr && player[o].team != player[plyr].team;
    const int limit = limited ? pathmap_limit : UNREACHABLE - 1;
    cells.fit(length, height);
    cells.next_search();
    const int start = (starty + 1) * (length + 2) + startx + 1;
    // Every step costs at least 1, so a search within `limit` meets at most
    // the 2 * limit * (limit + 1) + 1 tiles of that diamond and their rims.
    const long diamond = 2L * limit * (limit + 1) + 1;
    if (limited && diamond * 4 < long(length) * height)
        search<true>(tiles, u, start, limit);
    else
        search<false>(tiles, u, start, limit);
}

void _map::backup_pathmap() {
    for (_tile& t : tiles) t.temp = t.step;
}

void _map::restore_pathmap() {
    for (_tile& t : tiles) t.step = t.temp;
}
