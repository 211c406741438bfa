// Movement costs, and the path built for the selected unit (moveselect.h
// builds it from the mouse).
#pragma once

#include "map.h"
#include "structs.h"

#include <cstdint>
#include <vector>

struct _unit;

const int NUM_LANDKINDS = 10;
const int NUM_MOVETYPES = 7;

// Cost in move points of entering a tile of each land kind (rows) for each
// move type (columns); 9999 cannot be entered.
constexpr int16_t movegrid[NUM_LANDKINDS][NUM_MOVETYPES] = {
    {1, 1, 1, 1, 1, 9999, 9999},                // 0 buildings
    {1, 1, 1, 1, 1, 9999, 9999},                // 1 land 3
    {1, 1, 1, 1, 1, 9999, 1},                   // 2 shallow shoal
    {1, 3, 2, 1, 1, 9999, 9999},                // 3 forest, burnt forest
    {2, 9999, 9999, 1, 2, 9999, 9999},          // 4 land 4
    {2, 9999, 9999, 1, 1, 9999, 9999},          // 5 river
    {1, 1, 1, 1, 1, 9999, 9999},                // 6 other land
    {9999, 9999, 9999, 1, 9999, 1, 1},          // 7 sea, deep shoal, other specials
    {1, 1, 1, 1, 1, 9999, 9999},                // 8 teleporter
    {9999, 9999, 9999, 9999, 9999, 9999, 9999}, // 9 the tile no unit enters
};

// The largest cost of entering a tile that can be entered, at least 1 (the
// special cases of tile_moves_needed below cost 1).
constexpr int largest_finite_cost() {
    int m = 0;
    for (int k = 0; k < NUM_LANDKINDS; ++k)
        for (int t = 0; t < NUM_MOVETYPES; ++t)
            if (movegrid[k][t] != UNREACHABLE && movegrid[k][t] > m) m = movegrid[k][t];
    return m < 1 ? 1 : m;
}

// The land kind of a tile, 0..9. A set the game does not know is kind 9.
inline int tile_ltype(const _tile& t) {
    switch (t.set) {
    case SET_BUILDING:
        return 0;
    case SET_LAND:
        if (t.number == 3) return 1;
        if (t.number == 2 || t.number == 20) return 3;
        if (t.number == 4) return 4;
        return 6;
    case SET_SHOAL:
        return t.number <= 24 ? 2 : 7;
    case SET_RIVER:
        return 5;
    case SET_SEA:
        return 7;
    case SET_SPECIAL:
        if (t.number == S_TELEPORTER) return 8;
        if (t.number == S_BLOCKED) return 9;
        return 7;
    default:
        return 9; // a code no map editor writes: nothing may enter it
    }
}

// The cost of entering tile t for a move type in an army (-1 for none);
// 9999 when it cannot be entered or the move type is outside the table.
inline int tile_moves_needed(const _tile& t, int mtype, int army) {
    if (mtype < 0 || mtype >= NUM_MOVETYPES) return UNREACHABLE;
    const int k = tile_ltype(t);
    if (k == 0 && (mtype == 5 || mtype == 6) && t.number == B_SHIPYARD) return 1;
    // Pine moves through forest at one point, ships included.
    if (k == 3 && army == 2) return 1;
    return movegrid[k][mtype];
}

// The land kind of a tile of `worldmap`; 9 off the map.
int get_ltype(int x, int y);
// The same on `worldmap` for a player's army; 9999 off the map.
int moves_needed(int mtype, int x, int y, int player);

// The move type of u's type; -1 for a type outside the table.
int unit_movetype(const _unit& u);

// Whether every step from (x, y) is a direction and stays on `worldmap`; end
// takes the last tile when given. A walk writes its tiles as it goes, so a
// path off the map would leave its unit nowhere.
bool path_on_map(int x, int y, const path& steps, _loc* end = nullptr);

// The path being built for the selected unit: directions 1 right, 2 down,
// 3 up, 4 left.
extern path movelist;

// The total cost of `movelist` from u's tile.
int list_distance(const _unit& u);
// Whether `movelist` enters some tile twice (its start not counted).
bool move_overlap(const _unit& u);
