#include "mainmenu.h"

#include "gamestate.h"
#include "graphics.h"
#include "mouse.h"
#include "platform/input_sim.h"
#include "player.h"
#include "screen_env.h"
#include "settings.h"
#include "tables.h"
#include "testutil.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qf_test;

namespace {

// One program run through the front end: the dispatcher's statics carry
// from one step to the next, so the steps run in this order in one test.
class TitleMenu : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        load_test_fonts();
        mkdir("maps", 0755);
        global.screen_width = 800;
        global.screen_height = 600;
        global.networking = false;
        game = gamestate::getinstance();
        put_mouse(0, 0, 0);
    }
    void TearDown() override {
        unload_test_fonts();
        drawqueue.clear();
        input::sim::release(input::K_ESC);
    }
    int32_t tick(int x, int y, int b) {
        put_mouse(x, y, b);
        check_mouse_stuff();
        drawqueue.clear();
        return menu();
    }
    // Press and release: the menu's results on both ticks.
    std::pair<int32_t, int32_t> click(int x, int y) {
        const int32_t a = tick(x, y, 1);
        return {a, tick(x, y, 0)};
    }
    bool queued_text(const std::string& s) {
        for (const drawthing& d : drawqueue)
            if (d.str == s) return true;
        return false;
    }
    TempDir dir;
};

// Points inside each hexagon of an 800 by 600 title.
const int MAPEDITOR_X = 305 + 50, MAPEDITOR_Y = 240 + 50;
const int NETWORK_X = 380 + 100, NETWORK_Y = 299 + 100;
const int HOTSEAT_X = 381 + 100, HOTSEAT_Y = 96 + 100;

} // namespace

TEST_F(TitleMenu, HandsEachChoiceOverATickLate) {
    // The first pass after a rebuild resets the armies and tints and logs its steps.
    for (_player& p : player) p.number = 2;
    EXPECT_EQ(tick(0, 0, 0), STATUS_MENU);
    const int army[] = {0, 1, 2, 0}, variant[] = {0, 0, 0, 2};
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        EXPECT_EQ(player[i].number, army[i]);
        EXPECT_EQ(player[i].tintcolor, player_color(army[i], variant[i]));
    }
    EXPECT_TRUE(queued_text("1.2.00"));
    EXPECT_TRUE(log_has("---Successfully finished first loop of main menu---"));
    write_file("qfdebug.txt", "");
    tick(0, 0, 0);
    EXPECT_FALSE(log_has("---First loop through main menu---"));

    // The map editor: 0 on the click's tick, 2 on the next, which draws nothing.
    global.netgame = true;
    EXPECT_EQ(click(MAPEDITOR_X, MAPEDITOR_Y), std::make_pair(0, 0));
    EXPECT_EQ(tick(0, 0, 0), STATUS_MAPEDIT);
    EXPECT_TRUE(drawqueue.empty());
    EXPECT_TRUE(global.netgame); // left as it was

    // Back in the front end the title is rebuilt. The Esc that left the editor is still
    // down: it quits nothing until it has been let go.
    player[0].number = 2;
    input::sim::press(input::K_ESC);
    EXPECT_EQ(tick(0, 0, 0), STATUS_MENU);
    EXPECT_EQ(player[0].number, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tick(0, 0, 0), STATUS_MENU);
    input::sim::release(input::K_ESC);
    EXPECT_EQ(tick(0, 0, 0), STATUS_MENU);

    // Without networking the network hexagon is neither drawn nor clickable.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(click(NETWORK_X, NETWORK_Y).second, STATUS_MENU);
    EXPECT_EQ(tick(0, 0, 0), STATUS_MENU);

    global.networking = true;
    global.netgame = false;
    click(NETWORK_X, NETWORK_Y);
    EXPECT_TRUE(global.netgame);
    EXPECT_EQ(tick(0, 0, 0), STATUS_NETWORK);
    global.networking = false;

    // Hotseat clears the network flag and opens the set-up screen (11), here
    // without maps; its Back returns to the title.
    click(HOTSEAT_X, HOTSEAT_Y);
    EXPECT_FALSE(global.netgame);
    EXPECT_EQ(tick(0, 0, 0), STATUS_MENU);
    EXPECT_TRUE(queued_text("NO MAPS FOUND!"));
    click(50, 580);
    EXPECT_EQ(tick(0, 0, 0), STATUS_MENU);
    EXPECT_TRUE(queued_text("1.2.00"));

    // Esc held: 0 on that tick, -1 from the next on.
    input::sim::press(input::K_ESC);
    EXPECT_EQ(tick(0, 0, 0), STATUS_MENU);
    input::sim::release(input::K_ESC);
    EXPECT_EQ(tick(0, 0, 0), STATUS_QUIT);
    EXPECT_EQ(tick(0, 0, 0), STATUS_QUIT);
}

TEST_F(TitleMenu, CentresTheTitleOnLargerScreens) {
    global.screen_width = 1024;
    global.screen_height = 768;
    EXPECT_EQ(do_first(), MENU_TITLE);
    put_mouse(112 + MAPEDITOR_X, 84 + MAPEDITOR_Y, 1);
    do_first();
    put_mouse(112 + MAPEDITOR_X, 84 + MAPEDITOR_Y, 0);
    EXPECT_EQ(do_first(), STATUS_MAPEDIT);
    // Credits and How to Play keep the bottom corners.
    do_first();
    put_mouse(1024 - 60, 768 - 20, 1);
    do_first();
    put_mouse(1024 - 60, 768 - 20, 0);
    EXPECT_EQ(do_first(), STATUS_HELP);
    do_first();
    put_mouse(60, 768 - 20, 1);
    do_first();
    put_mouse(60, 768 - 20, 0);
    EXPECT_EQ(do_first(), STATUS_CREDITS);
}

// The menu number is still the first test's quit: the title is called as it is.
TEST_F(TitleMenu, ANoticeShowsUntilTheTitleIsLeft) {
    show_title_notice("The first line.\nThe second line.");
    for (int i = 0; i < 2; ++i) {
        drawqueue.clear();
        EXPECT_EQ(do_first(), MENU_TITLE);
        EXPECT_TRUE(queued_text("The first line."));
        EXPECT_TRUE(queued_text("The second line."));
    }
    put_mouse(MAPEDITOR_X, MAPEDITOR_Y, 1);
    do_first();
    put_mouse(MAPEDITOR_X, MAPEDITOR_Y, 0);
    EXPECT_EQ(do_first(), STATUS_MAPEDIT);
    drawqueue.clear();
    EXPECT_EQ(do_first(), MENU_TITLE);
    EXPECT_TRUE(queued_text("1.2.00"));
    EXPECT_FALSE(queued_text("The first line."));
}
