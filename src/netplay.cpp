#include "netplay.h"

#include "ai_build.h"
#include "battle.h"
#include "buildings.h"
#include "camera.h"
#include "debuglog.h"
#include "gamestate.h"
#include "map.h"
#include "movement.h"
#include "moving.h"
#include "netchat.h"
#include "networking.h"
#include "orders.h"
#include "player.h"
#include "settings.h"
#include "sidebar.h"
#include "tables.h"
#include "units.h"

#include <algorithm>
#include <deque>
#include <string>

namespace {

// The camera's next stop, shared by both sides: no message is read until it
// is there.
bool scroll = false;
int scrollx = 0;
int scrolly = 0;

void scroll_to(int x, int y) {
    scroll = true;
    scrollx = x;
    scrolly = y;
}

// A refused order: the reason in the log, false for the caller to answer.
bool fail(const std::string& why) {
    qfdebug(why);
    return false;
}

_unit* own_unit_on(int p, int x, int y) {
    const int ref = any_unit_here(x, y);
    if (ref < 0 || ref_owner(ref) != p) return nullptr;
    return &player[p].unit[ref_slot(ref)];
}

_unit* unit_on(int x, int y) {
    const int ref = any_unit_here(x, y);
    return ref < 0 ? nullptr : &player[ref_owner(ref)].unit[ref_slot(ref)];
}

_unit* unit_in_play(int p, int slot) {
    if (p < 0 || p >= NUM_PLAYERS || slot < 0 || slot >= MAX_ROSTER) return nullptr;
    _unit& u = player[p].unit[slot];
    return u.exists == 1 ? &u : nullptr;
}

// ---- The host ----

// A joiner's order, checked as the host's own rule has it and issued as
// that player; the refusal's reason goes to the log, not_done when the rule
// held but the model could not carry it out.
bool issue_for(const order& o, const char* not_done) {
    const std::string why = order_refusal(o);
    if (!why.empty()) return fail(why);
    return issue(o) != ORDER_FAILED || fail(not_done);
}

// The unit a joiner's order names by its tile: player p's, or none.
order on_tile(order o, int p, int x, int y) {
    const _unit* u = own_unit_on(p, x, y);
    o.player = p;
    o.unit = u ? u->number : -1;
    o.at = _loc(x, y);
    return o;
}

bool client_newunit(int k, int p, const net_body& body) {
    const char* no_build = "ERROR: Client asked to create a unit, but the unit couldn't be built!";
    if (player[p].units_in_play() >= MAX_ROSTER)
        return fail("ERROR: Client asked to create a unit, but it has too many units in play!");
    net_client_newunit c;
    if (!read_client_newunit(body, world_bounds(), c)) {
        log_bad_message(NET_CLIENT_NEWUNIT);
        return fail(no_build);
    }
    qfdebug("Client " + std::to_string(k) + " asked to create a " + unit_name(c.type) + " at (" +
            std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
    if (!issue_for(buy_order(p, c.type, c.x, c.y), no_build)) return false;
    update_cities();
    return true;
}

bool client_moveunit(int p, const net_body& body) {
    net_move mv;
    if (!read_client_moveunit(body, world_bounds(), mv)) {
        log_bad_message(NET_CLIENT_MOVEUNIT);
        return fail("ERROR: Client wanted to move a unit, but the movelist was invalid!");
    }
    order o = on_tile(order(), p, mv.x, mv.y);
    o.kind = ORDER_MOVE;
    o.steps = mv.steps;
    if (!issue_for(o, "ERROR: Client wanted to move a unit, but the movelist was invalid!"))
        return false;
    scroll_to(mv.x, mv.y);
    return true;
}

// Answered with nothing either way: the joiner doesn't wait for it.
void client_standby(int p, const net_body& body) {
    int slot = -1;
    if (read_client_standby(body, slot) && unit_in_play(p, slot)) issue(standby_order(p, slot));
}

// The order of a unit a joiner names by its roster slot, on a tile.
order of_slot(order_kind kind, int p, int slot, int x, int y) {
    order o = standby_order(p, slot);
    o.kind = kind;
    o.to = _loc(x, y);
    return o;
}

bool client_deploy(int p, const net_body& body) {
    int slot = -1;
    if (!read_client_deploy(body, slot)) slot = -1;
    const order o = of_slot(ORDER_DEPLOY, p, slot, -1, -1);
    if (!issue_for(o, "ERROR: Client wanted to deploy a portal, but its tile can't hold a "
                      "teleporter!"))
        return false;
    const _unit& u = player[p].unit[slot];
    game->unitselected = nullptr;
    game->state = NOTHING_HAPPENING;
    scroll_to(u.tilex, u.tiley);
    return true;
}

bool client_mechcap(int p, const net_body& body) {
    net_slottile c;
    const net_bounds everywhere{1 << 30, 1 << 30, NUM_UNITS};
    if (!read_client_mechcap(body, everywhere, c)) c.slot = -1;
    const order o = of_slot(ORDER_CAPTURE, p, c.slot, c.x, c.y);
    const std::string why = order_refusal(o);
    if (!why.empty()) return fail(why);
    // Before the takeover: the Mechanic is gone after it.
    const _unit& mech = player[p].unit[c.slot];
    scroll_to(mech.tilex, mech.tiley);
    issue(o);
    return true;
}

bool client_unload(int p, const net_body& body) {
    net_unload u;
    if (!read_client_unload(body, world_bounds(), u)) {
        log_bad_message(NET_CLIENT_UNLOAD);
        return fail("ERROR: Client wanted to unload a unit, but gave a tile with no unit or a "
                    "unit it doesn't control!");
    }
    order o = on_tile(order(), p, u.x, u.y);
    o.kind = ORDER_UNLOAD;
    o.loadslot = u.loadslot;
    o.to = _loc(u.tx, u.ty);
    if (!issue_for(o, "ERROR: Client wanted to unload a unit, but the unit wasn't unloadable "
                      "here!"))
        return false;
    scroll_to(u.x, u.y);
    return true;
}

bool client_teleport(int p, const net_body& body) {
    net_slottile c;
    const net_bounds everywhere{1 << 30, 1 << 30, NUM_UNITS};
    if (!read_client_teleport(body, everywhere, c)) c.slot = -1;
    return issue_for(of_slot(ORDER_TELEPORT, p, c.slot, c.x, c.y),
                     "ERROR: Client wanted to teleport a unit, but it can't go there!");
}

bool client_attack(int p, const net_body& body) {
    net_attack a;
    if (!read_client_attack(body, world_bounds(), a)) {
        log_bad_message(NET_CLIENT_ATTACK);
        return fail("ERROR: Client wanted to attack, but gave a tile with no unit or a unit it "
                    "doesn't control!");
    }
    order o = on_tile(order(), p, a.ax, a.ay);
    o.kind = ORDER_ATTACK;
    o.to = _loc(a.dx, a.dy);
    o.target = any_unit_here(a.dx, a.dy);
    return issue_for(o, "ERROR: Client wanted to attack, but gave a tile with no defender!");
}

bool client_surrender(int p, const net_body& body) {
    int o = -2;
    if (!read_client_surrender(body, o)) o = p;
    return issue_for(surrender_order(p, o),
                     "ERROR: The client wanted to surrender, but gave an out-of-range index!");
}

} // namespace

void host_handles(int k, const VxBytes& msg) {
    if (k < 0 || k > 2 || msg.size() == 0) return;
    const int id = msg.getByte(0);
    const int thread = net.clientthread[k];
    if (game->pturn != k + 1) {
        qfdebug("Received command " + netcommand(id) + " from client " + std::to_string(k) +
                ", but it isn't that client's turn!");
        VxBytes m = msg_signal(NET_OHNOYOUDONT);
        send_to(thread, m);
        return;
    }
    qfdebug("Host received data");
    qfdebug(std::to_string(id));
    qfdebug("from client");
    qfdebug(std::to_string(k));
    const net_body body = net_body::after_id(msg);
    const int p = game->pturn;
    bool ok = true;
    switch (id) {
    case NET_CLIENT_ENDTURN:
        issue(endturn_order(p));
        break;
    case NET_CLIENT_NEWUNIT:
        ok = client_newunit(k, p, body);
        break;
    case NET_CLIENT_MOVEUNIT:
        ok = client_moveunit(p, body);
        break;
    case NET_CLIENT_STANDBY:
        client_standby(p, body);
        break;
    case NET_CLIENT_DEPLOY:
        ok = client_deploy(p, body);
        break;
    case NET_CLIENT_MECHCAP:
        ok = client_mechcap(p, body);
        break;
    case NET_CLIENT_UNLOAD:
        ok = client_unload(p, body);
        break;
    case NET_CLIENT_TELEPORT:
        ok = client_teleport(p, body);
        break;
    case NET_CLIENT_ATTACK:
        ok = client_attack(p, body);
        break;
    case NET_CLIENT_SURRENDER:
        ok = client_surrender(p, body);
        break;
    default:
        break;
    }
    if (!ok) {
        // The refusal repeats the order only as far as any command reaches, so
        // even an order of a whole frame gets its answer.
        VxBytes m = msg_ohnoyoudont(msg);
        send_to(thread, m);
    }
}

namespace {

// Orders taken while the host's player was busy, in the order they came.
std::deque<VxBytes> held_orders[3];
size_t held_order_bytes[3] = {};

// A joiner waits for the answer to each order, but not for a standby: an
// honest one sends at most a standby for every unit and an order or two
// while the host's player is busy, each of a few bytes. More is a joiner
// that would fill the host's memory.
const size_t HELD_ORDERS = MAX_ROSTER + 4;
const size_t HELD_ORDER_BYTES = 64 * 1024;

// A joiner was told the host is busy with the order he waits on.
bool host_busy = false;

void host_reads(int k) {
    VxBytes msg;
    if (!held_orders[k].empty()) {
        msg = std::move(held_orders[k].front());
        held_orders[k].pop_front();
        held_order_bytes[k] -= std::min(held_order_bytes[k], size_t(msg.size()));
        host_handles(k, msg);
        return;
    }
    if (get_client_message(net.clientthread[k], msg)) host_handles(k, msg);
}

// ---- A joiner ----

void joiner_playergone(const net_body& body) {
    int p = -1;
    if (!read_playergone(body, p)) return log_bad_message(NET_PLAYERGONE);
    if (!player[p].playing) return;
    player[p].playing = false;
    transform_buildings(p, -1);
    game->state = PLAYER_DEFEATED;
    destroy_player_units(p);
}

void joiner_newturn(const net_body& body) {
    int p = -1;
    if (!read_newturn(body, p)) return log_bad_message(NET_NEWTURN);
    do_sidebar(0, nullptr, false, true);
    game->pturn = p;
    game->new_turn = true;
    game->unitselected = nullptr;
    game->state = NOTHING_HAPPENING;
}

void joiner_newunit(const net_body& body) {
    net_newunit u;
    if (!read_newunit(body, world_bounds(), u) || any_unit_here(u.x, u.y) >= 0) {
        qfdebug("NET ERROR: Received a new unit for a tile that is taken or off the map");
        return log_bad_message(NET_NEWUNIT);
    }
    const bool made = carry_out(buy_order(u.player, u.type, u.x, u.y));
    qfdebug("Server says: Create unit " + unit_name(u.type) + " for player " +
            std::to_string(u.player) + " at (" + std::to_string(u.x) + ", " + std::to_string(u.y) +
            ")");
    if (!made) qfdebug("ERROR! The server said to create a new unit, but I couldn't!");
    player[u.player].cash = u.cash;
    update_cities();
}

// The walk starts only where the model can play it: a unit on its start and
// every step on the map.
void joiner_moveunit(const net_body& body) {
    net_move mv;
    if (!read_moveunit(body, world_bounds(), mv)) return log_bad_message(NET_MOVEUNIT);
    _unit* r = unit_on(mv.x, mv.y);
    if (!r || r->exists != 1) {
        qfdebug("NET ERROR: Received a move for a tile without a unit");
        return;
    }
    _loc end;
    if (!path_on_map(mv.x, mv.y, mv.steps, &end)) {
        qfdebug("NET ERROR: Received a move that leaves the map");
        return;
    }
    // The walker takes its end tile on arrival: a unit there that neither
    // takes it aboard nor merges with it would stay in its roster unnamed.
    const _unit* there = living_unit_here(end.x, end.y);
    if (there && there != r && !may_end_on(*r, *there)) {
        qfdebug("NET ERROR: Received a move onto another unit");
        return;
    }
    scroll_to(mv.x, mv.y);
    carry_out(move_order(*r, mv.steps));
}

_unit* joiner_unit(const net_unitref& ref, int id) {
    _unit* u = unit_in_play(ref.player, ref.slot);
    if (!u) qfdebug("NET ERROR: Received " + netcommand(id) + " for a unit not in play");
    return u;
}

void joiner_standby(const net_body& body) {
    net_unitref ref;
    if (!read_standby(body, ref)) return log_bad_message(NET_STANDBY);
    if (joiner_unit(ref, NET_STANDBY)) carry_out(standby_order(ref.player, ref.slot));
}

void joiner_deployportal(const net_body& body) {
    net_unitref ref;
    if (!read_deployportal(body, ref)) return log_bad_message(NET_DEPLOYPORTAL);
    _unit* u = joiner_unit(ref, NET_DEPLOYPORTAL);
    if (u && carry_out(deploy_order(*u))) scroll_to(u->tilex, u->tiley);
}

void joiner_mechcap(const net_body& body) {
    net_unittile c;
    if (!read_mechanic_capture(body, world_bounds(), c))
        return log_bad_message(NET_MECHANIC_CAPTURE);
    _unit* u = joiner_unit({c.player, c.slot}, NET_MECHANIC_CAPTURE);
    if (!u) return;
    scroll_to(u->tilex, u->tiley);
    carry_out(capture_order(*u, c.x, c.y));
}

void joiner_unload(const net_body& body) {
    net_unload u;
    if (!read_unload(body, world_bounds(), u)) return log_bad_message(NET_UNLOAD);
    _unit* r = unit_on(u.x, u.y);
    if (!r || r->exists != 1 || (u.loadslot != 0 && u.loadslot != 1) ||
        r->load[u.loadslot].loaded != 1) {
        qfdebug("NET ERROR: Received an unload without a transport or a unit in its slot");
        return;
    }
    // The unit taken off would share its tile, which can name only one.
    if (any_unit_here(u.tx, u.ty) >= 0) {
        qfdebug("NET ERROR: Received an unload onto a tile that holds a unit");
        return;
    }
    carry_out(unload_order(*r, u.loadslot, u.tx, u.ty));
    scroll_to(r->tilex, r->tiley);
    if (player[r->owner].controller == HUMAN) game->state = UNIT_SELECTED;
}

void joiner_teleport(const net_body& body) {
    net_unittile c;
    if (!read_teleport(body, world_bounds(), c)) return log_bad_message(NET_TELEPORT);
    _unit* u = joiner_unit({c.player, c.slot}, NET_TELEPORT);
    if (!u) return;
    if (!carry_out(teleport_order(*u, c.x, c.y)))
        qfdebug("NET ERROR: Received a teleport to a tile that isn't a teleporter");
}

void joiner_battledata(const net_body& body) {
    if (!get_battledata(body)) return;
    game->state = IN_BATTLE;
    qfdebug("Entering battle");
}

void joiner_ohnoyoudont(const net_body& body) {
    VxBytes rejected;
    // A line a byte: a copy longer than any command would flood the log.
    if (!read_ohnoyoudont(body, rejected)) return log_bad_message(NET_OHNOYOUDONT);
    qfdebug("ERROR!  Tried to do something, but the server wouldn't allow it!");
    for (unsigned long i = 0; i < rejected.size(); ++i)
        qfdebug(i == 0 ? netcommand(rejected.getByte(0))
                       : std::to_string(rejected.getByte(long(i))));
    logic_netchat("ERROR: Sent a command/action that the host thinks can't happen!");
    // A refused purchase would be asked for again and again: the computer
    // players of this machine build nothing more this turn.
    if (rejected.size() > 0 && rejected.getByte(0) == NET_CLIENT_NEWUNIT) stop_production();
    game->state = NOTHING_HAPPENING;
}

void joiner_surrender(const net_body& body) {
    net_surrender s;
    if (!read_player_surrender(body, s)) return log_bad_message(NET_PLAYER_SURRENDER);
    carry_out(surrender_order(s.player, s.target));
}

void joiner_newcontroller(const net_body& body) {
    net_newcontroller c;
    if (!read_newcontroller(body, c)) return log_bad_message(NET_NEWCONTROLLER);
    qfdebug("Received new controller message for player");
    qfdebug(std::to_string(c.player));
    qfdebug(std::to_string(c.controller));
    player[c.player].controller = c.controller;
}

void joiner_reads() {
    VxBytes msg;
    if (get_host_message(msg)) joiner_handles(msg);
}

} // namespace

void joiner_handles(const VxBytes& msg) {
    if (msg.size() == 0) return;
    const int id = msg.getByte(0);
    const net_body body = net_body::after_id(msg);
    qfdebug("Received data:");
    qfdebug(std::to_string(id));
    host_busy = id == NET_HOSTBUSY;
    if (host_busy) return;
    // A standby is never waited for: the one heard here is the echo of an
    // earlier standby of this machine, not the answer to the order sent.
    if (game->state == NET_WAITING_FOR_RESPONSE && id != NET_STANDBY)
        game->state = NOTHING_HAPPENING;
    switch (id) {
    case NET_PLAYERGONE:
        joiner_playergone(body);
        break;
    case NET_NEWTURN:
        joiner_newturn(body);
        break;
    case NET_NEWUNIT:
        joiner_newunit(body);
        break;
    case NET_MOVEUNIT:
        joiner_moveunit(body);
        break;
    case NET_STANDBY:
        joiner_standby(body);
        break;
    case NET_DEPLOYPORTAL:
        joiner_deployportal(body);
        break;
    case NET_MECHANIC_CAPTURE:
        joiner_mechcap(body);
        break;
    case NET_UNLOAD:
        joiner_unload(body);
        break;
    case NET_TELEPORT:
        joiner_teleport(body);
        break;
    case NET_BATTLEDATA:
        joiner_battledata(body);
        break;
    case NET_OHNOYOUDONT:
        joiner_ohnoyoudont(body);
        break;
    case NET_PLAYER_SURRENDER:
        joiner_surrender(body);
        break;
    case NET_NEWCONTROLLER:
        joiner_newcontroller(body);
        break;
    default:
        break;
    }
}

void hold_joiner_orders() {
    for (int k = 0; k < 3; ++k) {
        VxBytes m;
        // Each order gets its notice: the joiner waits on every one.
        if (!clientconnected(k) || !get_client_message(net.clientthread[k], m)) continue;
        if (held_orders[k].size() >= HELD_ORDERS ||
            held_order_bytes[k] + m.size() > HELD_ORDER_BYTES) {
            qfdebug("NET ERROR: Client " + std::to_string(k) + " sent more than " +
                    std::to_string(HELD_ORDERS) + " orders or " +
                    std::to_string(HELD_ORDER_BYTES / 1024) +
                    " KB while this machine's player was busy; dropping him");
            forget_held_orders(k);
            net.engine->disconnectHost(net.clientthread[k]);
            continue;
        }
        held_order_bytes[k] += m.size();
        held_orders[k].push_back(std::move(m));
        qfdebug("Holding an order of client " + std::to_string(k) +
                " while this machine's player is busy");
        VxBytes busy = msg_signal(NET_HOSTBUSY);
        send_to(net.clientthread[k], busy);
    }
}

void forget_held_orders(int k) {
    if (k < 0 || k >= 3) return;
    held_orders[k].clear();
    held_order_bytes[k] = 0;
}

bool host_says_busy() {
    return host_busy;
}

void forget_host_busy() {
    host_busy = false;
}

void netplayer() {
    if (scroll) {
        if (scroll_to_location(scrollx, scrolly) != 1) return;
        scroll = false;
    }
    if (!net.server) return joiner_reads();
    for (int k = 0; k < 3; ++k) {
        if (!clientconnected(k)) continue;
        host_reads(k);
        // An accepted order leaves a state other than these; the next one
        // waits for it to end.
        if (game->state != NOTHING_HAPPENING && game->state != NET_WAITING_FOR_RESPONSE) return;
    }
}
