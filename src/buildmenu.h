// The factory build menu: the unit types a player's factory, airfield or
// shipyard offers, one of the nine squares around it as the place, and the
// purchase (in a network game made by the host, asked for by a joiner).
#pragma once

#include <cstdint>
#include <string>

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
// it.
enum purchase_check {
    CAN_BUY,
    ROSTER_FULL,
    SHORT_OF_FUNDS,
    CANT_STAND_THERE,
    SQUARE_TAKEN,
    NOT_OFFERED_THERE
};
purchase_check can_buy(int p, int type, int x, int y);

// A free square of the 3 x 3 block (index s: tile tx + s % 3 - 1,
// ty + s / 3 - 1) other than the building's own square 4, picked at random;
// 4 when there is none.
int random_buildpos(const bool* buildable);

// Why a purchase of `type` at `price` is refused to a player with `cash`
// whose chosen square does (`fits`) or doesn't suit the type, in the
// player's words; empty when nothing stands in the way.
std::string purchase_refusal(int type, int price, int cash, bool fits);

// One call per tick while the menu is open, for building number `type` at
// (tx, ty) and player pturn: 1 when a unit was bought (or, on a joiner,
// asked for), -1 when closed (the close box, a right click or Esc), 0 while
// open. The menu shows at most 14 types.
int32_t do_unitmenu(int type, int tx, int ty, int pturn);
