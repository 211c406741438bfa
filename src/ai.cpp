#include "ai.h"
#include "ai_internal.h"

#include "ai_build.h"
#include "ai_path.h"
#include "ai_rules.h"
#include "battle.h"
#include "buildings.h"
#include "camera.h"
#include "debuglog.h"
#include "draw.h"
#include "fire.h"
#include "gamestate.h"
#include "map.h"
#include "mapscan.h"
#include "movement.h"
#include "moveselect.h"
#include "orders.h"
#include "player.h"
#include "settings.h"
#include "tables.h"
#include "targeting.h"
#include "teleport.h"
#include "ticks.h"
#include "units.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The driver's state of the turn in progress.
struct _turnstate {
    bool first = true;
    int player = -1;               // whom the turn was set up for
    std::vector<int> active_units; // roster slots still to handle, in move priority
    _actionset a;
    _loc planned_from; // the unit's tile when it planned
    int initial_delay = 0;
    int aistatus = 0;
    int delay = 0;
    int anum = 0;
};
_turnstate ts;

std::string fmt(const char* f, int a, int b, int c, int d) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}

void pending_ticks_done() {
    counter.store(0);
}

void outline(const _unit& u) {
    static const int colours[NUM_PLAYERS] = {qf_rgb(255, 128, 0), qf_rgb(0, 0, 255),
                                             qf_rgb(0, 255, 0), qf_rgb(255, 255, 0)};
    const int c = u.owner >= 0 && u.owner < NUM_PLAYERS ? colours[u.owner] : qf_rgb(0, 0, 0);
    const int x = (u.tilex - worldmap.camera.get_scroll_x()) * MAP_TILE_SIZE;
    const int y = (u.tiley - worldmap.camera.get_scroll_y()) * MAP_TILE_SIZE;
    buffer_rect(x + 1, y + 1, x + MAP_TILE_SIZE - 1, y + MAP_TILE_SIZE - 1, c, 1.0f);
}

void start_turn(int p) {
    aiturn.lander.clear();
    aiturn.need_transport.clear();
    ts = _turnstate();
    // Move priority, kept in the driver's own list: the roster is never
    // renumbered, so slots in messages name the same unit everywhere.
    for (int i = 0; i < MAX_ROSTER; ++i) {
        const _unit& u = player[p].unit[i];
        if (!u.exists || u.type < 0 || u.type >= NUM_UNITS) continue;
        const unitprops& t = unitstats[u.type];
        if (t.movetype == 6 && t.loadcapacity > 0) aiturn.lander.push_back(unit_ref(p, i));
        // A unit that walked earlier in this turn, under a host now gone,
        // has acted (one that finished isn't ready, and is passed below).
        if (!u.canmove) continue;
        ts.active_units.push_back(i);
    }
    std::stable_sort(ts.active_units.begin(), ts.active_units.end(), [p](int a, int b) {
        return move_priority(player[p].unit[a]) < move_priority(player[p].unit[b]);
    });
    aiturn.capital = _loc();
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x)
            if (worldmap.get_tile(x, y)->is_HQ() && worldmap.get_tile(x, y)->owner == p)
                aiturn.capital = _loc(x, y);
    aiturn.HQ_threat = enemy_threat(p);
    resume_production();
    ts.first = false;
    ts.player = p;
    aiturn.in_battle = 0;
    aiturn.atk = aiturn.def = -1;
    pending_ticks_done();
}

void unit_done(bool update_derricks) {
    if (!ts.active_units.empty()) ts.active_units.erase(ts.active_units.begin());
    ts.aistatus = 0;
    ts.delay = 0;
    if (update_derricks) update_cities();
}

int production_phase(int p) {
    if (ts.delay == 0) {
        qfdebug("AI is deciding what units to build...");
        if (!make_new_units(p)) {
            qfdebug("AI has finished building units.");
            pending_ticks_done();
            ts.delay = 1;
        }
        return AI_GO_ON;
    }
    if (ts.delay <= 34) {
        ++ts.delay;
        return AI_GO_ON;
    }
    ts.first = true;
    ts.delay = 0;
    ts.player = -1;
    qfdebug("Finished AI turn");
    return AI_TURN_DONE;
}

// The unit has done its part of the turn. Every machine of a network game
// marks it so, as a standby: whoever runs this player after a migration
// leaves it be.
void finish(int p, _unit& u) {
    issue(standby_order(p, u.number));
}

// The unit's walk goes back to the game screen's move state, whose arrival
// rules (boarding, merging, capture) run when it ends.
void hand_walk_to_game(_unit& u) {
    game->unitselected = &u;
    game->state = UNIT_MOVING;
}

int unit_step(int p, _unit& u) {
    switch (ts.aistatus) {
    case 0:
        if (ts.delay <= 14)
            ++ts.delay;
        else
            ts.aistatus = 1;
        return AI_GO_ON;
    case 1:
        if (scroll_to_location(u.tilex, u.tiley)) {
            ts.aistatus = 2;
            return AI_BUSY;
        }
        return AI_GO_ON;
    case 2:
        worldmap.create_pathmap(p, unit_movetype(u), u.tilex, u.tiley);
        show_movable_tiles(u, 0.66f);
        pending_ticks_done();
        ts.aistatus = 3;
        return AI_GO_ON;
    case 3:
        show_movable_tiles(u, 0.66f);
        outline(u);
        aiturn.targets.clear();
        ts.a = ponder_action(u);
        ts.planned_from = _loc(u.tilex, u.tiley);
        ts.delay = 0;
        ts.aistatus = 4;
        pending_ticks_done();
        return AI_GO_ON;
    case 4:
        if (ts.delay <= 24) {
            show_movable_tiles(u, 0.66f);
            u.draw(false);
            outline(u);
            ++ts.delay;
        }
        if (ts.delay >= 25) {
            ts.aistatus = 5;
            ts.anum = 0;
        }
        return AI_GO_ON;
    default:
        break;
    }
    // Step 5: the plan, one action a tick.
    if (u.is_moving() || !u.mlist.empty()) {
        hand_walk_to_game(u);
        return AI_GO_ON;
    }
    const _tile* here = worldmap.get_tile(u.tilex, u.tiley);
    if (here && unitstats[u.type].cancapture && (here->is_unit_producing() || here->is_HQ()) &&
        here->owner != u.owner)
        capture_building(u);
    // A record no longer in play (boarded, merged, fallen) is left as every
    // machine has it.
    if (!u.exists) {
        unit_done(false);
        return AI_GO_ON;
    }
    if (ts.anum <= 2) {
        const _action& a = ts.a.action[ts.anum++];
        // A ranged unit fires only from where it planned: it may not move and fire.
        if (a.type == A_ATTACK && unitstats[u.type].attacktype == 0 &&
            _loc(u.tilex, u.tiley) != ts.planned_from) {
            qfdebug("AI dropped a ranged attack: the unit has moved");
        } else {
            act(u, a);
        }
        if (!u.exists) unit_done(false);
        return AI_GO_ON;
    }
    finish(p, u);
    unit_done(true);
    return AI_GO_ON;
}

} // namespace

int32_t do_ai(int p, bool reset) {
    if (reset) {
        ts = _turnstate();
        aiturn.in_battle = 0;
        aiturn.atk = aiturn.def = -1;
        aiturn.capital = _loc();
        reset_battle();
        resume_production();
        return AI_TURN_DONE;
    }
    if (p < 0 || p >= NUM_PLAYERS) return AI_TURN_DONE;
    if (ts.first || ts.player != p) start_turn(p);

    if (ts.initial_delay <= 14) {
        ++ts.initial_delay;
        return AI_GO_ON;
    }
    if (aiturn.in_battle) {
        // The records are fought with to the battle's end even when one dies
        // in it: the end still sets the forest alight and spends the attacker.
        if (!valid_unit_ref(aiturn.atk) || !valid_unit_ref(aiturn.def)) {
            aiturn.in_battle = 0;
            reset_battle();
            return AI_BUSY;
        }
        aiturn.in_battle = do_battle(&player[ref_owner(aiturn.atk)].unit[ref_slot(aiturn.atk)],
                                     &player[ref_owner(aiturn.def)].unit[ref_slot(aiturn.def)]);
        return AI_BUSY;
    }
    if (check_explodes()) return AI_EXPLOSIONS;

    while (!ts.active_units.empty()) {
        _unit& u = player[p].unit[ts.active_units.front()];
        // A record that no longer holds a unit is not ready: no ghost acts.
        if (!u.exists || !u.ready) {
            ts.active_units.erase(ts.active_units.begin());
            ts.delay = 0;
            ts.aistatus = 0;
            return AI_GO_ON;
        }
        return unit_step(p, u);
    }
    return production_phase(p);
}

int32_t do_ai(int p) {
    return do_ai(p, false);
}

namespace {

// steps becomes u's best path to (x, y) over the current path map, from the
// tile it stands on: the whole walk its move order gives it; none when there
// is no path.
void set_best_path(const _unit& u, int x, int y, path& steps) {
    steps = walk_of(best_aipath(u.owner, unit_movetype(u), u.tilex, u.tiley, x, y));
}

void act_move(_unit& u, const _action& a) {
    const std::string name = unit_name(u.type);
    if (a.loc == _loc(u.tilex, u.tiley)) return;
    if (!worldmap.tile_in_bounds(a.loc.x, a.loc.y)) {
        qfdebug("Error: AI " + name +
                fmt(" unit at (%d, %d) wanted to move to point (%d, %d)", u.tilex, u.tiley, a.loc.x,
                    a.loc.y));
        return;
    }
    qfdebug("AI " + name +
            fmt(" wants to move from (%d,%d) to (%d,%d)", u.tilex, u.tiley, a.loc.x, a.loc.y));
    path steps;
    set_best_path(u, a.loc.x, a.loc.y, steps);
    if (steps.empty()) return;
    if (issue(move_order(u, steps)) == ORDER_ASKED) {
        // The unit stays put until the host's answer moves it.
        qfdebug("  AI is network client, sending NET_CLIENT_MOVEUNIT");
        game->state = NET_WAITING_FOR_RESPONSE;
    } else {
        qfdebug("  ...moving");
    }
}

bool attack_holds(const _unit& u, const _loc& l) {
    return attackable_unit_here(u, l.x, l.y) >= 0;
}

void act_attack(_unit& u, const _action& a) {
    if (!attack_holds(u, a.loc)) {
        qfdebug("AI dropped an attack: no enemy in reach there any more");
        return;
    }
    const int d = any_unit_here(a.loc.x, a.loc.y);
    // The computer's turn fights its battles itself.
    const order o =
        attack_order(u, player[ref_owner(d)].unit[ref_slot(d)], _loc(u.tilex, u.tiley), AI_TURN);
    if (issue(o) == ORDER_ASKED) {
        game->state = NET_WAITING_FOR_RESPONSE;
        return;
    }
    aiturn.in_battle = 1;
    aiturn.def = d;
    aiturn.atk = unit_ref(u.owner, u.number);
}

void act_unload(_unit& u, const _action& a) {
    const int slot = a.type == A_UNLOAD_0 ? 0 : 1;
    if (!unload_allowed(u, slot, a.loc.x, a.loc.y) || player[u.owner].first_free_slot() < 0) {
        qfdebug("AI dropped an unload: the slot, the tile or the roster no longer allows it");
        return;
    }
    if (issue(unload_order(u, slot, a.loc.x, a.loc.y)) == ORDER_ASKED)
        game->state = NET_WAITING_FOR_RESPONSE;
}

// The computer's teleport goes to a free teleporter: it takes no victim.
void act_teleport(_unit& u, const _action& a) {
    const _loc& to = a.loc;
    if (!is_teleporter(u.tilex, u.tiley) || !teleport_destination(u, to.x, to.y) ||
        any_unit_here(to.x, to.y) >= 0 || unitstats[u.type].basetype != 0) {
        qfdebug("AI dropped a teleport: no teleporter under the unit or none free to go to");
        return;
    }
    // The game screen plays the teleport; the unit goes on with its plan.
    order o = teleport_order(u, to.x, to.y);
    o.by_computer = true;
    if (issue(o) == ORDER_ASKED) game->state = NET_WAITING_FOR_RESPONSE;
}

} // namespace

void act(_unit& u, const _action& a) {
    if (!u.exists) return;
    switch (a.type) {
    case A_MOVE:
        act_move(u, a);
        break;
    case A_ATTACK:
        act_attack(u, a);
        break;
    case A_UNLOAD_0:
    case A_UNLOAD_1:
        act_unload(u, a);
        break;
    case A_TELEPORT:
        act_teleport(u, a);
        break;
    default:
        break;
    }
}

bool enemy_threat(int p) {
    if (!aiturn.capital.valid()) return false;
    worldmap.backup_pathmap();
    for (int e = 0; e < worldmap.get_num_players() && e < NUM_PLAYERS; ++e) {
        if (e == p || !player[e].playing) continue;
        for (const _unit& u : player[e].unit) {
            if (!u.exists || u.type < 0 || u.type >= NUM_UNITS) continue;
            worldmap.create_limited_pathmap(e, unit_movetype(u), u.tilex, u.tiley, u.move + 2);
            if (worldmap.get_tile(aiturn.capital.x, aiturn.capital.y)->step <= UNREACHABLE - 1) {
                worldmap.restore_pathmap();
                return true;
            }
        }
    }
    worldmap.restore_pathmap();
    return false;
}

bool enemy_within_radius(int p, int cx, int cy, int radius) {
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            if (!worldmap.tile_in_bounds(x, y) || tile_distance(cx, cy, x, y) > radius) continue;
            const _unit* e = living_unit_here(x, y);
            if (e && player[e->owner].team != player[p].team) return true;
        }
    return false;
}

bool next_to_enemy(int p, int x, int y) {
    const int nb[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
    for (const auto& n : nb) {
        const _unit* e = living_unit_here(n[0], n[1]);
        if (e && e->owner != p) return true;
    }
    return false;
}
