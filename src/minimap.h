// The minimap: `worldmap` at 3 pixels a tile in one picture, with blinking
// unit blips and an outline of the part of the map in view.
#pragma once

#include "map.h"
#include "platform/bitmap.h"

#include <cstdint>

const int MINIMAP_PANEL = 150; // the panel the picture is centred in
const int MINIMAP_CELL = 3;    // pixels per tile

class _minimap {
public:
    // One picture object for the whole run: commands queued earlier in a tick
    // point at it, so a rebuild changes its pixels in place and never frees
    // it. Invalid while there is no picture (before the first build, for a
    // map without tiles, after `destroy`).
    gfx::Bitmap bmp;
    bool draw_called = false; // drawn since the last `check`
    int32_t l = 0;            // picture width, 3 x map length
    int32_t h = 0;            // picture height, 3 x map height
    int32_t time = 0;         // blink counter of the unit blips
    int8_t data_set[MAP_MAX_L * MAP_MAX_H] = {};
    int8_t data_num[MAP_MAX_L * MAP_MAX_H] = {}; // index x + y * length
    float a = 0;                                 // linger level, 0 to 0.7

    // Rebuilds the picture and the copies from `worldmap`; owners in the
    // armies' default colours when defaultcolors is set, else in the
    // players' tints. A map beyond 50 x 50 is shown by its top left 50 x 50
    // tiles.
    void create(bool defaultcolors);
    // Queues the 150 x 150 panel at (x, y), the blips and, when asked, the
    // outline of the view (black in the map editor, white elsewhere).
    void draw(bool mapeditor, int x, int y, bool outline, bool defaultcolors);
    // The same scaled, in a panel of scale_factor x 150 pixels, without the
    // outline.
    void draw_scaled(int x, int y, float scale_factor, bool defaultcolors);
    // Once a tick after the usual caller: builds the linger level up while
    // the minimap is drawn, and keeps drawing it at (1, 1) for a while after.
    void check();
    void destroy();

private:
    void draw_blips(int x, int y, float cell, bool defaultcolors);
};

extern _minimap minimap;

// The minimap colour of a tile; with owner -1 a building has the neutral
// colour.
int mapcolor(int set, int number, int owner, bool defaultcolors);

// Paints length x height tiles (arrays indexed x + y * length) into pic at 3
// pixels a tile over opaque black: the minimap's colours, a white mark on the
// HQ and teleporters, grey on other buildings. Without owners every building
// is neutral.
void paint_terrain(gfx::Bitmap& pic, int length, int height, const int8_t* set, const int8_t* num,
                   const int8_t* owner, bool defaultcolors);
