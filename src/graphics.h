// The game's picture sets, each loaded from one directory under
// "data/graphics", and the layout sizes taken from them.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmapdat.h"
#include "tables.h"

extern bitmapdat glb;  // miscellaneous pictures
extern bitmapdat land; // terrain sets, by tile number
extern bitmapdat buildings;
extern bitmapdat river;
extern bitmapdat sea;
extern bitmapdat shoal;
extern bitmapdat special;
extern bitmapdat statbmp;               // sidebar, bottom bar and status pictures
extern bitmapdat mouse;                 // cursor frames
extern bitmapdat explode1;              // unit explosion frames
extern bitmapdat nukeboom;              // frames of the large explosion
extern bitmapdat bigunits;              // large unit pictures, by unit type
extern bitmapdat units[MAX_UNIT_TYPES]; // sprite frames, by unit type
extern bitmapdat sidebarbmp;            // tinted sidebar pictures, built per player

// Width of stats picture 1 and height of stats picture 2, set on loading.
extern int32_t SIDEBAR_WIDTH;
extern int32_t BOTTOMBAR_HEIGHT;

// Loads every set, the army characters, the tile animations and the minimap.
void load_graphics();
// Frees the minimap and every set.
void unload_graphics();
