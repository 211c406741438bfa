// The hot-seat set-up screen, menu number 11 of the front end: a map from
// the map list with its preview, each player's team, controller, army and
// colour, the game options, and the start of the game.
#pragma once

#include <cstdint>

// One call per tick: 11 to stay, 10 after Back, 1 on the tick the game
// starts. Rebuilt on the first call after Back or Start.
int32_t do_load();
