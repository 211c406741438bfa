/*
 * Checks how picture sets are loaded, counted, animated, tinted and freed. Some tests fill the
 * global sets by hand and run a single step, such as init_tile_animations() or create_sidebars();
 * others run load_graphics() on the real data, reached through symbolic links in a temporary
 * directory. The sets, the unit table and the animation list are program-wide globals, so each
 * fixture empties them after a test, or one test's pictures would be counted in the next.
 */
#include "graphics.h"

#include "allegro_env.h"
#include "drawing_fixture.h"
#include "minimap.h"
#include "player.h"
#include "settings.h"

#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qf_test;

namespace {

// Base fixture for tests on hand-made sets. They skip load_graphics(), so TearDown() destroys the
// sets itself.
class Graphics : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        drawqueue.clear();
    }
    void TearDown() override {
        for (bitmapdat* s : {&land, &river, &sea, &shoal, &buildings, &special, &statbmp})
            s->destroy();
        sidebarbmp.destroy();
        animated_tiles.clear();
        // The sidebar test ends with netgame true, which would make a later test get the network
        // picture.
        global.netgame = false;
    }
    // As a member it is built before SetUp() and removed after TearDown(), so it spans the whole
    // test.
    TempDir dir;
};

// The shipped data set, seen from a temporary working directory (the log
// goes there).
class ShippedGraphics : public Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        // The link name is relative, so it lands in the temporary directory that the base fixture
        // set up. If linking fails, the assertion stops SetUp() and the test body is skipped.
        ASSERT_EQ(symlink((std::string(QF_SOURCE_DIR) + "/data").c_str(), "data"), 0);
        fresh_world(20, 10);
        NUM_UNITS = 3;
    }
    // Unloading comes first, while the test's world still stands. The base class then destroys
    // sets that are already empty, so destroy() has to accept that.
    void TearDown() override {
        unload_graphics();
        free_characters();
        Graphics::TearDown();
    }
};

// The shipped sets linked into data/graphics, except that the folder `short_dir` is made of
// links to its files without `drop`.
void link_shipped_sets(const std::string& short_dir, const std::string& drop) {
    // Folders on the way to short_dir are made for real and everything else becomes a link, so a
    // file can be left out without touching the shipped data. An empty drop matches no name and
    // leaves the folder whole.
    const std::string shipped = std::string(QF_SOURCE_DIR) + "/data/graphics";
    // A std::function rather than auto, because the lambda calls itself for nested folders.
    std::function<void(const std::string&)> link = [&](const std::string& rel) {
        mkdir(("data/graphics" + rel).c_str(), 0755);
        DIR* d = opendir((shipped + rel).c_str());
        ASSERT_NE(d, nullptr);
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == ".." || name == drop) continue;
            const std::string sub = rel + "/" + name;
            // True when sub is short_dir or one of its parents: for "tiles/land", "/tiles" and
            // "/tiles/land" are entered, while "/tiles/river" is linked. The closing slashes keep
            // "/units/unit2" from passing as a parent of "units/unit20".
            if (("/" + short_dir + "/").rfind(sub + "/", 0) == 0)
                link(sub);
            else
                ASSERT_EQ(symlink((shipped + sub).c_str(), ("data/graphics" + sub).c_str()), 0);
        }
        closedir(d);
    };
    // mkdir makes one level at a time, so data must exist before link("") makes data/graphics.
    mkdir("data", 0755);
    link("");
}

// Walks the whole array, not just the first NUM_UNITS entries, so it also sees sets left behind by
// a larger table.
bool all_units_empty() {
    for (const bitmapdat& s : units)
        if (s.size != 0 || !s.b.empty()) return false;
    return true;
}

} // namespace

// The frame count is the width divided by 32, rounded down: 96 gives 3, 64 gives 2, and 63 gives
// 1, which is no animation and makes no entry. The height of 40 plays no part.
TEST_F(Graphics, PicturesTwoTilesWideOrMoreAreAnimated) {
    fill_set(land, 0);
    add_picture(land, 96, 32);
    add_picture(land, 64, 32);
    add_picture(land, 63, 32);
    add_picture(land, 32, 32);
    fill_set(special, 0);
    add_picture(special, 128, 40);
    // Two plain pictures first, so the strip's number is 2. River is filled after special but
    // expected before it: the list follows the order of the sets, not of filling.
    fill_set(river, 2);
    add_picture(river, 64, 32);
    init_tile_animations();
    struct Want {
        int set, num, frames;
    } want[] = {{SET_LAND, 0, 3}, {SET_LAND, 1, 2}, {SET_RIVER, 2, 2}, {SET_SPECIAL, 0, 4}};
    ASSERT_EQ(animated_tiles.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(animated_tiles[i].set, want[i].set) << i;
        EXPECT_EQ(animated_tiles[i].num, want[i].num) << i;
        EXPECT_EQ(animated_tiles[i].framenum, want[i].frames) << i;
        EXPECT_FLOAT_EQ(animated_tiles[i].frameinc, 0.1f);
    }
    // A second run must replace the list; appending would give 8 entries.
    init_tile_animations();
    EXPECT_EQ(animated_tiles.size(), 4u);
}

// Player p owns sidebar pictures p * 4 to p * 4 + 3. The third comes from source picture 2 in a
// network game and from 13 otherwise.
TEST_F(Graphics, EachPlayerGetsFourTintedSidebarPictures) {
    fill_set(statbmp, 15, 8, 6);
    // Pictures 2 and 13 differ in size, so the choice shows.
    statbmp.b[2] = std::make_unique<gfx::Bitmap>(12, 4, gfx::Rgba(1, 1, 1, 1));
    statbmp.b[13] = std::make_unique<gfx::Bitmap>(20, 5, gfx::Rgba(1, 1, 1, 1));
    // Picture 0: white on the top row, transparent below.
    gfx::Bitmap top(8, 6, gfx::Rgba(0, 0, 0, 0));
    gfx::render_to(top);
    gfx::rect_fill(0, 0, 8, 1, gfx::Rgba(1, 1, 1, 1));
    // Drawing goes back to the screen before the bitmap is moved from, so it isn't still the
    // render target.
    gfx::render_to_screen();
    *statbmp.b[0] = std::move(top);
    const int tints[4] = {qf_rgb(255, 0, 0), qf_rgb(0, 0, 255), qf_rgb(0, 200, 0),
                          qf_rgb(255, 200, 30)};
    for (int p = 0; p < NUM_PLAYERS; ++p) player[p].tintcolor = tints[p];

    // Both rounds build into the same set, so the size of 16 also shows that a rebuild doesn't add
    // to the old pictures.
    for (bool net : {false, true}) {
        global.netgame = net;
        create_sidebars();
        ASSERT_EQ(sidebarbmp.size, 16);
        ASSERT_EQ(sidebarbmp.b.size(), 16u);
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            EXPECT_EQ(sidebarbmp.bmp(p * 4 + 1)->width(), 8);
            EXPECT_EQ(sidebarbmp.bmp(p * 4 + 2)->width(), net ? 12 : 20) << p;
            EXPECT_EQ(sidebarbmp.bmp(p * 4 + 2)->height(), net ? 4 : 5) << p;
            // White tinted 80/255 of the way to the player's colour, drawn
            // twice, one row apart; the rows below stay transparent.
            const gfx::Bitmap& s = *sidebarbmp.bmp(p * 4);
            const int c = tints[p];
            // For a red tint, green goes from 255 to 255 - 255 * 80 / 255 = 175 and red stays 255.
            // The tolerance of 1.01 leaves room for rounding to whole pixel values.
            auto towards = [](int white, int to) { return white + (to - white) * 80 / 255.0; };
            for (int row : {0, 1}) {
                const gfx::Bitmap::Pixel px = s.pixel(3, row);
                EXPECT_NEAR(px.r, towards(255, qf_getr(c)), 1.01) << p << " row " << row;
                EXPECT_NEAR(px.g, towards(255, qf_getg(c)), 1.01) << p << " row " << row;
                EXPECT_NEAR(px.b, towards(255, qf_getb(c)), 1.01) << p << " row " << row;
                EXPECT_EQ(px.a, 255);
            }
            EXPECT_EQ(s.pixel(3, 2).a, 0);
        }
    }
}

// The absent sources leave invalid bitmaps in places 2 and 3. Were they skipped, the second
// player's first picture would slide from 4 to 2.
TEST_F(Graphics, AMissingSidebarSourceKeepsTheNumbering) {
    fill_set(statbmp, 5); // no pictures 13 and 14
    create_sidebars();
    ASSERT_EQ(sidebarbmp.size, 16);
    EXPECT_TRUE(sidebarbmp.bmp(1)->valid());
    EXPECT_FALSE(sidebarbmp.bmp(2)->valid());
    EXPECT_FALSE(sidebarbmp.bmp(3)->valid());
    EXPECT_TRUE(sidebarbmp.bmp(4)->valid());
}

TEST_F(ShippedGraphics, LoadsEverySetAndTheUnitsOfTheTable) {
    // An empty string means success; a failure returns the message text.
    EXPECT_EQ(load_graphics(), "");
    EXPECT_EQ(SIDEBAR_WIDTH, statbmp.bmp(1)->width());
    EXPECT_EQ(BOTTOMBAR_HEIGHT, statbmp.bmp(2)->height());
    for (const bitmapdat* s : {&glb, &land, &buildings, &river, &sea, &shoal, &special, &statbmp,
                               &mouse, &explode1, &nukeboom, &bigunits})
        EXPECT_GT(s->size, 0) << s->name;
    EXPECT_EQ(glb.name, "misc bitmaps");
    EXPECT_EQ(special.name, "special tiles");
    EXPECT_EQ(nukeboom.name, "nuke animation");
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(units[i].size, 8) << i;
        EXPECT_EQ(units[i].name, unitstats[i].name + " sprites");
    }
    // NUM_UNITS is 3, so the first entry past the table must stay unloaded.
    EXPECT_EQ(units[3].size, 0);
    EXPECT_FALSE(animated_tiles.empty());
    EXPECT_EQ(minimap.l, 60); // built with the graphics
    EXPECT_TRUE(log_has("Loading units..."));
    EXPECT_TRUE(log_has("Loading armies..."));
}

TEST_F(ShippedGraphics, ReloadingKeepsOneAnimationEntryPerStrip) {
    load_graphics();
    const size_t strips = animated_tiles.size();
    for (int i = 0; i < 2; ++i) {
        unload_graphics();
        load_graphics();
    }
    EXPECT_EQ(animated_tiles.size(), strips);
    // Names and pictures have to be reset together, or a reload would leave one list longer than
    // the other.
    EXPECT_EQ(land.size, static_cast<int>(land.filenames.size()));
}

// Three sets are loaded, then the table shrinks to one. An unload that looped up to NUM_UNITS
// would leave units[1] and units[2] filled.
TEST_F(ShippedGraphics, FreesTheUnitSetsItLoadedWhateverTheTableSaysNow) {
    load_graphics();
    ASSERT_GT(units[2].size, 0);
    NUM_UNITS = 1; // a network game brought a smaller table
    unload_graphics();
    EXPECT_TRUE(all_units_empty());
    EXPECT_EQ(glb.size, 0);
    EXPECT_FALSE(minimap.bmp.valid());
    const std::string log = log_text();
    EXPECT_NE(log.find("Unloading graphics...\n  minimap\n  misc\n  land\n  buildings\n  river\n"
                       "  sea\n  shoal\n  special\n  stat\n  mouse\n  explosions\n  sidebar\n"
                       "  nuke\n  bigunits\nDone.\nUnloading unit data...\n"),
              std::string::npos);
}

// A picture is found by its place in its set, so a set short of one would show the next
// picture in its place: start-up stops on the message instead.
TEST_F(Graphics, ASetShortOfAPictureIsNamedWithWhatItHoldsAndNeeds) {
    struct Case {
        const char* dir;
        const char* drop;
        bool capture_type_2; // the table asks for the capture pose of type 2
        const char* message;
    } cases[] = {
        {"misc", "05.png", false, "data/graphics/misc holds 58 of the 59 pictures the game needs"},
        {"tiles/land", "20.png", false,
         "data/graphics/tiles/land holds 20 of the 21 pictures the game needs"},
        {"mouse", "00.png", false, "data/graphics/mouse holds 1 of the 2 pictures the game needs"},
        {"units/big", "", false, ""}, // 20 pictures, 3 needed: more than enough
        {"units/unit2", "", true,
         "data/graphics/units/unit2 holds 8 of the 10 pictures the game needs"},
        {"units/unit0", "09.png", false,
         "data/graphics/units/unit0 holds 9 of the 10 pictures the game needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        // A fresh directory for each case, so links from the case before can't fill the gap.
        TempDir here;
        fresh_world(20, 10);
        NUM_UNITS = 3;
        unitstats[2].cancapture = c.capture_type_2;
        link_shipped_sets(c.dir, c.drop);
        const std::string problem = load_graphics();
        // An empty message in the table stands for a load that must succeed.
        EXPECT_EQ(problem, *c.message ? std::string("Error: ") + c.message : "");
        if (*c.message) {
            EXPECT_TRUE(log_has(problem));
        }
        unload_graphics();
        free_characters();
    }
}

// The base is 8 pictures, capturing adds 2, a cooldown makes it 16 and health bands make it 48.
// The needs aren't simply summed: with all three it stays at 48 + 2 = 50, as the cooldown asks for
// nothing beyond the bands.
TEST(UnitPictures, EachTypeNeedsThePicturesItsDrawingPicks) {
    struct Case {
        bool capture, health_bands;
        int16_t cooldown;
        int needed;
    } cases[] = {{false, false, 0, 8}, {true, false, 0, 10}, {false, false, 2, 16},
                 {false, true, 0, 48}, {true, true, 0, 50},  {true, true, 3, 50}};
    for (const Case& c : cases) {
        unitprops u;
        u.cancapture = c.capture;
        u.healthdrawhack = c.health_bands;
        u.attackdelay = c.cooldown;
        EXPECT_EQ(unit_pictures_needed(u), c.needed) << c.capture << c.health_bands << c.cooldown;
    }
}
