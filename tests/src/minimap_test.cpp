/*
 * Checks the small picture of the map: its colours, size and place, the unit blips, the outline of
 * the view and the fading. create paints the world into a bitmap, while draw and draw_scaled
 * append commands to the global drawqueue, so the tests read pixels for the one and queue entries
 * for the others. A changed world shows only after another create, and clearing the queue first
 * isolates the newest draw. Blinking and fading depend on how often draw and check have run, a
 * state the minimap keeps between calls.
 */
#include "minimap.h"

#include "allegro_env.h"
#include "drawing_fixture.h"
#include "settings.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

class Minimap : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        fresh_world(20, 10);
        // The size of the view in tiles, from which the outline is made. It is set for each test
        // because one of them changes it.
        XTILES = 20;
        YTILES = 18;
        drawqueue.clear();
    }
    void TearDown() override {
        drawqueue.clear();
        minimap.destroy();
    }
    static gfx::Bitmap::Pixel px(int x, int y) { return minimap.bmp.pixel(x, y); }
    // Unpacks a colour into a pixel with alpha 255, so comparisons also demand that the picture is
    // opaque.
    static gfx::Bitmap::Pixel rgb(int c) {
        return {static_cast<uint8_t>(qf_getr(c)), static_cast<uint8_t>(qf_getg(c)),
                static_cast<uint8_t>(qf_getb(c)), 255};
    }
    TempDir dir;
};

} // namespace

TEST_F(Minimap, TileColours) {
    const int dflt2 = player_color(2, 0);
    player[1].tintcolor = qf_rgb(1, 2, 3);
    // With defaultcolors set, an owner's building takes a fixed player colour; without it, the
    // player's tint, as for player 1 here. Values without a colour of their own fall back: land 5
    // and 20 to dark grey, special 2 and the unknown set 9 to blue.
    struct Case {
        int set, number, owner;
        bool defaultcolors;
        int colour;
    } cases[] = {
        {SET_LAND, 0, -1, true, qf_rgb(64, 64, 64)},
        {SET_LAND, 1, -1, true, qf_rgb(64, 64, 64)},
        {SET_LAND, 2, -1, true, qf_rgb(0, 100, 0)},
        {SET_LAND, 3, -1, true, qf_rgb(0, 255, 0)},
        {SET_LAND, 4, -1, true, qf_rgb(190, 180, 20)},
        {SET_LAND, 5, -1, true, qf_rgb(64, 64, 64)},
        {SET_LAND, 20, -1, true, qf_rgb(64, 64, 64)},
        {SET_LAND, -1, -1, true, qf_rgb(0, 0, 255)},
        {SET_RIVER, 3, -1, true, qf_rgb(0, 0, 255)},
        {SET_SEA, 0, -1, true, qf_rgb(0, 0, 255)},
        {SET_SEA, 1, -1, true, qf_rgb(200, 200, 250)},
        {SET_SHOAL, 25, -1, true, qf_rgb(225, 220, 140)},
        {SET_BUILDING, B_HQ, -1, true, qf_rgb(192, 192, 192)},
        {SET_BUILDING, B_FACTORY, 2, true, dflt2},
        {SET_BUILDING, B_FACTORY, 1, false, qf_rgb(1, 2, 3)},
        {SET_BUILDING, B_FACTORY, 3, true, player_color(0, 2)},
        {SET_SPECIAL, 0, -1, true, qf_rgb(128, 128, 255)},
        {SET_SPECIAL, 1, -1, true, qf_rgb(0, 0, 0)},
        {SET_SPECIAL, 2, -1, true, qf_rgb(0, 0, 255)},
        {9, 0, -1, true, qf_rgb(0, 0, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapcolor(c.set, c.number, c.owner, c.defaultcolors), c.colour)
            << c.set << "/" << c.number << " owner " << c.owner;
}

TEST_F(Minimap, ThreePixelsATileWithBuildingAndTeleporterMarks) {
    paint(0, 0, SET_BUILDING, B_HQ);
    paint(1, 0, SET_BUILDING, B_FACTORY, 2);
    paint(2, 0, SET_SPECIAL, S_TELEPORTER);
    paint(3, 1, SET_SEA, 1);
    minimap.create(true);
    ASSERT_TRUE(minimap.bmp.valid());
    // 20 x 10 tiles at three pixels each.
    EXPECT_EQ(minimap.l, 60);
    EXPECT_EQ(minimap.h, 30);
    EXPECT_EQ(minimap.bmp.width(), 60);
    EXPECT_EQ(minimap.bmp.height(), 30);

    const auto white = rgb(qf_rgb(255, 255, 255)), grey = rgb(qf_rgb(128, 128, 128));
    // A neutral HQ: grey with a white 2 x 2 mark.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(px(x, y), x < 2 && y < 2 ? white : rgb(qf_rgb(192, 192, 192))) << x << y;
    // Player 2's factory in the default colour, marked grey.
    EXPECT_EQ(px(3, 0), grey);
    // Tile 1 covers x 3 to 5, and the mark fills its top left 2 x 2 pixels, so (5, 0) and (5, 2)
    // keep the owner's colour.
    EXPECT_EQ(px(4, 1), grey);
    EXPECT_EQ(px(5, 2), rgb(player_color(2, 0)));
    EXPECT_EQ(px(5, 0), rgb(player_color(2, 0)));
    // A teleporter: two white pixels.
    EXPECT_EQ(px(7, 0), white);
    EXPECT_EQ(px(6, 2), white);
    EXPECT_EQ(px(6, 0), rgb(qf_rgb(128, 128, 255)));
    EXPECT_EQ(px(8, 2), rgb(qf_rgb(128, 128, 255)));
    // Pixel (10, 4) is the middle of tile (3, 1).
    EXPECT_EQ(px(10, 4), rgb(qf_rgb(200, 200, 250)));
    EXPECT_EQ(px(59, 29), rgb(qf_rgb(0, 255, 0)));

    EXPECT_EQ(minimap.data_set[1], SET_BUILDING);
    EXPECT_EQ(minimap.data_num[1], B_FACTORY);
    // The data arrays are indexed by x + y * width, here with a width of 20 tiles.
    EXPECT_EQ(minimap.data_set[3 + 1 * 20], SET_SEA);
    EXPECT_EQ(minimap.data_num[3 + 1 * 20], 1);
}

TEST_F(Minimap, ThePictureIsCentredInItsPanel) {
    // The panel is 150 pixels square and the picture takes half of what is left on each axis. 20
    // tiles give (150 - 60) / 2 = 45, 10 give 60, and 15 give 52.5, cut to 52.
    struct Case {
        int length, height, x, y;
    } cases[] = {{50, 50, 0, 0}, {20, 10, 45, 60}, {15, 15, 52, 52}};
    for (const Case& c : cases) {
        fresh_world(c.length, c.height);
        minimap.create(true);
        drawqueue.clear();
        minimap.draw(false, 10, 20, false, true);
        // Just the background and the picture: there are no units to mark, and the outline is
        // switched off.
        ASSERT_EQ(drawqueue.size(), 2u);
        EXPECT_EQ(drawqueue[0].type, RECTFILL);
        EXPECT_EQ(drawqueue[0].w, 150);
        EXPECT_EQ(drawqueue[0].h, 150);
        EXPECT_EQ(drawqueue[1].type, DRAW_SPRITE);
        EXPECT_EQ(drawqueue[1].bmp, &minimap.bmp);
        EXPECT_EQ(drawqueue[1].x, 10 + c.x) << c.length;
        EXPECT_EQ(drawqueue[1].y, 20 + c.y) << c.length;
    }
}

TEST_F(Minimap, AMapWithoutTilesHasNoPicture) {
    minimap.create(true);
    ASSERT_TRUE(minimap.bmp.valid());
    // Replaces a map that had a picture, so create must drop the old one instead of leaving it to
    // be drawn.
    worldmap = _map(0, 0);
    minimap.create(true);
    EXPECT_FALSE(minimap.bmp.valid());
    EXPECT_EQ(minimap.l, 0);
    drawqueue.clear();
    minimap.draw(false, 0, 0, true, true);
    EXPECT_TRUE(of_type(DRAW_SPRITE).empty());
}

TEST_F(Minimap, ARebuildChangesThePictureInPlace) {
    minimap.create(true);
    minimap.draw(false, 0, 0, false, true);
    const gfx::Bitmap* queued = drawqueue[1].bmp;
    // A bigger map, in the same tick: the queued command still points at a
    // live picture, and it shows the new map.
    fresh_world(30, 40);
    paint(0, 0, SET_SEA, 1);
    minimap.create(true);
    EXPECT_EQ(queued, &minimap.bmp);
    EXPECT_EQ(queued->width(), 90);
    EXPECT_EQ(queued->height(), 120);
    EXPECT_EQ(queued->pixel(1, 1), rgb(qf_rgb(200, 200, 250)));
}

TEST_F(Minimap, AMapBeyondFiftyTilesShowsItsFirstFiftyOnly) {
    fresh_world(60, 55);
    paint(49, 49, SET_SEA, 1);
    paint(55, 52, SET_SEA, 1);
    add_unit(0, T_TANK, 55, 52);
    add_unit(0, T_TANK, 49, 1);
    minimap.create(true);
    EXPECT_EQ(minimap.l, 150);
    EXPECT_EQ(minimap.h, 150);
    EXPECT_EQ(minimap.bmp.width(), 150);
    // Rows in the data step by the 50 tiles shown, not by the map's 60.
    EXPECT_EQ(minimap.data_set[49 + 49 * 50], SET_SEA);
    EXPECT_EQ(minimap.bmp.pixel(148, 148), rgb(qf_rgb(200, 200, 250)));
    EXPECT_TRUE(log_has("The minimap shows only the top left 50 x 50 tiles of a 60 x 55 map"));
    drawqueue.clear();
    minimap.draw(false, 0, 0, false, true);
    EXPECT_EQ(of_type(MAPBLIP).size(), 1u); // the unit beyond the picture has none
}

TEST_F(Minimap, BlipsShowOn49DrawsOf101) {
    player[2].tintcolor = qf_rgb(9, 9, 9);
    add_unit(2, T_TANK, 4, 7);
    minimap.create(true);
    std::vector<bool> shown;
    // 205 draws make two full cycles of 101 and three more. Draws 151 to 202 fall into the hidden
    // part, so the default colour is seen only from 203 on; a shorter loop would no longer check
    // it.
    for (int n = 1; n <= 205; ++n) {
        drawqueue.clear();
        minimap.draw(false, 10, 20, false, n > 150);
        const std::vector<drawthing> b = of_type(MAPBLIP);
        shown.push_back(!b.empty());
        if (b.empty()) continue;
        ASSERT_EQ(b.size(), 1u);
        // Panel position, centring offset, three pixels a tile, then 2 back: 10 + 45 + 12 - 2 =
        // 65.
        EXPECT_EQ(b[0].x, 10 + 45 + 3 * 4 - 2);
        EXPECT_EQ(b[0].y, 20 + 60 + 3 * 7 - 2);
        EXPECT_EQ(b[0].color, n > 150 ? player_color(2, 0) : qf_rgb(9, 9, 9));
        EXPECT_FLOAT_EQ(b[0].alpha, 1.0f);
    }
    for (int n = 1; n <= 205; ++n) {
        const int in_cycle = (n - 1) % 101 + 1;
        EXPECT_EQ(shown[n - 1], in_cycle <= 49) << "draw " << n;
    }
}

TEST_F(Minimap, TheOutlineOfTheViewIsClippedToThePanel) {
    XTILES = 10;
    YTILES = 5;
    // The view of 10 x 5 tiles makes a 30 x 15 outline, one pixel higher than the tiles. At scroll
    // -3 its left edge would be 3 - 9 = -6, so it starts at 0 and loses 6 of its width. At scroll
    // (45, 48) it starts at (135, 143), leaving 15 x 7 inside the panel. At scroll 52 it would
    // start at 156, beyond the panel, and none is drawn.
    struct Case {
        int length, height, scrollx, scrolly;
        bool mapeditor;
        int x, y, w, h; // w 0: none
    } cases[] = {
        // 20 x 10 map: picture at (45, 60) in the panel at (0, 0).
        {20, 10, 2, 1, false, 45 + 6, 60 + 3 - 1, 30, 15},
        {20, 10, 2, 1, true, 45 + 6, 60 + 3 - 1, 30, 15},
        // A centred map (picture at x 3): the left edge moves to the panel's.
        {48, 10, -3, 0, false, 0, 60 - 1, 30 - 6, 15},
        // The picture fills the panel: cut at the far edges.
        {50, 50, 45, 48, false, 135, 143, 15, 7},
        {50, 50, 52, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        fresh_world(c.length, c.height);
        worldmap.camera.scrollx = c.scrollx;
        worldmap.camera.scrolly = c.scrolly;
        minimap.create(true);
        drawqueue.clear();
        minimap.draw(c.mapeditor, 0, 0, true, true);
        const std::vector<drawthing> r = of_type(RECT);
        if (c.w == 0) {
            EXPECT_TRUE(r.empty()) << c.scrollx;
            continue;
        }
        ASSERT_EQ(r.size(), 1u) << c.scrollx;
        EXPECT_EQ(r[0].x, c.x) << c.length << " " << c.scrollx;
        EXPECT_EQ(r[0].y, c.y) << c.length << " " << c.scrollx;
        EXPECT_EQ(r[0].w, c.w) << c.length << " " << c.scrollx;
        EXPECT_EQ(r[0].h, c.h) << c.length << " " << c.scrollx;
        // The map editor outlines in black, the game in white.
        EXPECT_EQ(r[0].color, c.mapeditor ? qf_rgb(0, 0, 0) : qf_rgb(255, 255, 255));
    }
}

TEST_F(Minimap, ScaledDrawingStretchesWithoutSmoothing) {
    add_unit(1, T_TANK, 10, 5);
    minimap.create(true);
    minimap.draw_scaled(100, 50, 1.5f, true);
    // Background, smoothing off, picture, smoothing on again, blip. The order matters: without the
    // second switch, later drawing would stay unsmoothed.
    ASSERT_EQ(drawqueue.size(), 5u);
    EXPECT_EQ(drawqueue[0].type, RECTFILL);
    EXPECT_EQ(drawqueue[0].w, 225);
    EXPECT_EQ(drawqueue[1].type, SET_ANTIALIASING);
    EXPECT_EQ(drawqueue[1].x, 0);
    EXPECT_EQ(drawqueue[2].type, STRETCH_SPRITE);
    // At 1.5 the panel is 225 wide and the 60 x 30 picture becomes 90 x 45.
    EXPECT_EQ(drawqueue[2].w, 90);
    EXPECT_EQ(drawqueue[2].h, 45);
    EXPECT_EQ(drawqueue[2].x, 100 + (225 - 90) / 2);
    EXPECT_EQ(drawqueue[2].y, 50 + (225 - 45) / 2);
    EXPECT_EQ(drawqueue[3].type, SET_ANTIALIASING);
    EXPECT_EQ(drawqueue[3].x, 1);
    EXPECT_EQ(drawqueue[4].type, MAPBLIP);
    // Centring gives 135 / 2 = 67 after truncation, and tile 10 lies 10 x 3 x 1.5 = 45 further on.
    // For y, 5 x 4.5 = 22.5 becomes 22.
    EXPECT_EQ(drawqueue[4].x, 100 + 67 + 45 - 2);
    EXPECT_EQ(drawqueue[4].y, 50 + 90 + 22 - 2);
}

TEST_F(Minimap, ItLingersAfterItsCallerStopsDrawingIt) {
    minimap.create(true);
    // Draw and then check, as one tick each; 30 of them bring the level to its upper limit of 0.7.
    for (int i = 0; i < 30; ++i) {
        drawqueue.clear();
        minimap.draw(false, 500, 10, true, true);
        minimap.check();
    }
    EXPECT_FLOAT_EQ(minimap.a, 0.7f);
    int lingering = 0;
    // From here only check runs, and it draws the picture itself while the level falls. 20 ticks
    // are more than the fade needs, so a picture that came back would be counted.
    for (int i = 0; i < 20; ++i) {
        drawqueue.clear();
        minimap.check();
        const std::vector<drawthing> s = of_type(DRAW_SPRITE);
        if (s.empty()) continue;
        ++lingering;
        // The lingering picture has its own place at x 1, plus 45 for centring, and not the 500
        // the caller passed.
        EXPECT_EQ(s[0].x, 1 + 45);
        EXPECT_EQ(of_type(RECT).size(), 1u); // with its outline
        EXPECT_EQ(of_type(RECT)[0].color, qf_rgb(255, 255, 255));
    }
    // 0.7 down by 0.05 a tick: drawn while the level stays above 0.
    EXPECT_EQ(lingering, 13);
    // Compared exactly: the level must stop at 0, without a rounding remainder or a negative
    // value.
    EXPECT_EQ(minimap.a, 0.0f);
}
