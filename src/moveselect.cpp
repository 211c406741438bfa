/*
 * Turns the mouse's way over the map into `movelist`, one call a tick, and queues the result for
 * drawing. Between calls it remembers the last accepted tile: a neighbouring tile extends the
 * path, while a jump, a loop or too high a cost has `best_aipath` lay it anew. Reach is read from
 * the `step` values in the tiles, so these must belong to the selected unit.
 */
#include "moveselect.h"

#include "ai_path.h"
#include "draw.h"
#include "map.h"
#include "movement.h"
#include "platform/colour.h"
#include "player.h"
#include "structs.h"
#include "units.h"

#include <algorithm>

namespace {
bool first = true;
int lastx = 0, lasty = 0;
} // namespace

int do_moveselect(int p, int s, int x, int y) {
    if (!worldmap.tile_in_bounds(x, y)) {
        first = true;
        return 0;
    }
    if (p < 0 || p >= NUM_PLAYERS || s < 0 || s >= MAX_ROSTER) return 0;
    _unit& u = player[p].unit[s];
    const int mtype = unit_movetype(u);
    auto within_reach = [&](int tx, int ty) { return worldmap.get_tile(tx, ty)->step <= u.move; };

    // The arming call only empties the path and starts from the unit's tile; the mouse tile counts
    // from the next call on.
    if (first) {
        movelist.clear();
        lastx = u.tilex;
        lasty = u.tiley;
        first = false;
    } else if (x != lastx || y != lasty) {
        bool rebuild = false;
        if (tile_distance(x, y, lastx, lasty) == 1) {
            // With a path costing 4 and a move of 6, a tile of cost 2 is appended, and one of cost
            // 3 asks for a rebuild.
            if (list_distance(u) + moves_needed(mtype, x, y, p) <= u.move) {
                // A move travels with a one-byte step count.
                if (within_reach(x, y) && movelist.size() < MAX_PATH) {
                    int dir = y == lasty + 1   ? DIR_DOWN
                              : y == lasty - 1 ? DIR_UP
                              : x == lastx + 1 ? DIR_RIGHT
                                               : DIR_LEFT;
                    movelist.push_back(dir);
                    if (move_overlap(u)) rebuild = true;
                }
            } else {
                rebuild = true;
            }
        } else {
            rebuild = true;
        }
        // Back on the unit's own tile the path is empty, whatever was decided above.
        if (x == u.tilex && y == u.tiley) {
            rebuild = false;
            movelist.clear();
        }
        if (rebuild && within_reach(x, y)) {
            movelist.clear();
            for (const _aipath& m : best_aipath(p, mtype, u.tilex, u.tiley, x, y)) {
                if (movelist.size() >= MAX_PATH) break;
                movelist.push_back(m.dir);
            }
        }
        // A tile out of reach isn't remembered, so when the mouse comes back, its tile is compared
        // with the last one in reach and leads to a rebuild unless it is next to that one.
        if (within_reach(x, y)) {
            lastx = x;
            lasty = y;
        }
    }
    show_movable_tiles(u, 0.66f);
    draw_path(u);
    u.draw(false);
    return s;
}

void tile_square(int tx, int ty, int color, float opacity) {
    const _camera& c = worldmap.camera;
    const int x = (tx - c.scrollx) * MAP_TILE_SIZE + c.offsetx;
    const int y = (ty - c.scrolly) * MAP_TILE_SIZE + c.offsety;
    buffer_rectfill(x, y, x + MAP_TILE_SIZE, y + MAP_TILE_SIZE, color, opacity);
}

void show_movable_tiles(const _unit& u, float opacity) {
    const int white = qf_rgb(255, 255, 255);
    // The square of u.move tiles each way is cut to the map, because the loop uses the result of
    // `get_tile` without a null test.
    const int x0 = std::max(u.tilex - u.move, 0);
    const int y0 = std::max(u.tiley - u.move, 0);
    const int x1 = std::min(u.tilex + u.move, worldmap.get_length() - 1);
    const int y1 = std::min(u.tiley + u.move, worldmap.get_height() - 1);
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            const _tile& t = *worldmap.get_tile(tx, ty);
            if (t.step > u.move) continue;
            const int ref = t.unit_here();
            if (ref >= 0) {
                const _unit& other = player[ref_owner(ref)].unit[ref_slot(ref)];
                if (other.owner != u.owner || !(can_merge(u, other) || other.can_load_unit(u)))
                    continue;
            }
            tile_square(tx, ty, white, opacity);
        }
}

void draw_path(const _unit& u) {
    const int yellow = qf_rgb(255, 255, 0);
    int x = u.tilex, y = u.tiley;
    tile_square(x, y, yellow, 0.66f);
    for (int dir : movelist) {
        step_towards(dir, x, y);
        tile_square(x, y, yellow, 0.47f);
    }
}
