/*
 * Drives the in-game menu and the save menu one frame at a time, with a mouse placed by the test,
 * and checks both what they return and what they put in the draw queue. The fixture builds a small
 * two-player world on a fixed 800 by 600 screen; its helpers set the mouse, empty the queue and
 * run one frame of a menu. The menus remember their page between frames, so a test steps through
 * pages by clicking, and teardown has to close whatever is still open. Text and boxes are read
 * back from the queue, which then holds the last frame only.
 */
#include "gamemenu.h"

#include "gamesaves.h"
#include "gamestate.h"
#include "graphics.h"
#include "luastate.h"
#include "mainloop.h"
#include "mouse.h"
#include "networking.h"
#include "particles.h"
#include "screen_env.h"
#include "settings.h"
#include "textbox.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using namespace qf_test;

namespace {

// At 800 by 600 with a 160-pixel sidebar and a 24-pixel bottom bar.
const int MENU_X = 220, MENU_Y = 128; // the in-game menu's panel
// Both panels are centred on the map area. Across, (800 - 160) / 2 = 320, less half of 200, is
// 220. Down, (600 - 24) / 2 = 288, less half the panel's height: 160 gives 128 for the menu, 170
// gives 118 here.
const int SAVE_X = 220, SAVE_Y = 118; // the save menu's panel
const int CENTRE_X = 320;             // every button is centred on the panel

// Matches the whole string, so a longer text that merely contains s does not count.
bool queued_text(const std::string& s) {
    for (const drawthing& d : drawqueue)
        if (d.str == s) return true;
    return false;
}

// The rounded rectangles queued, as (x, y, w, h, colour), but for the
// buttons' own (0.4 or 0.7 opaque).
std::vector<std::vector<int>> rounded_boxes() {
    // Kept in drawing order, so a menu's panel, drawn first, is entry 0 and the tints behind its
    // rows follow from the top down.
    std::vector<std::vector<int>> out;
    for (const drawthing& d : drawqueue)
        if (d.type == RECTROUNDED && d.alpha != 0.4f && d.alpha != 0.7f)
            out.push_back({d.x, d.y, d.w, d.h, d.color});
    return out;
}

class Menus : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        load_test_fonts();
        fresh_world(6, 6);
        worldmap.force_numplayers(2);
        player[2].playing = player[3].playing = false;
        game = gamestate::getinstance();
        game->pturn = 0;
        global.screen_width = 800;
        global.screen_height = 600;
        global.netgame = false;
        SIDEBAR_WIDTH = 160;
        BOTTOMBAR_HEIGHT = 24;
        put_mouse(0, 0, 0);
    }
    // Puts back the globals, the title prompt and the menus' own state, all of which outlive the
    // fixture. The screen size comes first because the closing clicks below use coordinates that
    // hold only at 800 by 600.
    void TearDown() override {
        // Closed, so that the next test opens the menus afresh.
        global.screen_width = 800;
        global.screen_height = 600;
        // A right click closes the main page with "Cancel", which ends the loop. The surrender
        // page ignores it, so both calls give "-" and the click on Don't Surrender goes back to
        // the main page, which the second pass closes. On the quit question the right click only
        // dismisses it, and the same click then lands on Return to Game.
        for (int i = 0; i < 3 && general(0, 0, 2) == "-" && general(0, 0, 0) == "-"; ++i)
            general_click(CENTRE_X, MENU_Y + 280);
        // The save menu's Cancel, needed after a failed save, which leaves that menu open.
        save_click(CENTRE_X, SAVE_Y + 300);
        global.netgame = false;
        ask_save_title = real_ask;
        unload_test_fonts();
        drawqueue.clear();
    }
    // One frame of the in-game menu with button b held: 0 for none, 1 left, 2 right. The mouse is
    // processed before the menu runs so that the menu sees this frame's press or release. "-"
    // means that nothing was chosen and the menu stays open.
    std::string general(int x, int y, int b) {
        put_mouse(x, y, b);
        check_mouse_stuff();
        drawqueue.clear();
        return do_generalmenu();
    }
    // Buttons answer on release, so the press frame's result is dropped. After a click that
    // changes the page, the tests run one more idle frame before looking at the new page's texts.
    std::string general_click(int x, int y) {
        general(x, y, 1);
        return general(x, y, 0);
    }
    // The same for the save menu, which returns 1 while it stays open and 0 once it has closed.
    int32_t save(int x, int y, int b) {
        put_mouse(x, y, b);
        check_mouse_stuff();
        drawqueue.clear();
        return do_savemenu();
    }
    int32_t save_click(int x, int y) {
        save(x, y, 1);
        return save(x, y, 0);
    }
    // Read when the fixture is constructed, before a test body can replace the prompt, so that
    // TearDown can restore it.
    std::string (*real_ask)(int, int, const std::string&) = ask_save_title;
    TempDir dir;
};

// A y inside button k of the main page: Quit, k = 4, gives 128 + 60 + 160 = 348. Return to Game is
// off this grid (k = 5 would give MENU_Y + 260), so it is clicked at MENU_Y + 280.
int main_row(int k) { // Save, Options, Help, Surrender, Quit, then Return at 270
    return MENU_Y + 60 + 40 * k;
}

} // namespace

TEST_F(Menus, TheMainPageOffersEachCommand) {
    EXPECT_EQ(general(0, 0, 0), "-");
    for (const char* t : {"Options", "Save Game", "Game Options", "Help", "Surrender",
                          "Quit to Menu", "Return to Game"})
        EXPECT_TRUE(queued_text(t)) << t;
    EXPECT_EQ(rounded_boxes()[0],
              (std::vector<int>{MENU_X, MENU_Y, 200, 320, qf_rgb(128, 128, 128)}));

    const struct {
        int row;
        const char* word;
    } rows[] = {{0, "Save"}, {1, "Options"}, {2, "Help"}};
    // Each of these words closes the menu, and the next click's press frame opens it again on the
    // main page.
    for (const auto& r : rows) EXPECT_EQ(general_click(CENTRE_X, main_row(r.row)), r.word);
    // Quit to Menu asks first.
    EXPECT_EQ(general_click(CENTRE_X, main_row(4)), "-");
    EXPECT_EQ(general(0, 0, 0), "-");
    EXPECT_TRUE(queued_text(QUIT_QUESTION));
    EXPECT_EQ(general_click(MENU_X + 180, MENU_Y + 180), "-"); // its Cancel
    EXPECT_EQ(general(0, 0, 0), "-");
    EXPECT_FALSE(queued_text(QUIT_QUESTION));
    EXPECT_EQ(general_click(CENTRE_X, MENU_Y + 280), "Cancel");
    // A right click anywhere closes it too.
    general(0, 0, 0);
    general(700, 20, 2);
    EXPECT_EQ(general(700, 20, 0), "Cancel");
}

// The question stands over the panel, its Quit away from Quit to Menu: a
// second click where the first was does nothing; Cancel and a right click
// go back to the menu, which stays open; Quit leaves.
TEST_F(Menus, QuitToMenuAsksAndItsQuitLeaves) {
    // Quit and Cancel are clicked at (240, 308) and (400, 308), while Quit to Menu is clicked at
    // (320, 348), so a double click there meets neither.
    const int quit_x = MENU_X + 20, cancel_x = MENU_X + 180, row = MENU_Y + 180;
    EXPECT_EQ(general_click(CENTRE_X, main_row(4)), "-");
    EXPECT_EQ(general_click(CENTRE_X, main_row(4)), "-") << "a second click where the first was";
    EXPECT_EQ(general_click(CENTRE_X, MENU_Y + 280), "-") << "Return to Game is out of reach";
    EXPECT_EQ(general(0, 0, 0), "-");
    EXPECT_TRUE(queued_text(QUIT_QUESTION));
    EXPECT_TRUE(queued_text(QUIT_LOST));
    general(0, 0, 2);
    EXPECT_EQ(general(0, 0, 0), "-") << "a right click answers the question, not the menu";
    EXPECT_EQ(general(0, 0, 0), "-");
    EXPECT_FALSE(queued_text(QUIT_QUESTION));
    EXPECT_TRUE(queued_text("Return to Game"));
    EXPECT_EQ(general_click(CENTRE_X, main_row(4)), "-");
    EXPECT_EQ(general_click(cancel_x, row), "-");
    EXPECT_EQ(general_click(CENTRE_X, main_row(4)), "-");
    EXPECT_EQ(general_click(quit_x, row), "Quit");
    // The next opening shows the menu, not the question.
    EXPECT_EQ(general(0, 0, 0), "-");
    EXPECT_FALSE(queued_text(QUIT_QUESTION));
}

TEST_F(Menus, TheQuitQuestionSaysWhatLeavingCosts) {
    const struct {
        bool netgame, server;
        const char* cost;
    } cases[] = {{false, false, QUIT_LOST}, {true, false, QUIT_JOINED}, {true, true, QUIT_HOSTED}};
    for (const auto& c : cases) {
        global.netgame = c.netgame;
        net.server = c.server;
        EXPECT_EQ(general_click(CENTRE_X, main_row(4)), "-");
        EXPECT_EQ(general(0, 0, 0), "-");
        EXPECT_TRUE(queued_text(c.cost)) << c.cost;
        // The box holds its words.
        for (const drawthing& d : drawqueue)
            if (d.str == c.cost) {
                // Finds the question's box by its colour, the fifth value of an entry. The text's
                // x is its centre, hence half the width to each side. If no such box were queued,
                // b would stay at -1 and the right edge would be -2, which fails the second check.
                std::vector<int> b(4, -1);
                for (const std::vector<int>& r : rounded_boxes())
                    if (r[4] == qf_rgb(20, 24, 30)) b = r;
                EXPECT_GE(d.x - normal.width(c.cost) / 2, b[0]);
                EXPECT_LE(d.x + normal.width(c.cost) / 2, b[0] + b[2]);
            }
        // Dismisses the question, so that the next case starts from the main page.
        general(0, 0, 2);
        general(0, 0, 0);
    }
    // TearDown resets global.netgame but not this flag.
    net.server = false;
}

TEST_F(Menus, ANetworkGameHasNoSaveButton) {
    global.netgame = true;
    EXPECT_EQ(general(0, 0, 0), "-");
    EXPECT_FALSE(queued_text("Save Game"));
    // The other buttons keep their rows: had Options moved up into the gap, this click would
    // return "Options".
    EXPECT_EQ(general_click(CENTRE_X, main_row(0)), "-");
}

TEST_F(Menus, SurrenderIsGreyedOutsideAHumansTurn) {
    // Player 0 is the one to move, since SetUp sets pturn to 0.
    player[0].controller = AI;
    EXPECT_EQ(general_click(CENTRE_X, main_row(3)), "-");
    EXPECT_TRUE(queued_text("Return to Game")) << "still the main page";
    player[0].controller = NET;
    EXPECT_EQ(general_click(CENTRE_X, main_row(3)), "-");
    EXPECT_TRUE(queued_text("Return to Game"));
}

// Rows stand at MENU_Y + 50 + 30 * player index, and surrendering to nobody takes the row after
// the last player: with two players, Player 2 is at + 80 and nobody at + 110.
TEST_F(Menus, TheSurrenderPageOfATwoPlayerGame) {
    EXPECT_EQ(general_click(CENTRE_X, main_row(3)), "-");
    EXPECT_EQ(general(0, 0, 0), "-");
    EXPECT_TRUE(queued_text("Surrender to Player 2"));
    EXPECT_FALSE(queued_text("Surrender to Player 1"));
    EXPECT_TRUE(queued_text("Give Control to AI"));
    EXPECT_TRUE(queued_text("Don't Surrender"));
    // Panel, then the tint behind Player 2 (Y + 80) and the white one behind
    // nobody (Y + 110).
    const auto boxes = rounded_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], (std::vector<int>{MENU_X - 40, MENU_Y, 280, 320, qf_rgb(128, 128, 128)}));
    EXPECT_EQ(boxes[1], (std::vector<int>{MENU_X - 10, MENU_Y + 80, 220, 20, player[1].tintcolor}));
    EXPECT_EQ(boxes[2],
              (std::vector<int>{MENU_X - 10, MENU_Y + 110, 220, 20, qf_rgb(255, 255, 255)}));
    // A right click does nothing here.
    general(0, 0, 2);
    EXPECT_EQ(general(0, 0, 0), "-");

    // A value that no row here gives, so the 1 below must come from the click.
    global.surrenderval = 5;
    EXPECT_EQ(general_click(CENTRE_X, MENU_Y + 90), "Surrender");
    EXPECT_EQ(global.surrenderval, 1);

    // The menu opens on its main page again.
    general_click(CENTRE_X, main_row(3));
    EXPECT_EQ(general_click(CENTRE_X, MENU_Y + 120), "Surrender");
    EXPECT_EQ(global.surrenderval, -1);

    general_click(CENTRE_X, main_row(3));
    // Giving control to the AI returns "Cancel", as closing the menu does; the change shows only
    // in the player's controller.
    EXPECT_EQ(general_click(CENTRE_X, MENU_Y + 170), "Cancel");
    EXPECT_EQ(player[0].controller, AI);
}

TEST_F(Menus, DontSurrenderGoesBackToTheMainPage) {
    general_click(CENTRE_X, main_row(3));
    // Don't Surrender lies where the main page has Return to Game, so "-" also shows that one
    // click is not taken by both pages.
    EXPECT_EQ(general_click(CENTRE_X, MENU_Y + 280), "-");
    EXPECT_EQ(general(0, 0, 0), "-");
    EXPECT_TRUE(queued_text("Return to Game"));
    EXPECT_FALSE(queued_text("Give Control to AI"));
    // Surrender stands on its own row again.
    EXPECT_EQ(general_click(CENTRE_X, main_row(3)), "-");
    EXPECT_EQ(general(0, 0, 0), "-");
    EXPECT_TRUE(queued_text("Don't Surrender"));
}

// Player 1 is to move and player 2 is out, so rows 1 and 2 stay blank and Dee keeps row 3, at 50 +
// 90 = 140. The value stored is the player's index, 3, not the place among the names shown.
TEST_F(Menus, APlayerOutOfTheGameLeavesAGapAndNetworkGamesNameTheOpponents) {
    fresh_world(6, 6);
    worldmap.force_numplayers(4);
    player[2].playing = false;
    game->pturn = 1;
    player[0].name = "Ann";
    player[3].name = "Dee";
    global.netgame = true;
    general_click(CENTRE_X, main_row(3));
    EXPECT_EQ(general(0, 0, 0), "-");
    EXPECT_TRUE(queued_text("Surrender to Ann"));
    EXPECT_TRUE(queued_text("Surrender to Dee"));
    EXPECT_FALSE(queued_text("Give Control to AI"));
    const auto boxes = rounded_boxes(); // panel, Ann (row 0), Dee (row 3), nobody (row 4)
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[1][1], MENU_Y + 50);
    EXPECT_EQ(boxes[2][1], MENU_Y + 140);
    EXPECT_EQ(boxes[3][1], MENU_Y + 170);
    EXPECT_EQ(general_click(CENTRE_X, MENU_Y + 150), "Surrender");
    EXPECT_EQ(global.surrenderval, 3);
}

TEST_F(Menus, ButtonsFollowAChangeOfScreenSize) {
    EXPECT_EQ(general_click(CENTRE_X, main_row(1)), "Options");
    global.screen_width = 1024;
    global.screen_height = 768;
    // Gives (432, 212) as the panel's centre and top. The old panel ended at x = 420, so buttons
    // left at their old places could not take this click.
    const int x = (1024 - 160) / 2 - 100 + 100, y = (768 - 24) / 2 - 160;
    EXPECT_EQ(general_click(x, y + 140), "Help");
}

TEST_F(Menus, TheSaveMenuListsTheSlotsAndSavesIntoOne) {
    mkdir("scripts", 0755);
    write_file("scripts/gamesaves.lua",
               read_file(std::string(QF_SOURCE_DIR) + "/scripts/gamesaves.lua"));
    lua_state::close_instance();
    mkdir("saves", 0755);
    write_file("saves/game1.sav", "savedgame {name = 'Old'}");
    write_file("saves/game2.sav", "savedgame {name = ''}");
    // The prompt is a plain function pointer, so the lambda can capture nothing and reaches these
    // as statics. They outlive the test, hence the clear.
    static std::vector<std::string> asked;
    static std::string answer;
    asked.clear();
    ask_save_title = [](int x, int y, const std::string& initial) {
        asked.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + initial);
        return answer;
    };

    EXPECT_EQ(save(0, 0, 0), 1);
    EXPECT_TRUE(queued_text("Choose a save slot"));
    EXPECT_TRUE(queued_text("Old"));
    EXPECT_TRUE(queued_text(UNTITLED_SAVE));
    EXPECT_TRUE(queued_text("Cancel"));
    EXPECT_EQ(rounded_boxes()[0],
              (std::vector<int>{SAVE_X, SAVE_Y, 200, 340, qf_rgb(128, 128, 128)}));

    // An empty slot starts with no name, Esc writes nothing.
    answer = TEXT_BOX_CANCEL;
    // Slots are 25 pixels apart: game0 at + 50, game1 at + 75, game2 at + 100. The prompt opens at
    // (SAVE_X + 20, SAVE_Y + 100) for each of them, and cancelling it still closes the menu.
    EXPECT_EQ(save_click(CENTRE_X, SAVE_Y + 50), 0);
    EXPECT_EQ(asked.back(), "240,218:");
    EXPECT_EQ(read_file("saves/game0.sav"), "");

    // The old title to edit; an untitled save starts empty.
    answer = "Evening";
    // Any value but 0 would do: the menu must have set the counter back to 0 by the time the save
    // is done.
    counter.store(7);
    EXPECT_EQ(save_click(CENTRE_X, SAVE_Y + 75), 0);
    EXPECT_EQ(asked.back(), "240,218:Old");
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(read_savefile_name("saves/game1.sav"), "Evening");
    EXPECT_EQ(save_click(CENTRE_X, SAVE_Y + 100), 0);
    EXPECT_EQ(asked.back(), "240,218:");

    // Reopened, the slot shows its new title.
    save(0, 0, 0);
    EXPECT_TRUE(queued_text("Evening"));
    // Slots 1 and 2 were both saved as "Evening", so it is the absence of "Old" that shows slot
    // 1's title was read again.
    EXPECT_FALSE(queued_text("Old"));
    EXPECT_EQ(save_click(CENTRE_X, SAVE_Y + 300), 0) << "Cancel";
    lua_state::close_instance();
}

TEST_F(Menus, AFailedSaveKeepsTheMenuOpenWithAMessage) {
    // A plain file named saves keeps the folder from being created, which makes the save fail.
    write_file("saves", "a file where the folder should be");
    ask_save_title = [](int, int, const std::string&) { return std::string("Evening"); };
    clear_particles();
    EXPECT_EQ(save_click(CENTRE_X, SAVE_Y + 50), 1);
    EXPECT_TRUE(log_has("Error saving game!"));
    // The message is drawn by the particles, not by the menu, so the menu's frame is cleared and
    // only the particles are drawn before looking for it.
    drawqueue.clear();
    do_particles();
    EXPECT_TRUE(queued_text("Error saving game!"));
    EXPECT_TRUE(queued_text("The game was not saved: A file is in the way of the folder saves/"));
    EXPECT_EQ(save(0, 0, 0), 1) << "still open";
    clear_particles();
}
