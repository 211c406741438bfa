/*
 * Chooses and creates a computer player's new units, at most one per call of make_new_units. That
 * call ranks the player's unoccupied production buildings by their distance to an enemy, and
 * build_best_unit scores the unit types the first one can make. If nothing can be built there,
 * buildings of that kind are dropped and the next is tried. Scores work like costs: the lowest
 * wins. A joiner pays at once and asks the host for the unit; otherwise the unit is created here,
 * and a host tells the others. The shared flag refused blocks production between stop_production
 * and resume_production.
 */
#include "ai_build.h"
#include "ai_build_internal.h"

#include "ai_profile.h"
#include "debuglog.h"
#include "gamestate.h"
#include "map.h"
#include "movement.h"
#include "netprotocol.h"
#include "networking.h"
#include "player.h"
#include "settings.h"
#include "tables.h"
#include "units.h"

#include <string>

namespace {

// Also the starting best score in build_best_unit, where the comparison is strict: a type scoring
// exactly this never displaces an earlier choice.
const float NOT_WANTED = 10000.0f;
const int ENEMY_SEARCH = 10;
bool refused = false;

// The move type a building's new units must be able to stand on around it.
int build_movetype(int building) {
    switch (building) {
    case B_FACTORY:
        return 4;
    case B_AIRFIELD:
        return 3;
    case B_SHIPYARD:
        return 5;
    default:
        return -1;
    }
}

int base_for(int building) {
    // Relies on the three building constants being consecutive in this order, giving 0, 1 and 2.
    return building - B_FACTORY; // factory ground, airfield air, shipyard sea
}

bool building_has_space(const _tile& t) {
    return empty_build_space(t.x, t.y, build_movetype(t.number), t.owner).valid();
}

} // namespace

float get_ratio(int weight, int limit, int count) {
    // The score rises with each unit owned and falls with weight, which keeps the army near the
    // weights' proportions. With weight 3 and one unit owned it is 2 * 1.5 / 3 = 1; with weight 6
    // it is 0.5.
    if (weight > 0 && count < limit) return float(count + 1) * 1.5f / float(weight);
    return NOT_WANTED;
}

bool enough_cash(int p) {
    // One affordable type of any kind is enough, even one that no building of the player can make,
    // so building may still fail afterwards.
    for (int i = 0; i < NUM_UNITS; ++i)
        if (player[p].cash >= unit_price(i, player[p].number)) return true;
    return false;
}

int32_t closest_enemy_distance(int p, int x, int y, int depth) {
    int best = UNREACHABLE;
    for (int ty = y - depth; ty <= y + depth; ++ty)
        for (int tx = x - depth; tx <= x + depth; ++tx) {
            const _unit* e = living_unit_here(tx, ty);
            if (!e || player[e->owner].team == player[p].team) continue;
            const int d = tile_distance(x, y, tx, ty);
            if (d < best) best = d;
        }
    return best;
}

// Costs are the building owner's: a Pine factory's forest costs a Pine unit one.
_loc empty_build_space(int x, int y, int mtype, int plyr) {
    // Rows are searched from the top and each from the left, so the first fitting neighbour wins.
    // The building's own tile is the last resort, taken without a check of its movement cost.
    for (int ty = y - 1; ty <= y + 1; ++ty)
        for (int tx = x - 1; tx <= x + 1; ++tx) {
            if ((tx == x && ty == y) || !worldmap.tile_in_bounds(tx, ty)) continue;
            if (moves_needed(mtype, tx, ty, plyr) <= UNREACHABLE - 1 && any_unit_here(tx, ty) < 0)
                return _loc(tx, ty);
        }
    if (worldmap.tile_in_bounds(x, y) && any_unit_here(x, y) < 0) return _loc(x, y);
    return _loc();
}

std::vector<_loc> sort_factories(std::vector<std::pair<_loc, int>> pairs) {
    std::vector<_loc> out;
    while (!pairs.empty()) {
        // An index equal to the size means that no building under 100 has been found. Ties keep
        // their earlier order. Distances 7, 100 and 3 come out as 3, 7; the 100 is then erased by
        // the branch below.
        size_t best = pairs.size();
        for (size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].second < 100 &&
                (best == pairs.size() || pairs[i].second < pairs[best].second))
                best = i;
        if (best == pairs.size()) {
            pairs.erase(pairs.begin());
            continue;
        }
        out.push_back(pairs[best].first);
        pairs.erase(pairs.begin() + long(best));
    }
    return out;
}

std::vector<_loc> factories_nearest_enemy(int p) {
    std::vector<std::pair<_loc, int>> pairs;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (!t->is_unit_producing() || t->owner != p || any_unit_here(x, y) >= 0) continue;
            if (!empty_build_space(x, y, build_movetype(t->number), p).valid()) continue;
            pairs.push_back({_loc(x, y), closest_enemy_distance(p, x, y, ENEMY_SEARCH)});
        }
    return sort_factories(pairs);
}

void refresh_factory_list(std::vector<_loc>& list) {
    std::vector<_loc> kept;
    for (const _loc& l : list) {
        const _tile* t = worldmap.get_tile(l.x, l.y);
        // The unit just built may have taken a building's last free tile, so space is checked
        // again. The order by distance is kept.
        if (t && any_unit_here(l.x, l.y) < 0 && building_has_space(*t)) kept.push_back(l);
    }
    list = kept;
}

std::vector<_loc> without_factory_types(const std::vector<_loc>& list, int building) {
    std::vector<_loc> out;
    for (const _loc& l : list) {
        const _tile* t = worldmap.get_tile(l.x, l.y);
        if (!t || t->number != building) out.push_back(l);
    }
    return out;
}

bool build_best_unit(_loc b) {
    const _tile* bt = worldmap.get_tile(b.x, b.y);
    if (!bt || !bt->is_unit_producing() || bt->owner < 0 || bt->owner >= NUM_PLAYERS) return false;
    const int p = bt->owner;
    const int army = player[p].number;
    // The army number indexes isarmy below.
    if (army < 0 || army > 2) return false;
    const int base = base_for(bt->number);
    float bestscore = NOT_WANTED;
    int choice = -1;
    for (int i = 0; i < NUM_UNITS; ++i) {
        const unitprops& t = unitstats[i];
        if (t.basetype != base || !t.isarmy[army]) continue;
        // The first type that fits the building and army is the fallback when none scores below
        // NOT_WANTED.
        if (choice < 0) choice = i;
        int count = 0;
        for (const _unit& u : player[p].unit)
            if (u.exists && u.type == i) ++count;
        float s = get_ratio(theai.weight[i], theai.limit[i], count);
        // Capturing units are favoured, the first one most: a score of 1.5 drops to 0.75, and to
        // 0.1875 when the player has none.
        if (t.cancapture) {
            s /= 2;
            if (count == 0) s /= 4;
        }
        // A type that costs too much is only made less attractive. If it still wins, the check
        // after the loop builds nothing here, not the second best.
        if (player[p].cash < unit_price(i, army)) s *= 2;
        // This comes after the scaling so that no discount can revive a type without room. It
        // tests the type's own move type, which may differ from the one build_movetype gives the
        // building.
        if (!empty_build_space(b.x, b.y, t.movetype, p).valid()) s = NOT_WANTED;
        if (s < bestscore) {
            bestscore = s;
            choice = i;
        }
    }
    if (choice < 0 || player[p].cash < unit_price(choice, army)) return false;
    const _loc spot = empty_build_space(b.x, b.y, unitstats[choice].movetype, p);
    if (!spot.valid()) return false;
    if (is_joiner()) {
        qfdebug("Asking server to create new " + unit_name(choice) + " at (" +
                std::to_string(spot.x) + ", " + std::to_string(spot.y) + ")");
        // The price is taken before the host answers, and no unit is created here. The true result
        // counts as a unit built, though it is only asked for.
        player[p].cash -= unit_price(choice, army);
        VxBytes m = msg_client_newunit({choice, spot.x, spot.y});
        send_to_host(m);
        game->state = NET_WAITING_FOR_RESPONSE;
        return true;
    }
    const int slot = player[p].create_unit(choice, spot.x, spot.y, p);
    // Cash and statistics are still untouched here, so a failed creation costs nothing.
    if (slot < 0) return false;
    const int price = player[p].unit[slot].price;
    player[p].cash -= price;
    _uselessstats::add(player[p].stats.produced, 1);
    _uselessstats::add(player[p].stats.spent, price);
    qfdebug("Created new unit:");
    qfdebug(unit_name(choice));
    qfdebug("at location:");
    qfdebug(spot.x);
    qfdebug(spot.y);
    if (is_host()) {
        // The message carries the cash left after payment.
        VxBytes m = msg_newunit({p, choice, spot.x, spot.y, player[p].cash});
        send_to_all(m);
    }
    return true;
}

void stop_production() {
    refused = true;
}

void resume_production() {
    refused = false;
}

bool production_stopped() {
    return refused;
}

bool make_new_units(int p) {
    if (refused || p < 0 || p >= NUM_PLAYERS) return false;
    if (player[p].units_in_play() > MAX_ROSTER - 1 || !enough_cash(p)) return false;
    std::vector<_loc> f = factories_nearest_enemy(p);
    bool built = false;
    // Each failed try removes one kind of building, so three tries can reach all three kinds that
    // build_movetype knows.
    for (int tries = 0; tries < 3 && !f.empty(); ++tries) {
        if (build_best_unit(f.front())) {
            built = true;
            break;
        }
        f = without_factory_types(f, worldmap.get_tile(f.front().x, f.front().y)->number);
    }
    if (!built) return false;
    refresh_factory_list(f);
    // False can also follow a successful build: it says that no further call is worthwhile, for
    // want of a building with room, cash or a roster slot.
    return !f.empty() && enough_cash(p) && player[p].units_in_play() <= MAX_ROSTER - 1;
}
