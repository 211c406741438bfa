#include "camera.h"

#include "allegro_env.h"
#include "graphics.h"
#include "mouse.h"
#include "platform/input_sim.h"
#include "settings.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

class Camera : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        // The map view is 640 x 576: the screen less the sidebar and bottom bar.
        global.screen_width = 800;
        global.screen_height = 600;
        SIDEBAR_WIDTH = 160;
        BOTTOMBAR_HEIGHT = 24;
        XTILES = 20;
        YTILES = 18;
        global.scroll_divider = 4;
        global.AI_scroll_divider = 2;
        release_keys();
        input::sim::hold_buttons(0);
        take_mouse_buttons();
        fresh_world(40, 30);
        reset_camera_travel();
        check_scrolling(0, 0); // takes the key step from the divider
    }
    void TearDown() override { release_keys(); }
    static void release_keys() {
        for (int k : {input::K_LEFT, input::K_RIGHT, input::K_UP, input::K_DOWN})
            input::sim::release(k);
    }
    static _camera& cam() { return worldmap.camera; }
    static void expect_camera(int sx, int sy, int ox, int oy, const std::string& what) {
        EXPECT_EQ(cam().scrollx, sx) << what;
        EXPECT_EQ(cam().scrolly, sy) << what;
        EXPECT_EQ(cam().offsetx, ox) << what;
        EXPECT_EQ(cam().offsety, oy) << what;
    }
    // Ticks until arrival, at most `limit`.
    static int travel(int x, int y, int limit = 1000) {
        for (int t = 1; t <= limit; ++t)
            if (scroll_to_location(x, y) == 1) return t;
        return -1;
    }
};

} // namespace

TEST_F(Camera, RightScrollsUntilTheMapsEdgeMeetsTheSidebar) {
    input::sim::press(input::K_RIGHT);
    check_scrolling();
    expect_camera(1, 0, 24, 0, "one tick: the picture moves 8 pixels left");
    for (int t = 0; t < 200; ++t) {
        check_scrolling();
        const int right = (40 - cam().scrollx) * 32 + cam().offsetx;
        ASSERT_GE(right, 640) << t;
    }
    expect_camera(20, 0, 0, 0, "stopped at the edge");
}

TEST_F(Camera, KeysScrollByTheStepAndStopAtTheTopAndLeft) {
    input::sim::press(input::K_UP);
    input::sim::press(input::K_LEFT);
    check_scrolling();
    expect_camera(0, 0, 0, 0, "nothing above or left of tile 0");

    cam().jump_to(1, 1);
    int ticks = 0;
    while (cam().scrolly > 0 && ticks < 10) {
        check_scrolling();
        ++ticks;
    }
    EXPECT_EQ(ticks, 4);
    expect_camera(0, 0, 0, 0, "8 pixels a tick");

    release_keys();
    input::sim::press(input::K_DOWN);
    for (int t = 0; t < 200; ++t) check_scrolling();
    // The bottom bar bounds the view: 30 rows, 18 of which fit above it.
    const int bottom = (30 - cam().scrolly) * 32 + cam().offsety;
    EXPECT_EQ(bottom, 576);
}

TEST_F(Camera, HoldingTheLeftButtonStopsKeyScrolling) {
    input::sim::hold_buttons(1);
    take_mouse_buttons();
    input::sim::press(input::K_RIGHT);
    input::sim::press(input::K_DOWN);
    check_scrolling(3, 2);
    expect_camera(3, 2, 0, 0, "the forced jump still happens");
    check_scrolling();
    expect_camera(3, 2, 0, 0, "held button");
}

TEST_F(Camera, AMapSmallerThanTheViewIsCentred) {
    fresh_world(10, 8);
    input::sim::press(input::K_RIGHT);
    check_scrolling();
    expect_camera(-5, -5, 0, 0, "centred on both axes");
}

TEST_F(Camera, TheKeyStepChangesOnlyAtAForcedJump) {
    global.scroll_divider = 2;
    input::sim::press(input::K_RIGHT);
    check_scrolling();
    expect_camera(1, 0, 24, 0, "still 8 pixels");
    check_scrolling(5, 6);
    expect_camera(5, 6, 0, 0, "jumped");
    check_scrolling();
    expect_camera(6, 6, 16, 0, "now 16 pixels");
}

TEST_F(Camera, TravelCentresTheTileClampedToTheMap) {
    struct Case {
        int length, height, x, y, sx, sy;
    } cases[] = {
        {40, 30, 25, 20, 15, 11}, // centred
        {40, 30, 38, 28, 20, 12}, // the view's bottom right at the map's corner
        {40, 30, 2, 3, 0, 0},     // the top left
        {10, 8, 5, 5, -5, -5},    // a small map: centred
    };
    for (const Case& c : cases) {
        fresh_world(c.length, c.height);
        const int ticks = travel(c.x, c.y);
        ASSERT_GT(ticks, 0) << c.x << ", " << c.y;
        expect_camera(c.sx, c.sy, 0, 0, std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(scroll_to_location(c.x, c.y), 1) << "arrived: stays";
    }
}

TEST_F(Camera, TravelMovesBothAxesAndEndsExactlyOnTheTarget) {
    // 16 pixels a tick with divider 2: 20 tiles take 40 ticks.
    EXPECT_EQ(travel(30, 21), 40);
    expect_camera(20, 12, 0, 0, "divider 2");

    global.AI_scroll_divider = 3; // 10 pixels a tick, which doesn't divide 32
    fresh_world(50, 50);
    int ticks = 0, lastx = 0;
    while (scroll_to_location(20, 15) == 0 && ticks < 1000) {
        ++ticks;
        ASSERT_LE(cam().scrollx, 10);
        ASSERT_GE(cam().scrollx, lastx);
        lastx = cam().scrollx;
    }
    expect_camera(10, 6, 0, 0, "divider 3");
    // 320 pixels: 32 steps of 10 would overshoot by none, the remaining
    // offset is taken in the last step.
    EXPECT_EQ(ticks + 1, 32);
}

TEST_F(Camera, ATravelKeepsItsFirstTargetUntilItArrives) {
    for (int t = 0; t < 5; ++t) scroll_to_location(38, 28);
    EXPECT_GT(travel(0, 0), 0);
    expect_camera(20, 12, 0, 0, "the first target");
    EXPECT_GT(travel(0, 0), 0);
    expect_camera(0, 0, 0, 0, "then the next one");
}

TEST_F(Camera, AResetForgetsAnInterruptedTravel) {
    // A game ends while the camera travels; the next game starts at once.
    for (int t = 0; t < 5; ++t) scroll_to_location(38, 28);
    fresh_world(40, 30);
    reset_camera_travel();
    EXPECT_GT(travel(5, 5), 0);
    expect_camera(0, 0, 0, 0, "the new game's own target");

    // The same for the HQ travel of a turn start.
    paint(35, 25, SET_BUILDING, B_HQ, 0);
    paint(2, 2, SET_BUILDING, B_HQ, 1);
    for (int t = 0; t < 5; ++t) scroll_to_hq(0);
    reset_camera_travel();
    int ticks = 0;
    while (scroll_to_hq(1) == 0 && ticks < 1000) ++ticks;
    expect_camera(0, 0, 0, 0, "player 1's HQ");
}

TEST_F(Camera, HQTravelGoesToTheLastRowThatHoldsAnHQ) {
    paint(3, 2, SET_BUILDING, B_HQ, 2);
    paint(30, 20, SET_BUILDING, B_HQ, 2);
    paint(36, 20, SET_BUILDING, B_HQ, 2); // later in the same row: not taken
    paint(39, 29, SET_BUILDING, B_HQ, 1);
    int ticks = 0;
    while (scroll_to_hq(2) == 0 && ticks < 1000) ++ticks;
    expect_camera(20, 11, 0, 0, "the HQ on (30, 20)");

    // A player without an HQ: the previous HQ tile.
    cam().jump_to(0, 0);
    ticks = 0;
    while (scroll_to_hq(3) == 0 && ticks < 1000) ++ticks;
    EXPECT_LT(ticks, 1000);
    expect_camera(20, 11, 0, 0, "the previous HQ tile");
}
