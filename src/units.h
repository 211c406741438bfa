// Units: creation with their army's modifiers, walking along move lists,
// death, and transport slots.
#pragma once

#include <cstdint>
#include <vector>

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

struct _unit {
    float frame = -1;
    int16_t x = -1; // map pixels
    int16_t y = -1;
    std::vector<int32_t> mlist; // directions still to walk, next first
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
    bool set_moves(const std::vector<int32_t>& list);
    std::vector<int32_t> get_movelist() const { return mlist; }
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
    // roster is logged and refused, leaving carrier and cargo as they were.
    void unload_unit(int unum, int tx, int ty);

    // Once a frame, by the unit's drawing: a standing unit's rotation wraps
    // into 0..255 and its direction becomes the way it faces; a Shield
    // Generator's shield is up unless another one stands within 3 tiles.
    void update_facing_and_shield();
    // Queues the unit, advancing its animation when increment_frame is set;
    // calls update_facing_and_shield first (unitdraw.h).
    void draw(bool increment_frame);
    void draw();
};

// The angle of a move direction: 0 right, 64 down, 192 up, 128 left.
int angle(int direction);
// The direction a rotation faces.
int angle_direction(int rot);
// A type's price in an army.
int unit_price(int type, int army);
// Whether a unit of type may be put from a transport on (ox, oy) onto the
// free neighbouring tile (tx, ty).
bool unit_unloadable_here(int ox, int oy, int tx, int ty, int type);
// Whether unit a may merge into unit b: one owner, one type, two records, not
// both at full health, and their cargo fits the type's capacity.
bool can_merge(const _unit& a, const _unit& b);
// Whether the type is the Shield Generator.
bool is_shield_generator(int type);
// Whether a Shield Generator of the team (any team when negative), with its
// shield up or ignore_shieldstatus set, stands within 3 tiles of (tx, ty),
// that tile itself not counted.
bool shieldgen_nearby(int tx, int ty, int team, bool ignore_shieldstatus);

// What a unit's life sets off in the game rules and the effects: the
// explosion of a dead unit, a puff of smoke at a map pixel, and the capture
// of the building under a unit. Installed by those modules at start-up;
// while unset the unit records alone change.
struct _unitevents {
    void (*explode)(int tx, int ty) = nullptr;
    void (*smoke)(int px, int py) = nullptr;
    void (*capture)(_unit& u) = nullptr;
};
extern _unitevents unitevents;
