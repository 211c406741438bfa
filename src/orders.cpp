/*
 * Takes a player's action, described as an `order`, down one path whoever gives it. The builders
 * fill the record, and issue then either sends it to the host as a request or carries it out here
 * and, on a host, tells the joiners. carry_out changes the game but doesn't ask whether the rules
 * allow it; order_refusal holds those rules and gives an empty text when nothing speaks against
 * the order. A joiner's request therefore has to pass order_refusal before it is carried out. The
 * buying checks at the end serve those rules through can_buy.
 */
#include "orders.h"

#include "debuglog.h"
#include "map.h"
#include "merge.h"
#include "movement.h"
#include "moving.h"
#include "netprotocol.h"
#include "networking.h"
#include "player.h"
#include "tables.h"
#include "targeting.h"
#include "teleport.h"
#include "units.h"

namespace {

bool valid_player(int p) {
    return p >= 0 && p < NUM_PLAYERS;
}

// Null for a player or slot out of range. The slot found may hold a unit that no longer exists, so
// callers that care test `exists` themselves.
_unit* unit_of(const order& o) {
    if (!valid_player(o.player) || o.unit < 0 || o.unit >= MAX_ROSTER) return nullptr;
    return &player[o.player].unit[o.unit];
}

// The one purchase: the unit is made, then paid for.
bool buy_unit(int p, int type, int x, int y) {
    // Funds aren't tested here; can_buy does that beforehand. When no unit can be made, nothing is
    // paid or counted.
    _player& pl = player[p];
    const int slot = pl.create_unit(type, x, y, p);
    if (slot < 0) return false;
    // The price is read from the new unit, not from the order. With 1000 in cash and a price of
    // 300, 700 remain, `spent` grows by 300 and `produced` by 1.
    const int price = pl.unit[slot].price;
    pl.cash -= price;
    _uselessstats::add(pl.stats.spent, price);
    _uselessstats::add(pl.stats.produced, 1);
    return true;
}

// Sets the battle up without resolving it. The game keeps pointers into the rosters, so both units
// must stay in their slots while it runs.
void start_battle(_unit& a, _unit& d, logicstates where) {
    game->attacker = &a;
    game->defender = &d;
    game->state = where;
}

// The message names the unit by the tile it starts from, not by its slot, so `at` must be the tile
// where it stood before the walk.
net_move move_of(const order& o) {
    net_move m;
    m.x = o.at.x;
    m.y = o.at.y;
    m.steps = o.steps;
    return m;
}

net_unload unload_of(const order& o) {
    return {o.at.x, o.at.y, o.loadslot, o.to.x, o.to.y};
}

// What a joiner sends the host for the order.
VxBytes ask(const order& o) {
    // Apart from standby, these requests don't carry the player's number, so the receiver has to
    // know from elsewhere who is asking.
    switch (o.kind) {
    case ORDER_MOVE:
        return msg_client_moveunit(move_of(o));
    case ORDER_BUY:
        return msg_client_newunit({o.type, o.to.x, o.to.y});
    case ORDER_STANDBY:
        return msg_client_standby(o.player, o.unit);
    case ORDER_DEPLOY:
        return msg_client_deploy(o.unit);
    case ORDER_UNLOAD:
        return msg_client_unload(unload_of(o));
    case ORDER_CAPTURE:
        return msg_client_mechcap({o.unit, o.to.x, o.to.y});
    case ORDER_TELEPORT:
        return msg_client_teleport({o.unit, o.to.x, o.to.y});
    case ORDER_ATTACK:
        // Sends the two tiles but not o.target or o.battle, so the receiving side has to fill
        // those in again.
        return msg_client_attack({o.at.x, o.at.y, o.to.x, o.to.y});
    case ORDER_SURRENDER:
        return msg_client_surrender(o.target);
    default:
        return msg_client_endturn();
    }
}

// What the host tells everyone once the order is carried out; nothing for
// an attack, whose battle sends its own result.
bool tell(const order& o, VxBytes& m) {
    // Must run after carry_out, because some messages report the state that the order left behind.
    switch (o.kind) {
    case ORDER_MOVE:
        m = msg_moveunit(move_of(o));
        return true;
    case ORDER_BUY:
        // The cash sent is what remains after the purchase, so the others take over the balance
        // instead of working it out.
        m = msg_newunit({o.player, o.type, o.to.x, o.to.y, player[o.player].cash});
        return true;
    case ORDER_STANDBY:
        m = msg_standby(o.player, o.unit);
        return true;
    case ORDER_DEPLOY:
        m = msg_deployportal(o.player, o.unit);
        return true;
    case ORDER_UNLOAD:
        m = msg_unload(unload_of(o));
        return true;
    case ORDER_CAPTURE:
        m = msg_mechanic_capture({o.player, o.unit, o.to.x, o.to.y});
        return true;
    case ORDER_TELEPORT:
        m = msg_teleport({o.player, o.unit, o.to.x, o.to.y});
        return true;
    case ORDER_ATTACK:
        return false;
    case ORDER_SURRENDER:
        m = msg_player_surrender({o.player, o.target});
        return true;
    default:
        // next_turn has already run, so pturn is the player whose turn begins.
        m = msg_newturn(game->pturn);
        return true;
    }
}

// The range is tested first because the type indexes the table. The name must match the table's
// spelling exactly.
bool type_named(const _unit& u, const char* name) {
    return u.type >= 0 && u.type < NUM_UNITS && unitstats[u.type].name == name;
}

// A unit of the order's player in play, for the rules of orders that name
// their unit by its roster slot.
const _unit* in_play(const order& o) {
    const _unit* u = unit_of(o);
    return u && u->exists == 1 ? u : nullptr;
}

std::string move_refusal(const order& o) {
    const _unit* r = unit_of(o);
    if (!r)
        return "ERROR: Client wanted to move a unit, but the unit wasn't there or belongs to "
               "someone else!";
    if (r->exists != 1 || !r->canmove)
        return "ERROR: Client wanted to move a unit, but the unit can't move or doesn't exist!";
    // As the game screen selects only a ready unit: one that attacked, stood
    // by, teleported, was built or unloaded this turn has done its part.
    if (!r->ready) return "ERROR: Client wanted to move a unit, but the unit isn't ready!";
    // Fills in the step values that valid_client_movepath reads from the tiles, so it has to run
    // right before that check, starting from this unit's own tile.
    worldmap.create_limited_pathmap(o.player, unit_movetype(*r), r->tilex, r->tiley, r->move + 1);
    if (!valid_client_movepath(r, o.steps))
        return "ERROR: Client wanted to move a unit, but the movelist was invalid!";
    return "";
}

std::string buy_refusal(const order& o) {
    switch (can_buy(o.player, o.type, o.to.x, o.to.y)) {
    case CAN_BUY:
        return "";
    case ROSTER_FULL:
        return "ERROR: Client asked to create a unit, but it has too many units in play!";
    case SHORT_OF_FUNDS:
        return "ERROR: Client asked to create a unit, but didn't have enough cash!";
    case SQUARE_TAKEN:
        return "ERROR: Client asked to create a unit, but there's a unit in that spot!";
    case CANT_STAND_THERE:
        return "ERROR: Client asked to create a unit, but the unit couldn't be built!";
    case NOT_OFFERED_THERE:
        // The same offer the build menu makes: a producing building of p next
        // to the tile fields the type for p's army at the game's tech level.
        return "ERROR: Client asked to create a unit that no building of its own offers there!";
    }
    // Not reached for the results listed above, each of which returns from its own case.
    return "";
}

std::string deploy_refusal(const order& o) {
    const _unit* u = in_play(o);
    if (!u) return "ERROR: Client wanted to deploy a portal, but gave an out-of-range index!";
    if (!type_named(*u, "Deployable Portal"))
        return "ERROR: Client wanted to deploy a portal, but the unit wasn't a Deployable "
               "Portal!";
    if (!u->ready) return "ERROR: Client wanted to deploy a portal, but it isn't ready!";
    // Goes by the tile the unit stands on now, not by the order's `at`.
    const _tile* t = worldmap.get_tile(u->tilex, u->tiley);
    const int lt = get_ltype(u->tilex, u->tiley);
    if (!t || t->set != SET_LAND || (lt != 1 && lt != 6))
        return "ERROR: Client wanted to deploy a portal, but its tile can't hold a teleporter!";
    return "";
}

std::string capture_refusal(const order& o) {
    const _unit* mech = in_play(o);
    if (!mech)
        return "ERROR: Client wanted to do a mechanic capture, but gave an out-of-range index!";
    // Tested before the target tile is used in the checks below.
    if (!worldmap.tile_in_bounds(o.to.x, o.to.y))
        return "ERROR: Client wanted to do a mechanic capture, but gave off-map coordinates!";
    // The distance must be exactly 1: the mechanic's own tile, at 0, is refused just like one two
    // tiles away.
    if (!type_named(*mech, "Mechanic") || !mech->ready ||
        tile_distance(mech->tilex, mech->tiley, o.to.x, o.to.y) != 1)
        return "ERROR: Client wanted to do a mechanic capture, but the unit can't capture there!";
    switch (capture_target(o.player, o.to.x, o.to.y)) {
    case NO_ENEMY_THERE:
        return "ERROR: Client wanted to do a mechanic capture, but there wasn't an enemy unit "
               "there!";
    case ENEMY_INFANTRY:
        return "ERROR: Client wanted to do a mechanic capture, but the enemy unit was an infantry "
               "type!";
    case ENEMY_AIRBORNE:
        return "ERROR: Client wanted to do a mechanic capture, but the enemy unit was an air "
               "unit!";
    // Whatever capture_target gives besides the three refusals above counts as a unit that can be
    // captured.
    default:
        return "";
    }
}

std::string unload_refusal(const order& o) {
    const _unit* r = unit_of(o);
    if (!r || r->exists != 1)
        return "ERROR: Client wanted to unload a unit, but gave a tile with no unit or a unit it "
               "doesn't control!";
    if (!r->ready) return "ERROR: Client wanted to unload a unit, but the transport isn't ready!";
    // Has to come before the next check, which uses the number as an index into `load`.
    if (o.loadslot != 0 && o.loadslot != 1)
        return "ERROR: Client wanted to unload a unit, but gave a bad unload number!";
    if (r->load[o.loadslot].loaded != 1)
        return "ERROR: Client wanted to unload a unit, but that slot holds none!";
    if (!unload_allowed(*r, o.loadslot, o.to.x, o.to.y))
        return "ERROR: Client wanted to unload a unit, but the unit wasn't unloadable here!";
    return "";
}

std::string teleport_refusal(const order& o) {
    const _unit* u = in_play(o);
    if (!u) return "ERROR: Client wanted to teleport a unit, but gave an out-of-range index!";
    if (!worldmap.tile_in_bounds(o.to.x, o.to.y))
        return "ERROR: Client wanted to teleport a unit, but gave off-map coordinates!";
    // Both ends must be teleporters: the tile asked for and the one the unit stands on.
    if (!is_teleporter(o.to.x, o.to.y) || !is_teleporter(u->tilex, u->tiley))
        return "ERROR: Client wanted to teleport a unit, but the tile isn't a teleporter!";
    // Basetype 0 is the land units. The type is range-checked first because it indexes the table.
    if (u->type < 0 || u->type >= NUM_UNITS || unitstats[u->type].basetype != 0)
        return "ERROR: Client wanted to teleport a unit, but it wasn't a land unit!";
    if (!teleport_destination(*u, o.to.x, o.to.y) || !u->ready)
        return "ERROR: Client wanted to teleport a unit, but it can't go there!";
    return "";
}

std::string attack_refusal(const order& o) {
    const _unit* att = unit_of(o);
    if (!att)
        return "ERROR: Client wanted to attack, but gave a tile with no unit or a unit it doesn't "
               "control!";
    if (att->exists != 1 || !att->ready)
        return "ERROR: Client wanted to attack, but the attacker isn't ready or doesn't exist!";
    // A target reference packs an owner and a slot. One that isn't valid becomes null here and is
    // refused below in the same way as a unit of the player's own.
    const _unit* def =
        valid_unit_ref(o.target) ? &player[ref_owner(o.target)].unit[ref_slot(o.target)] : nullptr;
    if (!def || def->owner == o.player)
        return "ERROR: Client wanted to attack, but gave a tile with no defender!";
    if (def->exists != 1) return "ERROR: Client wanted to attack, but the defender doesn't exist!";
    if (player[att->owner].team == player[def->owner].team)
        return "ERROR: Client wanted to attack, but the defender is on the same team!";
    // Reach is tested on the tile o.to, while the checks above looked at the unit in o.target. The
    // two must describe the same defender, as attack_order makes them.
    if (attackable_unit_here(*att, o.to.x, o.to.y, true) == -1)
        return "ERROR: Client wanted to attack, but the attacker can't hit the defender!";
    return "";
}

// The player must already be a valid index, since it is used directly; the target is range-checked
// here. A target of -1 names no player, so it skips the test that the target is still playing.
std::string surrender_refusal(const order& o) {
    const int p = o.player, t = o.target;
    if (!player[p].playing)
        return "ERROR: The client wanted to surrender, but is no longer playing!";
    if (t < -1 || t >= NUM_PLAYERS || t == p)
        return "ERROR: The client wanted to surrender, but gave an out-of-range index!";
    if (t != -1 && !player[t].playing)
        return "Error: Client wanted to surrender to a player that isn't playing!";
    return "";
}

} // namespace

// Copies the tile and the steps, so the order still tells where the walk began once the unit has
// moved on.
order move_order(const _unit& u, const path& steps) {
    order o;
    o.kind = ORDER_MOVE;
    o.player = u.owner;
    o.unit = u.number;
    o.at = _loc(u.tilex, u.tiley);
    o.steps = steps;
    return o;
}

order buy_order(int p, int type, int x, int y) {
    order o;
    o.kind = ORDER_BUY;
    o.player = p;
    o.type = type;
    o.to = _loc(x, y);
    return o;
}

order standby_order(int p, int unit) {
    order o;
    o.kind = ORDER_STANDBY;
    o.player = p;
    o.unit = unit;
    return o;
}

// Fills in player, slot and tile, which the builders below reuse. Each of them must then set its
// own kind, or the order would be carried out as a deployment.
order deploy_order(const _unit& u) {
    order o = standby_order(u.owner, u.number);
    o.kind = ORDER_DEPLOY;
    o.at = _loc(u.tilex, u.tiley);
    return o;
}

order unload_order(const _unit& transport, int loadslot, int x, int y) {
    order o = deploy_order(transport);
    o.kind = ORDER_UNLOAD;
    o.loadslot = loadslot;
    o.to = _loc(x, y);
    return o;
}

order capture_order(const _unit& mechanic, int x, int y) {
    order o = deploy_order(mechanic);
    o.kind = ORDER_CAPTURE;
    o.to = _loc(x, y);
    return o;
}

order teleport_order(const _unit& u, int x, int y) {
    order o = capture_order(u, x, y);
    o.kind = ORDER_TELEPORT;
    return o;
}

// capture_order puts the defender's tile into `to`. `at` is then replaced by `from`, so the
// attacker's tile is the caller's choice and need not be where the unit stands now. `battle` is
// the state the game enters when the order is carried out.
order attack_order(const _unit& a, const _unit& d, _loc from, logicstates battle) {
    order o = capture_order(a, d.tilex, d.tiley);
    o.kind = ORDER_ATTACK;
    o.at = from;
    o.target = unit_ref(d.owner, d.number);
    o.battle = battle;
    return o;
}

order surrender_order(int p, int target) {
    order o;
    o.kind = ORDER_SURRENDER;
    o.player = p;
    o.target = target;
    return o;
}

order endturn_order(int p) {
    order o;
    o.kind = ORDER_ENDTURN;
    o.player = p;
    return o;
}

// False means the order could not be carried out, and issue then announces nothing. The checks
// here protect the roster lookups; they don't replace order_refusal.
bool carry_out(const order& o) {
    // Surrender, end of turn and, further down, buying concern no existing unit, so they are dealt
    // with before the slot lookup that the other orders depend on.
    if (o.kind == ORDER_SURRENDER) {
        do_surrender(o.player, o.target);
        return true;
    }
    if (o.kind == ORDER_ENDTURN) {
        game->next_turn();
        return true;
    }
    if (!valid_player(o.player)) return false;
    if (o.kind == ORDER_BUY) return buy_unit(o.player, o.type, o.to.x, o.to.y);
    _unit* u = unit_of(o);
    if (!u) return false;
    switch (o.kind) {
    case ORDER_MOVE:
        start_walk(*u, o.steps);
        return true;
    case ORDER_STANDBY:
        // Clearing `ready` is all a standby does; the rules above then refuse the unit's further
        // orders, such as a move or an attack.
        u->ready = 0;
        return true;
    case ORDER_DEPLOY:
        return deploy_portal(*u);
    case ORDER_UNLOAD:
        return unload_from(*u, o.loadslot, o.to.x, o.to.y);
    case ORDER_CAPTURE:
        mechanic_capture(*u, o.to.x, o.to.y);
        return true;
    case ORDER_TELEPORT:
        return start_teleport_animation(*u, o.to.x, o.to.y, o.by_computer);
    case ORDER_ATTACK:
        // The reference is split into two roster indexes on the next line, so it must be valid
        // first.
        if (!valid_unit_ref(o.target)) return false;
        start_battle(*u, player[ref_owner(o.target)].unit[ref_slot(o.target)], o.battle);
        return true;
    default:
        return false;
    }
}

// On a joiner the order just becomes a request, and apart from standby nothing changes until the
// host answers. On a host or a single machine it takes effect at once.
issued issue(const order& o) {
    if (is_joiner()) {
        VxBytes m = ask(o);
        send_to_host(m);
        // A standby is never answered: the joiner's unit rests at once.
        if (o.kind == ORDER_STANDBY) carry_out(o);
        return ORDER_ASKED;
    }
    // A failed order is not announced, so the joiners don't apply something that never happened on
    // the host.
    if (!carry_out(o)) return ORDER_FAILED;
    VxBytes m;
    // In a game on one machine is_host is false and nothing is built or sent. An attack stops here
    // too, since tell gives false for it.
    if (is_host() && tell(o, m)) send_to_all(m);
    return ORDER_DONE;
}

// True means that the path stays on the map and the order was issued; on a joiner the unit hasn't
// moved yet.
bool move_unit(_unit* u, const path& steps) {
    if (!u || !path_on_map(u->tilex, u->tiley, steps)) {
        qfdebug("Error: move_unit() refused a path that leaves the map.");
        return false;
    }
    // The joiner's selection is dropped and the game waits, so the unit isn't given a second order
    // while the first is with the host.
    if (issue(move_order(*u, steps)) == ORDER_ASKED) {
        game->unitselected = nullptr;
        game->state = NET_WAITING_FOR_RESPONSE;
    }
    return true;
}

bool move_unit(_unit* u) {
    return move_unit(u, movelist);
}

std::string order_refusal(const order& o) {
    switch (o.kind) {
    case ORDER_MOVE:
        return move_refusal(o);
    case ORDER_BUY:
        return buy_refusal(o);
    case ORDER_DEPLOY:
        return deploy_refusal(o);
    case ORDER_UNLOAD:
        return unload_refusal(o);
    case ORDER_CAPTURE:
        return capture_refusal(o);
    case ORDER_TELEPORT:
        return teleport_refusal(o);
    case ORDER_ATTACK:
        return attack_refusal(o);
    case ORDER_SURRENDER:
        return surrender_refusal(o);
    // Standby and end of turn have no rule of their own here, so they get the empty text, as does
    // an unknown kind.
    default:
        return "";
    }
}

// Needs the path map to have been made for this unit first. A path passes when each tile is within
// reach, the summed cost fits the unit's move and the unit may stop on the last tile.
bool valid_client_movepath(const _unit* u, const path& list) {
    _loc end;
    // Comes first because the loop below uses each tile without a null check, which holds only for
    // a path that stays on the map. It also gives the end tile.
    if (!u || !path_on_map(u->tilex, u->tiley, list, &end)) return false;
    const int mtype = unit_movetype(*u);
    int x = u->tilex, y = u->tiley, cost = 0;
    for (int dir : list) {
        step_towards(dir, x, y);
        if (worldmap.get_tile(x, y)->step > u->move) return false;
        // Added as the joiner's path input adds them, so two steps can't
        // share one move point.
        cost += moves_needed(mtype, x, y, u->owner);
        // With a move of 5 and three steps costing 2 each, the sum runs 2, 4, 6 and the third step
        // is refused, even if each tile is within reach by itself.
        if (cost > u->move) return false;
    }
    // Tiles along the way need only be affordable; whether the unit may stop is asked of the last
    // one. An empty path skips the loop and is judged by this test.
    return move_destination_ok(*u, end.x, end.y);
}

namespace {
// The numbers are compared with a unit's basetype. -1 marks a building that builds nothing, and
// building_offers rejects it explicitly.
int base_of_building(int building) {
    switch (building) {
    case B_FACTORY:
        return 0;
    case B_AIRFIELD:
        return 1;
    case B_SHIPYARD:
        return 2;
    default:
        return -1;
    }
}
} // namespace

bool building_offers(int building, int type, int army, int techlevel) {
    // Both numbers index tables below, so they are checked first; army has to be 0, 1 or 2.
    if (type < 0 || type >= NUM_UNITS || army < 0 || army > 2) return false;
    const unitprops& u = unitstats[type];
    const int base = base_of_building(building);
    // The unit's tech level may equal the game's but not exceed it: at level 2, units of levels 1
    // and 2 are offered and one of level 3 is not.
    return base >= 0 && u.basetype == base && u.isarmy[army] && u.techlevel <= techlevel;
}

bool unit_offered_at(int p, int type, int x, int y) {
    if (p < 0 || p >= NUM_PLAYERS) return false;
    // Covers the tile itself and its eight neighbours; one suitable building among them is enough.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const _tile* t = worldmap.get_tile(x + dx, y + dy);
            // A unit on the building keeps its menu shut.
            if (t && t->is_unit_producing() && t->owner == p && t->unit_here() == -1 &&
                building_offers(t->number, type, player[p].number, game->techlevel))
                return true;
        }
    return false;
}

// The first failing check decides the reason given: a player with a full roster and no cash gets
// ROSTER_FULL. buy_refusal words its log line from that result.
purchase_check can_buy(int p, int type, int x, int y) {
    if (p < 0 || p >= NUM_PLAYERS || type < 0 || type >= NUM_UNITS) return NOT_OFFERED_THERE;
    const _player& pl = player[p];
    if (pl.units_in_play() >= MAX_ROSTER) return ROSTER_FULL;
    // The price depends on the player's army. Cash equal to the price is enough: 300 buys a unit
    // that costs 300.
    if (pl.cash < unit_price(type, pl.number)) return SHORT_OF_FUNDS;
    // The bounds are tested before the tile is looked at. A move cost of UNREACHABLE or more means
    // that this type can't stand there.
    if (!worldmap.tile_in_bounds(x, y) ||
        moves_needed(unitstats[type].movetype, x, y, p) > UNREACHABLE - 1)
        return CANT_STAND_THERE;
    if (any_unit_here(x, y) >= 0) return SQUARE_TAKEN;
    return unit_offered_at(p, type, x, y) ? CAN_BUY : NOT_OFFERED_THERE;
}
