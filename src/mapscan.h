// The beach groups and teleporters of the map in play, scanned once at a
// game's start for the computer players' transport and teleport plans.
#pragma once

#include "structs.h"

#include <vector>

// One group of beach tiles connected through their west, east, north and
// south neighbours, in the order of a depth-first walk from the group's
// topmost, then leftmost tile.
struct _connectedlocs {
    std::vector<_loc> loc;
};

extern std::vector<_connectedlocs> beaches;
extern std::vector<_loc> teleports; // row by row, left to right

// Both scans replace their list whole.
void get_connected_beaches();
void get_teleports();

// A shoal tile numbered 0..24 or a shipyard; (x, y) must be on the map.
bool is_beach(int x, int y);
bool beach_already_listed(int x, int y);
// Adds the unlisted beach tiles connected to (x, y) to group bnum,
// neighbours west, east, north, south, depth first.
void add_surrounding_beaches(int bnum, int x, int y);
