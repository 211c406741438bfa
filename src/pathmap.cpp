#include "pathmap.h"

#include "debuglog.h"
#include "map.h"
#include "movement.h"
#include "player.h"
#include "structs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
constexpr int bucket_count() {
    int n = 1;
    while (n <= largest_finite_cost()) n <<= 1;
    return n;
}

const int NUM_BUCKETS = bucket_count();

// The search's own cells, kept from one search to the next: the tiles with a
// border of impassable cells, so neighbours need no bounds tests.
struct search_cell {
    int16_t cost; // of entering it
    int16_t dist; // the least found so far
};

struct search_cells {
    int length = -1, height = -1;
    std::vector<search_cell> cell;
    std::vector<int> tile_of; // the tile of each cell, -1 on the border
    // A cell is queued once for each cheaper way found to it, at most once
    // from each neighbour: no bucket ever holds more than 4 entries a cell.
    std::vector<int> bucket[NUM_BUCKETS];

    void fit(int l, int h) {
        if (l == length && h == height) return;
        length = l;
        height = h;
        const int n = (l + 2) * (h + 2);
        cell.assign(n, search_cell{UNREACHABLE, UNREACHABLE});
        tile_of.assign(n, -1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < l; ++x) tile_of[(y + 1) * (l + 2) + x + 1] = y * l + x;
        for (std::vector<int>& b : bucket) b.resize(4 * size_t(n) + 1);
    }
};

search_cells cells;

// What entering a tile costs depends only on its land kind and, for a
// shipyard, on the building (movement.h): one class each. Tiles of the
// common codes find their class in a table made once from the movement
// rules, so a search works out each class's cost once and then each tile's
// with two reads.
const int NUM_CLASSES = NUM_LANDKINDS + 1, SHIPYARD_CLASS = NUM_LANDKINDS;
const int CODE_SETS = 8, CODE_NUMBERS = 64;

struct tile_classes {
    uint8_t of[CODE_SETS][CODE_NUMBERS];
    _tile example[NUM_CLASSES];
    bool has_example[NUM_CLASSES] = {};

    tile_classes() {
        for (int set = 0; set < CODE_SETS; ++set)
            for (int n = 0; n < CODE_NUMBERS; ++n) {
                _tile t;
                t.change_type(set, n);
                const int k = tile_ltype(t);
                const int c = k == 0 && n == B_SHIPYARD ? SHIPYARD_CLASS : k;
                of[set][n] = static_cast<uint8_t>(c);
                if (!has_example[c]) example[c] = t;
                has_example[c] = true;
            }
    }
};

const tile_classes& classes() {
    static const tile_classes c;
    return c;
}

// The cost of each class for one move type and army, worked out again only
// when a search asks for another pair.
struct class_costs {
    int mtype = -1, army = -1;
    bool known = false;
    int16_t of[NUM_CLASSES];

    const int16_t* get(int m, int a) {
        if (known && m == mtype && a == army) return of;
        const tile_classes& k = classes();
        for (int c = 0; c < NUM_CLASSES; ++c)
            of[c] = static_cast<int16_t>(k.has_example[c] ? tile_moves_needed(k.example[c], m, a)
                                                          : UNREACHABLE);
        mtype = m;
        army = a;
        known = true;
        return of;
    }
};

class_costs last_costs;

// What one search needs to know of the unit.
struct searcher {
    int mtype, army;
    bool blocks[NUM_PLAYERS]; // whose units block the way
    const uint8_t (*class_of)[CODE_NUMBERS] = classes().of;
    const int16_t* class_cost = last_costs.get(mtype, army);

    int cost_of(const _tile& t) const {
        const unsigned set = static_cast<uint16_t>(t.set), n = static_cast<uint16_t>(t.number);
        const int m = set < CODE_SETS && n < CODE_NUMBERS ? class_cost[class_of[set][n]]
                                                          : tile_moves_needed(t, mtype, army);
        const int ref = t.unit_here();
        return ref >= 0 && blocks[ref_owner(ref)] ? UNREACHABLE : m;
    }
};

// The tiles a search within `limit` of (sx, sy) can meet: every step costs
// at least 1, so they lie within that many steps of the start, a diamond
// clipped to the map (the whole map for a full search). Row y's tiles
// [x0, x1) of it.
struct region {
    int sx, sy, limit, length, height;
    int top() const { return std::max(0, sy - limit); }
    int bottom() const { return std::min(height - 1, sy + limit); }
    int x0(int y) const { return std::max(0, sx - (limit - std::abs(y - sy))); }
    int x1(int y) const { return std::min(length, sx + (limit - std::abs(y - sy)) + 1); }
};

// The cells of the region are prepared first, row by row, so the search
// itself meets only prepared cells and never asks whether it has met one.
// It writes the steps of the tiles it reaches; the others keep a step of an
// older generation, which reads UNREACHABLE.
void search(std::vector<_tile>& tiles, const searcher& u, const region& r) {
    const int w = cells.length + 2;
    search_cell* cell = cells.cell.data();
    const int* tile_of = cells.tile_of.data();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const _tile* row = &tiles[y * cells.length];
        search_cell* out = &cell[(y + 1) * w + 1];
        for (int x = r.x0(y), e = r.x1(y); x < e; ++x)
            out[x] = search_cell{static_cast<int16_t>(u.cost_of(row[x])), UNREACHABLE};
    }

    int* bucket[NUM_BUCKETS];
    int size[NUM_BUCKETS] = {};
    for (int b = 0; b < NUM_BUCKETS; ++b) bucket[b] = cells.bucket[b].data();
    const int start = (r.sy + 1) * w + r.sx + 1;
    cell[start].dist = 0;
    bucket[0][size[0]++] = start;
    int pending = 1;
    const int step[4] = {1, -1, -w, w};
    const int beyond = r.limit + 1;
    for (int d = 0; pending > 0; ++d) {
        // Every cost is at least 1 and below NUM_BUCKETS: nothing is queued
        // into the bucket being emptied, and a cell at the limit leads
        // nowhere, so the search never leaves the region.
        const int at = d & (NUM_BUCKETS - 1);
        const int* b = bucket[at];
        const int n = size[at];
        pending -= n;
        size[at] = 0;
        const bool open = d < r.limit;
        // Most ways cost 1 and go to the next bucket, whose end stays in a
        // register.
        const int next = (d + 1) & (NUM_BUCKETS - 1);
        int* next_end = bucket[next] + size[next];
        for (int k = 0; k < n; ++k) {
            const int i = b[k];
            if (cell[i].dist != d) continue; // reached more cheaply since it was queued
            tiles[tile_of[i]].step = d;
            if (!open) continue;
            for (int s : step) {
                const int j = i + s;
                search_cell& c = cell[j];
                const int nd = d + c.cost; // impassable and border: nd >= 9999, never stored
                if (nd >= beyond || nd >= c.dist) continue;
                c.dist = static_cast<int16_t>(nd);
                ++pending;
                if (nd == d + 1) {
                    *next_end++ = j;
                } else {
                    const int to = nd & (NUM_BUCKETS - 1);
                    bucket[to][size[to]++] = j;
                }
            }
        }
        size[next] = static_cast<int>(next_end - bucket[next]);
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
    // No step is larger than UNREACHABLE - 1: a larger limit is a full map,
    // and keeps the region's sums in range.
    const int limit = limited ? std::clamp(pathmap_limit, 0, UNREACHABLE - 1) : UNREACHABLE - 1;
    cells.fit(length, height);
    ++pathmap_generation;
    search(tiles, u, region{startx, starty, limit, length, height});
}

void _map::backup_pathmap() {
    for (_tile& t : tiles) t.temp = t.step;
}

void _map::restore_pathmap() {
    for (_tile& t : tiles) t.step = t.temp;
}
