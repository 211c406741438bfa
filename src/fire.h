// Fire and explosions. Forests set alight by battles burn from turn start to
// turn start, hurting units on and next to them, spreading to forest and
// burning out into burnt forest; in a network game the host alone runs the
// fire step and sends its results, which joiners take in START_TURN_SYNC.
// Every destroyed unit and exhausted oil derrick queues an explosion, which
// the game screen plays one at a time with the camera on it.
#pragma once

#include "libvnx/mosuro/lowlevel/VxBytes.h"

#include <cstdint>
#include <vector>

struct _unit;

struct _unitexplosion {
    int32_t tx = 0;
    int32_t ty = 0;
    float frame = 0;
    int32_t exists = 1; // 0 once played
    bool notaunit_oilderrick = false;
};

// Pending and played explosions in the order they were queued.
extern std::vector<_unitexplosion> boom;

// The fire's random numbers (spread and burn-out); std::rand unless a test
// scripts them.
extern int (*fire_random)();

// One fire step over the whole map, row by row: a tile burning when the scan
// reaches it hurts its unit (75) and its neighbours' (15, west, east, north,
// south), may spread to neighbouring forest once it has burned a turn, and
// may burn out. A fire started east or south of the scan is handled in the
// same step.
void update_burning();
// Fire damage to a unit; air units are immune. On the host of a network
// game the new health goes to the joiners. Kills below 0.01.
void do_firedamage(_unit* u, int damage);

// One tick of a turn start's synchronisation; true when it is complete. The
// host runs the fire step and sends its results; a joiner takes one message
// a tick, the host's healths and tiles until the end mark, and holds any
// other message back for the message handler.
bool sync_burning();
void broadcast_tiledata();
void broadcast_unithealth(const _unit* u);
// A joiner applies a message body (without its identifier). A body that
// doesn't check out whole is logged and changes nothing, and the game screen
// goes back to NOTHING_HAPPENING; false then.
bool get_tiledata(const VxBytes& body);
bool get_unithealth(const VxBytes& body);

// Queue an explosion: a dead unit's (the unit event) and an exhausted
// derrick's.
void init_explode(int tx, int ty);
void init_deadoilderrick(int tx, int ty);
// Empties the queue at a turn start; tiles that still name a dead unit, whose
// explosion will now never play, are cleared.
void discard_explosions();
// An explosion is waiting to be played; never during an explosion or a
// battle. Empties the queue when nothing waits.
bool check_explodes();
// One tick of playing the first pending explosion; true when none is pending
// or the one playing has just ended. Starts over when the queue was emptied
// under it.
bool do_explodes();
