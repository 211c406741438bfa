/*
 * Answers the computer turn's questions about the map: what an attack is worth, and where a unit
 * should go to fight, capture, repair, board, unload or teleport. Many answers read the steps of
 * the path map in place, so the caller must first build it for the unit in question; functions
 * that build their own map back up the caller's and restore it. The goal searches walk the tiles
 * themselves with shared scratch buffers, so a goal test must not start another search. Distant
 * targets mostly go through closest_move, which turns them into this turn's stop.
 */
#include "ai_query.h"
#include "ai_query_internal.h"

#include "ai_path.h"
#include "ai_state.h"
#include "damage.h"
#include "map.h"
#include "mapscan.h"
#include "movement.h"
#include "player.h"
#include "tables.h"
#include "targeting.h"
#include "units.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Doubles as the starting value of the searches for a least step: with a strict comparison, a tile
// that can't be reached is never picked.
const int NOWHERE = UNREACHABLE;

// A tile off the map reads as unreachable, so callers can probe neighbours at the edge without a
// check of their own.
int step_at(int x, int y) {
    const _tile* t = worldmap.get_tile(x, y);
    return t ? t->step : NOWHERE;
}

bool on_map(int x, int y) {
    return worldmap.tile_in_bounds(x, y);
}

bool is_free(int x, int y) {
    return on_map(x, y) && any_unit_here(x, y) < 0;
}

// Null for a type outside the unit table; callers test the result before they read from it.
const unitprops* props(int type) {
    return type >= 0 && type < NUM_UNITS ? &unitstats[type] : nullptr;
}

int team_of(int p) {
    return p >= 0 && p < NUM_PLAYERS ? player[p].team : -1;
}

// The box of radius r around (x, y) in row order, clipped to the map.
template <typename F> void box(int cx, int cy, int r, F f) {
    // A true from f ends the whole scan, not just the row. Callers return true to take the first
    // match and false to see every tile. The box is a square, so callers that need a true distance
    // test tile_distance themselves.
    const int y1 = std::min(cy + r, worldmap.get_height() - 1);
    const int x1 = std::min(cx + r, worldmap.get_length() - 1);
    for (int y = std::max(0, cy - r); y <= y1; ++y)
        for (int x = std::max(0, cx - r); x <= x1; ++x)
            if (f(x, y)) return;
}

// Also false when the unit already stands on (x, y), as that path has no moves. Each call may draw
// random numbers for ties, so adding, dropping or reordering calls changes later random choices.
bool has_path(int plyr, int mtype, int ox, int oy, int x, int y) {
    return !best_aipath(plyr, mtype, ox, oy, x, y).empty();
}

_unit* unit_of(int plyr, int u) {
    if (plyr < 0 || plyr >= NUM_PLAYERS || u < 0 || u >= MAX_ROSTER) return nullptr;
    return &player[plyr].unit[u];
}

// A capturing unit of plyr other than the one on (tx, ty) stands on (x, y).
bool own_capper_on(int plyr, int x, int y) {
    const _unit* o = living_unit_here(x, y);
    return o && o->owner == plyr && props(o->type) && props(o->type)->cancapture;
}

// The order of the neighbours decides which one wins when several suit or cost the same, so
// changing it changes the computer's play.
const int dW[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}; // W, E, N, S
const int dE[4][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}}; // E, W, N, S

// No route on a map of the largest size costs UNREACHABLE, so a fill that
// keeps the routes' costs, as the first one did, never turns back from a tile
// for its cost: whether a goal is reachable is a question of connection alone.
static_assert(MAP_MAX_L * MAP_MAX_H * largest_finite_cost() < UNREACHABLE,
              "a route can cost as much as an impassable tile");

// The searches' scratch: a stamp a tile per search, so nothing is cleared
// between searches, and the breadth-first one's queue of tile indices.
std::vector<uint32_t> seen;
uint32_t seen_stamp = 0;
std::vector<int> fillqueue;

// A stamp no tile of the map holds yet.
void new_search() {
    const size_t n = size_t(worldmap.get_length() * worldmap.get_height());
    // A new map size, or a stamp that has wrapped round to 0, forces a full clear. Otherwise
    // raising the stamp is enough, even for a different map with as many tiles, such as 20 by 30
    // after 30 by 20: the old stamps are all lower.
    if (seen.size() != n || ++seen_stamp == 0) {
        seen.assign(n, 0);
        seen_stamp = 1;
    }
}

// Whether a tile that passes the goal test is reachable from (ox, oy) over
// tiles the move type can enter, any number of turns, units not blocking:
// the answer of the depth-first fill below, breadth first and stopping at the
// first goal met.
template <typename Goal> bool goal_reachable(int plyr, int mtype, int ox, int oy, Goal goal) {
    if (!on_map(ox, oy)) return false;
    // The origin is tested before any cost, so a goal under the unit counts even if its move type
    // could not enter that tile.
    if (goal(ox, oy)) return true;
    const int length = worldmap.get_length();
    new_search();
    fillqueue.clear();
    seen[size_t(ox + oy * length)] = seen_stamp;
    fillqueue.push_back(ox + oy * length);
    for (size_t head = 0; head < fillqueue.size(); ++head) {
        // Undoes the index x + y * length: on a map 20 long, tile (3, 2) is 43, and 43 % 20 gives
        // 3 and 43 / 20 gives 2.
        const int x = fillqueue[head] % length, y = fillqueue[head] / length;
        for (const auto& d : dE) {
            const int nx = x + d[0], ny = y + d[1];
            if (!on_map(nx, ny)) continue;
            uint32_t& s = seen[size_t(nx + ny * length)];
            if (s == seen_stamp) continue;
            // Marked before the cost test, so an impassable tile is priced once per search however
            // many neighbours lead to it.
            s = seen_stamp;
            if (moves_needed(mtype, nx, ny, plyr) >= NOWHERE) continue;
            // Tested only after the cost, so a goal on a tile the move type can't enter doesn't
            // count as reachable.
            if (goal(nx, ny)) return true;
            fillqueue.push_back(nx + ny * length);
        }
    }
    return false;
}

// The depth-first fill's stack: a tile and the next of its four neighbours.
struct _fillframe {
    // dir runs from 0 to 4 as an index into dE; 4 means that all the neighbours have been tried
    // and the frame can go.
    int tile, dir;
};
std::vector<_fillframe> fillstack;

// The first goal entered by a depth-first fill from (ox, oy)'s neighbours,
// E, W, N, S, over tiles the move type can enter. The fill as first written
// entered a tile again whenever a cheaper route reached it; a tile reached
// again has had all its neighbours entered already, so those re-entries
// never reach a tile, nor a goal, not reached before, and the first goal is
// the one of a fill that enters each tile once. The origin itself is left
// unmarked, as it was: the fill may pass through it.
template <typename Goal> _loc flood(int plyr, int mtype, int ox, int oy, Goal goal) {
    if (!on_map(ox, oy)) return _loc();
    if (goal(ox, oy)) return _loc(ox, oy);
    const int length = worldmap.get_length();
    new_search();
    fillstack.clear();
    fillstack.push_back({ox + oy * length, 0});
    while (!fillstack.empty()) {
        // f points into fillstack, and the push_back below may move the stack's memory. The
        // neighbour is therefore worked out and dir advanced first, and f is not used after the
        // push.
        _fillframe& f = fillstack.back();
        if (f.dir == 4) {
            fillstack.pop_back();
            continue;
        }
        const int nx = f.tile % length + dE[f.dir][0], ny = f.tile / length + dE[f.dir][1];
        ++f.dir;
        if (!on_map(nx, ny) || moves_needed(mtype, nx, ny, plyr) >= NOWHERE) continue;
        uint32_t& s = seen[size_t(nx + ny * length)];
        if (s == seen_stamp) continue;
        s = seen_stamp;
        // The first goal in depth-first order, which need not be the nearest one: a goal far to
        // the east can come before one next to the origin in the west.
        if (goal(nx, ny)) return _loc(nx, ny);
        fillstack.push_back({nx + ny * length, 0});
    }
    return _loc();
}

// Damage dealt by a to d in health points, after d's terrain (none for a
// flying defender).
float dealt(const _unit* a, const _unit* d) {
    // Damage scales with the attacker's health out of 10, and each point of terrain bonus takes
    // off a tenth. A basic damage of 5 at health 6 gives 3.0; a bonus of 3 then removes 0.9 and
    // leaves 2.1.
    const float dmg = float(basic_damage(a, d)) * a->health / 10.0f;
    const int bonus =
        props(d->type) && props(d->type)->basetype == 1 ? 0 : defbonus(d->tilex, d->tiley);
    return dmg + float(bonus) * dmg / -10.0f;
}

} // namespace

// Price times health points, with no division by 10. It is a measure for comparison with
// get_return_damage_cost, which uses the same scale, and not a sum of money.
int32_t get_damage_cost(const _unit* a, const _unit* d) {
    return int32_t(float(d->price) * dealt(a, d));
}

int32_t get_return_damage_cost(const _unit* a, const _unit* d) {
    // Only a defender whose attacktype is 1 strikes back; against any other the attack costs
    // nothing.
    if (!props(d->type) || props(d->type)->attacktype != 1) return 0;
    // The defender answers with what it has left after the first blow. From health 8 and 2.1
    // dealt, 5.9 remain; a basic damage of 4 gives 2.36, and an attacker on terrain with bonus 1
    // takes about 2.12.
    const float left = d->health - dealt(a, d);
    // Covers a destroyed defender, where left may be negative, and a remainder so small that it is
    // only float rounding.
    if (left < 0.01f) return 0;
    const float back = float(basic_damage(d, a)) * left / 10.0f;
    const int bonus2 =
        props(a->type) && props(a->type)->basetype == 1 ? 0 : defbonus(a->tilex, a->tiley);
    const float taken = back - back * float(bonus2) / 10.0f;
    return int32_t(float(a->price) * taken);
}

_aitarget aitarget_here(const _unit* u, int x, int y) {
    _aitarget t;
    const _unit* e = living_unit_here(x, y);
    // Any failed test returns the target as constructed; loc_for_ranged_attack recognises that by
    // a type of -1.
    if (!e || e->owner == u->owner || team_of(e->owner) == team_of(u->owner) ||
        !type_can_attack(*u, *e))
        return t;
    t.type = e->type;
    t.health = e->health;
    t.damage_cost = get_damage_cost(u, e);
    t.attacker_cost = get_return_damage_cost(u, e);
    t.loc = _loc(x, y);
    return t;
}

// An unknown type has no places, so the transport searches pass over it.
int free_places(const _unit& u) {
    const unitprops* t = props(u.type);
    return t ? t->loadcapacity - u.units_loaded() : 0;
}

bool friendly_unit_maker_here(int tx, int ty, int plyr) {
    const _tile* t = worldmap.get_tile(tx, ty);
    return t && t->is_unit_producing() && t->owner == plyr;
}

int friendly_building(int plyr, int x, int y) {
    const _tile* t = worldmap.get_tile(x, y);
    return t && t->owned_by(plyr) ? 1 : 0;
}

bool enemy_building(int plyr, int x, int y, bool cap, int non_city) {
    const _tile* t = worldmap.get_tile(x, y);
    if (!t || !t->is_building() || t->owner == plyr) return false;
    // An owner outside the player range means a neutral building, which counts only when cap is
    // set. This comes before the derrick test, so with cap a neutral derrick counts even when
    // non_city is 1.
    if (t->owner < 0 || t->owner >= NUM_PLAYERS) return cap;
    if (player[t->owner].team == team_of(plyr)) return false;
    return !(non_city == 1 && t->number == B_DERRICK);
}

bool enemy_building(int plyr, int x, int y, bool cap) {
    return enemy_building(plyr, x, y, cap, 0);
}

_loc empty_adjacent_space(int tx, int ty) {
    for (const auto& d : dW)
        if (is_free(tx + d[0], ty + d[1])) return _loc(tx + d[0], ty + d[1]);
    return _loc();
}

_loc unloadable_point(int x, int y, int mountains, _loc ignore) {
    for (const auto& d : dW) {
        const _loc n(x + d[0], y + d[1]);
        if (n == ignore || !is_free(n.x, n.y)) continue;
        // The place must suit the cargo, not the transport: move type 4 is asked when mountains is
        // 1, otherwise 2.
        if (moves_needed(mountains == 1 ? 4 : 2, n.x, n.y, 0) <= NOWHERE - 1) return n;
    }
    return _loc();
}

_loc unloadable_point(int x, int y, int mountains) {
    return unloadable_point(x, y, mountains, _loc());
}

bool can_unload_from_here(int x, int y, int mountains) {
    return unloadable_point(x, y, mountains).valid();
}

// Whether the neighbour is occupied plays no part here; callers that need a free tile must check
// or go on through closest_move.
_loc best_pathmap_loc(int tx, int ty) {
    _loc best;
    int beststep = NOWHERE;
    for (const auto& d : dW) {
        const int nx = tx + d[0], ny = ty + d[1];
        if (on_map(nx, ny) && step_at(nx, ny) < beststep) {
            beststep = step_at(nx, ny);
            best = _loc(nx, ny);
        }
    }
    return best;
}

_loc best_copter_adjacent_space(int tx, int ty) {
    _loc best;
    int beststep = NOWHERE;
    for (const auto& d : dW) {
        const int nx = tx + d[0], ny = ty + d[1];
        // Two separate conditions: move type 0 must be able to enter the tile, while the step
        // compared below comes from the path map in place, which may have been built for another
        // move type.
        if (!is_free(nx, ny) || moves_needed(0, nx, ny, 0) > NOWHERE - 1) continue;
        if (step_at(nx, ny) < beststep) {
            beststep = step_at(nx, ny);
            best = _loc(nx, ny);
        }
    }
    return best;
}

// Takes the first suitable side of the target in the order below, not the cheapest. The unit's own
// tile is allowed although it is occupied, so a unit already beside its target can stay and
// attack.
_loc loc_to_attack(const _unit* u, const _aitarget& t) {
    const int order[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}; // E, W, S, N
    for (const auto& d : order) {
        const int nx = t.loc.x + d[0], ny = t.loc.y + d[1];
        if (!on_map(nx, ny) || step_at(nx, ny) > u->move) continue;
        if (is_free(nx, ny) || (nx == u->tilex && ny == u->tiley)) return _loc(nx, ny);
    }
    return _loc();
}

// The first match in row order from the top left of the box, not the nearest. Tiles of the
// player's own unit-producing buildings are left out, so a waiting unit doesn't block them.
_loc a_free_space(const _unit* u, int tx, int ty) {
    _loc r;
    box(tx, ty, u->move, [&](int x, int y) {
        const int s = step_at(x, y);
        if (s > u->move || s >= NOWHERE || !is_free(x, y) ||
            friendly_unit_maker_here(x, y, u->owner))
            return false;
        r = _loc(x, y);
        return true;
    });
    return r;
}

_loc unhealthy_unit_nearby(const _unit* u, int tx, int ty) {
    _loc r;
    box(tx, ty, u->move, [&](int x, int y) {
        // The centre tile is skipped, as the unit itself may stand there and must not be picked as
        // its own partner.
        if ((x == tx && y == ty) || step_at(x, y) > u->move) return false;
        const _unit* o = living_unit_here(x, y);
        // Only a partner below health 7 is worth a merge; the first one in row order is taken.
        if (!o || !can_merge(*u, *o) || o->health >= 7.0f) return false;
        r = _loc(x, y);
        return true;
    });
    return r;
}

_loc empty_APC_nearby(const _unit* u, int move) {
    _loc best;
    int beststep = NOWHERE;
    // Every tile entered costs at least 1, so a box of radius move holds every transport the unit
    // could reach. The callback returns false throughout, because the cheapest one is wanted and
    // not the first.
    box(u->tilex, u->tiley, move, [&](int x, int y) {
        const _unit* o = living_unit_here(x, y);
        if (!o || o == u || o->owner != u->owner || !props(o->type) ||
            props(o->type)->basetype != 0 || free_places(*o) < 1)
            return false;
        const int s = step_at(x, y);
        if (s <= move && s < beststep) {
            beststep = s;
            best = _loc(x, y);
        }
        return false;
    });
    return best;
}

_loc loc_for_ranged_attack(const _unit* u, int ox, int oy, int rmin, int rmax) {
    for (int y = std::max(0, oy - u->move); y < worldmap.get_height(); ++y)
        for (int x = std::max(0, ox - u->move); x < worldmap.get_length(); ++x) {
            // The loops run on to the far edges of the map; this test is what confines the search
            // to tiles the unit can reach this turn.
            if (step_at(x, y) > u->move) continue;
            bool hit = false;
            box(x, y, rmax, [&](int rx, int ry) {
                const int d = tile_distance(x, y, rx, ry);
                // The box also holds tiles too near or too far. With rmin 2 and rmax 3, an enemy
                // next to (x, y) is at distance 1 and can't be hit from there.
                if (d < rmin || d > rmax) return false;
                hit = aitarget_here(u, rx, ry).type != -1;
                return hit;
            });
            if (hit) return _loc(x, y);
        }
    return _loc();
}

// Measured by tile distance alone, so it needs no path map, and the building found may have no
// route to it. Neutral buildings count as well as those of other teams.
_loc nearest_enemy_building(int plyr, int tx, int ty) {
    _loc best;
    int bestd = NOWHERE;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (!t->is_building() || t->owner == plyr) continue;
            if (t->owner >= 0 && t->owner < NUM_PLAYERS && player[t->owner].team == team_of(plyr))
                continue;
            // A building where one of the player's capturing units stands is already being dealt
            // with. (tx, ty) is exempt, since the unit there may be the one that is asking.
            if (!(x == tx && y == ty) && own_capper_on(plyr, x, y)) continue;
            const int d = tile_distance(tx, ty, x, y);
            if (d < bestd) {
                bestd = d;
                best = _loc(x, y);
            }
        }
    return best;
}

_loc closest_free_building(int plyr, int u, int mtype, int, int basetype, int ox, int oy) {
    _loc best;
    int beststep = NOWHERE;
    const _unit* me = unit_of(plyr, u);
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (!t->owned_by(plyr)) continue;
            // Each kind of unit has its own places: basetype 0 the HQ, derricks and factories, 1
            // airfields, 2 shipyards. Any other basetype finds nothing.
            const bool suits = (basetype == 0 && (t->number == B_HQ || t->number == B_DERRICK ||
                                                  t->number == B_FACTORY)) ||
                               (basetype == 1 && t->number == B_AIRFIELD) ||
                               (basetype == 2 && t->number == B_SHIPYARD);
            if (!suits) continue;
            // The unit's own tile counts as free: it is being repaired there.
            const _unit* o = living_unit_here(x, y);
            if (o && o != me) continue;
            if (t->step < beststep) {
                beststep = t->step;
                best = _loc(x, y);
            }
        }
    if (!best.valid()) return best;
    // Chosen by total route cost, which may take several turns; the result is only where the unit
    // stops this turn.
    return closest_move(plyr, u, mtype, ox, oy, best.x, best.y);
}

_loc closest_move_to_enemy_building(int plyr, int u, int mtype, int, int ox, int oy,
                                    int capping_unit, _loc* dest) {
    _loc best;
    int beststep = NOWHERE;
    const _unit* me = unit_of(plyr, u);
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (!t->is_building() || t->owner == plyr) continue;
            const bool neutral = t->owner < 0 || t->owner >= NUM_PLAYERS;
            if (!neutral && player[t->owner].team == team_of(plyr)) continue;
            if (capping_unit == 1) {
                // A building held by another capturing unit of the player is left to it. The
                // comparison with me lets a unit in the middle of a capture keep the building it
                // stands on.
                const _unit* o = living_unit_here(x, y);
                if (o && o != me && own_capper_on(plyr, x, y)) continue;
            } else if (t->number == B_DERRICK || neutral) {
                continue;
            }
            if (t->step < beststep) {
                beststep = t->step;
                best = _loc(x, y);
            }
        }
    if (!best.valid()) return best;
    // dest receives the building itself, while the return value is this turn's stop on the way. It
    // is written only on success, so the caller's value survives a failed search.
    if (dest) *dest = best;
    return closest_move(plyr, u, mtype, ox, oy, best.x, best.y);
}

_loc closest_move_to_enemy_unit(int plyr, int u, int mtype, int, int ox, int oy, _loc* dest) {
    const _unit* me = unit_of(plyr, u);
    if (!me) return _loc();
    _loc best;
    int beststep = NOWHERE;
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        if (!player[p].playing || player[p].team == team_of(plyr)) continue;
        for (const _unit& e : player[p].unit) {
            if (!e.exists || !type_can_attack(*me, e)) continue;
            // Only attacks that cost the enemy more than they cost the unit are considered; equal
            // costs are refused. The return damage uses the terrain under the unit's present tile,
            // not that of the tile it would attack from.
            if (get_return_damage_cost(me, &e) >= get_damage_cost(me, &e)) continue;
            // An enemy's tile is occupied, so the goal is its cheapest neighbour, and dest
            // receives that neighbour and not the enemy's position.
            const _loc n = best_pathmap_loc(e.tilex, e.tiley);
            if (!n.valid()) continue;
            if (step_at(n.x, n.y) < beststep) {
                beststep = step_at(n.x, n.y);
                best = n;
            }
        }
    }
    if (!best.valid()) return best;
    if (dest) *dest = best;
    return closest_move(plyr, u, mtype, ox, oy, best.x, best.y);
}

namespace {

// Where a unit heads for a transport on t: aboard when it reaches the
// transport this turn and fits, else as near as the move gets.
_loc toward_transport(int plyr, int u, int mtype, int ox, int oy, const _unit& t) {
    const _unit* me = unit_of(plyr, u);
    // All three must hold before the occupied tile itself is returned. Otherwise closest_move is
    // used, which looks for a free tile when its stop is taken.
    if (me && step_at(t.tilex, t.tiley) <= me->move && t.can_load_unit(*me))
        return _loc(t.tilex, t.tiley);
    return closest_move(plyr, u, mtype, ox, oy, t.tilex, t.tiley);
}

} // namespace

_loc closest_move_to_available_lander(int plyr, int u, int mtype, int, int ox, int oy, _loc* dest) {
    const _unit* best = nullptr;
    int beststep = NOWHERE;
    for (int ref : aiturn.lander) {
        // The list is the turn's: a lander sunk, merged or given away since is skipped.
        const _unit* l = existing_unit(ref);
        if (!l || l->owner != plyr || ref_owner(ref) != plyr) continue;
        // A lander has two slots and is passed over only when both are loaded; one free slot is
        // enough.
        if (l->load[0].loaded && l->load[1].loaded) continue;
        if (step_at(l->tilex, l->tiley) < beststep) {
            beststep = step_at(l->tilex, l->tiley);
            best = l;
        }
    }
    // Only the cheapest lander is checked for a path; if it has none, the search gives up and does
    // not try the next one.
    if (!best || !has_path(plyr, mtype, ox, oy, best->tilex, best->tiley)) return _loc();
    if (dest) *dest = _loc(best->tilex, best->tiley);
    return toward_transport(plyr, u, mtype, ox, oy, *best);
}

_loc closest_move_to_empty_copter(int plyr, int u, int mtype, int, int ox, int oy, _loc* dest) {
    if (plyr < 0 || plyr >= NUM_PLAYERS) return _loc();
    const _unit* best = nullptr;
    int bestd = NOWHERE;
    for (const _unit& c : player[plyr].unit) {
        if (!c.exists || !props(c.type) || props(c.type)->basetype != 1 || free_places(c) < 1)
            continue;
        const int d = tile_distance(ox, oy, c.tilex, c.tiley);
        // The distance test comes first, so a path is searched only for a copter nearer than the
        // best so far. That saves work and also random draws. Copters at equal distance are
        // settled by roster order.
        if (d >= bestd || !has_path(plyr, mtype, ox, oy, c.tilex, c.tiley)) continue;
        bestd = d;
        best = &c;
    }
    if (!best) return _loc();
    if (dest) *dest = _loc(best->tilex, best->tiley);
    return toward_transport(plyr, u, mtype, ox, oy, *best);
}

_loc closest_move_to_destination(int plyr, int u, int mtype, int, int ox, int oy, _loc dest,
                                 int offset) {
    if (!dest.valid()) return _loc();
    _loc best;
    int beststep = NOWHERE;
    // Looks for a free tile at exactly offset from dest, not within it: offset 3 accepts distance
    // 3 and refuses 2. Offset 0 leaves only dest itself, if it is free.
    box(dest.x, dest.y, offset, [&](int x, int y) {
        if (tile_distance(dest.x, dest.y, x, y) != offset || !is_free(x, y)) return false;
        if (step_at(x, y) < beststep) {
            beststep = step_at(x, y);
            best = _loc(x, y);
        }
        return false;
    });
    if (!best.valid() || !has_path(plyr, mtype, ox, oy, best.x, best.y)) return _loc();
    return closest_move(plyr, u, mtype, ox, oy, best.x, best.y);
}

bool check_ranged_attack_here(int plyr, int n, int x, int y) {
    const _unit* me = unit_of(plyr, n);
    const _unit* e = living_unit_here(x, y);
    if (!me || !e || e->owner == plyr || !type_can_attack(*me, *e)) return false;
    // Needs the path map of this unit in place. A true means there is a firing place to head for,
    // perhaps over several turns, and not that a shot is possible now. The longest range is tried
    // first, then the shortest.
    const int mt = unit_movetype(*me);
    if (closest_move_to_destination(plyr, n, mt, me->move, me->tilex, me->tiley, _loc(x, y),
                                    me->rangemax)
            .valid())
        return true;
    return closest_move_to_destination(plyr, n, mt, me->move, me->tilex, me->tiley, _loc(x, y),
                                       me->rangemin)
        .valid();
}

_loc closest_teleport_to_destination(int plyr, int mtype, int destx, int desty, int maxmoves) {
    if (!on_map(destx, desty)) return _loc();
    // The map is built outward from the destination, so a teleporter's step is its cost to or from
    // there within maxmoves. There must be no return between this backup and the restore below, or
    // the caller would go on with the wrong map.
    worldmap.backup_pathmap();
    worldmap.create_limited_pathmap(plyr, mtype, destx, desty, maxmoves);
    _loc best;
    int beststep = NOWHERE;
    for (const _loc& t : teleports) {
        // An occupied teleporter can't receive a unit, so it is left out even when it is the
        // closest.
        if (!is_free(t.x, t.y)) continue;
        if (step_at(t.x, t.y) < beststep) {
            beststep = step_at(t.x, t.y);
            best = t;
        }
    }
    worldmap.restore_pathmap();
    return best;
}

namespace {

auto friendly_goal(int plyr) {
    return [plyr](int x, int y) { return friendly_building(plyr, x, y) == 1; };
}

auto enemy_goal(int plyr, bool cap, int non_city) {
    // Captures by value, so the returned test stays valid after this function's parameters are
    // gone.
    return [=](int x, int y) { return enemy_building(plyr, x, y, cap, non_city); };
}

} // namespace

_loc reachable_friendly_building(int plyr, int mtype, int ox, int oy) {
    // Which building is returned depends on the order of the fill, so this uses flood and not the
    // breadth-first search.
    return flood(plyr, mtype, ox, oy, friendly_goal(plyr));
}

_loc reachable_enemy_building(int plyr, int mtype, int ox, int oy, bool cap, int non_city) {
    return flood(plyr, mtype, ox, oy, enemy_goal(plyr, cap, non_city));
}

_loc reachable_enemy_building(int plyr, int mtype, int ox, int oy, bool cap) {
    return reachable_enemy_building(plyr, mtype, ox, oy, cap, 0);
}

bool friendly_building_reachable(int plyr, int mtype, int ox, int oy) {
    // Only a yes or no is needed here, so the order of the search doesn't matter and the
    // breadth-first one can stop at the nearest goal.
    return goal_reachable(plyr, mtype, ox, oy, friendly_goal(plyr));
}

bool enemy_building_reachable(int plyr, int mtype, int ox, int oy, bool cap, int non_city) {
    return goal_reachable(plyr, mtype, ox, oy, enemy_goal(plyr, cap, non_city));
}

_loc reachable_friendly_beach(int plyr, int, int, int, int moves) {
    _loc best;
    // One more than moves, so that the strict comparison lets a step equal to moves through: with
    // moves 5, a step of 5 passes and 6 does not.
    int beststep = moves + 1;
    for (const _connectedlocs& g : beaches)
        for (const _loc& l : g.loc) {
            const _tile* t = worldmap.get_tile(l.x, l.y);
            if (!t || t->is_building() || !is_free(l.x, l.y) || t->step >= beststep) continue;
            // The fill is the dear test, so it runs last, and only for a beach that would beat the
            // best so far. Move type 4 stands for the unit going ashore, not for the transport.
            if (!friendly_building_reachable(plyr, 4, l.x, l.y)) continue;
            beststep = t->step;
            best = l;
        }
    return best;
}

_loc closest_enemy_beach(int plyr, int, int, bool mountain_climber) {
    const int mc = mountain_climber ? 1 : 0;
    _loc best;
    int beststep = NOWHERE;
    for (const _connectedlocs& g : beaches) {
        // The first tile answers for the whole group: if the transport can't reach it, the group
        // is skipped unseen.
        if (g.loc.empty() || step_at(g.loc[0].x, g.loc[0].y) >= NOWHERE) continue;
        _loc pick;
        int pickstep = NOWHERE;
        for (const _loc& l : g.loc) {
            if (!is_free(l.x, l.y) || step_at(l.x, l.y) >= pickstep) continue;
            // Landing needs a free neighbour that the cargo can enter, not just a free beach tile.
            if (!can_unload_from_here(l.x, l.y, mc)) continue;
            pickstep = step_at(l.x, l.y);
            pick = l;
        }
        // At most one fill is run per group, from its cheapest landing tile, and none for a group
        // that can't beat the best so far.
        if (!pick.valid() || pickstep >= beststep) continue;
        // Climbers search with move type 0 and accept neutral buildings; others use move type 2
        // and look only for buildings owned by another team.
        if (!enemy_building_reachable(plyr, mountain_climber ? 0 : 2, pick.x, pick.y,
                                      mountain_climber, 0))
            continue;
        beststep = pickstep;
        best = pick;
    }
    return best;
}

_loc closest_beach_for_lander(int, int tx, int ty, const _unit*) {
    const int n = std::max(worldmap.get_length(), worldmap.get_height());
    // Widens the search one distance at a time from (tx, ty), so the first reachable shoal found
    // is the nearest to the target, however long the lander's own route is. Reads the path map in
    // place, which must be that lander's.
    for (int i = 0; i < n; ++i)
        for (int y = ty - i; y <= ty + i; ++y)
            for (int x = tx - i; x <= tx + i; ++x) {
                if (!on_map(x, y) || tile_distance(tx, ty, x, y) != i) continue;
                const _tile* t = worldmap.get_tile(x, y);
                if (t->set == SET_SHOAL && t->step <= NOWHERE - 1) return _loc(x, y);
            }
    return _loc();
}

_loc closest_beach_for_lander(int plyr, int tx, int ty) {
    std::vector<const _unit*> free_landers;
    for (int ref : aiturn.lander) {
        const _unit* l = existing_unit(ref);
        if (l && l->owner == plyr && !(l->load[0].loaded && l->load[1].loaded))
            free_landers.push_back(l);
    }
    // Leaves before the backup, so each backup_pathmap below is matched by a restore.
    if (free_landers.empty()) return _loc();
    worldmap.backup_pathmap();
    _loc r;
    for (const _unit* l : free_landers) {
        // Each lander needs a map from its own tile. The first in the turn's list that reaches a
        // shoal settles the answer; the landers are not compared with each other.
        worldmap.create_pathmap(l->owner, unit_movetype(*l), l->tilex, l->tiley);
        r = closest_beach_for_lander(plyr, tx, ty, l);
        if (r.valid()) break;
    }
    worldmap.restore_pathmap();
    return r;
}
