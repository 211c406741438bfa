// A shipped map with its units drawn from the shipped data in a real window,
// checked with pixel probes on the frame read back before it is shown. With
// QF_WORLD_SCREENSHOT set, the composed frame is also saved there as a PNG.
#include "allegro_env.h"
#include "draw.h"
#include "graphics.h"
#include "map.h"
#include "mapdraw.h"
#include "mapfile.h"
#include "minimap.h"
#include "player.h"
#include "settings.h"
#include "shipped_window.h"
#include "tables.h"
#include "testutil.h"
#include "unitdraw.h"
#include "window_probe.h"

#include <allegro.h>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr int W = 800, H = 600;
bool window_up = false;

class World : public testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) return;
        ASSERT_NO_FATAL_FAILURE(window_.open(W, H));
        global.screen_width = W;
        global.screen_height = H;
        XTILES = W / MAP_TILE_SIZE - 5;
        YTILES = H / MAP_TILE_SIZE;
        ASSERT_TRUE(load_map("Crossroads", "maps/Crossroads.map", true));
        minimap.create(false);
        global.netgame = false;
        create_sidebars();
        window_up = true;
    }
    void TearDown() override { window_.close(); }

private:
    qf_test::ShippedWindow window_;
};
const auto* const env = testing::AddGlobalTestEnvironment(new World);

#define NEED_WINDOW()                                                                              \
    if (!window_up && std::getenv("DISPLAY")) FAIL() << "a display is set but no window opened";   \
    if (!window_up) GTEST_SKIP() << "no display"

using qf_test::best_tint;
using qf_test::Frame;
using qf_test::Rgb;

std::vector<_loc> find_tiles(int set, int number) {
    std::vector<_loc> out;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x)
            if (worldmap.get_tile(x, y)->same_type(set, number)) out.emplace_back(x, y);
    return out;
}

// Puts tile (x, y) in the view, away from its edges.
void show(int x, int y) {
    worldmap.camera.jump_to(x - XTILES / 2, y - YTILES / 2);
}

void tile_origin(int x, int y, int& sx, int& sy) {
    sx = (x - worldmap.camera.scrollx) * MAP_TILE_SIZE + worldmap.camera.offsetx;
    sy = (y - worldmap.camera.scrolly) * MAP_TILE_SIZE + worldmap.camera.offsety;
}

} // namespace

TEST(WorldWindow, TerrainReadsAsItsKind) {
    NEED_WINDOW();
    struct Case {
        int set, number;
        bool (*looks_right)(const Rgb&);
    } cases[] = {
        {SET_SEA, 0, [](const Rgb& c) { return c.b > c.r + 30 && c.b > c.g; }},
        {SET_LAND, 3, [](const Rgb& c) { return c.g > c.r && c.g > c.b; }},
        {SET_LAND, 2, [](const Rgb& c) { return c.g > c.r && c.g > c.b; }},
    };
    for (const Case& c : cases) {
        const std::vector<_loc> tiles = find_tiles(c.set, c.number);
        ASSERT_FALSE(tiles.empty()) << c.set << "/" << c.number;
        const _loc t = tiles[tiles.size() / 2];
        show(t.x, t.y);
        drawqueue.clear();
        worldmap.draw(false);
        Frame f;
        int sx, sy;
        tile_origin(t.x, t.y, sx, sy);
        const Rgb m = f.mean(sx + 4, sy + 4, 24, 24);
        EXPECT_TRUE(c.looks_right(m))
            << c.set << "/" << c.number << ": " << m.r << ", " << m.g << ", " << m.b;
    }
}

TEST(WorldWindow, EachHQShowsItsOwnersTintAndUnitsStandOnTheirTiles) {
    NEED_WINDOW();
    const std::vector<_loc> hqs = find_tiles(SET_BUILDING, B_HQ);
    ASSERT_EQ(hqs.size(), 4u);
    for (const _loc& hq : hqs) {
        _tile* t = worldmap.get_tile(hq.x, hq.y);
        const int owner = t->owner;
        ASSERT_GE(owner, 0);
        show(hq.x, hq.y);
        // Against the same HQ without an owner, at no glow.
        t->owner = -1;
        drawqueue.clear();
        worldmap.draw(false);
        Frame neutral;
        t->owner = static_cast<int16_t>(owner);
        HQglow = -HQglowdir;
        drawqueue.clear();
        worldmap.draw(false);
        ASSERT_EQ(HQglow, 0);
        Frame owned;
        int sx, sy;
        tile_origin(hq.x, hq.y, sx, sy);
        EXPECT_GT(owned.differing(neutral, sx, sy, 32, 32), 200);
        EXPECT_EQ(best_tint(owned, neutral, sx, sy, 32, 32, 150 / 255.0), owner)
            << hq.x << ", " << hq.y;
    }

    // Units: the same view with and without them differs on their tiles only.
    int units_seen = 0;
    for (int p = 0; p < NUM_PLAYERS; ++p)
        for (_unit& u : player[p].unit) {
            if (u.exists != 1) continue;
            u.ready = 1;
            u.canmove = true;
            show(u.tilex, u.tiley);
            drawqueue.clear();
            worldmap.draw(false);
            Frame bare;
            drawqueue.clear();
            worldmap.draw(true);
            Frame with;
            int sx, sy;
            tile_origin(u.tilex, u.tiley, sx, sy);
            EXPECT_GT(with.differing(bare, sx, sy, 32, 32), 100) << unit_name(u.type);
            // A tile with nothing on it, far from any unit, is left alone.
            EXPECT_EQ(with.differing(bare, 0, 0, 8, 8), 0);
            ++units_seen;
            break;
        }
    EXPECT_EQ(units_seen, 4);
}

TEST(WorldWindow, SidebarsOfFourPlayersTakeTheirTints) {
    NEED_WINDOW();
    ASSERT_EQ(sidebarbmp.size, 16);
    drawqueue.clear();
    const int h = sidebarbmp.bmp(0)->height();
    for (int p = 0; p < NUM_PLAYERS; ++p) sidebarbmp.draw(p * 4, 640, p * h, 1.0f);
    Frame f;
    const int w = sidebarbmp.bmp(0)->width();
    // The tinted copy is drawn twice, the second time a row lower: against
    // the plain picture a row lower, each copy is best explained by its own
    // player's tint.
    drawqueue.clear();
    for (int p = 0; p < NUM_PLAYERS; ++p) statbmp.draw(0, 640, p * h + 1, 1.0f);
    Frame plain;
    for (int p = 0; p < NUM_PLAYERS; ++p)
        EXPECT_EQ(best_tint(f, plain, 640, p * h + 1, w, h - 1, 80 / 255.0), p) << "player " << p;
}

namespace {

int in_turn = 0;

// Three units of each player in rows across the middle of the map, in the
// view: player 0's may still move, player 1's have moved, the others are done.
void gather_units() {
    const int cx = worldmap.get_length() / 2, cy = worldmap.get_height() / 2;
    worldmap.camera.jump_to(cx - XTILES / 2, cy - YTILES / 2);
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        int placed = 0;
        for (_unit& u : player[p].unit) {
            if (u.exists != 1 || placed == 3) continue;
            int x = cx - 6 + 3 * placed, y = cy - 4 + 2 * p;
            while (worldmap.get_tile(x, y)->unit_here() >= 0) ++x;
            u.set_tiles(x, y);
            u.ready = p < 2 ? 1 : 0;
            u.canmove = p == 0;
            ++placed;
        }
    }
    player[1].unit[0].health = 5.5f; // shows a digit
    for (_unit& u : player[1].unit)
        if (u.exists == 1 && units[u.type].size >= 18) { // has cooldown pictures
            u.attackdelay = 1;
            break;
        }
    worldmap.get_tile(cx + 4, cy - 4)->burning = true;
}

} // namespace

TEST(WorldWindow, UnitsThatCanStillMoveAreMarkedForThePlayerInTurn) {
    NEED_WINDOW();
    gather_units();
    drawhooks.player_in_turn = [] { return in_turn; };
    in_turn = 1;
    drawqueue.clear();
    worldmap.draw(true);
    Frame other;
    in_turn = 0;
    drawqueue.clear();
    worldmap.draw(true);
    Frame own;
    drawhooks = _drawhooks();
    const _unit& u = player[0].unit[0];
    int sx, sy;
    tile_origin(u.tilex, u.tiley, sx, sy);
    // The marker is four corner brackets.
    for (auto [cx, cy] : {std::pair{0, 0}, {22, 0}, {0, 22}, {22, 22}})
        EXPECT_GT(own.differing(other, sx + cx, sy + cy, 10, 10), 5) << cx << ", " << cy;
    const _unit& v = player[1].unit[0];
    tile_origin(v.tilex, v.tiley, sx, sy);
    EXPECT_EQ(own.differing(other, sx, sy, 32, 32), 0);
}

// With QF_WORLD_SCREENSHOT set: the middle of the map with units of the four
// armies, the four players' sidebar pictures and the minimap, saved as a PNG.
TEST(WorldWindow, Screenshot) {
    NEED_WINDOW();
    const char* path = std::getenv("QF_WORLD_SCREENSHOT");
    if (!path) GTEST_SKIP() << "QF_WORLD_SCREENSHOT not set";
    gather_units();
    drawhooks.player_in_turn = [] { return 0; };
    const int h = sidebarbmp.bmp(0)->height();
    for (int i = 0; i < 40; ++i) {
        drawqueue.clear();
        worldmap.draw(true);
        buffer_rectfill(640, 0, W, H, qf_rgb(0, 0, 0), 1.0f);
        for (int p = 0; p < NUM_PLAYERS; ++p) sidebarbmp.draw(p * 4, 640, p * h, 1.0f);
        minimap.draw(false, 645, 4 * h + 10, true, false);
        draw_all(true);
    }
    drawhooks = _drawhooks();
    EXPECT_TRUE(gfx::save_screenshot(path));
}
