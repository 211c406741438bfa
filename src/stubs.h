// Stand-ins for what later modules provide: networking and the screens of
// the game, the editor and network play. Each keeps the real name and fails
// the way the game allows (no network play, a screen that goes straight
// back to the front end), so the module that brings the real one deletes its
// part here.
#pragma once

#include <cstdint>

// Networking: never starts, so network play is not offered.
bool init_networking();
void stop_networking();

// Screens: each goes back to the front end (game status 0).
int32_t logic();
int32_t mapedit();
int32_t show_winner();
int32_t network();
