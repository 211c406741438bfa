#include "startup.h"

#include "buildings.h"
#include "fire.h"
#include "units.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

const std::vector<screen_mode> FIXED = {{800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}};

} // namespace

TEST(ScreenModes, FixedModesAlwaysAndNothingSmallerThan800By600) {
    EXPECT_EQ(make_screen_modes({}), FIXED);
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

TEST(ScreenModes, AreaSortOrdersByAreaThenWidthThenHeight) {
    EXPECT_TRUE(areasort({800, 600}, {1024, 768}));
    EXPECT_FALSE(areasort({1024, 768}, {800, 600}));
    EXPECT_TRUE(areasort({1024, 1280}, {1280, 1024}));
    EXPECT_FALSE(areasort({1280, 1024}, {1280, 1024}));
    // Large modes don't overflow the area.
    EXPECT_TRUE(areasort({40000, 40000}, {50000, 50000}));
}

TEST(GameHooks, StartUpInstallsTheUnitsHooks) {
    unitevents = _unitevents();
    install_game_hooks();
    EXPECT_EQ(unitevents.capture, &capture_building);
    EXPECT_EQ(unitevents.explode, &init_explode);
    EXPECT_NE(unitevents.smoke, nullptr);
    unitevents = _unitevents();
}
