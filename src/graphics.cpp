#include "graphics.h"

#include "debuglog.h"
#include "minimap.h"
#include "platform/bitmap.h"
#include "platform/colour.h"
#include "platform/gfx.h"
#include "player.h"
#include "settings.h"
#include "structs.h"

#include <memory>

bitmapdat glb;
bitmapdat land;
bitmapdat buildings;
bitmapdat river;
bitmapdat sea;
bitmapdat shoal;
bitmapdat special;
bitmapdat statbmp;
bitmapdat mouse;
bitmapdat explode1;
bitmapdat nukeboom;
bitmapdat bigunits;
bitmapdat units[MAX_UNIT_TYPES];
bitmapdat sidebarbmp;

int32_t SIDEBAR_WIDTH = 160;
int32_t BOTTOMBAR_HEIGHT = 24;

std::vector<animtiles> animated_tiles;

// The unit table may be read again (a network game brings the host's) between
// loading and freeing, so the sets to free are those loaded, not those the
// table names now.
static int units_loaded = 0;

static void load_set(bitmapdat& s, const char* path, const char* name) {
    s.load(path);
    s.name = name;
}

void load_graphics() {
    qfdebug("Loading graphics...");
    load_set(glb, "data/graphics/misc", "misc bitmaps");
    load_set(land, "data/graphics/tiles/land", "land tiles");
    load_set(buildings, "data/graphics/tiles/buildings", "building tiles");
    load_set(river, "data/graphics/tiles/river", "river tiles");
    load_set(sea, "data/graphics/tiles/sea", "sea tiles");
    load_set(shoal, "data/graphics/tiles/shoal", "shoal tiles");
    load_set(special, "data/graphics/tiles/special", "special tiles");
    load_set(statbmp, "data/graphics/stats", "stat bitmaps");

    // A missing picture keeps the sizes the layout had.
    SIDEBAR_WIDTH = statbmp.width(1, SIDEBAR_WIDTH);
    BOTTOMBAR_HEIGHT = statbmp.height(2, BOTTOMBAR_HEIGHT);

    init_tile_animations();

    load_set(mouse, "data/graphics/mouse", "mouse sprites");
    load_set(explode1, "data/graphics/explosions/explode1", "explosion sprites");
    load_set(nukeboom, "data/graphics/explosions/nuke", "nuke animation");
    load_set(bigunits, "data/graphics/units/big", "big unit bitmaps");
    qfdebug("    ...done");

    qfdebug("Loading units...");
    const int count = NUM_UNITS < 0 ? 0 : (NUM_UNITS > MAX_UNIT_TYPES ? MAX_UNIT_TYPES : NUM_UNITS);
    for (int i = 0; i < count; ++i) {
        const std::string dir = "data/graphics/units/unit" + std::to_string(i);
        units[i].load(dir.c_str());
        units[i].name = unitstats[i].name + " sprites";
    }
    if (count > units_loaded) units_loaded = count;
    qfdebug("    ...done");

    qfdebug("Loading armies...");
    load_characters();
    qfdebug("  ...done");

    minimap.create(true);
}

void unload_graphics() {
    qfdebug("Unloading graphics...");
    qfdebug("  minimap");
    minimap.destroy();
    qfdebug("  misc");
    glb.destroy();
    qfdebug("  land");
    land.destroy();
    qfdebug("  buildings");
    buildings.destroy();
    qfdebug("  river");
    river.destroy();
    qfdebug("  sea");
    sea.destroy();
    qfdebug("  shoal");
    shoal.destroy();
    qfdebug("  special");
    special.destroy();
    qfdebug("  stat");
    statbmp.destroy();
    qfdebug("  mouse");
    mouse.destroy();
    qfdebug("  explosions");
    explode1.destroy();
    qfdebug("  sidebar");
    sidebarbmp.destroy();
    qfdebug("  nuke");
    nukeboom.destroy();
    qfdebug("  bigunits");
    bigunits.destroy();
    qfdebug("Done.");
    qfdebug("Unloading unit data...");
    for (int i = 0; i < units_loaded; ++i) units[i].destroy();
    units_loaded = 0;
}

void init_tile_animations() {
    animated_tiles.clear();
    struct {
        int16_t number;
        const bitmapdat* pictures;
    } const sets[] = {{SET_LAND, &land},   {SET_RIVER, &river},        {SET_SEA, &sea},
                      {SET_SHOAL, &shoal}, {SET_BUILDING, &buildings}, {SET_SPECIAL, &special}};
    for (const auto& s : sets)
        for (size_t j = 0; j < s.pictures->b.size(); ++j) {
            const int w = s.pictures->b[j]->width();
            if (w < 2 * MAP_TILE_SIZE) continue;
            animtiles a;
            a.set = s.number;
            a.num = static_cast<int16_t>(j);
            a.framenum = static_cast<int16_t>(w / MAP_TILE_SIZE);
            a.frameinc = 0.1f;
            animated_tiles.push_back(a);
        }
}

void create_sidebars() {
    sidebarbmp.destroy();
    const int sources[4] = {0, 1, global.netgame ? 2 : 13, 14};
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        const gfx::Rgba tint(player[p].tintcolor, 80);
        for (int k = 0; k < 4; ++k) {
            const gfx::Bitmap* s = statbmp.bmp(sources[k]);
            // A missing source keeps its place as an empty picture, so the
            // pictures after it keep their numbers.
            auto pic = std::make_unique<gfx::Bitmap>();
            if (s && s->valid()) {
                *pic = gfx::Bitmap(s->width(), s->height(), gfx::Rgba(0.0f, 0.0f, 0.0f, 0.0f));
                gfx::render_to(*pic);
                s->blit_tinted(0.0f, 0.0f, tint, 1.0f);
                s->blit_tinted(0.0f, 1.0f, tint, 1.0f);
            }
            sidebarbmp.b.push_back(std::move(pic));
        }
    }
    sidebarbmp.size = static_cast<int32_t>(sidebarbmp.b.size());
    gfx::render_to_screen();
}
