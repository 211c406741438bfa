// The path finder: turns the path map in place into a path of single-tile
// moves, for human and computer players alike.
#pragma once

#include "structs.h"

#include <vector>

const int MAX_PATH = 200; // moves in a path

// One move: its direction and the path-map step of the tile it enters.
struct _aipath {
    int dir = -1;
    int total_moves = 0;
};

// A cheapest path from (ox, oy) to (destx, desty) over the path map in
// place, which the caller built from (ox, oy) for plyr and mtype; empty when
// there is none. Ties between equally cheap moves are broken at random.
std::vector<_aipath> best_aipath(int plyr, int mtype, int ox, int oy, int destx, int desty);
// The walk along a path of best_aipath.
path walk_of(const std::vector<_aipath>& p);
// Where unit u of player plyr on (ox, oy) should stop this turn on its way
// to (destx, desty): the last tile of the path it can pay for, or a free
// reachable tile near it, or its own tile.
_loc closest_move(int plyr, int u, int mtype, int ox, int oy, int destx, int desty);
// 1 and 4, 2 and 3 swap; anything else gives -1.
int invert_dir(int dir);
