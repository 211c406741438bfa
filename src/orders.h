// Orders: what a player, the host for a joiner or a computer player tells
// a unit or the game to do, issued one way whoever gives it. A joiner asks
// the host; the host or a game on one machine carries the order out, and the
// host tells everyone. A joiner carries out what the host tells with the
// same doing (joiner_handles), so every machine plays an order alike.
//
// Each kind has its rule, its doing and its two messages. The giver holds
// the order to the rule: the game screen and the computer player to the
// rules they offer from, the host a joiner's order to order_refusal.
#pragma once

#include "gamestate.h"
#include "structs.h"

#include <string>

enum order_kind {
    ORDER_MOVE,      // unit (at) walks steps
    ORDER_BUY,       // a type bought on to
    ORDER_STANDBY,   // unit is done for the turn
    ORDER_DEPLOY,    // the portal unit becomes a teleporter
    ORDER_UNLOAD,    // transport (at) puts loadslot's unit on to
    ORDER_CAPTURE,   // the Mechanic unit takes over the unit on to
    ORDER_TELEPORT,  // unit goes to the teleporter on to
    ORDER_ATTACK,    // unit, from at, attacks target, on to
    ORDER_SURRENDER, // player gives up to target (-1 nobody)
    ORDER_ENDTURN,   // player's turn ends
    NUM_ORDER_KINDS
};

struct order {
    order_kind kind = ORDER_ENDTURN;
    int player = -1; // who gives it; the unit is of this player's roster
    int unit = -1;   // roster slot
    _loc at;         // the unit's tile
    _loc to;         // the tile the order is for
    path steps;      // a move's
    int type = -1;   // a purchase's unit type
    int loadslot = -1;
    int target = -1; // a surrender's player; an attack's unit reference
    // Where an attack's battle is fought: IN_BATTLE, after a walk
    // UNIT_MOVING_AND_ATTACKING, or AI_TURN for the computer player, whose
    // turn plays its battles itself.
    logicstates battle = IN_BATTLE;
    // Given by a computer player: its teleport keeps the pace of its turn
    // (start_teleport_animation).
    bool by_computer = false;
};

order move_order(const _unit& u, const path& steps);
order buy_order(int p, int type, int x, int y);
order standby_order(int p, int unit);
order deploy_order(const _unit& u);
order unload_order(const _unit& transport, int loadslot, int x, int y);
order capture_order(const _unit& mechanic, int x, int y);
order teleport_order(const _unit& u, int x, int y);
// from: where the attacker stands when it fires, the end of its walk for a
// walk then attack.
order attack_order(const _unit& a, const _unit& d, _loc from, logicstates battle);
order surrender_order(int p, int target);
order endturn_order(int p);

enum issued {
    ORDER_DONE,   // carried out here (and told, on the host)
    ORDER_ASKED,  // a joiner sent it to the host, whose answer carries it out
    ORDER_FAILED, // the model couldn't hold it: nothing done, nobody told
};
// The one way to give an order. The order is held to its rule by whoever
// gives it; what the giver's screen or turn does next is its own. A joiner's
// standby rests the unit at once too: nobody answers a standby.
issued issue(const order& o);

// The move order of u along steps (on a joiner, asks the host for it; on the
// host, tells the joiners). A path that leaves the map is logged and refused;
// false then.
bool move_unit(_unit* u, const path& steps);
// The same along `movelist`, the path the player put in.
bool move_unit(_unit* u);

// The doing of an order, on the machine that plays it: whoever decided it,
// and a joiner on the host's word. False, and nothing done, when the model
// can't hold it (no such unit, a tile off the map, nothing in the slot).
bool carry_out(const order& o);

// The host's rule for an order of a joiner playing o.player: the text its log
// gives the refusal, empty when the order may be carried out. A move's check
// builds the path map for the unit.
std::string order_refusal(const order& o);

// The host's check of a joiner's walk for u: every step lies on the map and
// within u's move points on the limited path map built for it (no
// impassable or enemy-held tile), the entering costs add up to at most its
// move points, and the end is free ground, or an own unit that takes u
// aboard or merges with it.
bool valid_client_movepath(const _unit* u, const path& list);

// Whether building number `building` (2 factory, 3 airfield, 4 shipyard)
// offers unit type `type` to army `army` at tech level `techlevel`: its base
// type is the building's (ground, air, sea), the army fields it, and its
// tech level is not above the game's. Types outside the table, other
// buildings and armies outside 0..2 offer nothing.
bool building_offers(int building, int type, int army, int techlevel);

// The host's check of a purchase: a unit-producing building of player p
// with no unit on it (the menu opens only on a free one) stands in the 3 x 3
// block around (x, y) and offers the type to p's army at the game's tech
// level.
bool unit_offered_at(int p, int type, int x, int y);
// The purchase rule, what the menu checks: the roster has room, the player
// has the price, the square is free ground the type can stand on, and
// unit_offered_at. The rule a purchase is held to by whoever gives or checks
// it; the build menu lists what building_offers.
enum purchase_check {
    CAN_BUY,
    ROSTER_FULL,
    SHORT_OF_FUNDS,
    CANT_STAND_THERE,
    SQUARE_TAKEN,
    NOT_OFFERED_THERE
};
purchase_check can_buy(int p, int type, int x, int y);
