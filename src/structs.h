// Small types shared by the whole game: tile locations, tile codes, unit
// references and controllers.
#pragma once

#include <cstdint>
#include <cstdlib>

const uint16_t MAP_TILE_SIZE = 32; // edge of a tile in pixels

const int NUM_PLAYERS = 4;
const int MAX_ROSTER = 50; // unit slots per player

// Terrain sets; a tile code is set * 100 + number.
enum { SET_LAND = 0, SET_RIVER = 1, SET_SEA = 2, SET_SHOAL = 3, SET_BUILDING = 4, SET_SPECIAL = 6 };
// Numbers within the building set; numbers above B_DERRICK produce units.
enum { B_HQ = 0, B_DERRICK = 1, B_FACTORY = 2, B_AIRFIELD = 3, B_SHIPYARD = 4 };
// Numbers within the special set.
enum { S_TELEPORTER = 0, S_BLOCKED = 1 };

// Directions of move lists and paths.
enum { DIR_RIGHT = 1, DIR_DOWN = 2, DIR_UP = 3, DIR_LEFT = 4 };
// Moves (x, y) one tile in a move-list direction; other values stay put.
inline void step_towards(int dir, int& x, int& y) {
    x += (dir == DIR_RIGHT) - (dir == DIR_LEFT);
    y += (dir == DIR_DOWN) - (dir == DIR_UP);
}
inline bool valid_direction(int d) {
    return d >= DIR_RIGHT && d <= DIR_LEFT;
}

enum controllers { HUMAN = 0, AI = 1, NET = 2, NETAI = 3, MAX_CONTROLLERS = 4 };

// A tile location; (-1, -1) means none.
struct _loc {
    int32_t x = -1;
    int32_t y = -1;
    _loc() = default;
    _loc(int32_t tx, int32_t ty) : x(tx), y(ty) {}
    // On `worldmap`, whichever map the location was taken from.
    bool valid() const;
    bool operator==(const _loc& o) const { return x == o.x && y == o.y; }
    bool operator!=(const _loc& o) const { return !(*this == o); }
};

// A unit reference is owner * 100 + roster slot, -1 for none.
inline int unit_ref(int owner, int slot) {
    return owner * 100 + slot;
}
inline int ref_owner(int ref) {
    return ref / 100;
}
inline int ref_slot(int ref) {
    return ref % 100;
}
// References come from tiles, saves and messages: only one that names a real
// roster slot may be used as an index.
inline bool valid_unit_ref(int ref) {
    return ref >= 0 && ref_owner(ref) < NUM_PLAYERS && ref_slot(ref) < MAX_ROSTER;
}

// The distance of every range, reach and adjacency test.
inline int32_t tile_distance(int ax, int ay, int bx, int by) {
    return std::abs(bx - ax) + std::abs(by - ay);
}
