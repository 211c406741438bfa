// The factory build menu: the unit types a player's factory, airfield or
// shipyard offers, one of the nine squares around it as the place, and the
// purchase (in a network game made by the host, asked for by a joiner).
#pragma once

#include <cstdint>
#include <string>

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
