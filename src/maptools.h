// The map editor's changes to the map and rosters as a whole: copying a block
// of tiles, resizing, keeping one HQ per player, and emptying the rosters.
// Model only: the editor's screens rebuild the minimap afterwards.
#pragma once

#include "structs.h"

// Makes a the upper left and b the lower right corner of the rectangle they
// span, swapping x and y each on its own.
void order_corners(_loc& a, _loc& b);

// Copies the rectangle (x1, y1)..(x2, y2), corners included, so that its top
// left lands on (tx, ty); what falls beyond the right or bottom edge is
// dropped. The whole source is read before anything is written, so an
// overlapping copy comes out right. HQs move with the copy: each source HQ
// the paste didn't overwrite becomes land 3 (its owner value stays, unseen).
// Afterwards every tile names exactly the unit standing on it: units stay
// where they are. Nothing happens for corners in the wrong order, a source
// not wholly on the map or a target off it.
void move_tiles(int x1, int y1, int x2, int y2, int tx, int ty);

// Resizes `worldmap` keeping its top left corner. Units standing on tiles
// that are cut off leave their rosters, a log line each, so that no unit
// stands off the map (the map reader would refuse the saved file).
void resize_worldmap(int length, int height);

// Clears every tile's unit reference and lets each existing unit on the map
// name its own tile again.
void rebuild_unit_references();

// Every HQ of plyr other than the one at (x, y) becomes land 3 without an
// owner. A unit standing there keeps its tile.
void remove_previous_HQ(int plyr, int x, int y);

// Resets the four players in order: no units, statistics and cash 0, not
// playing.
void clear_all_units();
