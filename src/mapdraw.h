// Map and tile drawing: `_map::draw`, `_tile::draw` and `_tile::draw_unit`
// (declared in map.h) queue the visible part of `worldmap` with its
// animated terrain, owner tints, the glow of owned HQs and fire. A tile
// number outside its picture set is drawn as the set's first picture and
// logged once, when the tile takes that terrain.
#pragma once

#include "bitmapdat.h"

#include <cstdint>

// The glow of owned HQs, 0 to 150, stepped by HQglowdir once per map draw.
extern int32_t HQglow;
extern int32_t HQglowdir;

// The picture set of a terrain set: land, river, sea, buildings, special, and
// shoal for any other value.
bitmapdat& set_datafile(int set);
