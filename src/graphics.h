// The game's picture sets, each loaded from one directory under
// "data/graphics", the layout sizes taken from them, the list of animated
// tile pictures and each player's tinted sidebar pictures.
#pragma once

#include <cstdint>
#include <string>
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
// Player p's tinted copies of stats pictures 0, 1, 2 (13 outside network
// games) and 14 are pictures p * 4 + 0..3.
extern bitmapdat sidebarbmp;

// Width of stats picture 1 and height of stats picture 2, set on loading.
extern int32_t SIDEBAR_WIDTH;
extern int32_t BOTTOMBAR_HEIGHT;

// A tile picture at least two tiles wide is a strip of 32-pixel frames.
struct animtiles {
    int16_t set = 0;       // tile set: 0 land, 1 river, 2 sea, 3 shoal, 4 buildings, 6 special
    int16_t num = 0;       // picture number within the set
    int16_t framenum = 0;  // frames in the strip
    float frameinc = 0.1f; // frames advanced per drawing of the tile
};
extern std::vector<animtiles> animated_tiles;

// Loads every set, the army characters, the tile animations and the minimap
// (in the armies' default colours). Each set holds a known number of pictures
// (for unit sets, by the type's row of the unit table); the message naming
// the first set with fewer files, empty when none is short. Start-up ends on
// it.
std::string load_graphics();
// The sprites a unit set holds for the pictures its drawing picks: 4 facings
// of 2 frames, 2 more of the capture pose, 8 more of the cooldown, or 5 bands
// of 10 by health.
int unit_pictures_needed(const unitprops& u);
// Why the unit table can't be drawn with the pictures in data/graphics/units
// (a type with fewer pictures than it needs, big or small), or "" when it
// can. Counts the files only: start-up asks before there is a screen.
std::string unit_pictures_problem();
// Frees the minimap and every set; the army characters stay.
void unload_graphics();
// Rebuilds `animated_tiles` from the six tile sets.
void init_tile_animations();
// Rebuilds `sidebarbmp` from the players' tint colours; reads
// `global.netgame`, so set-up sets that first.
void create_sidebars();
