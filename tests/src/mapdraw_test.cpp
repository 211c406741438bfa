/*
 * Checks what the map draw puts in the global drawqueue, without looking at rendered pixels. A
 * test paints tiles or adds units, calls worldmap.draw and reads the queued commands: a backdrop
 * first, then the tiles, then the units if asked for. Each draw also moves time on, since tile
 * animations, the HQ glow and the fire advance by one step per call, so the number of draws made
 * is part of what a test sets up. Commands are matched to pictures with picture_index, which gives
 * a negative number for a picture from another set.
 */
#include "mapdraw.h"

#include "allegro_env.h"
#include "drawing_fixture.h"
#include "map.h"
#include "particles.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace qf_test;

namespace {

// Gives each test a 30 by 30 world, filled picture sets and a view of 20 by 18 tiles.
class MapDraw : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        fresh_world(30, 30);
        fill_world_sets();
        XTILES = 20;
        YTILES = 18;
        // The glow and its direction are globals that carry on from draw to draw, so a test that
        // counts draws needs them back at the start.
        HQglow = 0;
        HQglowdir = 4;
        drawhooks = _drawhooks();
        record_particles();
        drawqueue.clear();
    }
    void TearDown() override {
        // The queue goes before the picture sets, because its commands refer to pictures in them.
        drawqueue.clear();
        drawhooks = _drawhooks();
        empty_world_sets();
    }
    // The tile commands of one map draw, without the backdrop.
    std::vector<drawthing> tiles_of_one_draw() {
        // Needs at least the backdrop in the queue, or begin() + 1 would run past the end. Units
        // on the map would be returned as well. Every call is a full draw and advances the
        // animations.
        drawqueue.clear();
        worldmap.draw(true);
        return std::vector<drawthing>(drawqueue.begin() + 1, drawqueue.end());
    }
    TempDir dir;
};

} // namespace

TEST_F(MapDraw, ASmallMapDrawsOnlyItsTilesOverABlackBackdrop) {
    worldmap = _map(3, 2);
    worldmap.draw(true);
    // One backdrop and 3 * 2 tiles, although the view has room for 20 by 18.
    ASSERT_EQ(drawqueue.size(), 7u);
    const drawthing& back = drawqueue[0];
    EXPECT_EQ(back.type, RECTFILL);
    EXPECT_EQ(back.x, 0);
    EXPECT_EQ(back.y, 0);
    EXPECT_EQ(back.w, 32 * 20);
    EXPECT_EQ(back.h, 32 * 18);
    EXPECT_EQ(back.color, qf_rgb(0, 0, 0));
    EXPECT_FLOAT_EQ(back.alpha, 1.0f);
    for (int i = 0; i < 6; ++i) {
        const drawthing& d = drawqueue[1 + i];
        EXPECT_EQ(d.type, DRAW_SPRITE);
        EXPECT_EQ(picture_index(land, d.bmp), 3);
        // Tiles are queued row by row: command 4 of the tiles is column 1 of row 1, at (32, 32).
        EXPECT_EQ(d.x, 32 * (i % 3)) << i;
        EXPECT_EQ(d.y, 32 * (i / 3)) << i;
        EXPECT_FLOAT_EQ(d.alpha, 1.0f);
    }
}

TEST_F(MapDraw, TheViewHasOneCellOfMarginOnEverySide) {
    // The draw covers columns -1 to 20 and rows -1 to 18 of the view, 22 by 20 cells. At scroll 0
    // the first of each is off the map, leaving 21 by 19. From column 2, row 1 the 30 by 30 map
    // fills them all, and the first tile starts one cell above and to the left of the screen,
    // moved by the offset.
    struct Case {
        int scrollx, scrolly, offsetx, offsety;
        size_t tiles;
        int first_x, first_y; // screen position of the first tile queued
    } cases[] = {
        // Column and row -1 lie off the map: nothing changes for them.
        {0, 0, 0, 0, 21u * 19u, 0, 0},
        {0, 0, 8, 0, 21u * 19u, 8, 0},
        // Further in, the margin holds the partly visible tiles.
        {2, 1, 8, 4, 22u * 20u, -32 + 8, -32 + 4},
    };
    for (const Case& c : cases) {
        worldmap.camera.scrollx = c.scrollx;
        worldmap.camera.scrolly = c.scrolly;
        worldmap.camera.offsetx = c.offsetx;
        worldmap.camera.offsety = c.offsety;
        const std::vector<drawthing> tiles = tiles_of_one_draw();
        ASSERT_EQ(tiles.size(), c.tiles) << c.scrollx;
        EXPECT_EQ(tiles[0].x, c.first_x);
        EXPECT_EQ(tiles[0].y, c.first_y);
    }
}

TEST_F(MapDraw, PicturesTallerThanATileStandUpFromItsBottomEdge) {
    land.b[7] = std::make_unique<gfx::Bitmap>(32, 48, gfx::Rgba(1, 1, 1, 1));
    worldmap = _map(1, 1);
    paint(0, 0, SET_LAND, 7);
    const std::vector<drawthing> t = tiles_of_one_draw();
    ASSERT_EQ(t.size(), 1u);
    // The extra 16 pixels rise above the cell, so the picture starts at -16.
    EXPECT_EQ(t[0].y, 32 - 48);
}

TEST_F(MapDraw, AnimatedStripsShowOneFrameAtATime) {
    // The frame count is the width divided by 32, for widths that are whole multiples of it; at 63
    // pixels the picture is drawn whole as a plain sprite.
    struct Case {
        int w, h;
        int frames; // 0: not animated
    } cases[] = {{96, 32, 3}, {64, 32, 2}, {63, 32, 0}, {64, 40, 2}};
    for (const Case& c : cases) {
        land.b[5] = std::make_unique<gfx::Bitmap>(c.w, c.h, gfx::Rgba(1, 1, 1, 1));
        // Run again after each change of picture, before the map is drawn, so that the animation
        // table fits the new width.
        init_tile_animations();
        worldmap = _map(1, 1);
        paint(0, 0, SET_LAND, 5);
        std::vector<int> frames;
        for (int n = 1; n <= 40; ++n) {
            const std::vector<drawthing> t = tiles_of_one_draw();
            ASSERT_EQ(t.size(), 1u);
            if (c.frames == 0) {
                EXPECT_EQ(t[0].type, DRAW_SPRITE) << c.w;
                continue;
            }
            ASSERT_EQ(t[0].type, BLIT_CLIPPED) << c.w;
            EXPECT_EQ(t[0].w, 32);
            EXPECT_EQ(t[0].h, c.h);
            EXPECT_EQ(t[0].cy, 0);
            // Strips are placed by their own rule: y + H - 32.
            EXPECT_EQ(t[0].y, c.h - 32);
            EXPECT_EQ(t[0].cx % 32, 0);
            frames.push_back(t[0].cx / 32);
        }
        // The sampled draws lie in the middle of a frame, away from the steps where adding 0.1
        // repeatedly could round either way. With 3 frames, draws 5, 15, 25 and 35 show 0, 1, 2
        // and 0.
        if (c.frames == 0) continue;
        // 0.1 frames per draw: each frame shows for about 10 draws, then the
        // strip starts again.
        for (int n : {5, 15, 25, 35})
            EXPECT_EQ(frames[n - 1], (n / 10) % c.frames) << c.w << " draw " << n;
    }
}

TEST_F(MapDraw, ChangingTheTerrainStartsItsOwnAnimation) {
    worldmap = _map(1, 1);
    paint(0, 0, SET_SEA, 0);
    for (int i = 0; i < 15; ++i) tiles_of_one_draw();
    _tile* t = worldmap.get_tile(0, 0);
    // 15 draws at 0.1 frames each.
    EXPECT_NEAR(t->animframe, 1.5f, 1e-4);
    ASSERT_GE(t->animated, 0);
    EXPECT_EQ(animated_tiles[t->animated].set, SET_SEA);

    t->change_type(SET_LAND, 3);
    // The tile's animation is brought up to date by the draw, so one is needed before looking at
    // the fields.
    tiles_of_one_draw();
    EXPECT_EQ(t->animated, -1);
    EXPECT_EQ(t->animframe, 0.0f);

    add_picture(shoal, 64, 32); // shoal 26, animated
    init_tile_animations();
    t->change_type(SET_SHOAL, 26);
    const std::vector<drawthing> d = tiles_of_one_draw();
    ASSERT_GE(t->animated, 0);
    EXPECT_EQ(animated_tiles[t->animated].set, SET_SHOAL);
    EXPECT_EQ(animated_tiles[t->animated].num, 26);
    // One step from zero: the new strip doesn't go on from the 1.5 the sea had reached.
    EXPECT_NEAR(t->animframe, 0.1f, 1e-6);
    EXPECT_EQ(picture_index(shoal, d[0].bmp), 26);
}

TEST_F(MapDraw, BuildingsStandOnPlainLandAndTakeTheirOwnersTint) {
    // Land 3 goes under a building, placed by land 2's height (the data set
    // keeps both 32 tall; the rule is kept as it is).
    land.b[2] = std::make_unique<gfx::Bitmap>(32, 40, gfx::Rgba(1, 1, 1, 1));
    buildings.b[B_FACTORY] = std::make_unique<gfx::Bitmap>(32, 36, gfx::Rgba(1, 1, 1, 1));
    worldmap = _map(2, 1);
    paint(0, 0, SET_BUILDING, B_FACTORY);
    paint(1, 0, SET_BUILDING, B_FACTORY, 1);
    player[1].tintcolor = qf_rgb(0, 0, 255);
    const std::vector<drawthing> t = tiles_of_one_draw();
    // Two commands per building, the land below and the building on it.
    ASSERT_EQ(t.size(), 4u);

    EXPECT_EQ(picture_index(land, t[0].bmp), 3);
    EXPECT_EQ(t[0].type, DRAW_SPRITE);
    // Placed 8 pixels up by the height of land 2, though the picture drawn is land 3.
    EXPECT_EQ(t[0].y, 32 - 40);
    EXPECT_EQ(t[1].type, DRAW_SPRITE); // neutral: no tint, on the tile's bottom edge
    EXPECT_EQ(picture_index(buildings, t[1].bmp), B_FACTORY);
    EXPECT_EQ(t[1].y, 32 - 36);

    EXPECT_EQ(picture_index(land, t[2].bmp), 3);
    EXPECT_EQ(t[3].type, DRAW_TINTED_SPRITE); // owned: tinted, at the tile's top
    EXPECT_EQ(t[3].x, 32);
    // The picture is 36 pixels high here too, but a tinted building isn't moved up by the extra 4.
    EXPECT_EQ(t[3].y, 0);
    EXPECT_EQ(t[3].colors[0], gfx::Rgba(qf_rgb(0, 0, 255), 150));
    EXPECT_FLOAT_EQ(t[3].alpha, 1.0f);
}

// The glow moves by 4 per draw and is held between 0 and 150, turning at each end. Draw 37 reaches
// 148, draw 38 would reach 152 and stops at 150, and draw 39 is back to 146. On the way down draw
// 75 gives 2, draw 76 stops at 0 and draw 77 climbs to 4.
TEST_F(MapDraw, AnOwnedHQGlowsTowardsWhiteAndBack) {
    worldmap = _map(1, 1);
    paint(0, 0, SET_BUILDING, B_HQ, 2);
    player[2].tintcolor = qf_rgb(0, 200, 0);
    const gfx::Rgba base(qf_rgb(0, 200, 0), 150);
    struct Case {
        int draws, glow;
    } cases[] = {{1, 4}, {37, 148}, {38, 150}, {39, 146}, {75, 2}, {76, 0}, {77, 4}};
    int done = 0;
    for (const Case& c : cases) {
        std::vector<drawthing> t;
        // Carries on from the case before, so the draw numbers are totals and the cases have to
        // stay in rising order.
        for (; done < c.draws; ++done) t = tiles_of_one_draw();
        EXPECT_EQ(HQglow, c.glow) << c.draws;
        ASSERT_EQ(t.size(), 2u);
        ASSERT_EQ(t[1].type, DRAW_TINTED_SPRITE);
        const float k = c.glow / 255.0f;
        const gfx::Rgba& got = t[1].colors[0];
        // Each channel, alpha included, moves the fraction glow / 255 of its way to 1. At a glow
        // of 150 green goes from 0.784 to about 0.911.
        EXPECT_NEAR(got.r, base.r + (1 - base.r) * k, 1e-5) << c.draws;
        EXPECT_NEAR(got.g, base.g + (1 - base.g) * k, 1e-5) << c.draws;
        EXPECT_NEAR(got.b, base.b + (1 - base.b) * k, 1e-5) << c.draws;
        EXPECT_NEAR(got.a, base.a + (1 - base.a) * k, 1e-5) << c.draws;
    }
}

TEST_F(MapDraw, FireCyclesItsPicturesAndSparksHalfTheTime) {
    worldmap.camera.scrollx = 2;
    worldmap.camera.scrolly = 1;
    worldmap.camera.offsetx = 8;
    worldmap.camera.offsety = 4;
    worldmap.get_tile(5, 5)->burning = true;
    // Column 5 seen from camera column 2 is 3 cells in, plus the offset: 104 across, and 132 down.
    const int sx = (5 - 2) * 32 + 8, sy = (5 - 1) * 32 + 4;
    // A fixed seed makes the random sparks repeat from run to run.
    std::srand(7);
    std::vector<int> pictures;
    const int DRAWS = 300;
    for (int n = 0; n < DRAWS; ++n) {
        drawqueue.clear();
        worldmap.draw(true);
        int fires = 0;
        for (const drawthing& d : drawqueue) {
            const int i = picture_index(glb, d.bmp);
            // Pictures 29 to 31 of glb are the flames; everything else in the queue is passed
            // over.
            if (i < 29 || i > 31) continue;
            ++fires;
            pictures.push_back(i);
            EXPECT_EQ(d.x, sx);
            EXPECT_EQ(d.y, sy);
            EXPECT_FLOAT_EQ(d.alpha, 0.7f);
        }
        ASSERT_EQ(fires, 1);
    }
    // 29, 30, 31 in turn, each for about five draws.
    int changes = 0;
    for (size_t i = 1; i < pictures.size(); ++i)
        if (pictures[i] != pictures[i - 1]) {
            ++changes;
            EXPECT_EQ(pictures[i], pictures[i - 1] == 31 ? 29 : pictures[i - 1] + 1);
        }
    // 300 draws at five per picture make about 60 changes, with some room for rounding.
    EXPECT_NEAR(changes, DRAWS / 5, 3);
    EXPECT_EQ(pictures[0], 29);
    // The fifth draw already shows the second picture, as the frame is advanced before it is
    // drawn.
    EXPECT_EQ(pictures[4], 30);

    const int n = count_kind(P_FIRE);
    // The burning tile makes no other kind of particle.
    EXPECT_EQ(n, static_cast<int>(particles().size()));
    // A spark on about half the draws: between 120 and 180 of the 300.
    EXPECT_GT(n, DRAWS * 4 / 10);
    EXPECT_LT(n, DRAWS * 6 / 10);
    // In map pixels, within 6 pixels of the tile's centre.
    const int cx = 5 * 32 + 16, cy = 5 * 32 + 16;
    int minx = 1000, maxx = -1000, miny = 1000, maxy = -1000;
    for (const Particle& p : particles()) {
        minx = std::min(minx, p.x - cx);
        maxx = std::max(maxx, p.x - cx);
        miny = std::min(miny, p.y - cy);
        maxy = std::max(maxy, p.y - cy);
    }
    // The range is lopsided, twelve offsets from -6 to 5. Some 150 sparks are enough to make both
    // ends very likely to turn up, which lets the test ask for the exact limits.
    EXPECT_EQ(minx, -6);
    EXPECT_EQ(maxx, 5);
    EXPECT_EQ(miny, -6);
    EXPECT_EQ(maxy, 5);
}

namespace {

int occurrences(const std::string& text, const std::string& line) {
    int n = 0;
    // Searching on from the next character finds every place where the text starts, so overlapping
    // matches count too.
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

} // namespace

// Logged when the tile takes the terrain, not on every tick it is drawn.
TEST_F(MapDraw, ATileNumberOutsideItsSetShowsTheSetsFirstPictureAndIsLoggedOnce) {
    worldmap = _map(2, 1);
    paint(0, 0, SET_LAND, 40);
    paint(1, 0, SET_BUILDING, 9, 1);
    // Emptied after both tiles are painted, so the lines counted below were written during the
    // draws that follow.
    write_file("qfdebug.txt", "");
    for (int tick = 0; tick < 50; ++tick) {
        const std::vector<drawthing> t = tiles_of_one_draw();
        // Both numbers fall back to picture 0 of their own set, so a bad number still gives
        // something to draw.
        ASSERT_EQ(t.size(), 3u); // the land tile, and the building over plain land
        EXPECT_EQ(picture_index(land, t[0].bmp), 0);
        EXPECT_EQ(picture_index(buildings, t[2].bmp), 0);
    }
    const std::string land40 = "ERROR! Tried to access bitmap 40 of land tiles, but size is 21\n";
    EXPECT_EQ(occurrences(log_text(), land40), 1) << log_text();
    // One for each of the two bad tiles, after 50 draws.
    EXPECT_EQ(occurrences(log_text(), "DRAWING ERROR:\n"), 2);

    // Another bad number is another change: one more pair of lines.
    paint(0, 0, SET_LAND, 41);
    for (int tick = 0; tick < 5; ++tick) tiles_of_one_draw();
    EXPECT_EQ(occurrences(log_text(), "bitmap 41 of land tiles"), 1);
    EXPECT_EQ(occurrences(log_text(), "DRAWING ERROR:\n"), 3);
}

// The addresses are compared, as set_datafile hands out the global sets themselves and not copies.
TEST_F(MapDraw, ATileOfAnUnknownSetUsesTheShoalPictures) {
    EXPECT_EQ(&set_datafile(SET_SHOAL), &shoal);
    EXPECT_EQ(&set_datafile(5), &shoal);
    EXPECT_EQ(&set_datafile(-1), &shoal);
    EXPECT_EQ(&set_datafile(SET_SPECIAL), &special);
    EXPECT_EQ(&set_datafile(SET_BUILDING), &buildings);
}

namespace {

int sprites_of(int type) {
    int n = 0;
    // Only tinted, rotated sprites whose picture belongs to this unit type's set are counted, so
    // tiles and other types don't disturb the number.
    for (const drawthing& d : drawqueue)
        n += d.type == ROTATE_TINTED_SPRITE && picture_index(units[type], d.bmp) >= 0;
    return n;
}

} // namespace

// The tank is added first and belongs to the earlier player, but stands in row 6; the artillery in
// row 2 has to come first, so neither roster nor order of adding decides.
TEST_F(MapDraw, UnitsComeAfterEveryTileRowByRow) {
    add_unit(0, T_TANK, 4, 6);
    add_unit(1, T_ARTY, 7, 2);
    worldmap.draw(true);
    // Starting at the queue's size means the comparison below would also hold with no units drawn;
    // the check of order rules that out.
    size_t last_tile = 0, first_unit = drawqueue.size();
    std::vector<int> order;
    for (size_t i = 0; i < drawqueue.size(); ++i) {
        const drawthing& d = drawqueue[i];
        if (d.type == ROTATE_TINTED_SPRITE) {
            first_unit = std::min(first_unit, i);
            order.push_back(picture_index(units[T_ARTY], d.bmp) >= 0 ? T_ARTY : T_TANK);
        } else if (picture_index(land, d.bmp) >= 0) {
            last_tile = i;
        }
    }
    EXPECT_LT(last_tile, first_unit);
    EXPECT_EQ(order, (std::vector<int>{T_ARTY, T_TANK}));

    drawqueue.clear();
    // The flag leaves the units out and still draws the tiles.
    worldmap.draw(false);
    EXPECT_EQ(sprites_of(T_TANK) + sprites_of(T_ARTY), 0);
}

// Works on the records add_unit returns by reference, so a change to one shows in the next draw.
// The steps build on each other: the first unit keeps walking, and so stays out of the count,
// until it is stopped for the last check.
TEST_F(MapDraw, WhoDrawsTheUnitOnATile) {
    _unit& walker = add_unit(0, T_TANK, 3, 3);
    walker.moving = 1; // walking units are drawn by whoever moves them
    _unit& gone = add_unit(1, T_ARTY, 5, 5);
    gone.exists = 0; // removed, its explosion still to come
    worldmap.draw(true);
    EXPECT_EQ(sprites_of(T_TANK), 0);
    // The tile still refers to the removed record, which is enough for it to be drawn.
    EXPECT_EQ(sprites_of(T_ARTY), 1);

    // A teleport or a computer unit's animation hides removed records.
    drawhooks.hide_removed_units = [] { return true; };
    drawqueue.clear();
    worldmap.draw(true);
    EXPECT_EQ(sprites_of(T_ARTY), 0);

    // A record whose type is outside the table is skipped, even where a
    // picture set of that number happens to hold pictures.
    drawhooks = _drawhooks();
    gone.type = static_cast<int16_t>(NUM_UNITS);
    // With pictures present under this number, an empty result can only come from the check of the
    // type. The hook is cleared first so that it can't be what hides the unit.
    fill_set(units[NUM_UNITS], 20);
    drawqueue.clear();
    worldmap.draw(true);
    EXPECT_TRUE(of_type(ROTATE_TINTED_SPRITE).empty());

    // A unit passed in is drawn first, then the tile's own.
    walker.moving = 0;
    _unit& other = add_unit(2, T_GUNSHIP, 9, 9);
    drawqueue.clear();
    // Called on the tile directly, with a unit standing elsewhere on the map: the one passed in
    // needn't be on this tile.
    worldmap.get_tile(3, 3)->draw_unit(0, 0, &other);
    const std::vector<drawthing> s = of_type(ROTATE_TINTED_SPRITE);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_GE(picture_index(units[T_GUNSHIP], s[0].bmp), 0);
    EXPECT_GE(picture_index(units[T_TANK], s[1].bmp), 0);
}
