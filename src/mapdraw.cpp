/*
 * Queues the map view in two passes: terrain first, while noting the tiles that hold a unit, then
 * those units, so that no tile is drawn over them. Animation and fire counters live in the tiles
 * and advance with each draw, so their speed follows the number of draws and drawing changes the
 * map's tiles. The glow of the HQs is shared by all of them and moves one step before the tiles
 * that use it are drawn.
 */
#include "mapdraw.h"

#include "draw.h"
#include "graphics.h"
#include "map.h"
#include "particles.h"
#include "platform/bitmap.h"
#include "platform/colour.h"
#include "player.h"
#include "structs.h"
#include "unitdraw.h"

#include <cstdlib>
#include <vector>

int32_t HQglow = 0;
int32_t HQglowdir = 4;

static const int T = MAP_TILE_SIZE;

bitmapdat& set_datafile(int set) {
    switch (set) {
    case SET_LAND:
        return land;
    case SET_RIVER:
        return river;
    case SET_SEA:
        return sea;
    case SET_BUILDING:
        return buildings;
    case SET_SPECIAL:
        return special;
    default:
        return shoal;
    }
}

// A tile number outside its set is drawn as the set's first picture. It is
// logged (with `log`) only when the tile takes its terrain, not on every draw:
// a view of such tiles would write two lines per tile 50 times a second.
static const gfx::Bitmap* tile_picture(const bitmapdat& s, int i, bool log) {
    // Outside the set, bmp() is called only for its log entry, and the first picture then stands
    // in if it gives null. An empty set gives null, which callers must expect.
    const bool in_set = i >= 0 && i < s.size && i < static_cast<int>(s.b.size());
    const gfx::Bitmap* p = in_set || log ? s.bmp(i) : nullptr;
    if (!p && !s.b.empty()) p = s.b[0].get();
    return p && p->valid() ? p : nullptr;
}

static gfx::Rgba owner_tint(int owner, int alpha) {
    return gfx::Rgba(player[owner].tintcolor, alpha);
}

// The owner's tint at alpha 150, HQglow/255 of the way to opaque white.
static gfx::Rgba hq_tint(int owner) {
    const gfx::Rgba o = owner_tint(owner, 150);
    // At a glow of 150 k is about 0.59, so a colour part of 0 rises to 0.59 and one of 1 stays.
    const float k = HQglow / 255.0f;
    return gfx::Rgba(o.r + (1 - o.r) * k, o.g + (1 - o.g) * k, o.b + (1 - o.b) * k,
                     o.a + (1 - o.a) * k);
}

void _tile::draw(int sx, int sy) {
    // Comparing with the terrain last drawn means code that changes a tile need not touch its
    // animation fields.
    const bool new_terrain = set != oldset || number != oldnum;
    if (new_terrain) {
        animframe = 0;
        oldset = set;
        oldnum = number;
        animated = -1;
        for (size_t i = 0; i < animated_tiles.size(); ++i)
            if (animated_tiles[i].set == set && animated_tiles[i].num == number) {
                animated = static_cast<int16_t>(i);
                break;
            }
    }
    // The list is rebuilt with every load of the graphics.
    if (animated >= static_cast<int>(animated_tiles.size())) animated = -1;

    const gfx::Bitmap* bmp = tile_picture(set_datafile(set), number, new_terrain);
    // Untinted still pictures stand on the tile's bottom edge: with T at 32, one 48 pixels tall
    // starts 16 pixels above the tile.
    const int h = bmp ? bmp->height() : T;
    if (animated < 0) {
        if (set == SET_BUILDING) {
            const gfx::Bitmap* ground = tile_picture(land, 3, new_terrain);
            const gfx::Bitmap* forest = tile_picture(land, 2, new_terrain);
            if (ground)
                buffer_draw_sprite(ground, sx, sy + T - (forest ? forest->height() : T), 1.0f);
            if (bmp) {
                if (owner < 0 || owner >= NUM_PLAYERS)
                    buffer_draw_sprite(bmp, sx, sy + T - h, 1.0f);
                else if (number == B_HQ)
                    buffer_draw_tinted_sprite(bmp, sx, sy, hq_tint(owner), 1.0f);
                else
                    buffer_draw_tinted_sprite(bmp, sx, sy, owner_tint(owner, 150), 1.0f);
            }
        } else if (bmp) {
            buffer_draw_sprite(bmp, sx, sy + T - h, 1.0f);
        }
    } else {
        const animtiles& a = animated_tiles[animated];
        // The whole part of animframe picks a column of the picture strip: 2.75 shows frame 2,
        // which starts at pixel 2 * T.
        animframe += a.frameinc;
        if (static_cast<int>(animframe) >= a.framenum) animframe = 0;
        if (bmp)
            buffer_blit_clipped(bmp, sx, sy + h - T, static_cast<int>(animframe) * T, 0, T, h,
                                1.0f);
    }

    if (burning) {
        // Three fire pictures, 29 to 31, each stay for about five draws.
        burnframe += 0.2f;
        if (burnframe >= 3) burnframe = 0;
        glb.draw(29 + static_cast<int>(burnframe), sx, sy, 0.7f);
        // Particles take map pixels, so the camera is undone: with T at 32, scrollx 5 and offsetx
        // 10, column 7 is drawn at 74, and 74 - 10 + 160 gives 224, which is 7 * 32.
        if (rand() % 2 == 0) {
            const _camera& c = worldmap.camera;
            const int r1 = rand() % 12;
            const int r2 = rand() % 12;
            start_particle(sx - c.offsetx + c.scrollx * T + T / 2 + r1 - 6,
                           sy - c.offsety + c.scrolly * T + T / 2 + r2 - 6, P_FIRE);
        }
    }
}

// A moving unit is left out here. One that no longer exists but is still registered on the tile is
// drawn unless the hook asks to hide it.
void _tile::draw_unit(int x, int y, _unit* other_unit_here) {
    if (other_unit_here) other_unit_here->draw();
    const int ref = unit_here();
    if (ref < 0) return;
    _unit& u = player[ref_owner(ref)].unit[ref_slot(ref)];
    if (u.exists == 1) {
        if (!u.is_moving()) u.draw();
    } else if (!(drawhooks.hide_removed_units && drawhooks.hide_removed_units())) {
        u.draw();
    }
}

void _map::draw(bool showunits) {
    HQglow += HQglowdir;
    // The glow is clamped as it turns: in steps of 4 it climbs to 148, and the 152 that would
    // follow becomes 150.
    if (HQglow > 150) {
        HQglow = 150;
        HQglowdir = -HQglowdir;
    } else if (HQglow < 0) {
        HQglow = 0;
        HQglowdir = -HQglowdir;
    }

    buffer_rectfill(0, 0, T * XTILES, T * YTILES, qf_rgb(0, 0, 0), 1.0f);

    // Kept between calls so that a tick allocates nothing.
    static std::vector<_tile*> with_units;
    with_units.clear();
    // One cell more on every side covers the strip that a pixel offset uncovers. Cells off the map
    // have no tile and stay black.
    for (int vr = -1; vr <= YTILES; ++vr)
        for (int vc = -1; vc <= XTILES; ++vc) {
            _tile* t = get_tile(camera.scrollx + vc, camera.scrolly + vr);
            if (!t) continue;
            t->draw(T * vc + camera.offsetx, T * vr + camera.offsety);
            if (t->unit_here() >= 0) with_units.push_back(t);
        }
    if (!showunits) return;
    for (_tile* t : with_units) t->draw_unit(0, 0);
}
