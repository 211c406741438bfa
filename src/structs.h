// Small types shared by the whole game: tile locations, tile codes, unit
// references and controllers, and the unit record.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

const uint16_t MAP_TILE_SIZE = 32; // edge of a tile in pixels

const int NUM_PLAYERS = 4;
const int MAX_ROSTER = 50;        // unit slots per player
const int32_t MAX_CASH = 1000000; // no player holds more money than this

// Terrain sets; a tile code is set * 100 + number.
enum { SET_LAND = 0, SET_RIVER = 1, SET_SEA = 2, SET_SHOAL = 3, SET_BUILDING = 4, SET_SPECIAL = 6 };
// Numbers within the building set; numbers above B_DERRICK produce units.
enum { B_HQ = 0, B_DERRICK = 1, B_FACTORY = 2, B_AIRFIELD = 3, B_SHIPYARD = 4 };
// Numbers within the special set.
enum { S_TELEPORTER = 0, S_BLOCKED = 1 };

// Pictures of each terrain set, by set number (5 is no set). A tile number
// names a picture of its set, so these counts bound what a tile may be: the
// data's tests hold tools/art to them, start-up refuses a set that holds
// fewer, the editor offers no more, and maps, saves and messages are refused
// a tile outside them.
const int TILE_PICTURES[SET_SPECIAL + 1] = {21, 16, 2, 26, 5, 0, 2};
inline int tile_pictures(int set) {
    return set >= 0 && set <= SET_SPECIAL ? TILE_PICTURES[set] : 0;
}
inline bool valid_tile(int set, int number) {
    return number >= 0 && number < tile_pictures(set);
}
// A tile code, set * 100 + number, as files write it.
inline bool valid_tile_code(int code) {
    return code >= 0 && valid_tile(code / 100, code % 100);
}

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
// A walk: its directions from the unit's tile, first step first. The path
// input, the move messages, the move order and the computer players all
// speak it.
using path = std::vector<int32_t>;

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

// A unit carried by a carried unit.
struct _subload {
    int16_t loaded = 0;
    int16_t type = -1;
    float health = -1;
};

// One transport slot. A carried unit is kept only as its type, health and
// its own cargo.
struct _loadedunit {
    int16_t loaded = 0;
    int16_t type = -1;
    float health = -1;
    _subload subload[2];
};

// A unit in a roster slot. Its members are defined by units.cpp and, for
// drawing, unitdraw.cpp.
struct _unit {
    float frame = -1;
    int16_t x = -1; // map pixels
    int16_t y = -1;
    path mlist; // directions still to walk, next first
    int16_t moving = 0;
    int16_t destx = -1;
    int16_t desty = -1;
    bool canmove = false;
    bool shielding = false;
    int16_t type = -1;
    int16_t owner = -1;
    int16_t number = -1; // the roster slot
    int16_t ready = 0;
    float health = -1;
    int16_t exists = 0;
    int16_t tilex = -1;
    int16_t tiley = -1;
    int16_t direction = 0;
    int16_t attackdelay = 0;
    int16_t move = -1;
    int16_t rangemin = 0;
    int16_t rangemax = 0;
    int16_t attack[3] = {0, 0, 0};
    int16_t resist[3] = {0, 0, 0};
    int32_t price = 0;
    int32_t rotation = 0; // 256ths of a turn, 0 right, 64 down
    _loadedunit load[2];

    // A full re-creation from the unit table with the owner's army: health
    // 10, not ready, standing on its tile of `worldmap`, cargo emptied;
    // canmove is kept. False, changing nothing, for a type outside the
    // table, an owner outside 0..3 or a tile off the map.
    bool create(int utype, int tx, int ty, int towner, int tnum);

    // The unit leaves its tile and takes the list; false, changing nothing,
    // when a direction lies outside 1..4.
    bool set_moves(const path& list);
    path get_movelist() const { return mlist; }
    void erase_movelist() { mlist.clear(); }
    bool is_moving() const { return moving != 0; }
    // One tick of walking, 4 pixels; the unit registers on its tile when
    // its list is done.
    void do_movement();
    void do_move();
    void set_tiles(int tx, int ty);
    void reposition(int h, int v);
    // Leaves the tile's unit reference alone: drawing keeps the dead record
    // for its explosion, and callers clear the tile when it suits them.
    void kill();

    bool can_load_unit(const _unit& u) const;
    // The slot used, or -1 when u cannot be carried. The caller frees u's
    // roster slot.
    int load_unit(const _unit& u);
    int units_loaded() const;
    bool can_unload_unit(int n) const;
    // Puts the unit of slot unum on (tx, ty) in a new roster slot of the
    // carrier's owner. A bad or empty slot, a target off the map or a full
    // roster is logged and refused, leaving carrier and cargo as they were;
    // false then.
    bool unload_unit(int unum, int tx, int ty);

    // Once a frame, by the unit's drawing: a standing unit's rotation wraps
    // into 0..255 and its direction becomes the way it faces; a Shield
    // Generator's shield is up unless another one stands within 3 tiles.
    void update_facing_and_shield();
    // Queues the unit, advancing its animation when increment_frame is set;
    // calls update_facing_and_shield first (unitdraw.h).
    void draw(bool increment_frame);
    void draw();
};

// One planned action of a computer unit; see ai.h for the types.
struct _action {
    int32_t type = -1;
    _loc loc;
    _loc destination; // the goal a move heads for
};

// The plan of one computer unit, carried out slot 0 first.
struct _actionset {
    _action action[3];
};

// A candidate attack target of a computer unit.
struct _aitarget {
    int32_t type = -1; // the defender's unit type
    float health = 0;
    int32_t damage_cost = 0;   // value of the damage dealt
    int32_t attacker_cost = 0; // value of the counter-damage taken
    _loc loc;
};
