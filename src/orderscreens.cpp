/*
 * Turns map clicks into orders for the selected unit, one handler call per tick. On the first tick
 * of a choice, or when the unit has changed, a handler works out its candidates and keeps them in
 * its file-level struct; later ticks draw the marks and poll the mouse. A good click goes through
 * issue(), and ORDER_ASKED leads to NET_WAITING_FOR_RESPONSE because the host has still to answer.
 * Each way out of a choice sets first again, or the same unit's next choice would run on old
 * candidates.
 */
#include "orderscreens.h"

#include "camera.h"
#include "draw.h"
#include "fire.h"
#include "gamestate.h"
#include "graphics.h"
#include "map.h"
#include "merge.h"
#include "mouse.h"
#include "orders.h"
#include "platform/input.h"
#include "selection.h"
#include "settings.h"
#include "targeting.h"
#include "teleport.h"
#include "units.h"

#include <algorithm>

namespace {
const int WHITE = qf_rgb(255, 255, 255);

// Screen pixel of the tile's top left corner. With scrollx 10 and offsetx 0, tile 12 starts at 2 *
// MAP_TILE_SIZE; a tile left of the view gives a negative x, so callers may pass tiles partly
// outside it.
void tile_origin(int tx, int ty, int& x, int& y) {
    const _camera& c = worldmap.camera;
    x = (tx - c.scrollx) * MAP_TILE_SIZE + c.offsetx;
    y = (ty - c.scrolly) * MAP_TILE_SIZE + c.offsety;
}

// The tile under a left click in the view; false when there was no click
// there, and tile null when the click hit no tile.
bool left_click_in_view(_tile*& tile) {
    tile = nullptr;
    if (!mouse_clicked() || !mouse_in_view(input::mouse_x(), input::mouse_y())) return false;
    tile = worldmap.get_mouseover_tile(input::mouse_x(), input::mouse_y());
    return true;
}

// The destination nearest to the unit, first in map order among equals,
// when no destination shows in the view; (-1, -1) when one does or there is
// none at all.
void destination_out_of_view(const _unit& u, int& tx, int& ty) {
    tx = ty = -1;
    const _camera& c = worldmap.camera;
    int best = -1;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            if (!teleport_destination(u, x, y)) continue;
            if (x >= c.scrollx && x < c.scrollx + XTILES && y >= c.scrolly &&
                y < c.scrolly + YTILES) {
                // One visible destination is enough: it wipes the nearest found so far, so the
                // view stays where the player has it.
                tx = ty = -1;
                return;
            }
            const int d = tile_distance(u.tilex, u.tiley, x, y);
            if (best < 0 || d < best) {
                best = d;
                tx = x;
                ty = y;
            }
        }
}

// Each choosing state also starts afresh for another unit: End Turn may
// leave a choice half made.
struct {
    bool first = true;
    const _unit* unit = nullptr;
    // The other slot of the same transport is a new choice too, since what it carries may unload
    // elsewhere.
    int slot = -1;
    std::vector<_loc> locations;
} unloading;

// Two phases: while selecting is true the player is picking; once it is false, destx and desty
// hold the pick and the next tick issues the order.
struct {
    bool first = true;
    const _unit* unit = nullptr;
    bool selecting = false;
    int destx = -1, desty = -1;
    // Opacity of the marks and its change per tick, swinging between about 0.25 and 1.
    float a = 0.5f, inc = 0.02f;
    int travelx = -1, travely = -1; // a destination the view is brought to
} teleporting;

struct {
    bool first = true;
    const _unit* unit = nullptr;
    // Entry k belongs to the neighbour at CAP_DX[k], CAP_DY[k], so the three arrays must keep one
    // order.
    bool good[4] = {false, false, false, false};
} capping;

// East, west, south, north.
const int CAP_DX[4] = {1, -1, 0, 0};
const int CAP_DY[4] = {0, 0, 1, -1};
} // namespace

// Only the flags are set; each handler refills its other fields when it next runs.
void rearm_orders() {
    unloading.first = true;
    teleporting.first = true;
    capping.first = true;
}

void unit_unloading() {
    gamestate& g = *game;
    _unit* u = g.unitselected;
    const int slot = g.unload_slot;
    // The slot is checked before it indexes load, which is used here with slots 0 and 1 only.
    if (!u || slot < 0 || slot > 1 || !u->load[slot].loaded) {
        unloading.first = true;
        g.state = NOTHING_HAPPENING;
        return;
    }
    const int type = u->load[slot].type;
    if (unloading.first || unloading.unit != u || unloading.slot != slot) {
        unloading.first = false;
        unloading.unit = u;
        unloading.slot = slot;
        unloading.locations = find_unload_locations(*u, type);
    }
    // The stored list serves the marks alone; a click is put to unload_allowed afresh.
    show_unload_locations(unloading.locations);
    _tile* t;
    if (left_click_in_view(t)) {
        if (!t) return;
        if (unload_allowed(*u, slot, t->x, t->y)) {
            // On a joiner the unit is still aboard at this point, so going back to the selection
            // has to wait for the host.
            if (issue(unload_order(*u, slot, t->x, t->y)) != ORDER_ASKED) {
                if (!check_explodes()) {
                    g.state = UNIT_SELECTED;
                    rearm_selection();
                } else {
                    g.unitselected = nullptr;
                    g.state = NOTHING_HAPPENING;
                }
            } else {
                g.state = NET_WAITING_FOR_RESPONSE;
            }
            unloading.first = true;
            return;
        }
    }
    // Also reached after a left click on a tile that isn't allowed, which leaves the choice open.
    if (mouse_rclicked()) {
        unloading.first = true;
        g.unload_slot = -1;
        g.state = NOTHING_HAPPENING;
    }
    check_scrolling();
}

void unit_teleporting() {
    gamestate& g = *game;
    _unit* u = g.unitselected;
    if (!u) {
        teleporting.first = true;
        g.state = NOTHING_HAPPENING;
        return;
    }
    // A reference, so that the changes below last until the next tick.
    auto& s = teleporting;
    if (s.first || s.unit != u) {
        s.unit = u;
        s.selecting = true;
        s.destx = s.desty = -1;
        s.a = 0.5f;
        s.inc = 0.02f;
        s.first = false;
        destination_out_of_view(*u, s.travelx, s.travely);
        if (s.travelx >= 0) reset_camera_travel();
    }
    if (s.selecting) {
        // Where no destination shows, the view travels to the nearest.
        if (s.travelx >= 0 && scroll_to_location(s.travelx, s.travely) == 1)
            s.travelx = s.travely = -1;
        const _camera& c = worldmap.camera;
        // Scans one tile beyond the view on each side, cut to the map, so that tiles partly shown
        // at the edges are marked too. The marks go by is_teleporter, while a click is held to
        // teleport_destination for this unit.
        for (int y = std::max(c.scrolly - 1, 0);
             y < c.scrolly + YTILES + 1 && y < worldmap.get_height(); ++y)
            for (int x = std::max(c.scrollx - 1, 0);
                 x < c.scrollx + XTILES + 1 && x < worldmap.get_length(); ++x) {
                if (!is_teleporter(x, y)) continue;
                int px, py;
                tile_origin(x, y, px, py);
                buffer_rect(px, py, px + MAP_TILE_SIZE, py + MAP_TILE_SIZE, WHITE, s.a);
            }
        s.a += s.inc;
        // Turns the pulse at the top: from 0.5 at 0.02 a tick it takes about 25 ticks to get here,
        // then about 38 to fall to 0.25.
        if (s.a >= 1.0f) {
            s.a = 1.0f;
            s.inc = -0.02f;
        }
        if (s.a <= 0.25f) s.inc = 0.02f;
        // Centred on the map view: 320 on an 800-pixel screen.
        buffer_textout_centre_ex(big, "Select Destination",
                                 (global.screen_width - SIDEBAR_WIDTH) / 2, 0, WHITE, s.a);
        _tile* t;
        const bool clicked = left_click_in_view(t);
        if (clicked) {
            if (t && teleport_destination(*u, t->x, t->y)) {
                s.destx = t->x;
                s.desty = t->y;
                s.selecting = false;
            }
        } else if (mouse_rclicked()) {
            s.first = true;
            g.state = UNIT_SELECTED;
            rearm_selection();
        }
        check_scrolling();
        return;
    }
    // The state is set here only for a joiner. If it is still this handler's on the next tick, the
    // cleared selection sends it to NOTHING_HAPPENING.
    if (issue(teleport_order(*u, s.destx, s.desty)) == ORDER_ASKED)
        g.state = NET_WAITING_FOR_RESPONSE;
    g.unitselected = nullptr;
    s.first = true;
}

void mechanic_capping() {
    gamestate& g = *game;
    _unit* u = g.unitselected;
    if (!u) {
        capping.first = true;
        g.state = NOTHING_HAPPENING;
        return;
    }
    auto& s = capping;
    if (s.first || s.unit != u) {
        s.unit = u;
        for (int k = 0; k < 4; ++k) {
            // Asked once per choice; the marks and the click below both rely on these answers.
            s.good[k] =
                capture_target(g.pturn, u->tilex + CAP_DX[k], u->tiley + CAP_DY[k]) == CAPTURABLE;
        }
        s.first = false;
    }
    for (int k = 0; k < 4; ++k)
        if (s.good[k]) {
            int px, py;
            tile_origin(u->tilex + CAP_DX[k], u->tiley + CAP_DY[k], px, py);
            buffer_rectfill(px, py, px + MAP_TILE_SIZE, py + MAP_TILE_SIZE, WHITE, 0.66f);
        }
    _tile* t;
    if (left_click_in_view(t)) {
        if (!t) return;
        for (int k = 0; k < 4; ++k) {
            // Only a marked neighbour counts. For a unit on (5, 7), a click on (5, 8) matches k =
            // 2, south; a click elsewhere gives no order and the choice stays open.
            if (!s.good[k] || t->x != u->tilex + CAP_DX[k] || t->y != u->tiley + CAP_DY[k])
                continue;
            const issued r = issue(capture_order(*u, t->x, t->y));
            g.state = r == ORDER_ASKED ? NET_WAITING_FOR_RESPONSE : NOTHING_HAPPENING;
            g.unitselected = nullptr;
            s.first = true;
            return;
        }
    }
    if (mouse_rclicked()) {
        s.first = true;
        g.state = NOTHING_HAPPENING;
    }
    check_scrolling();
}
