/*
 * Builds a plan of up to three actions for one unit. ponder_action clears the shared plan in
 * aiturn, lists the targets and calls the check_ rules, which pass work on through that plan: slot
 * 0 holds the main action, slot 1 what follows it, and destination a goal that may lie beyond this
 * turn. The rules read steps from the one path map of the unit being planned, so a rule that
 * builds another map must back up and restore the first. Idle ground units go into need_transport,
 * where transports planned later look for passengers.
 */
#include "ai_rules.h"
#include "ai_rules_internal.h"

#include "ai_path.h"
#include "ai_query.h"
#include "ai_state.h"
#include "damage.h"
#include "debuglog.h"
#include "map.h"
#include "mapscan.h"
#include "merge.h"
#include "movement.h"
#include "player.h"
#include "tables.h"
#include "targeting.h"

#include <cstdlib>

namespace {

// A type outside the table gets a default record, so callers can read fields without checking the
// type first.
const unitprops& props(const _unit& u) {
    static const unitprops none;
    return u.type >= 0 && u.type < NUM_UNITS ? unitstats[u.type] : none;
}

bool empty0() {
    return aiturn.action[0].type == A_NONE;
}

// Leaves destination as it was; rules with a goal beyond this turn use set_move, because the
// teleport and APC rules read destination.
void set_slot(int n, int type, _loc loc) {
    aiturn.action[n].type = type;
    aiturn.action[n].loc = loc;
}

void set_move(int n, _loc loc, _loc dest) {
    set_slot(n, A_MOVE, loc);
    aiturn.action[n].destination = dest;
}

// Off the map counts as UNREACHABLE, so a search that starts from UNREACHABLE and wants a strictly
// lower step drops such tiles by itself.
int step_at(_loc l) {
    const _tile* t = worldmap.get_tile(l.x, l.y);
    return t ? t->step : UNREACHABLE;
}

_loc here(const _unit& u) {
    return _loc(u.tilex, u.tiley);
}

int resist_sum(const _unit& u) {
    return u.resist[0] + u.resist[1] + u.resist[2];
}

int team(int p) {
    return p >= 0 && p < NUM_PLAYERS ? player[p].team : -1;
}

} // namespace

bool can_get_to_aitarget(const _unit* u, const _aitarget& t) {
    return loc_to_attack(u, t).valid();
}

// Attack type 1 may move first, so each target also needs a tile to strike from. Type 0 is
// measured from the tile it stands on, as it doesn't move and fire in one turn. Other types get an
// empty list.
std::vector<_aitarget> list_targets(const _unit* u) {
    std::vector<_aitarget> list;
    const int kind = props(*u).attacktype;
    if (kind == 1) {
        // One more than the move, since the unit strikes a neighbour of the tile it stops on: with
        // move 3 the square runs 4 tiles each way.
        const int r = u->move + 1;
        for (int y = u->tiley - r; y <= u->tiley + r; ++y)
            for (int x = u->tilex - r; x <= u->tilex + r; ++x) {
                if (!worldmap.tile_in_bounds(x, y)) continue;
                const _aitarget t = aitarget_here(u, x, y);
                if (t.type != -1 && can_get_to_aitarget(u, t)) list.push_back(t);
            }
    } else if (kind == 0) {
        const int r = u->rangemax;
        for (int y = u->tiley - r; y <= u->tiley + r; ++y)
            for (int x = u->tilex - r; x <= u->tilex + r; ++x) {
                if (!worldmap.tile_in_bounds(x, y)) continue;
                const int d = tile_distance(u->tilex, u->tiley, x, y);
                if (d < u->rangemin || d > u->rangemax) continue;
                const _aitarget t = aitarget_here(u, x, y);
                if (t.type != -1) list.push_back(t);
            }
    }
    return list;
}

// A target must cost the enemy more than it costs the attacker, but the ranking is by damage
// alone: 3000 dealt for 2900 taken beats 2000 dealt for nothing.
_aitarget best_target() {
    _aitarget best;
    for (const _aitarget& t : aiturn.targets)
        if (t.damage_cost > t.attacker_cost && t.damage_cost > best.damage_cost) best = t;
    return best;
}

// Nearness sets the base score and the kind of building adds to it. With move 3, a building 2
// tiles away scores 3 + 1 - 2 = 2, a producing one 5 and an enemy HQ 9. Buildings of the unit's
// own team score 0, which never beats the starting best.
_loc capturable_building(const _unit* u) {
    _loc best;
    int bestscore = 0;
    const int m = u->move;
    // The square is clipped to the map here, which is why the tile pointer in the loop is used
    // without a null test.
    const int y1 = std::min(u->tiley + m, worldmap.get_height() - 1);
    const int x1 = std::min(u->tilex + m, worldmap.get_length() - 1);
    for (int y = std::max(0, u->tiley - m); y <= y1; ++y)
        for (int x = std::max(0, u->tilex - m); x <= x1; ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (t->step > m || !t->is_building() || any_unit_here(x, y) >= 0) continue;
            const bool owned = t->owner >= 0 && t->owner < NUM_PLAYERS;
            int score = m + 1 - tile_distance(u->tilex, u->tiley, x, y);
            if (t->is_HQ()) {
                // An ownerless HQ is nobody's capital: nothing to gain there.
                score = owned && team(t->owner) != team(u->owner) ? score + 7 : 0;
            } else if (owned && team(t->owner) == team(u->owner)) {
                score = 0;
            } else if (t->is_unit_producing()) {
                score += 3;
            }
            if (score > bestscore) {
                bestscore = score;
                best = _loc(x, y);
            }
        }
    return best;
}

void check_capturing(_unit& u) {
    if (!props(u).cancapture || !empty0()) return;
    const _tile* t = worldmap.get_tile(u.tilex, u.tiley);
    // On a derrick the unit stays put, whoever owns it, and no other building is scored.
    if (t && t->is_building(B_DERRICK)) {
        set_slot(0, A_HOLD, here(u));
    } else {
        const _loc c = capturable_building(&u);
        if (c == here(u))
            set_slot(0, A_HOLD, c);
        else if (c.valid())
            set_slot(0, A_MOVE, c);
    }
    // set_slot wrote no destination, so it is copied from loc. A capture target is within this
    // turn's move, so the teleport and APC rules then see a goal that needs no shortcut and keep
    // the move.
    aiturn.action[0].destination = aiturn.action[0].loc;
    aiturn.action[1].destination = aiturn.action[1].loc;
}

// Looks only at the four neighbours of l, the tile where the unit ends its move, and ranks by net
// gain, unlike best_target: 3000 dealt for 1000 taken (2000) beats 3500 for 2000 (1500). A net of
// 0 or less leaves slot 1 as it was.
void check_attackable_units(_unit& u, _loc l) {
    if (props(u).attacktype == 0) return;
    const int order[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    int best = 0;
    _loc pick;
    for (const auto& d : order) {
        const int x = l.x + d[0], y = l.y + d[1];
        if (!worldmap.tile_in_bounds(x, y)) continue;
        const _aitarget t = aitarget_here(&u, x, y);
        if (t.type == -1) continue;
        const int net = t.damage_cost - t.attacker_cost;
        if (net > best) {
            best = net;
            pick = t.loc;
        }
    }
    if (pick.valid()) set_slot(1, A_ATTACK, pick);
}

void check_attackable_units(_unit& u) {
    if (props(u).attacktype == -1 || u.attackdelay > 0) return;
    // A capture or parking move already chosen is kept; the unit may only add an attack from where
    // that move ends.
    if (aiturn.action[0].type == A_MOVE || aiturn.action[0].type == A_HOLD) {
        check_attackable_units(u, aiturn.action[0].loc);
        return;
    }
    const _aitarget t = best_target();
    if (t.type == -1) return;
    if (props(u).attacktype == 0) {
        set_slot(0, A_ATTACK, t.loc);
        return;
    }
    // The answer is the unit's own tile when the target is already adjacent; the attack then takes
    // slot 0, as there is no move to precede it.
    const _loc p = loc_to_attack(&u, t);
    if (p == here(u)) {
        set_slot(0, A_ATTACK, t.loc);
    } else if (p.valid()) {
        set_move(0, p, p);
        set_slot(1, A_ATTACK, t.loc);
    }
}

// The goal d may be turns away while m is this turn's stop. If m is the unit's own tile, slot 0
// stays empty so that later rules get their chance.
void check_closest_capturable(_unit& u) {
    _loc d;
    const _loc m = closest_move_to_enemy_building(u.owner, u.number, unit_movetype(u), u.move,
                                                  u.tilex, u.tiley, 1, &d);
    if (m.valid() && m != here(u)) set_move(0, m, d);
}

// Type 1 units head for an enemy unit and, failing that, for an enemy building without meaning to
// capture it. Ranged units prefer a tile reachable now from which they could fire, and otherwise
// close in on an enemy unit.
void check_closest_attackable(_unit& u) {
    if (u.attackdelay > 0) return;
    const int mt = unit_movetype(u);
    _loc d, m;
    if (props(u).attacktype == 1) {
        m = closest_move_to_enemy_unit(u.owner, u.number, mt, u.move, u.tilex, u.tiley, &d);
        if (!m.valid())
            m = closest_move_to_enemy_building(u.owner, u.number, mt, u.move, u.tilex, u.tiley, 0,
                                               &d);
    } else {
        const _loc r = loc_for_ranged_attack(&u, u.tilex, u.tiley, u.rangemin, u.rangemax);
        if (r.valid()) {
            d = r;
            m = closest_move_to_destination(u.owner, u.number, mt, u.move, u.tilex, u.tiley, r, 0);
        } else {
            m = closest_move_to_enemy_unit(u.owner, u.number, mt, u.move, u.tilex, u.tiley, &d);
        }
    }
    if (m.valid() && m != here(u)) set_move(0, m, d);
}

void check_enemy_bases(_unit& u) {
    if (props(u).loadcapacity > 0) return;
    const int mt = unit_movetype(u);
    // With cap false and non_city 1, neutral buildings and derricks don't count as goals. The
    // search covers any number of turns, so the move only starts the journey.
    const _loc d = reachable_enemy_building(u.owner, mt, u.tilex, u.tiley, false, 1);
    if (!d.valid()) return;
    const _loc m =
        closest_move_to_destination(u.owner, u.number, mt, u.move, u.tilex, u.tiley, d, 0);
    if (m.valid()) set_move(0, m, d);
}

// The sum must exceed 80: resistances of 30, 30 and 20 are not enough, 30, 30 and 21 are.
bool is_good_parking_unit(const _unit& u) {
    return resist_sum(u) > 80;
}

// Asks whether some other unit that can still act this turn has a strictly higher resistance sum
// and a step to the capital below twice its move. With move 6, a step of 11 counts and 12 doesn't.
// Equal resistance doesn't displace u.
bool no_better_parking_alternatives(const _unit& u) {
    if (!aiturn.capital.valid()) return true;
    // The loop overwrites the path map of the unit being planned, so both ways out of it have to
    // restore the map.
    worldmap.backup_pathmap();
    for (const _unit& o : player[u.owner].unit) {
        if (&o == &u || !o.exists || !o.ready || !o.canmove || resist_sum(o) <= resist_sum(u))
            continue;
        worldmap.create_limited_pathmap(u.owner, unit_movetype(o), o.tilex, o.tiley, 2 * o.move);
        if (step_at(aiturn.capital) < 2 * o.move) {
            worldmap.restore_pathmap();
            return false;
        }
    }
    worldmap.restore_pathmap();
    return true;
}

// A sturdy unit on the capital holds it; a weak one there gets no action, so a later rule may move
// it away. From elsewhere a unit comes only if the capital is free and within two turns' move. The
// cheap tests stand first because no_better_parking_alternatives builds a path map for each
// candidate.
void check_HQ_park(_unit& u) {
    // No HQ, nothing to guard.
    if (!empty0() || !aiturn.capital.valid()) return;
    if (here(u) == aiturn.capital) {
        if (is_good_parking_unit(u)) set_slot(0, A_HOLD, here(u));
        return;
    }
    if (step_at(aiturn.capital) > 2 * u.move) return;
    if (any_unit_here(aiturn.capital.x, aiturn.capital.y) >= 0) return;
    bool park;
    if (props(u).basetype == 2)
        park = false;
    else
        park = is_good_parking_unit(u) || no_better_parking_alternatives(u);
    if (!park) return;
    // The move may stop short of the capital. The attack rule runs afterwards and may replace the
    // hold in slot 1 with an attack from that stop.
    set_move(0,
             closest_move_to_destination(u.owner, u.number, unit_movetype(u), u.move, u.tilex,
                                         u.tiley, aiturn.capital, 0),
             aiturn.capital);
    set_slot(1, A_HOLD, aiturn.capital);
}

// Below 6.5 the unit goes to a free building; below 5 a merge partner, if there is one, overrides
// that. At health 5.8 only the building is considered, at 4.5 the partner wins.
void check_low_health(_unit& u) {
    if (!empty0() || u.health >= 6.5f) return;
    const _loc t = closest_free_building(u.owner, u.number, unit_movetype(u), u.move,
                                         props(u).basetype, u.tilex, u.tiley);
    if (t.valid() && t != here(u)) set_slot(0, A_MOVE, t);
    if (u.health < 5.0f) {
        const _loc n = unhealthy_unit_nearby(&u, u.tilex, u.tiley);
        if (n.valid()) {
            set_slot(0, A_MOVE, n);
            set_slot(1, A_MERGE, n);
        }
    }
}

void check_blocking_base(_unit& u) {
    if (!friendly_unit_maker_here(u.tilex, u.tiley, u.owner)) return;
    // Move type 6 with room for cargo marks a lander, which is sent to a beach instead of any free
    // tile.
    const bool is_lander = props(u).movetype == 6 && props(u).loadcapacity > 0;
    const _loc t = is_lander ? reachable_friendly_beach(u.owner, u.number, u.tilex, u.tiley, u.move)
                             : a_free_space(&u, u.tilex, u.tiley);
    if (t.valid()) set_move(0, t, t);
}

// Uses the planned unit's path map. Teleporters it can't reach never beat the starting value, so
// the result is none when all are cut off.
_loc closest_teleport() {
    _loc best;
    int beststep = UNREACHABLE;
    for (const _loc& t : teleports)
        if (step_at(t) < beststep) {
            beststep = step_at(t);
            best = t;
        }
    return best;
}

// A neighbour is enough because a carrier can put its passenger down beside a goal it can't enter
// itself.
bool reachable_within_one_tile(_loc l) {
    if (step_at(l) <= UNREACHABLE - 1) return true;
    const _loc n[4] = {{l.x, l.y - 1}, {l.x, l.y + 1}, {l.x - 1, l.y}, {l.x + 1, l.y}};
    for (const _loc& k : n)
        if (worldmap.tile_in_bounds(k.x, k.y) && step_at(k) <= UNREACHABLE - 1) return true;
    return false;
}

// Works in two ways: it reroutes a long move already planned through a teleporter, or, for an
// empty plan, looks for an exit that opens up an enemy building the unit can't walk to.
void check_teleports(_unit& u) {
    if (teleports.size() <= 1) return;
    const _loc e = closest_teleport();
    if (!e.valid()) return;
    const int mt = unit_movetype(u);
    if (aiturn.action[0].type == A_MOVE && aiturn.action[0].loc.x != -1) {
        const _loc dest = aiturn.action[0].destination;
        if (!dest.valid()) return;
        // A goal at step 9 gives m = 8, and an exit must lie within 8 of it. With move 3, a goal
        // at step 4 gives m = 3 and the walk is kept.
        const int m = step_at(dest) - 1;
        if (u.move >= m) return;
        const _loc t = closest_teleport_to_destination(u.owner, mt, dest.x, dest.y, m);
        if (!t.valid() || t == e) return;
        aiturn.action[0].loc = closest_move(u.owner, u.number, mt, u.tilex, u.tiley, e.x, e.y);
        // The jump is added only when the entrance is reached this turn; destination still names
        // the original goal, not the teleporter.
        if (aiturn.action[0].loc == e) set_slot(1, A_TELEPORT, t);
        return;
    }
    if (!empty0()) return;
    std::vector<_loc> exits;
    bool first = true;
    for (const _loc& c : teleports) {
        // Teleporters the unit can walk to, the entrance among them, would open no new ground. The
        // building search comes last as it is the costly test.
        if (step_at(c) != UNREACHABLE || any_unit_here(c.x, c.y) >= 0) continue;
        if (!enemy_building_reachable(u.owner, mt, c.x, c.y, props(u).cancapture, 0)) continue;
        if (first) {
            first = false;
            set_move(0, closest_move(u.owner, u.number, mt, u.tilex, u.tiley, e.x, e.y), e);
            // One useful exit justifies walking to the entrance; the choice among exits can wait
            // until the unit gets there.
            if (aiturn.action[0].loc != e) return;
        }
        exits.push_back(c);
    }
    if (!exits.empty()) set_slot(1, A_TELEPORT, exits[size_t(std::rand()) % exits.size()]);
}

void check_available_lander(_unit& u) {
    if (props(u).basetype != 0) return;
    // A ground transport asks for a lander only when it carries someone.
    if (props(u).loadcapacity != 0 && !u.load[0].loaded && !u.load[1].loaded) return;
    _loc d;
    const _loc m = closest_move_to_available_lander(u.owner, u.number, unit_movetype(u), u.move,
                                                    u.tilex, u.tiley, &d);
    if (!m.valid()) return;
    set_move(0, m, d);
    // Another unit on the stop tile means the move ends on the lander itself, so the boarding
    // marker follows; otherwise the unit is still on its way.
    if (unit_here_thorough(u.owner, m.x, m.y, u.number) >= 0) set_slot(1, A_BOARD, m);
}

void check_available_copter(_unit& u) {
    _loc d;
    const _loc m = closest_move_to_empty_copter(u.owner, u.number, unit_movetype(u), u.move,
                                                u.tilex, u.tiley, &d);
    if (!m.valid()) return;
    set_move(0, m, d);
    if (unit_here_thorough(u.owner, m.x, m.y, u.number) >= 0) set_slot(1, A_BOARD, m);
}

// Replaces a walk longer than one turn with a ride if the APC could bring the passenger at least
// as far in the same time. With an empty plan a nearby APC is taken without that test.
void check_convenient_APC(_unit& u) {
    int s = 0;
    const _loc dest = aiturn.action[0].destination;
    if (aiturn.action[0].type == A_MOVE) {
        if (!dest.valid()) return;
        s = step_at(dest);
        if (u.move >= s) return;
    } else if (!empty0()) {
        return;
    }
    const _loc p = empty_APC_nearby(&u, u.move);
    if (!p.valid()) return;
    if (aiturn.action[0].type == A_MOVE) {
        const _unit* apc = living_unit_here(p.x, p.y);
        if (!apc) return;
        worldmap.backup_pathmap();
        // The budget is the walker's whole turns times the APC's move: step 10 with move 3 gives 3
        // turns, and an APC with move 6 gets 18. A move of 0 divides by 1 instead.
        worldmap.create_limited_pathmap(u.owner, unit_movetype(*apc), p.x, p.y,
                                        (s / (u.move > 0 ? u.move : 1)) * apc->move);
        const bool ok = reachable_within_one_tile(dest);
        worldmap.restore_pathmap();
        if (!ok) return;
    }
    set_move(0, p, p);
    set_slot(1, A_BOARD, p);
}

// Slot 0 is left for the transport's own move, so unloads fill slots 1 and 2. Passing first keeps
// the second passenger off the first one's tile; a passenger without a spot uses up no action
// slot.
void check_unload(_unit& t, _loc l) {
    int next = 1;
    _loc first;
    for (int slot = 0; slot < 2 && next <= 2; ++slot) {
        const _loadedunit& c = t.load[slot];
        if (!c.loaded) continue;
        const int mt = c.type >= 0 && c.type < NUM_UNITS ? unitstats[c.type].movetype : -1;
        const int mountains = mt == 0 || mt == 4 ? 1 : 0;
        const _loc p = unloadable_point(l.x, l.y, mountains, first);
        if (!p.valid()) continue;
        set_slot(next++, slot == 0 ? A_UNLOAD_0 : A_UNLOAD_1, p);
        if (!first.valid()) first = p;
    }
}

// A full lander heads for an enemy beach, an empty one for the beach of lowest step that serves a
// waiting ground unit. A partly loaded one sets no move and unloads where it is if an enemy
// building can be reached from there.
void check_lander_options(_unit& u) {
    const int cap = props(u).loadcapacity;
    int loaded = 0;
    bool capper = false;
    for (int i = 0; i < 2 && i < cap; ++i)
        if (u.load[i].loaded) {
            ++loaded;
            const int ct = u.load[i].type;
            if (ct >= 0 && ct < NUM_UNITS && unitstats[ct].cancapture) capper = true;
        }
    _loc b;
    if (loaded > 0 && loaded >= cap) {
        b = closest_enemy_beach(u.owner, u.tilex, u.tiley, capper);
    } else if (loaded > 0) {
        // The search walks as the passengers would: move type 4 if one of them can capture, else
        // 2.
        const int mt = capper ? 4 : 2;
        if (enemy_building_reachable(u.owner, mt, u.tilex, u.tiley, capper, 0))
            check_unload(u, here(u));
        return;
    } else {
        int beststep = UNREACHABLE;
        for (int ref : aiturn.need_transport) {
            // The entries are references, and their units may have merged or boarded since they
            // were listed, so each is looked up again.
            const _unit* n = existing_unit(ref);
            if (!n || n->owner != u.owner || props(*n).basetype != 0) continue;
            const _loc k = closest_beach_for_lander(u.owner, n->tilex, n->tiley, &u);
            if (k.valid() && step_at(k) < beststep) {
                beststep = step_at(k);
                b = k;
            }
        }
    }
    if (!b.valid()) return;
    const _loc m =
        closest_move_to_destination(u.owner, u.number, 6, u.move, u.tilex, u.tiley, b, 0);
    if (!m.valid()) return;
    set_move(0, m, b);
    if (m == b) check_unload(u, b);
}

// Loaded, it flies toward the nearest enemy building; empty, toward a free tile beside a waiting
// unit of move type 0 or 4.
void check_tcopter_options(_unit& u) {
    const bool full = u.load[0].loaded != 0;
    _loc t;
    if (full) {
        t = nearest_enemy_building(u.owner, u.tilex, u.tiley);
    } else {
        int beststep = UNREACHABLE;
        for (int ref : aiturn.need_transport) {
            const _unit* n = existing_unit(ref);
            if (!n || n->owner != u.owner) continue;
            const int mt = unit_movetype(*n);
            if (mt != 0 && mt != 4) continue;
            const _loc s = best_copter_adjacent_space(n->tilex, n->tiley);
            if (s.valid() && step_at(s) < beststep) {
                beststep = step_at(s);
                t = s;
            }
        }
    }
    const int mt = unit_movetype(u);
    // An occupied target is swapped once for a free tile; if that one is occupied too, the rule
    // gives up.
    for (int attempt = 0; attempt < 2 && t.valid(); ++attempt) {
        if (any_unit_here(t.x, t.y) >= 0) {
            if (attempt == 1) return;
            t = a_free_space(&u, t.x, t.y);
            continue;
        }
        // Offset 1 stops a loaded copter beside the target so that the passenger can be put onto
        // it; an empty one flies to the tile itself.
        const _loc m = closest_move_to_destination(u.owner, u.number, mt, u.move, u.tilex, u.tiley,
                                                   t, full ? 1 : 0);
        if (m.valid()) {
            set_move(0, m, t);
            if (full && tile_distance(m.x, m.y, t.x, t.y) == 1) set_slot(1, A_UNLOAD_0, t);
        } else if (full && tile_distance(u.tilex, u.tiley, t.x, t.y) == 1) {
            set_slot(0, A_UNLOAD_0, t);
        }
        return;
    }
}

void check_APC_options(_unit& u) {
    if (!u.load[0].loaded) return;
    const int mt = unit_movetype(u);
    _loc d;
    // Only d and whether e is valid matter here: the move is searched again with an offset, 1 to
    // unload onto a building, 2 to keep a tile away from an enemy unit.
    _loc e = closest_move_to_enemy_building(u.owner, u.number, mt, u.move, u.tilex, u.tiley, 1, &d);
    if (e.valid()) {
        const _loc m =
            closest_move_to_destination(u.owner, u.number, mt, u.move, u.tilex, u.tiley, d, 1);
        if (m.valid()) {
            set_move(0, m, d);
            if (tile_distance(m.x, m.y, d.x, d.y) == 1) set_slot(1, A_UNLOAD_0, d);
        }
    } else {
        e = closest_move_to_enemy_unit(u.owner, u.number, mt, u.move, u.tilex, u.tiley, &d);
        if (e.valid()) {
            const _loc m =
                closest_move_to_destination(u.owner, u.number, mt, u.move, u.tilex, u.tiley, d, 2);
            if (m.valid()) set_move(0, m, d);
        }
    }
    // With no unload at the goal, the passenger is put down beside the tile where the APC ends its
    // turn. If it doesn't move, the unload becomes the main action in slot 0.
    if (aiturn.action[1].type != A_NONE) return;
    const _loc from = aiturn.action[0].type == A_MOVE ? aiturn.action[0].loc : here(u);
    const _loc p = unloadable_point(from.x, from.y, 1);
    if (!p.valid()) return;
    set_slot(empty0() ? 0 : 1, A_UNLOAD_0, p);
}

namespace {

void log_slots() {
    qfdebug("Done thinking for this unit");
    qfdebug("Results:");
    for (int i = 0; i < 3; ++i) {
        qfdebug("action[" + std::to_string(i) + "]:");
        qfdebug(int(aiturn.action[i].type));
        qfdebug(int(aiturn.action[i].loc.x));
        qfdebug(int(aiturn.action[i].loc.y));
    }
}

void rule(const char* line, void (*f)(_unit&), _unit& u) {
    qfdebug(line);
    f(u);
}

} // namespace

_actionset ponder_action(_unit& u) {
    // Each plan starts whole: a goal kept from an earlier unit's plan would
    // steer the transport rules by someone else's destination.
    for (_action& a : aiturn.action) a = _action();
    aiturn.targets = list_targets(&u);
    const unitprops& t = props(u);
    qfdebug("AI thought:");
    qfdebug(unit_name(u.type));
    qfdebug("Current location:");
    qfdebug(int(u.tilex));
    qfdebug(int(u.tiley));

    // The first rule to fill slot 0 wins, so a threat to the HQ puts guarding it ahead of
    // capturing.
    if (aiturn.HQ_threat) {
        rule("Check HQ park...", check_HQ_park, u);
        rule("Check capturing...", check_capturing, u);
    } else {
        rule("Check capturing...", check_capturing, u);
        rule("Check HQ park...", check_HQ_park, u);
    }
    rule("Check attackable units...", check_attackable_units, u);
    rule("Check low health...", check_low_health, u);
    if (empty0()) {
        if (t.cancapture) rule("Check closest capturable building...", check_closest_capturable, u);
        if (t.attacktype == -1) {
            if (t.basetype == 0 && t.loadtype == 1)
                rule("Check APC options...", check_APC_options, u);
            else if (t.basetype == 1 && t.loadtype == 1)
                rule("Check T_Copter options...", check_tcopter_options, u);
            else if (t.basetype == 2 && t.loadtype == 2)
                rule("Check Lander options...", check_lander_options, u);
        } else if (empty0()) {
            rule("Check closest attackable unit...", check_closest_attackable, u);
        }
    }
    // Runs even with a move planned, since it can reroute one; so does the APC rule below.
    rule("Check available teleports...", check_teleports, u);
    if (t.movetype == 0 || t.movetype == 4) {
        rule("Check for a convenient APC...", check_convenient_APC, u);
        if (empty0()) rule("Check for an available T_Copter...", check_available_copter, u);
    }
    if (empty0()) rule("Check if there's an enemy base to cover...", check_enemy_bases, u);
    if (t.basetype == 0 && empty0())
        rule("Check for an available Lander...", check_available_lander, u);
    if (empty0()) rule("Check to make sure it's not blocking a base...", check_blocking_base, u);

    // Idle ground units that carry nobody are listed last, once every rule has passed them over;
    // only transports planned after them can respond.
    if (t.loadtype == 0 && t.basetype == 0 && empty0())
        aiturn.need_transport.push_back(unit_ref(u.owner, u.number));

    _actionset r;
    for (int i = 0; i < 3; ++i) r.action[i] = aiturn.action[i];
    log_slots();
    return r;
}
