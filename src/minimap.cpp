/*
 * Paints `worldmap` into one small picture and queues that picture with unit blips and a view
 * outline on top. `create` flattens the tiles into arrays and passes them to `paint_terrain`,
 * which needs no map of its own and so serves other callers too. Drawing only reuses the finished
 * picture, so changed terrain or owners show after the next `create`, while blips are read live
 * from the map. `draw` marks itself in `draw_called`, and `check` reads and clears that mark to
 * fade the minimap out.
 */
#include "minimap.h"

#include "debuglog.h"
#include "draw.h"
#include "platform/colour.h"
#include "platform/gfx.h"
#include "player.h"
#include "structs.h"
#include "tables.h"

#include <algorithm>

_minimap minimap;

static int default_army_color(int slot) {
    // The tints the map reader gives the four slots.
    static const int armies[NUM_PLAYERS][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 2}};
    return player_color(armies[slot][0], armies[slot][1]);
}

// The owner is used as an index unchecked, so it must be a real slot: `mapcolor` tests it first,
// and `draw_blips` takes it from a unit's reference.
static int owner_color(int owner, bool defaultcolors) {
    return defaultcolors ? default_army_color(owner) : player[owner].tintcolor;
}

int mapcolor(int set, int number, int owner, bool defaultcolors) {
    switch (set) {
    case SET_LAND:
        switch (number) {
        case 0:
        case 1:
            return qf_rgb(64, 64, 64);
        case 2:
            return qf_rgb(0, 100, 0);
        case 3:
            return qf_rgb(0, 255, 0);
        case 4:
            return qf_rgb(190, 180, 20);
        default:
            // Numbers from 5 up share the grey of 0 and 1; what is left for blue is the negative
            // ones.
            return number >= 5 ? qf_rgb(64, 64, 64) : qf_rgb(0, 0, 255);
        }
    case SET_SEA:
        return number == 1 ? qf_rgb(200, 200, 250) : qf_rgb(0, 0, 255);
    case SET_SHOAL:
        return qf_rgb(225, 220, 140);
    case SET_BUILDING:
        if (owner < 0 || owner >= NUM_PLAYERS) return qf_rgb(192, 192, 192);
        return owner_color(owner, defaultcolors);
    case SET_SPECIAL:
        if (number == S_TELEPORTER) return qf_rgb(128, 128, 255);
        if (number == S_BLOCKED) return qf_rgb(0, 0, 0);
        return qf_rgb(0, 0, 255);
    default:
        return qf_rgb(0, 0, 255);
    }
}

static gfx::Rgba opaque(int color) {
    return gfx::Rgba(color, 255);
}

// Writes colour and alpha into the picture being built, without blending.
static void put(int x, int y, int w, int h, gfx::Rgba c) {
    // The clip is what confines the fill to the rectangle. It stays set on return, so whoever
    // calls this has to lift it when done.
    gfx::set_clip(x, y, w, h);
    gfx::fill_canvas(c);
}

void paint_terrain(gfx::Bitmap& pic, int length, int height, const int8_t* set, const int8_t* num,
                   const int8_t* owner, bool defaultcolors) {
    const gfx::Rgba black(0.0f, 0.0f, 0.0f, 1.0f);
    const gfx::Rgba white = opaque(qf_rgb(255, 255, 255));
    const gfx::Rgba grey = opaque(qf_rgb(128, 128, 128));
    gfx::render_to(pic);
    gfx::fill_canvas(black);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < length; ++x) {
            // The stride is the length passed in, so the arrays must be packed to it: with length
            // 20, tile (3, 2) is at 43.
            const int i = x + y * length;
            const int s = set[i], n = num[i];
            const int px = MINIMAP_CELL * x, py = MINIMAP_CELL * y;
            put(px, py, MINIMAP_CELL, MINIMAP_CELL,
                opaque(mapcolor(s, n, owner ? owner[i] : -1, defaultcolors)));
            // The outline of a 2 x 2 square is all of it. A teleporter's third
            // mark pixel would fall into the next row's square, which paints
            // over it, so it is left out.
            if (s == SET_BUILDING) {
                // The mark covers 4 of the cell's 9 pixels, which leaves the owner's colour
                // visible along the right and bottom edges.
                put(px, py, 2, 2, n <= B_HQ ? white : grey);
            } else if (s == SET_SPECIAL && n == S_TELEPORTER) {
                put(px + 1, py, 1, 1, white);
                put(px, py + 2, 1, 1, white);
            }
        }
    // The last `put` left a clip no larger than one cell. It is lifted while pic is still the
    // target, then drawing goes back to the screen.
    gfx::disable_clip();
    gfx::render_to_screen();
}

void _minimap::create(bool defaultcolors) {
    time = 0;
    draw_called = false;
    a = 0;
    int length = worldmap.get_length(), height = worldmap.get_height();
    // A map without tiles drops the picture. The drawing methods test `bmp.valid()` and then show
    // the bare panel.
    if (length < 1 || height < 1) {
        bmp.destroy();
        l = h = 0;
        return;
    }
    // The arrays have MAP_MAX_L x MAP_MAX_H places, so the size is cut before anything is derived
    // from it or indexed by it.
    if (length > MAP_MAX_L || height > MAP_MAX_H) {
        qfdebug("The minimap shows only the top left " + std::to_string(MAP_MAX_L) + " x " +
                std::to_string(MAP_MAX_H) + " tiles of a " + std::to_string(length) + " x " +
                std::to_string(height) + " map");
        length = std::min<int>(length, MAP_MAX_L);
        height = std::min<int>(height, MAP_MAX_H);
    }
    l = MINIMAP_CELL * length;
    h = MINIMAP_CELL * height;
    const gfx::Rgba black(0.0f, 0.0f, 0.0f, 1.0f);
    // A map of the same size keeps its bitmap, since `paint_terrain` overwrites all of the pixels
    // anyway.
    if (bmp.width() != l || bmp.height() != h) bmp = gfx::Bitmap(l, h, black);

    static int8_t owners[MAP_MAX_L * MAP_MAX_H];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < length; ++x) {
            const _tile& t = *worldmap.get_tile(x, y);
            data_set[x + y * length] = static_cast<int8_t>(t.set);
            data_num[x + y * length] = static_cast<int8_t>(t.number);
            owners[x + y * length] = static_cast<int8_t>(t.owner);
        }
    paint_terrain(bmp, length, height, data_set, data_num, owners, defaultcolors);
}

void _minimap::draw_blips(int x, int y, float cell, bool defaultcolors) {
    // The counter runs from 1 to 101 and starts over: blips show for 49 calls and are hidden for
    // 52. It counts calls, not ticks, so drawing the minimap twice in a tick doubles the blinking
    // speed.
    ++time;
    if (time <= 49) {
        const int length = std::min<int>(worldmap.get_length(), MAP_MAX_L);
        const int height = std::min<int>(worldmap.get_height(), MAP_MAX_H);
        for (int ty = 0; ty < height; ++ty)
            for (int tx = 0; tx < length; ++tx) {
                const int ref = worldmap.get_tile(tx, ty)->unit_here();
                if (ref < 0) continue;
                buffer_mapblip(x + static_cast<int>(cell * tx) - 2,
                               y + static_cast<int>(cell * ty) - 2,
                               owner_color(ref_owner(ref), defaultcolors), 1.0f);
            }
    }
    if (time > 100) time = 0;
}

void _minimap::draw(bool mapeditor, int x, int y, bool outline, bool defaultcolors) {
    draw_called = true;
    buffer_rectfill(x, y, x + MINIMAP_PANEL, y + MINIMAP_PANEL, qf_rgb(0, 0, 0), 1.0f);
    // Centres the picture: a map 20 tiles long is 60 pixels wide and starts 45 pixels into the
    // panel.
    const int ix = x + (MINIMAP_PANEL - l) / 2, iy = y + (MINIMAP_PANEL - h) / 2;
    if (bmp.valid()) buffer_draw_sprite(&bmp, ix, iy, 1.0f);
    draw_blips(ix, iy, MINIMAP_CELL, defaultcolors);
    if (!outline) return;

    // The view can reach past the panel, so the outline is trimmed to it. On a map 50 tiles high
    // with no scroll, oy starts at y - 1, moves to y, and oh loses that one pixel.
    int ox = ix + MINIMAP_CELL * worldmap.camera.scrollx;
    int oy = iy + MINIMAP_CELL * worldmap.camera.scrolly - 1;
    int ow = MINIMAP_CELL * XTILES, oh = MINIMAP_CELL * YTILES;
    if (ox < x) {
        ow -= x - ox;
        ox = x;
    }
    if (oy < y) {
        oh -= y - oy;
        oy = y;
    }
    // Uses the corner as already moved above, so the left and top trims must come first. A view
    // wholly outside the panel ends with a size of 0 or less and is dropped.
    if (ox + ow > x + MINIMAP_PANEL) ow = x + MINIMAP_PANEL - ox;
    if (oy + oh > y + MINIMAP_PANEL) oh = y + MINIMAP_PANEL - oy;
    if (ow <= 0 || oh <= 0) return;
    buffer_rect(ox, oy, ox + ow, oy + oh, mapeditor ? qf_rgb(0, 0, 0) : qf_rgb(255, 255, 255),
                1.0f);
}

// Leaves `draw_called` alone, so this drawing doesn't build up the linger level in `check`.
void _minimap::draw_scaled(int x, int y, float scale_factor, bool defaultcolors) {
    const int panel = static_cast<int>(scale_factor * MINIMAP_PANEL);
    const int w = static_cast<int>(scale_factor * l), ht = static_cast<int>(scale_factor * h);
    const int ix = x + (panel - w) / 2, iy = y + (panel - ht) / 2;
    buffer_rectfill(x, y, x + panel, y + panel, qf_rgb(0, 0, 0), 1.0f);
    disable_antialiasing();
    if (bmp.valid()) buffer_stretch_sprite(&bmp, ix, iy, w, ht, 1.0f);
    enable_antialiasing();
    draw_blips(ix, iy, MINIMAP_CELL * scale_factor, defaultcolors);
}

void _minimap::check() {
    if (draw_called) {
        draw_called = false;
        // About 24 ticks of drawing fill the level, and about 14 ticks without it drain the level
        // again.
        a = std::min(a + 0.03f, 0.7f);
        return;
    }
    a = std::max(a - 0.05f, 0.0f);
    if (a > 0) draw(false, 1, 1, true, false);
    // The `draw` above has set the mark. Left set, the next `check` would take it for a caller's
    // drawing and the minimap would not fade.
    draw_called = false;
}

void _minimap::destroy() {
    bmp.destroy();
    l = h = 0;
}
