// The sidebar and bottom bar of a shipped map in a real window, from the
// shipped pictures: pixel probes on the frame read back before it is shown,
// and xdotool pressing the mouse as a player would while the test runs the
// game's ticks.
#include "allegro_env.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "map.h"
#include "mapfile.h"
#include "minimap.h"
#include "mouse.h"
#include "own_display.h"
#include "player.h"
#include "settings.h"
#include "shipped_window.h"
#include "sidebar.h"
#include "tables.h"
#include "testutil.h"
#include "window_probe.h"

#include <allegro.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const TITLE = "Quillfront sidebar test";
bool window_up = false;

using qf_test::run_command;

const auto* const env = testing::AddGlobalTestEnvironment(
    new qf_test::OwnDisplayWindow(800, 600, nullptr, false, &window_up));

#define NEED_WINDOW()                                                                              \
    if (!window_up && std::getenv("DISPLAY")) FAIL() << "a display is set but no window opened";   \
    if (!window_up) GTEST_SKIP() << "no display"

int W = 800, H = 600;

using qf_test::best_tint;
using qf_test::Frame;
using qf_test::Rgb;

// A fresh game on the shipped map in a window of w x h: all four players in,
// player 0 in turn, nothing selected.
void start_game(int w, int h) {
    W = w;
    H = h;
    // Taken by the window the mode makes.
    set_window_title(TITLE);
    ASSERT_TRUE(gfx::setup_screen(w, h, false));
    global.screen_width = w;
    global.screen_height = h;
    XTILES = static_cast<uint16_t>(w / MAP_TILE_SIZE - 5);
    YTILES = static_cast<uint16_t>(h / MAP_TILE_SIZE);
    ASSERT_TRUE(load_map("Crossroads", "maps/Crossroads.map", true));
    for (_player& p : player) p.playing = p.everplaying = true;
    global.netgame = false;
    create_sidebars();
    minimap.create(false);
    gameoptions.reset();
    game->reset();
    worldmap.camera = _camera();
    do_sidebar(0, nullptr, false, true);
}

int leftx() {
    return W - SIDEBAR_WIDTH;
}
int bottomy() {
    return H - BOTTOMBAR_HEIGHT;
}

// One tick of the game screen as it will run: the click edges, the map,
// the sidebar for the player in turn. Probes leave the map out: its tiles
// animate from tick to tick.
void queue_tick(bool with_map = true) {
    check_mouse_stuff();
    drawqueue.clear();
    if (with_map) worldmap.draw(true);
    do_sidebar(game->pturn, nullptr, sidebar_draw_only(game->state, false), false);
}

// The share of the top edge of the view's outline on the minimap (picture
// at (px, py)) that is white.
double outline_seen(const Frame& f, int px, int py) {
    const int ox = px + MINIMAP_CELL * worldmap.camera.scrollx;
    const int oy = py + MINIMAP_CELL * worldmap.camera.scrolly - 1;
    int white = 0, n = 0;
    for (int x = ox + 2; x < ox + MINIMAP_CELL * XTILES - 2; ++x, ++n) {
        const Rgb c = f.at(x, oy);
        white += c.r == 255 && c.g == 255 && c.b == 255;
    }
    return n ? double(white) / n : 0;
}

// Ticks shown in the window at about the game's rate, so that the input
// thread meets them as it would the game's.
void ticks(int n) {
    for (int i = 0; i < n; ++i) {
        queue_tick();
        draw_all(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

struct Mouse : qf_test::WindowMouse {
    Mouse() : WindowMouse(TITLE, ticks) {}
};

const std::pair<int, int> sizes[] = {{800, 600}, {1024, 768}};

std::string where() {
    return std::to_string(W) + " x " + std::to_string(H);
}

} // namespace

TEST(SidebarWindow, EachPlayersSidebarAndBottomBarShowHisTint) {
    NEED_WINDOW();
    for (auto [w, h] : sizes) {
        start_game(w, h);
        // Free of text and buttons: a tile of the sidebar below the unit
        // panel, the foot above End Turn, and a tile of the bottom bar
        // between the player's name and his funds.
        const int side_y = 6 * 64;
        const int foot_y = H - 30;
        int bar_x = leftx() - 120 - 64;
        while (bar_x > leftx() - 350 - 64 - 10) bar_x -= 64;
        ASSERT_GT(bar_x, 100);
        // The plain pictures where the tinted copies lie, a row lower: the
        // tinted copy is the picture drawn twice, the second time a row lower.
        drawqueue.clear();
        statbmp.draw(0, leftx(), side_y + 1, 1.0f);
        statbmp.draw(1, leftx(), foot_y + 1, 1.0f);
        statbmp.draw(14, bar_x, bottomy() + 1, 1.0f);
        Frame plain;
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            game->pturn = p;
            queue_tick(false);
            Frame f;
            const double k = 80 / 255.0;
            EXPECT_EQ(best_tint(f, plain, leftx(), side_y + 1, 160, 63, k), p) << where();
            EXPECT_EQ(best_tint(f, plain, leftx(), foot_y + 1, 160, 8, k), p) << where();
            EXPECT_EQ(best_tint(f, plain, bar_x, bottomy() + 1, 64, 23, k), p) << where();
        }
    }
}

TEST(SidebarWindow, CornerButtonsAreClearOfTheIncomeText) {
    NEED_WINDOW();
    for (auto [w, h] : sizes) {
        start_game(w, h);
        // The widest figure the game can show against none at all.
        gameoptions.funding = 0;
        queue_tick(false);
        queue_tick(false);
        Frame none;
        gameoptions.funding = 1000000;
        do_sidebar(0, nullptr, false, true);
        queue_tick(false);
        queue_tick(false);
        Frame rich;
        const int y = bottomy(), right = leftx() - 80;
        const auto text = rich.differing_columns(none, 0, y, leftx(), BOTTOMBAR_HEIGHT);
        ASSERT_GE(text.first, 0) << "no Income text found";
        EXPECT_LT(text.second, right) << where();
        EXPECT_GT(text.first, leftx() - 350) << "clear of the funds too";
        // The buttons' pictures: the statistics icon and the chat place.
        drawqueue.clear();
        statbmp.draw(12, leftx() - 120, y, 1.0f);
        Frame icons;
        drawqueue.clear();
        Frame black;
        const auto icon = icons.differing_columns(black, leftx() - 120, y, 120, BOTTOMBAR_HEIGHT);
        ASSERT_GE(icon.first, 0) << "no icon drawn";
        EXPECT_GT(icon.first, text.second) << where();
        EXPECT_GE(icon.first, right) << where();
        EXPECT_EQ(rich.differing(none, right, y, leftx() - right, BOTTOMBAR_HEIGHT), 0) << where();
    }
}

TEST(SidebarWindow, ClicksOpenTheStatisticsDragTheViewAndEndTheTurn) {
    NEED_WINDOW();
    for (auto [w, h] : sizes) {
        start_game(w, h);
        player[1].playing = false; // the turn goes from player 0 to player 2
        Mouse mouse;
        ASSERT_TRUE(mouse.found()) << "the window isn't found";
        mouse.move(10, 10);

        // The statistics panel: opened and closed by its bottom bar button.
        const int panel_x = leftx() - 590, panel_y = bottomy() - 200;
        queue_tick(false);
        Frame closed;
        mouse.click(leftx() - 110, bottomy() + 12);
        mouse.move(10, 10);
        queue_tick(false);
        Frame open;
        EXPECT_GT(open.differing(closed, panel_x, panel_y, 400, 200), 400 * 200 / 2) << where();
        mouse.click(leftx() - 110, bottomy() + 12);
        mouse.move(10, 10);
        queue_tick(false);
        Frame again;
        EXPECT_EQ(again.differing(closed, panel_x, panel_y, 400, 200), 0) << where();

        // Dragging over the minimap: the 36 x 36 map's picture is 108
        // pixels, centred in the panel at (leftx + 5, 8).
        const int mx0 = leftx() + 5 + 21, my0 = 8 + 21;
        mouse.move(mx0 + 3 * 2 + 1, my0 + 3 * 2 + 1);
        mouse.down();
        EXPECT_EQ(worldmap.camera.scrollx, 0) << where();
        EXPECT_EQ(worldmap.camera.scrolly, 0) << where();
        mouse.move(mx0 + 3 * 18 + 1, my0 + 3 * 18 + 1);
        EXPECT_EQ(worldmap.camera.scrollx, 18 - XTILES / 2) << where();
        EXPECT_EQ(worldmap.camera.scrolly, 18 - YTILES / 2) << where();
        mouse.up();
        mouse.move(10, 10);
        EXPECT_EQ(worldmap.camera.scrollx, 18 - XTILES / 2) << "the view stays";
        queue_tick(false);
        Frame after;
        EXPECT_GT(outline_seen(after, mx0, my0), 0.9) << "the minimap's outline follows the view";

        // End Turn.
        ASSERT_EQ(game->pturn, 0);
        mouse.click(leftx() + 30, H - 12);
        mouse.move(10, 10);
        EXPECT_EQ(game->pturn, 2) << where();
        EXPECT_EQ(game->state, NOTHING_HAPPENING);
        EXPECT_TRUE(game->new_turn);
    }
}

// With QF_SIDEBAR_SCREENSHOT set: the map with player 0's sidebar, a unit of
// his selected and the statistics panel open, at 1024 x 768, saved as a PNG.
TEST(SidebarWindow, Screenshot) {
    NEED_WINDOW();
    const char* path = std::getenv("QF_SIDEBAR_SCREENSHOT");
    if (!path) GTEST_SKIP() << "QF_SIDEBAR_SCREENSHOT not set";
    start_game(1024, 768);
    _unit* u = nullptr;
    for (_unit& v : player[0].unit)
        if (v.exists == 1 && !u) u = &v;
    ASSERT_NE(u, nullptr);
    game->state = UNIT_SELECTED;
    game->unitselected = u;
    Mouse mouse;
    ASSERT_TRUE(mouse.found());
    mouse.click(leftx() - 110, bottomy() + 12);
    mouse.move(leftx() + 60, 395);
    for (int i = 0; i < 5; ++i) {
        check_mouse_stuff();
        drawqueue.clear();
        worldmap.draw(true);
        do_sidebar(0, u, false, false);
        draw_all(true);
    }
    EXPECT_TRUE(gfx::save_screenshot(path));
}
