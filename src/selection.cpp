/*
 * Turns each tick of mouse input into hover drawing, a change of game state or an order to a unit.
 * nothing_happening picks the unit and builds its path map, whose step counts unit_selected and
 * nearest_tile_to then compare with the unit's move, so the map must belong to game->unitselected.
 * unit_selected draws first and acts on the click afterwards: its hover part brings movelist up to
 * date for the tile under the mouse, and its click part reads that path in the same tick. Walks go
 * through move_unit and attacks through order_attack, the walk first.
 */
#include "selection.h"

#include "ai_path.h"
#include "camera.h"
#include "damage.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "map.h"
#include "mouse.h"
#include "movement.h"
#include "moveselect.h"
#include "moving.h"
#include "netplay.h"
#include "netwatch.h"
#include "networking.h"
#include "orders.h"
#include "platform/input.h"
#include "player.h"
#include "settings.h"
#include "tables.h"
#include "targeting.h"
#include "tooltip.h"
#include "unitdraw.h"
#include "units.h"

#include <cstdio>

namespace {
const int WHITE = qf_rgb(255, 255, 255);
const int BLACK = qf_rgb(0, 0, 0);
const int TARGET_MARK = 58; // of glb

// The unit the right-button preview last built a path map for, so holding the button over it
// builds the map once. Releasing the button over the map clears it. It is only compared, not
// followed.
_unit* mechanicmoves = nullptr;

bool first = true;
const _unit* selected_for = nullptr; // End Turn may leave a selection half made
std::vector<_loc> attackables;
// Opacity of the selected unit's outline and its change per tick: between 0.5 and 1.0 in steps of
// 0.02, about 25 ticks each way.
float sel = 0.5f;
float seldir = 0.02f;

// A negative reference, such as the -1 of an empty tile, gives null; any other must name a real
// owner and slot, as no range is checked here.
_unit* unit_of(int ref) {
    return ref >= 0 ? &player[ref_owner(ref)].unit[ref_slot(ref)] : nullptr;
}

bool is_named(int type, const char* name) {
    return unit_name(type) == name;
}

// The screen pixel of a tile's top left corner. With scrollx 3, tile 5 starts two tile widths
// right of the camera's offsetx.
void tile_origin(int tx, int ty, int& x, int& y) {
    const _camera& c = worldmap.camera;
    x = (tx - c.scrollx) * MAP_TILE_SIZE + c.offsetx;
    y = (ty - c.scrolly) * MAP_TILE_SIZE + c.offsety;
}

void target_mark(int tx, int ty) {
    int x, y;
    tile_origin(tx, ty, x, y);
    glb.draw(TARGET_MARK, x, y, 1.0f);
}

// The expected damage beside the cursor.
void damage_label(const _unit& a, const _unit& d, int mx, int my) {
    // The fraction is cut off before formatting, so a result of 37.8 is shown as "37.0%".
    const int whole = static_cast<int>(total_damage(&a, &d));
    char text[32];
    std::snprintf(text, sizeof text, "%#.1f%%", static_cast<double>(whole));
    const int x = mx + 14 - worldmap.camera.offsetx;
    const int y = my + 14 - worldmap.camera.offsety;
    const int w = normal.width(text), h = normal.height(text);
    buffer_rectfill(x - 1, y, x + w + 1, y + h + 1, BLACK, 0.5f);
    buffer_textout_ex(normal, text, x, y, WHITE, 1.0f);
    buffer_rect(x - 1, y, x + w + 1, y + h + 1, qf_rgb(64, 64, 64), 1.0f);
}

void merge_label(int mx, int my) {
    // Within 20 pixels of the screen's bottom the label goes above the cursor: at a height of 600,
    // from my = 580 on. The black copy, a pixel up and left, is the shadow.
    if (my < global.screen_height - 20) {
        buffer_textout_ex(med, "MERGE", mx + 14, my + 14, BLACK, 1.0f);
        buffer_textout_ex(med, "MERGE", mx + 15, my + 15, WHITE, 1.0f);
    } else {
        buffer_textout_ex(med, "MERGE", mx + 14, my - 16, BLACK, 1.0f);
        buffer_textout_ex(med, "MERGE", mx + 15, my - 15, WHITE, 1.0f);
    }
}

// The path of a walk-then-attack on the unit on t: the current path when
// it ends free next to t, else the path finder's way to the best free
// neighbour of t, which replaces `movelist`. False when there is none.
bool approach(const _unit& u, _loc t, _loc& end) {
    end = movelist_result(u);
    if (tile_distance(end.x, end.y, t.x, t.y) == 1 && any_unit_here(end.x, end.y) == -1 &&
        worldmap.tile_in_bounds(end.x, end.y))
        return true;
    // This searches around t with the path map and move of game->unitselected, not of u, so u has
    // to be the selected unit.
    const _loc n = nearest_tile_to(t);
    if (n.x == -1) return false;
    std::vector<_aipath> route =
        best_aipath(game->pturn, unit_movetype(u), u.tilex, u.tiley, n.x, n.y);
    // On failure movelist is untouched, but end already holds the current path's end; callers may
    // use end only after true.
    if (route.empty()) return false;
    movelist = walk_of(route);
    end = n;
    return true;
}

// Asks only about the two units; whether a path and a free tile exist is left to approach.
bool can_walk_and_attack(const _unit& u, const _unit& tu) {
    return u.canmove && u.attackdelay == 0 && unitstats[u.type].attacktype == 1 &&
           type_can_attack(u, tu);
}

// Hot-seat and on the host the battle follows (after the walk, for a walk
// then attack); a joiner asks the host for an attack from `from`, the end of
// the walk it has just asked for, if any.
void order_attack(_unit* a, _unit* d, logicstates local, _loc from) {
    gamestate& g = *game;
    if (issue(attack_order(*a, *d, from, local)) != ORDER_ASKED) return;
    // Written for both kinds of attack, so a true left by an earlier walk then attack doesn't
    // survive into a plain one.
    g.netclient_multiple_actions = local == UNIT_MOVING_AND_ATTACKING;
    g.state = NET_WAITING_FOR_RESPONSE;
}

void end_selection() {
    first = true;
    game->unitselected = nullptr;
    game->state = NOTHING_HAPPENING;
}
} // namespace

bool mouse_in_view(int mx, int my) {
    return mx < global.screen_width - SIDEBAR_WIDTH && my < global.screen_height - BOTTOMBAR_HEIGHT;
}

void rearm_selection() {
    first = true;
}

_loc nearest_tile_to(_loc target) {
    const _unit* u = game->unitselected;
    const int reach = u ? u->move : -1;
    const int dx[4] = {0, 0, -1, 1};
    const int dy[4] = {-1, 1, 0, 0};
    // The strict comparison below keeps the first of equal tiles: with a reach of 5 and steps of 4
    // north, 3 south and 3 west, south wins. Without a selected unit the reach is -1, which no
    // step count of 0 or more meets.
    int best = UNREACHABLE;
    _loc result;
    for (int k = 0; k < 4; ++k) {
        const int x = target.x + dx[k], y = target.y + dy[k];
        const _tile* t = worldmap.get_tile(x, y);
        if (!t || t->unit_here() != -1) continue;
        if (t->step < best && t->step <= reach) {
            best = t->step;
            result = _loc(x, y);
        }
    }
    return result;
}

void nothing_happening() {
    const int mx = input::mouse_x(), my = input::mouse_y();
    check_scrolling();
    gamestate& g = *game;
    _player& me = player[g.pturn];
    if (me.controller == AI) {
        g.state = AI_TURN;
        return;
    }
    if (global.netgame) {
        netplayer();
        if (me.controller == NET || me.controller == NETAI)
            draw_wait_icon(XTILES * MAP_TILE_SIZE - 80, 0);
    }
    _tile* t = mouse_in_view(mx, my) ? worldmap.get_mouseover_tile(mx, my) : nullptr;
    // Off the map the tick ends before the right-button code, so translucent_units and
    // mechanicmoves keep their values.
    if (!t) return;
    _unit* tu = t->unit_here_ptr();
    if (tu) {
        draw_unitstats(tu, mx, my);
    } else if (me.controller == HUMAN && t->is_unit_producing() && t->owner == g.pturn) {
        mousetype = 1;
    }
    if (!(mouse_buttons() & 2)) {
        translucent_units = false;
        mechanicmoves = nullptr;
    } else {
        if (tu) {
            if (tu != mechanicmoves) {
                mechanicmoves = tu;
                // Any player's unit can be previewed, so the map is made for its owner, not for
                // the player in turn, and to exactly its move.
                worldmap.create_limited_pathmap(tu->owner, unit_movetype(*tu), tu->tilex, tu->tiley,
                                                tu->move);
            }
            show_movable_tiles(*tu, 0.4f);
            if (unitstats[tu->type].attacktype != -1 || is_named(tu->type, "Mechanic"))
                draw_attackrange(*tu);
            if (is_shield_generator(tu->type)) draw_shieldrange(*tu);
            translucent_units = false;
        } else {
            translucent_units = true;
        }
        // While the right button is held, a left click neither selects a unit nor opens a build
        // menu.
        return;
    }
    if (!mouse_clicked() || me.controller != HUMAN) return;
    // A unit hides the building under it: clicking one that is spent or not the player's does
    // nothing, even on an own factory.
    if (tu) {
        if (tu->owner == g.pturn && tu->ready == 1) {
            g.unitselected = tu;
            // The map reaches one step past the unit's move, so users of it must still test the
            // step: with a move of 4, a tile of step 5 may be in the map but is no destination.
            worldmap.create_limited_pathmap(g.pturn, unit_movetype(*tu), tu->tilex, tu->tiley,
                                            tu->move + 1);
            first = true;
            g.state = UNIT_SELECTED;
        }
    } else if (t->is_unit_producing() && t->owner == g.pturn) {
        g.build_menu_factory_type = t->building_type();
        g.build_menu_factory_tile = _loc(t->x, t->y);
        g.old_mouse_location = _loc(mx, my);
        g.state = IN_UNIT_BUILD_MENU;
    }
}

void unit_selected() {
    gamestate& g = *game;
    _unit* u = g.unitselected;
    if (!u || !u->exists) {
        end_selection();
        return;
    }
    const int mx = input::mouse_x(), my = input::mouse_y();
    // The pointer is compared as well because the selection can change without first being set;
    // old targets would otherwise be shown for the new unit.
    if (first || selected_for != u) {
        selected_for = u;
        attackables = find_attackables(*u);
        do_moveselect(-1, -1, -1, -1);
        sel = 0.5f;
        seldir = 0.02f;
        first = false;
    }
    int fx, fy;
    tile_origin(u->tilex, u->tiley, fx, fy);
    buffer_rect(fx, fy, fx + MAP_TILE_SIZE, fy + MAP_TILE_SIZE, WHITE, sel);
    sel += seldir;
    if (sel >= 1.0f || sel <= 0.5f) seldir = -seldir;
    draw_attackables(attackables);

    const unitprops& s = unitstats[u->type];
    _tile* t = mouse_in_view(mx, my) ? worldmap.get_mouseover_tile(mx, my) : nullptr;
    if (t) {
        _unit* tu = t->unit_here_ptr();
        if (u->canmove) {
            do_moveselect(g.pturn, u->number, t->x, t->y);
            if (tu && t->step <= u->move && can_merge(*u, *tu)) {
                // Merging is tried before attacking. Enemies at distance 1 are left to the
                // attackable_unit_here test below, as they need no walk.
                merge_label(mx, my);
            } else if (tu && tu->owner != u->owner &&
                       tile_distance(u->tilex, u->tiley, t->x, t->y) > 1 &&
                       can_walk_and_attack(*u, *tu)) {
                _loc end;
                if (approach(*u, _loc(t->x, t->y), end)) {
                    target_mark(t->x, t->y);
                    if (gameoptions.show_damage) damage_label(*u, *tu, mx, my);
                }
            }
        }
        if (gameoptions.show_damage) {
            const int a = attackable_unit_here(*u, t->x, t->y, true);
            if (a != -1) {
                // Attack type 0 doesn't walk before attacking, so no path is kept towards its
                // target.
                if (s.attacktype == 0) do_moveselect(-1, -1, -1, -1);
                target_mark(t->x, t->y);
                damage_label(*u, *unit_of(a), mx, my);
            }
        }
    } else if (u->canmove) {
        // With the mouse off the map the whole reach is shown, and the unit is drawn last to lie
        // over its tiles and path.
        show_movable_tiles(*u, 0.66f);
        draw_path(*u);
        u->draw(false);
    }
    check_scrolling();

    bool ordered = false;
    if (mouse_clicked() && t) {
        const int ref = t->unit_here();
        _unit* tu = unit_of(ref);
        if (tu && tu->owner != u->owner) {
            // An adjacent enemy is attacked on the spot only while the path is empty; a path
            // already laid out is walked first. At distance 3 a unit of type 1 that can move walks
            // in either case.
            const bool walk_first =
                s.attacktype == 1 && u->canmove &&
                (tile_distance(u->tilex, u->tiley, t->x, t->y) > 1 || !movelist.empty());
            if (walk_first) {
                _loc end;
                // The order matters: approach settles movelist and end before move_unit starts the
                // walk, and the attack is ordered from that end. If any step fails, nothing is
                // ordered and the selection stays.
                if (can_walk_and_attack(*u, *tu) && approach(*u, _loc(t->x, t->y), end) &&
                    move_unit(u)) {
                    order_attack(u, tu, UNIT_MOVING_AND_ATTACKING, end);
                    first = true;
                    ordered = true;
                }
            } else {
                const int a = attackable_unit_here(*u, t->x, t->y, true);
                if (a != -1) {
                    order_attack(u, unit_of(a), IN_BATTLE, _loc(u->tilex, u->tiley));
                    // Only the pointer is cleared; end_selection would overwrite the state the
                    // attack order has led to.
                    g.unitselected = nullptr;
                    first = true;
                    ordered = true;
                }
            }
        } else {
            // The clicked tile must be a destination, and so must the end of
            // the path, which may fall short of a clicked unit out of reach.
            bool allowed = false;
            if (u->canmove && !movelist.empty() && (t->x != u->tilex || t->y != u->tiley)) {
                const bool clicked_ok =
                    tu ? tu->owner == g.pturn &&
                             (tu->can_load_unit(*u) || (tu->type == u->type && can_merge(*u, *tu)))
                       : t->step <= u->move;
                const _loc end = movelist_result(*u);
                allowed = clicked_ok && move_destination_ok(*u, end.x, end.y);
            }
            if (allowed && move_unit(u)) {
                first = true;
                ordered = true;
            } else {
                // A refused click deselects: on the unit's own tile, on a friendly unit that can
                // neither carry it nor merge with it, or on an empty tile beyond its move.
                end_selection();
            }
        }
    }
    // A right click in the tick of an order would strand the order half given.
    if (mouse_rclicked() && !ordered) end_selection();
}
