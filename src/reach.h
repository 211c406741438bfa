// Whether this machine reaches the others of a network game, asked when one
// of its links ends by silence: that peer vanished or hung, or this
// machine's own link failed. Both the watch of the game (is this machine cut
// off?) and the migration (may the old host still answer?) ask it.
#pragma once

#include "libvnx/mosuro/ReachProbe.h"

#include <string>

// Whether this machine's own link works: the first call starts a try at
// every other machine of the game and at the lobby server; PENDING until
// the answers are in (under a second), then the verdict, once. The next call
// asks afresh.
VxReachProbe::Result own_link_verdict();
// Whether `address` answered when this machine last asked: PENDING while
// that may still come, and when it hasn't asked.
VxReachProbe::Result answered_probe(const std::string& address);
// One tick: the tries still out close once their window has passed.
void tidy_reach();
// What was asked is forgotten (a game starts).
void forget_reach();
