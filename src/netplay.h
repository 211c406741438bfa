// Network play in a running game: the host checks, applies and relays the
// orders of its joiners; a joiner applies what its host relays. The host
// answers a refused order with NET_OHNOYOUDONT and changes nothing; a
// joiner drops a message that is bad data but never judges the rules, since
// machines whose tables differ would then part ways. A move ending on a unit
// that neither takes the walker aboard nor merges with it counts as bad
// data: carried out, it would leave that unit on no tile.
#pragma once

#include "libvnx/mosuro/lowlevel/VxBytes.h"

// One call a tick in NOTHING_HAPPENING and NET_WAITING_FOR_RESPONSE of a
// network game, on the host and on a joiner alike. While the camera travels
// to the place of the last action nothing is read.
void netplayer();

// The host's player is busy (a menu, a choice under way), so netplayer
// isn't called: once a tick the host takes an order of each joiner and tells
// him with NET_HOSTBUSY that it waits; netplayer plays those first, in
// order, when the host is back. forget_held_orders drops what a gone joiner
// sent. A joiner who sends more than one waiting for his answer can (a
// standby for every unit and a few orders, 64 KB) is dropped instead, with a
// log line.
void hold_joiner_orders();
void forget_held_orders(int k);
// A joiner's host said it holds the order this machine waits on.
bool host_says_busy();
void forget_host_busy();

// What netplayer does with a message it has read, whole and identifier
// first: a joiner's of its host's, the host's of a command from client slot
// k (0..2), answered on that slot's connection. Tests and fuzzers hand
// messages in here without a connection.
void joiner_handles(const VxBytes& msg);
void host_handles(int k, const VxBytes& msg);
