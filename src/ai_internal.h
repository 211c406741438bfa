// The computer turn's steps and helpers, shared with its tests and
// benchmarks; not for the game, which runs the turn through do_ai() (ai.h).
#pragma once

#include "structs.h"

#include <cstdint>

// Carries out one action of u, checked first against the map as it now
// stands: a move needs a target on the map; an attack a living enemy of
// another team in reach (a ranged unit only from the tile it planned on);
// an unload a loaded slot, a tile unit_unloadable_here accepts and a free
// roster slot; a teleport a ground unit on a teleporter and a free target
// teleporter. An action that no longer holds is logged and dropped.
void act(_unit& u, const _action& a);

// A unit of another playing player could reach `capital` within its move
// points plus 2. False when `capital` is none. The path map is kept.
bool enemy_threat(int p);
// A unit of another team within radius (tile distance) of (cx, cy).
bool enemy_within_radius(int p, int cx, int cy, int radius);
// A unit of another player on one of the four neighbours of (x, y).
bool next_to_enemy(int p, int x, int y);
inline int intmax(int a, int b) {
    return a > b ? a : b;
}
inline int intmin(int a, int b) {
    return a < b ? a : b;
}
