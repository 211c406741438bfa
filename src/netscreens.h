// Game status 7: the network screens, one per network state, and their
// dispatcher. Above the screens it runs, so that none of them includes it.
#pragma once

#include "netprotocol.h"

#include <cstdint>

// The screens of network states NET_FIRST .. NET_CLIENT, in state order;
// each returns the next state. Tests put their own in.
using network_screen = int32_t (*)();
extern network_screen network_screens[NET_CLIENT + 1];

// Game status 7, once per tick: runs the screen of the network state and
// stays (7); NET_PLAY starts the game the screens left set up (1); NET_QUIT
// plays the title song and leaves for the front end (0). Either way the next
// entry starts at the lobby-server connection screen.
int32_t network();
