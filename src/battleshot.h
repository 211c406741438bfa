// The shots of a battle's volley: projectiles that fly from the shooter's
// muzzle to the target tile with a fading trail, a firing sound when they
// start and an impact when they land. They decide nothing: the battle
// applies the volley's damage once its last shot is gone.
#pragma once

#include "platform/colour.h"
#include "platform/gfx.h"
#include "structs.h"

#include <cstdint>
#include <vector>

struct _unit;

struct _battleshot {
    bool exists = true; // waiting or in flight
    bool playedsound = false;
    int16_t type = -1; // the shooter's attackparticle, 0..8
    int16_t delay = 0; // ticks left before it starts
    int16_t time = 0;  // ticks of flight left
    int16_t striplen = 0;
    int sound = -1;       // played when it starts; -1 none
    float x = -1, y = -1; // map pixels
    float xv = 0, yv = 0; // pixels per tick
    float xa = 0, ya = 0;
    float targetx = 0, targety = 0; // kept; the flight doesn't steer by it
    gfx::LineStrip strip{1.0f};     // trail in screen pixels, newest first
    gfx::Rgba start;                // trail colour at the newest point
    gfx::Rgba end;                  // and at the oldest
};

// The current volley, in creation order.
extern std::vector<_battleshot> bshot;

// Appends a shot from (sx, sy) to (tx, ty), map pixels, that waits `delay`
// ticks; its start is jittered by -3..2 pixels on each axis.
void create_battleshot(int type, int sx, int sy, int tx, int ty, int delay, int sound);
// The shooter's muzzle inside its tile by its facing, in pixels from the
// tile's top left corner; (-1, -1) for a facing outside 1..4.
std::vector<_loc> bulletpoints(const _unit* a, const _unit* d);
// One tick of every shot, queuing its drawing; true, with `bshot` emptied,
// once no shot was left.
bool do_battleshots();
