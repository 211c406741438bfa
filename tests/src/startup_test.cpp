/*
 * Checks the start-up helpers by plain calls, without opening a window: the list of screen modes
 * offered, the order it is sorted in, the size chosen for a requested mode, and the hooks that tie
 * units to buildings and fire. The hooks live in the global `unitevents`, the only state changed
 * here.
 */
#include "startup.h"
#include "startup_internal.h"

#include "buildings.h"
#include "fire.h"
#include "units.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Offered whatever the driver reports, in order of area.
const std::vector<screen_mode> FIXED = {{800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}};

} // namespace

TEST(ScreenModes, FixedModesAlwaysAndNothingSmallerThan800By600) {
    EXPECT_EQ(make_screen_modes({}), FIXED);
    // 799 x 1200 fails by its width alone and 1600 x 599 by its height; 800 x 600 merges with the
    // fixed one.
    const std::vector<screen_mode> modes =
        make_screen_modes({{640, 480}, {1920, 1080}, {799, 1200}, {1600, 599}, {800, 600}});
    const std::vector<screen_mode> expect = {
        {800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}, {1920, 1080}};
    EXPECT_EQ(modes, expect);
}

TEST(ScreenModes, EqualModesAreListedOnceEvenWithAnotherModeOfTheSameArea) {
    // 1024 x 1280 has the area of 1280 x 1024; sorted by area alone, it could
    // stand between two copies of 1280 x 1024 and keep both.
    const std::vector<screen_mode> modes =
        make_screen_modes({{1280, 1024}, {1024, 1280}, {1280, 1024}, {1024, 1280}});
    const std::vector<screen_mode> expect = {
        {800, 600}, {1024, 768}, {1280, 960}, {1024, 1280}, {1280, 1024}};
    EXPECT_EQ(modes, expect);
}

// At equal area the narrower mode comes first, and equal modes compare false, as std::sort
// requires. 50000 * 50000 is 2500000000, more than a signed 32-bit int holds.
TEST(ScreenModes, AreaSortOrdersByAreaThenWidthThenHeight) {
    EXPECT_TRUE(areasort({800, 600}, {1024, 768}));
    EXPECT_FALSE(areasort({1024, 768}, {800, 600}));
    EXPECT_TRUE(areasort({1024, 1280}, {1280, 1024}));
    EXPECT_FALSE(areasort({1280, 1024}, {1280, 1024}));
    // Large modes don't overflow the area.
    EXPECT_TRUE(areasort({40000, 40000}, {50000, 50000}));
}

TEST(GameHooks, StartUpInstallsTheUnitsHooks) {
    // Cleared first, so the pointers can only come from the install, and again at the end for
    // later tests.
    unitevents = _unitevents();
    install_game_hooks();
    EXPECT_EQ(unitevents.capture, &capture_building);
    EXPECT_EQ(unitevents.explode, &init_explode);
    EXPECT_NE(unitevents.smoke, nullptr);
    unitevents = _unitevents();
}

// Each side is limited by itself: 2000 x 900 on a 1920 x 1080 desktop gives 1920 x 900.
TEST(RequestedMode, AWindowFitsTheDesktopAndEveryScreenIsAtLeast800By600) {
    struct Case {
        int w, h;
        bool fullscreen;
        int dw, dh;
        screen_mode want;
    } cases[] = {
        {1024, 768, false, 1280, 1024, {1024, 768}},
        {16385, 16385, false, 1280, 1024, {1280, 1024}},
        {2000, 900, false, 1920, 1080, {1920, 900}},
        {16385, 16385, false, 0, 0, {MAX_WINDOW_SIDE, MAX_WINDOW_SIDE}}, // desktop unknown
        {640, 480, false, 1280, 1024, {800, 600}},
        {1, 1, false, 0, 0, {800, 600}},
        {1920, 1080, false, 1024, 600, {1024, 600}},
        // A full screen may change the desktop's mode: only the game's own limit holds.
        {1920, 1080, true, 1280, 1024, {1920, 1080}},
        {16385, 600, true, 1280, 1024, {MAX_WINDOW_SIDE, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(requested_mode(c.w, c.h, c.fullscreen, c.dw, c.dh), c.want)
            << c.w << "x" << c.h << (c.fullscreen ? " full screen" : " window") << " on " << c.dw
            << "x" << c.dh;
}
