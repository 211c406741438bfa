/*
 * Tests the options screen: the parsing of a typed resolution, the mending of settings outside the
 * screen's choices, and the answer to mouse input. The first two run from tables of cases, while
 * the OptionsScreen tests call do_gameoptions a tick at a time. Each tick sets the mouse, draws
 * one frame into drawqueue and returns the menu to show next; the tests then read the drawn
 * strings and the fields of global. Since the screen keeps its own state between ticks, a test has
 * to go in and out of it in order.
 */
#include "options.h"

#include "mainmenu.h"
#include "mouse.h"
#include "screen_env.h"
#include "settings.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

using namespace qf_test;

// The width must be at least 800, the height at least 600, and 4096 is accepted for both. A false
// result doesn't mean the outputs are untouched: 799x600 is refused but still writes 799 and 600,
// and a missing number is written as 0. A caller must go by the return value before using x and y.
TEST(CustomResolution, AcceptsOnlyDigitsAroundALowercaseX) {
    struct Case {
        const char* text;
        bool ok;
        int x, y; // -1: left as they were
    } cases[] = {
        {"1024x768", true, 1024, 768},
        {"800x600", true, 800, 600},
        {"4096x4096", true, 4096, 4096},
        {"1024X768", false, -1, -1},
        {"799x600", false, 799, 600},
        {"800x599", false, 800, 599},
        {"4097x600", false, 4097, 600},
        {"1024x768x1", false, -1, -1},
        {" 1024x768", false, -1, -1},
        {"x600", false, 0, 600},
        {"", false, -1, -1},
        {"1024x", false, 1024, 0},
        {"01024x00768", true, 1024, 768},
        // More than five digits would overflow; such a text is refused whole.
        {"999999999999x768", false, -1, -1},
        {"1024x000000768", false, -1, -1},
    };
    for (const Case& c : cases) {
        // No text of digits can give -1, so finding it afterwards proves that the parser wrote
        // nothing.
        int x = -1, y = -1;
        EXPECT_EQ(get_customres(c.text, x, y), c.ok) << c.text;
        EXPECT_EQ(x, c.x) << c.text;
        EXPECT_EQ(y, c.y) << c.text;
    }
}

// The scroll divider goes to the nearest step: 7 becomes 8, 13 becomes 16, and 6, halfway between
// 4 and 8, becomes 4. Mouse speed goes to the nearer end of 1 to 9, but a map order outside 0 to 2
// becomes 0 and a volume outside 0 to 100 becomes 50.
TEST(OptionSettings, WhatTheScreenCantLabelIsMendedOnEntry) {
    struct Case {
        int divider, order, mspeed, volume, music;
        int e_divider, e_order, e_mspeed, e_volume, e_music;
    } cases[] = {
        {4, 1, 5, 30, 70, 4, 1, 5, 30, 70},
        {3, 3, 0, -1, 101, 2, 0, 1, 50, 50}, // a tie goes to the faster step
        {5, -1, 10, 100, 0, 4, 0, 9, 100, 0},
        {6, 2, 9, 0, 100, 4, 2, 9, 0, 100},
        {7, 0, 1, 50, 50, 8, 0, 1, 50, 50},
        {12, 0, 1, 50, 50, 8, 0, 1, 50, 50},
        {13, 0, 1, 50, 50, 16, 0, 1, 50, 50},
    };
    for (const Case& c : cases) {
        global.scroll_divider = c.divider;
        global.maporder = c.order;
        global.mspeed = c.mspeed;
        global.volume = c.volume;
        global.music_volume = c.music;
        clamp_option_settings();
        EXPECT_EQ(global.scroll_divider, c.e_divider) << c.divider;
        EXPECT_EQ(global.maporder, c.e_order) << c.order;
        EXPECT_EQ(global.mspeed, c.e_mspeed) << c.mspeed;
        EXPECT_EQ(global.volume, c.e_volume) << c.volume;
        EXPECT_EQ(global.music_volume, c.e_music) << c.music;
    }
}

namespace {

class OptionsScreen : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        load_test_fonts();
        global.screen_width = 800;
        global.screen_height = 600;
        global.fullscreen = false;
        // The current size is in the list, at index 0, so entering the screen adds nothing and the
        // clicks can be counted from there.
        global.screenmodes = {{800, 600}, {1024, 768}, {1280, 1024}};
        global.scroll_divider = 4;
        global.maporder = 0;
        global.mspeed = 2;
        // Both volumes start close to a limit, so three ticks are enough to reach it and push
        // against it.
        global.volume = 98;
        global.music_volume = 1;
        global.battle_animation = 1;
        global.orignetname = "";
        global.netlobby = "lobby.example.org";
        put_mouse(0, 0, 0);
    }
    void TearDown() override {
        // Back, so that the next test starts with a rebuild.
        tick(0, 0, 0);
        // After a test that has already left by Back, the tick above opens the screen again and
        // this click closes it, so it ends closed either way.
        click(50, 580);
        unload_test_fonts();
        drawqueue.clear();
    }
    // The mouse is set before check_mouse_stuff reads it, and the queue is emptied before the
    // frame is drawn, so drawqueue holds the strings of this tick alone.
    int32_t tick(int x, int y, int b, bool ingame = false) {
        put_mouse(x, y, b);
        check_mouse_stuff();
        drawqueue.clear();
        return do_gameoptions(ingame);
    }
    // The result is that of the releasing tick, which is where Back reports the menu to go to.
    int32_t click(int x, int y, bool ingame = false) {
        tick(x, y, 1, ingame);
        return tick(x, y, 0, ingame);
    }
    int32_t rclick(int x, int y) {
        tick(x, y, 2);
        return tick(x, y, 0);
    }
    // Draws a fresh frame with the mouse away and no button down, then looks for a string equal to
    // s as a whole; part of a label doesn't count.
    bool shows(const std::string& s) {
        tick(0, 0, 0);
        for (const drawthing& d : drawqueue)
            if (d.str == s) return true;
        return false;
    }
    TempDir dir;
};

} // namespace

TEST_F(OptionsScreen, ButtonsChangeTheSettingsInMemory) {
    EXPECT_EQ(tick(0, 0, 0), MENU_OPTIONS);
    EXPECT_TRUE(shows("Resolution: 800 x 600"));

    // A held button changes the volume by one a tick, within 0..100.
    for (int i = 0; i < 3; ++i) tick(625, 160, 1);
    // 98 goes to 99 and 100, and the third tick leaves it there.
    EXPECT_EQ(global.volume, 100);
    for (int i = 0; i < 3; ++i) tick(505, 205, 1);
    EXPECT_EQ(global.music_volume, 0);
    tick(0, 0, 0);

    // Left clicks on the scroll speed run from Normal to Fast, Very Fast, the
    // slowest, Slow and back.
    const char* speeds[] = {"Fast", "Very Fast", "Slooooooooow", "Slow", "Normal"};
    for (const char* s : speeds) {
        click(540, 400);
        EXPECT_TRUE(shows(s)) << s;
    }
    // The five left clicks have come full circle to Normal, a divider of 4; a right click steps
    // the other way, to Slow at 8.
    rclick(540, 400);
    EXPECT_EQ(global.scroll_divider, 8);

    // From 0 a right click wraps to 2, the last map order, and the left click after it wraps back
    // to 0.
    rclick(540, 440);
    EXPECT_EQ(global.maporder, 2);
    EXPECT_TRUE(shows("Map Size"));
    click(540, 440);
    EXPECT_EQ(global.maporder, 0);

    // Mouse speed within 1..9.
    for (int i = 0; i < 3; ++i) click(485, 470);
    EXPECT_EQ(global.mspeed, 1);
    // Ten clicks from 1 would give 11, so the limit of 9 is reached and tested.
    for (int i = 0; i < 10; ++i) click(565, 470);
    EXPECT_EQ(global.mspeed, 9);

    rclick(520, 500);
    EXPECT_EQ(global.battle_animation, 0);
    EXPECT_TRUE(shows("OFF"));

    // The resolution list wraps both ways; only Apply would take it.
    rclick(200, 205);
    EXPECT_TRUE(shows("Resolution: 1280 x 1024"));
    // The first click wraps from the last mode to 800 x 600, the second goes on to 1024 x 768.
    click(200, 205);
    click(200, 205);
    EXPECT_TRUE(shows("Resolution: 1024 x 768"));
    EXPECT_EQ(global.screen_width, 800);

    // The screen-mode label names the other mode.
    click(200, 155);
    EXPECT_TRUE(shows("Fullscreen"));
    EXPECT_FALSE(global.fullscreen);

    // Back: an empty network name is stored as "Default"; the server "Set to
    // Default" takes the built-in host.
    click(690, 370);
    EXPECT_EQ(click(50, 580), MENU_TITLE);
    EXPECT_EQ(global.orignetname, "Default");
    EXPECT_EQ(global.netlobby, DEFAULT_LOBBY_HOST);
}

TEST_F(OptionsScreen, InAGameItStaysWithOneAndClosesWithZero) {
    EXPECT_EQ(tick(0, 0, 0, true), 1);
    // Set after the screen was entered, so Back must overwrite it with the screen's own line.
    global.orignetname = "changed elsewhere";
    EXPECT_EQ(click(50, 580, true), 0);
    EXPECT_EQ(global.orignetname, "Default") << "Back stores the line, empty since entry";
    EXPECT_EQ(global.netlobby, "lobby.example.org");
}

TEST_F(OptionsScreen, TheCurrentSizeJoinsTheListOfModes) {
    global.screenmodes = {{1024, 768}};
    tick(0, 0, 0);
    EXPECT_TRUE(log_has("Adding the current resolution to the list."));
    EXPECT_EQ(global.screenmodes.size(), 2u);
    EXPECT_EQ(resolution_index(800, 600), 1u);
    // A size not in the list gives the length of the list, here 2, so the result must be checked
    // before it is used as an index.
    EXPECT_EQ(resolution_index(640, 480), 2u);
    EXPECT_TRUE(shows("Resolution: 800 x 600"));
}
