// Unit drawing: the sprite by facing, animation, capture pose, health and
// cooldown, tinted by owner and state; the particles a unit gives off; its
// health digit. Drawing also keeps a standing unit's facing and a Shield
// Generator's shield state current. `_unit::draw` is declared in units.h.
#pragma once

#include "units.h"

// While set (the right button held over an empty tile), units are drawn at
// opacity 0.3 instead of 0.8.
extern bool translucent_units;

// What the world's drawing needs of the game screen, the computer player and
// the particle module, which install these at start-up. While a hook is
// unset, no player is in turn, nothing hides removed units and no particle
// starts.
struct _drawhooks {
    // The player whose turn it is; his units that can still move get a marker.
    int (*player_in_turn)() = nullptr;
    // True while a teleport animation or a computer unit's animation runs:
    // the records of units just removed are not drawn then.
    bool (*hide_removed_units)() = nullptr;
    // Starts a particle of a kind (numbered as the particle module numbers
    // them) at a map pixel.
    void (*particle)(int x, int y, int kind) = nullptr;
};
extern _drawhooks drawhooks;

// The particle kinds the world's drawing starts.
enum {
    PK_DUST = 1,
    PK_SMOKE = 2,
    PK_AIRTRAIL = 3,
    PK_SEATRAIL = 4,
    PK_FIRE = 11,
    PK_SHIELDWAVE = 16,
    PK_SHIELDSPARK = 17,
    PK_SHIELDGLOW = 18
};
void start_particle(int x, int y, int kind);

// The whole-number health shown on a unit: anything above 0 shows at least
// 1, and a first decimal above 4 rounds up (4.49 is 4, 4.5 is 5).
int rounded_health(float h);
// Whether unit a may merge into unit b: one owner, one type, two records, not
// both at full health, and their cargo fits the type's capacity.
bool can_merge(const _unit& a, const _unit& b);
