// The path input of a selected unit: the path follows the mouse over the
// map, and the unit's reach and path are queued for drawing. The path itself
// is `movelist` (movement.h).
#pragma once

struct _unit;

// One tick of path input for player p's unit in slot s with the mouse over
// tile (x, y), then the reach, the path and the unit are queued. A tile off
// the map arms a new path and gives 0; otherwise the result is s. Expects
// the selection's path map in place.
int do_moveselect(int p, int s, int x, int y);

// Queues a white square at the given opacity over every tile u can move to:
// reachable in the path map and free, or holding a unit of u's owner that u
// can merge with or board.
void show_movable_tiles(const _unit& u, float opacity);
// Queues u's tile and the tiles of `movelist` in yellow.
void draw_path(const _unit& u);
