#include "maptools.h"

#include "debuglog.h"
#include "map.h"
#include "player.h"
#include "tables.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

void rebuild_unit_references() {
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) worldmap.get_tile(x, y)->unit = -1;
    for (int p = 0; p < NUM_PLAYERS; ++p)
        for (int s = 0; s < MAX_ROSTER; ++s) {
            const _unit& u = player[p].unit[s];
            if (u.exists != 1) continue;
            if (_tile* t = worldmap.get_tile(u.tilex, u.tiley)) t->set_unit(p, s);
        }
}

void order_corners(_loc& a, _loc& b) {
    if (a.x > b.x) std::swap(a.x, b.x);
    if (a.y > b.y) std::swap(a.y, b.y);
}

void move_tiles(int x1, int y1, int x2, int y2, int tx, int ty) {
    if (x2 < x1 || y2 < y1) return;
    if (!worldmap.tile_in_bounds(x1, y1) || !worldmap.tile_in_bounds(x2, y2) ||
        !worldmap.tile_in_bounds(tx, ty))
        return;
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    std::vector<_tile> copy;
    copy.reserve(static_cast<size_t>(w) * h);
    std::vector<_loc> hqs; // a map made elsewhere may hold more than four
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const _tile* t = worldmap.get_tile(x1 + i, y1 + j);
            copy.push_back(*t);
            if (t->is_HQ()) hqs.emplace_back(x1 + i, y1 + j);
        }

    const int pw = std::min(w, worldmap.get_length() - tx);
    const int ph = std::min(h, worldmap.get_height() - ty);
    for (int j = 0; j < ph; ++j)
        for (int i = 0; i < pw; ++i) {
            _tile* t = worldmap.get_tile(tx + i, ty + j);
            *t = copy[i + j * w];
            t->x = static_cast<int16_t>(tx + i);
            t->y = static_cast<int16_t>(ty + j);
        }

    // A source HQ that the paste itself covered holds the pasted tile now;
    // turning it to land would lose a block's HQ pasted onto itself.
    for (const _loc& hq : hqs) {
        const bool pasted = hq.x >= tx && hq.x < tx + pw && hq.y >= ty && hq.y < ty + ph;
        if (!pasted) worldmap.get_tile(hq.x, hq.y)->change_type(SET_LAND, 3);
    }

    // The pasted tiles carry their sources' unit references; a tile naming a
    // unit that stands elsewhere would let a Ctrl+click there kill it.
    rebuild_unit_references();
}

void resize_worldmap(int length, int height) {
    // After the resize, so that a resize that fails removes nobody.
    worldmap.resize(length, height);
    for (int p = 0; p < NUM_PLAYERS; ++p)
        for (_unit& u : player[p].unit) {
            if (u.exists != 1 || worldmap.tile_in_bounds(u.tilex, u.tiley)) continue;
            qfdebug("Resizing removes player " + std::to_string(p + 1) + "'s " + unit_name(u.type) +
                    " from tile " + std::to_string(u.tilex) + ", " + std::to_string(u.tiley));
            u.health = 0;
            u.exists = 0;
            u.ready = 0;
        }
}

void remove_previous_HQ(int plyr, int x, int y) {
    for (int ty = 0; ty < worldmap.get_height(); ++ty)
        for (int tx = 0; tx < worldmap.get_length(); ++tx) {
            if (tx == x && ty == y) continue;
            _tile* t = worldmap.get_tile(tx, ty);
            if (!t->is_HQ() || t->owner != plyr) continue;
            t->change_type(SET_LAND, 3);
            t->owner = -1;
        }
}

void clear_all_units() {
    for (_player& p : player) p.reset();
}
