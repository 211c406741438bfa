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
uint64_t pathmap_generation = 0;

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
struct search_cell {
    // The cost and distance count only while the stamp is the current
    // search's, so a search that meets few cells clears nothing in between.
    uint32_t stamp;
    int16_t cost; // of entering it
    int16_t dist; // the least found so far
};

struct search_cells {
    int length = -1, height = -1;
    std::vector<int> tile_of; // the tile of each cell, -1 on the border
    std::vector<search_cell> cell;
    // A cell is queued once for each cheaper way found to it, at most once
    // from each neighbour: no bucket ever holds more than 4 entries a cell.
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
        cell.assign(n, search_cell{0, UNREACHABLE, UNREACHABLE});
        for (std::vector<int>& b : bucket) b.resize(4 * size_t(n) + 1);
        now = 0;
    }
    void next_search() {
        if (++now == 0) { // the stamps went round: forget them all
            for (search_cell& c : cell) c.stamp = 0;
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
// when they first meet it and write the steps of the tiles they reach
// (`lazy`); the others work out every cost first, in one pass in map order,
// which costs less per tile, and write every step.
template <bool lazy>
void search(std::vector<_tile>& tiles, const searcher& u, int start, int limit) {
    const int w = cells.length + 2;
    const uint32_t now = cells.now;
    search_cell* cell = cells.cell.data();
    const int* tile_of = cells.tile_of.data();
    if (!lazy) {
        for (search_cell& c : cells.cell) c.dist = UNREACHABLE;
        for (int y = 0; y < cells.height; ++y) {
            const _tile* row = &tiles[y * cells.length];
            search_cell* out = &cell[(y + 1) * w + 1];
            for (int x = 0; x < cells.length; ++x)
                out[x].cost = static_cast<int16_t>(u.cost_of(row[x]));
        }
    }
    auto meet = [&](search_cell& c, int i) {
        c.stamp = now;
        c.dist = UNREACHABLE;
        const int t = tile_of[i];
        c.cost = static_cast<int16_t>(t >= 0 ? u.cost_of(tiles[t]) : UNREACHABLE);
    };

    int* bucket[NUM_BUCKETS];
    int size[NUM_BUCKETS] = {};
    for (int b = 0; b < NUM_BUCKETS; ++b) bucket[b] = cells.bucket[b].data();
    if (lazy) meet(cell[start], start);
    cell[start].dist = 0;
    bucket[0][size[0]++] = start;
    int pending = 1;
    const int step[4] = {1, -1, -w, w};
    for (int d = 0; pending > 0; ++d) {
        // Every cost is at least 1 and below NUM_BUCKETS: nothing is queued
        // into the bucket being emptied, and a cell at the limit leads
        // nowhere, so a limited search never meets the cells around its edge.
        const int at = d & (NUM_BUCKETS - 1);
        const int* b = bucket[at];
        const int n = size[at];
        pending -= n;
        size[at] = 0;
        const bool open = d < limit;
        for (int k = 0; k < n; ++k) {
            const int i = b[k];
            if (cell[i].dist != d) continue; // reached more cheaply since it was queued
            if (lazy) tiles[tile_of[i]].step = d;
            if (!open) continue;
            for (int s : step) {
                const int j = i + s;
                search_cell& c = cell[j];
                if (lazy && c.stamp != now) meet(c, j);
                const int nd = d + c.cost; // impassable and border: nd >= 9999, never stored
                if (nd > limit || nd >= c.dist) continue;
                c.dist = static_cast<int16_t>(nd);
                const int to = nd & (NUM_BUCKETS - 1);
                bucket[to][size[to]++] = j;
                ++pending;
            }
        }
    }

    // A lazy search's new generation left every tile it did not reach UNREACHABLE.
    if (!lazy) {
        for (int y = 0; y < cells.height; ++y) {
            _tile* row = &tiles[y * cells.length];
            const search_cell* in = &cell[(y + 1) * w + 1];
            for (int x = 0; x < cells.length; ++x) row[x].step = in[x].dist;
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
    ++pathmap_generation;
    const int start = (starty + 1) * (length + 2) + startx + 1;
    // Every step costs at least 1, so a search within `limit` meets at most
    // the 2 * limit * (limit + 1) + 1 tiles of that diamond.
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
