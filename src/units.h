// Units: creation with their army's modifiers, walking along move lists,
// death, and transport slots. The record `_unit`, whose members this module
// defines, is in structs.h, so that the rosters (player.h) can hold units
// without depending on what units do.
#pragma once

#include "structs.h"

// The angle of a move direction: 0 right, 64 down, 192 up, 128 left.
int angle(int direction);
// The direction a rotation faces.
int angle_direction(int rot);
// A type's price in an army.
int unit_price(int type, int army);
// Whether a unit of type may be put from a transport on (ox, oy) onto the
// free neighbouring tile (tx, ty).
bool unit_unloadable_here(int ox, int oy, int tx, int ty, int type);
// Whether carrier may put the unit of its slot (0 or 1) onto (x, y): the slot
// holds one and unit_unloadable_here takes the tile from the carrier's. The
// rule an unload order is held to by whoever gives or checks it.
bool unload_allowed(const _unit& carrier, int slot, int x, int y);
// The one unload, whoever orders it (the player, the host for a joiner, a
// joiner on the host's word, a computer player): the unit of carrier's slot
// goes onto (x, y). False, changing nothing, when the slot holds none or the
// tile is off the map or holds a unit, and when unload_unit refuses; whether
// the order keeps unload_allowed is its caller's to check.
bool unload_from(_unit& carrier, int slot, int x, int y);
// Whether unit a may merge into unit b: one owner, one type, two records, not
// both at full health, and their cargo fits the type's capacity.
bool can_merge(const _unit& a, const _unit& b);
// The whole-number health shown on a unit: anything above 0 shows at least
// 1, and a first decimal above 4 rounds up (4.49 is 4, 4.5 is 5).
int rounded_health(float h);
// Whether the type is the Shield Generator.
bool is_shield_generator(int type);
// Transport slots a type has: its table capacity, 0 to 2.
int load_capacity(int type);
// The load rule: a carrier of load type 1 takes walkers (move types 0 and 4),
// one of load type 2 any ground unit; other types carry nothing.
bool type_carries(int carrier, int cargo);
// Whether a Shield Generator of the team (any team when negative), with its
// shield up or ignore_shieldstatus set, stands within 3 tiles of (tx, ty),
// that tile itself not counted.
bool shieldgen_nearby(int tx, int ty, int team, bool ignore_shieldstatus);
// Whether Shield Generator g's shield is up: no other generator, of any
// team, stands within 3 tiles of it. Worked out from the map, not from the
// `shielding` flag its drawing keeps.
bool shield_up(const _unit& g);
// Whether a Shield Generator of the team with its shield up (by shield_up)
// stands within 3 tiles of (tx, ty), that tile itself not counted: the
// protection the rules use, the same on every machine whatever it shows.
bool shieldgen_protects(int tx, int ty, int team);

// What a unit's life sets off in the game rules and the effects: the
// explosion of a dead unit, a puff of smoke at a map pixel, and the capture
// of the building under a unit. Installed at start-up by install_game_hooks
// (startup.h), the one place every hook of the world is set; while unset the
// unit records alone change.
struct _unitevents {
    void (*explode)(int tx, int ty) = nullptr;
    void (*smoke)(int px, int py) = nullptr;
    void (*capture)(_unit& u) = nullptr;
};
extern _unitevents unitevents;
