/*
 * Loads the picture sets from their folders, checks that each holds enough pictures, and frees
 * them again. load_graphics goes on past a short set and reports the first one at the end. From
 * the loaded sets it derives the bar sizes and the list of animated tiles, so those steps come
 * after the loads they read. create_sidebars is a separate step that draws tinted copies of the
 * stat pictures for each player slot, and so needs statbmp loaded first.
 */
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
#include <string>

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

// The first matching case decides. A unit with healthdrawhack unset, an attackdelay above 0 and
// cancapture set needs 16 pictures, not 10, because the delay is tested before cancapture. The
// check before loading and the loading itself both take their counts from here, so they agree.
int unit_pictures_needed(const unitprops& u) {
    if (u.healthdrawhack) return u.cancapture ? 50 : 48;
    if (u.attackdelay > 0) return 16;
    return u.cancapture ? 10 : 8;
}

// Counts the files on disk against the unit table without loading a picture. The result is the
// first shortage, worded to follow a subject the caller supplies ("it names...", "its unit
// type..."), or empty when there are enough. The count is held to 0..MAX_UNIT_TYPES, the size of
// the units array, so a negative NUM_UNITS checks no unit types.
std::string unit_pictures_problem() {
    const int count = NUM_UNITS < 0 ? 0 : (NUM_UNITS > MAX_UNIT_TYPES ? MAX_UNIT_TYPES : NUM_UNITS);
    const int big = count_pictures("data/graphics/units/big");
    if (big < count)
        return "it names " + std::to_string(count) +
               " unit types, and data/graphics/units/big holds pictures for " + std::to_string(big);
    for (int i = 0; i < count; ++i) {
        const std::string dir = "data/graphics/units/unit" + std::to_string(i);
        const int have = count_pictures(dir);
        const int needed = unit_pictures_needed(unitstats[i]);
        if (have < needed)
            return "its unit type " + std::to_string(i) + " (" + unitstats[i].name + ") needs " +
                   std::to_string(needed) + " pictures, and " + dir + " holds " +
                   std::to_string(have);
    }
    return "";
}

namespace {

// The first set found short, as start-up's message; empty while none is.
std::string short_set;

// Pictures are found by their place in the set, so a set short of one file
// would show every later picture in the place of the one before.
void load_set(bitmapdat& s, const std::string& path, const std::string& name, int needed) {
    s.load(path.c_str());
    s.name = name;
    // Extra pictures are accepted; only a shortage counts. Each shortage is logged, but only the
    // first is kept for the caller.
    if (s.size >= needed) return;
    const std::string why = "Error: " + path + " holds " + std::to_string(s.size) + " of the " +
                            std::to_string(needed) + " pictures the game needs";
    qfdebug(why);
    if (short_set.empty()) short_set = why;
}

} // namespace

std::string load_graphics() {
    short_set.clear();
    qfdebug("Loading graphics...");
    // The counts of the data set that tools/art makes; those of the tiles
    // are the model's, which bound every tile a map may hold.
    load_set(glb, "data/graphics/misc", "misc bitmaps", 59);
    load_set(land, "data/graphics/tiles/land", "land tiles", TILE_PICTURES[SET_LAND]);
    load_set(buildings, "data/graphics/tiles/buildings", "building tiles",
             TILE_PICTURES[SET_BUILDING]);
    load_set(river, "data/graphics/tiles/river", "river tiles", TILE_PICTURES[SET_RIVER]);
    load_set(sea, "data/graphics/tiles/sea", "sea tiles", TILE_PICTURES[SET_SEA]);
    load_set(shoal, "data/graphics/tiles/shoal", "shoal tiles", TILE_PICTURES[SET_SHOAL]);
    load_set(special, "data/graphics/tiles/special", "special tiles", TILE_PICTURES[SET_SPECIAL]);
    load_set(statbmp, "data/graphics/stats", "stat bitmaps", 15);

    // A missing picture keeps the sizes the layout had.
    SIDEBAR_WIDTH = statbmp.width(1, SIDEBAR_WIDTH);
    BOTTOMBAR_HEIGHT = statbmp.height(2, BOTTOMBAR_HEIGHT);

    // Measures the pictures of the six tile sets, so it has to run after all of them are loaded.
    init_tile_animations();

    load_set(mouse, "data/graphics/mouse", "mouse sprites", 2);
    load_set(explode1, "data/graphics/explosions/explode1", "explosion sprites", 29);
    load_set(nukeboom, "data/graphics/explosions/nuke", "nuke animation", 27);
    const int count = NUM_UNITS < 0 ? 0 : (NUM_UNITS > MAX_UNIT_TYPES ? MAX_UNIT_TYPES : NUM_UNITS);
    load_set(bigunits, "data/graphics/units/big", "big unit bitmaps", count);
    qfdebug("    ...done");

    qfdebug("Loading units...");
    for (int i = 0; i < count; ++i)
        load_set(units[i], "data/graphics/units/unit" + std::to_string(i),
                 unitstats[i].name + " sprites", unit_pictures_needed(unitstats[i]));
    // The count only grows until the next unload. If 30 types were loaded and a later table has
    // 25, units[25] to units[29] still hold pictures, and 30 stays the number to free.
    if (count > units_loaded) units_loaded = count;
    qfdebug("    ...done");

    qfdebug("Loading armies...");
    load_characters();
    qfdebug("  ...done");

    minimap.create(true);
    return short_set;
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
    // Starts the count afresh, so a second unload frees no unit sets and a later load counts only
    // its own.
    units_loaded = 0;
}

// Rebuilds the list from nothing, so calling it again leaves no duplicates. An entry holds the set
// and picture numbers rather than a pointer to the picture.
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
            // The frames of an animated tile lie side by side, so a picture narrower than two
            // tiles is a still one. The division below drops a partial frame: a width of three and
            // a half tiles gives framenum 3.
            if (w < 2 * MAP_TILE_SIZE) continue;
            animtiles a;
            a.set = s.number;
            a.num = static_cast<int16_t>(j);
            a.framenum = static_cast<int16_t>(w / MAP_TILE_SIZE);
            a.frameinc = 0.1f;
            animated_tiles.push_back(a);
        }
}

// Appends four pictures for each slot, so picture k of player p is number p * 4 + k; the last one
// of player 2 is 2 * 4 + 3 = 11. The tint and the choice of the third source are fixed when this
// runs, so a change of tintcolor or global.netgame shows only after another call.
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
            // Moving the pointer leaves the Bitmap itself where it is, so the target given to
            // render_to stays alive.
            sidebarbmp.b.push_back(std::move(pic));
        }
    }
    // The pictures were pushed straight into b, so size has to be brought into line by hand.
    sidebarbmp.size = static_cast<int32_t>(sidebarbmp.b.size());
    // The loop left drawing aimed at the last sidebar picture; without this call, later drawing
    // would go there instead of to the screen.
    gfx::render_to_screen();
}
