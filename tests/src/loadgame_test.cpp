/*
 * Runs the load-game screen without a display, feeding it mouse states and checking the state it
 * returns, the texts it queues, the globals it fills and the files it leaves. The tests write real
 * saves with save_game(), which then wipes the world, and call the screen once per tick(). The
 * screen keeps state between calls: the first tick after it was left builds it anew, so saves are
 * written before that tick, and each test ends by clicking Back.
 */
#include "loadgame.h"

#include "ai_profile.h"
#include "disk_faults.h"
#include "gamesaves.h"
#include "gamestate.h"
#include "luastate.h"
#include "mainloop.h"
#include "mainmenu.h"
#include "mapscan.h"
#include "mouse.h"
#include "platform/input_sim.h"
#include "screen_env.h"
#include "settings.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qf_test;

namespace {

// At 800 by 600: slot v at (260, 80 + 40 v), 140 by 25, its Delete button
// at (425, 82 + 40 v), 80 by 20; Back at (10, 570).
int slot_y(int v) {
    // This height lies inside both the slot and its Delete button, so x alone picks between them:
    // for slot 3 it is 212, within 200 to 225 and within 202 to 222.
    return 92 + 40 * v;
}
// These are the middles, 260 + 70 and 425 + 40. DELETE_X stays left of the question, which begins
// at 520.
const int SLOT_X = 330, DELETE_X = 465;
const int BACK_X = 60, BACK_Y = 580;
// The question about slot v: at (520, 62 + 40 v), 220 by 60; its Delete at
// (535, 94 + 40 v) and Cancel at (645, 94 + 40 v), 80 by 20 each.
int answer_y(int v) {
    return 104 + 40 * v;
}
const int CONFIRM_X = 575, CANCEL_X = 685;

// The whole text must match, so a message with a reason appended has to be asked for in full.
bool queued_text(const std::string& s) {
    for (const drawthing& d : drawqueue)
        if (d.str == s) return true;
    return false;
}

class LoadGame : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        load_test_fonts();
        game = gamestate::getinstance();
        // The game state outlives a test, so what an earlier one left in it is overwritten here.
        game->pturn = 0;
        game->time = 0;
        game->techlevel = 1;
        global.screen_width = 800;
        global.screen_height = 600;
        global.netgame = false;
        input::sim::release(input::K_Z);
        mkdir("scripts", 0755);
        write_file("scripts/gamesaves.lua",
                   read_file(std::string(QF_SOURCE_DIR) + "/scripts/gamesaves.lua"));
        lua_state::close_instance();
        mkdir("saves", 0755);
        mkdir("maps", 0755);
        put_mouse(0, 0, 0);
    }
    void TearDown() override {
        // Z has to be up before the click on Back: with Z held, that click would load the debug
        // save if there is one, instead of going to the title.
        input::sim::release(input::K_Z);
        // Back, so that the screen's next test starts with a rebuild.
        click(BACK_X, BACK_Y);
        lua_state::close_instance();
        unload_test_fonts();
        drawqueue.clear();
    }
    // Runs one pass of the screen with the mouse at x, y and button state b. The queue is emptied
    // just before the screen draws, so queued_text() afterwards sees this tick alone.
    // MENU_LOADGAME as the result means the screen stays.
    int32_t tick(int x, int y, int b) {
        put_mouse(x, y, b);
        check_mouse_stuff();
        drawqueue.clear();
        return do_gameload();
    }
    // The screen acts when the button comes up, so the second tick's result is the one that
    // counts. A test that must change something between press and release calls tick() twice
    // itself.
    int32_t click(int x, int y) {
        tick(x, y, 1);
        return tick(x, y, 0);
    }
    // A two-player game on "(2P) Isle" with a tank of player 1 on a beach, a
    // teleporter, player 1 in turn with 321 ticks left; saved to path.
    void save_game(const std::string& path, const std::string& title,
                   const std::string& mapname = "(2P) Isle") {
        fresh_world(5, 4);
        worldmap.set_name(mapname);
        paint(0, 0, SET_BUILDING, B_HQ, 0);
        paint(4, 3, SET_BUILDING, B_HQ, 1);
        paint(2, 2, SET_SHOAL, 0);
        paint(3, 0, SET_SPECIAL, S_TELEPORTER);
        for (int i = 0; i < NUM_PLAYERS; ++i) {
            player[i].everplaying = player[i].playing = i < 2;
            player[i].team = i + 1;
        }
        add_unit(1, T_TANK, 2, 2);
        game->pturn = 1;
        game->time = 321;
        gameoptions.time = 1000;
        gameoptions.funding = 2500;
        // An ASSERT in a helper returns from the helper alone: after a failed save the test is
        // marked failed but goes on, with the lines below skipped.
        ASSERT_TRUE(save_game_to_file(title, path));
        // World, options and turn are set to something else than what was saved, so that the saved
        // values can come back only through a load.
        fresh_world(10, 10);
        gameoptions.reset();
        game->pturn = 0;
    }
    TempDir dir;
};

} // namespace

TEST_F(LoadGame, SlotsShowTheirTitlesAndEmptyOnesDoNothing) {
    save_game("saves/game0.sav", "Evening");
    save_game("saves/game4.sav", "Morning");
    write_file("saves/game5.sav", "savedgame {name = ''}");
    write_file("saves/game6.sav", "not a saved game");
    // Any value other than the default of 4000 would do; it makes the reset visible.
    gameoptions.funding = 77;
    EXPECT_EQ(tick(0, 0, 0), MENU_LOADGAME);
    EXPECT_EQ(gameoptions.funding, 4000) << "options reset on entry";
    EXPECT_TRUE(queued_text("Evening"));
    EXPECT_TRUE(queued_text("Morning"));
    EXPECT_TRUE(queued_text(UNTITLED_SAVE));
    EXPECT_TRUE(queued_text("Back"));
    EXPECT_TRUE(queued_text("Delete"));
    EXPECT_EQ(click(SLOT_X, slot_y(1)), MENU_LOADGAME) << "an empty slot";
    EXPECT_EQ(click(SLOT_X, slot_y(6)), MENU_LOADGAME) << "an unreadable one";
    EXPECT_EQ(click(BACK_X, BACK_Y), MENU_TITLE);
}

TEST_F(LoadGame, AClickedSlotResumesTheSavedGame) {
    save_game("saves/game3.sav", "Evening");
    std::string profile;
    // One line per unit type, its weight and then its limit: "1 9" for the first, "2 9" for the
    // second. Rising weights and a constant limit show that neither column nor the first line is
    // mixed up.
    for (int t = 0; t < NUM_UNITS; ++t) profile += std::to_string(t + 1) + " 9\n";
    write_file("maps/Isle.ai", profile);
    theai = _ai_type();
    // Emptied so that the load has to find them again on the map: the shoal at (2, 2) and the
    // teleporter at (3, 0).
    beaches.clear();
    teleports.clear();
    counter.store(9);

    tick(0, 0, 0);
    EXPECT_EQ(click(SLOT_X, slot_y(3)), STATUS_GAME);
    EXPECT_EQ(worldmap.get_name(), "(2P) Isle");
    EXPECT_EQ(game->pturn, 1);
    EXPECT_EQ(game->loaded_time, 321);
    EXPECT_TRUE(game->loaded_from_file);
    EXPECT_TRUE(game->game_just_started);
    EXPECT_EQ(gameoptions.time, 1000);
    EXPECT_EQ(gameoptions.funding, 2500);
    EXPECT_EQ(living_unit_here(2, 2)->owner, 1);
    EXPECT_EQ(theai.weight[0], 1) << "the map's own profile";
    EXPECT_EQ(theai.limit[NUM_UNITS - 1], 9);
    EXPECT_EQ(teleports.size(), 1u);
    EXPECT_FALSE(beaches.empty());
    EXPECT_EQ(counter.load(), 0);
    // The screen starts afresh next time.
    EXPECT_EQ(tick(0, 0, 0), MENU_LOADGAME);
    EXPECT_EQ(gameoptions.funding, 4000);
}

TEST_F(LoadGame, AMapNameThatIsNoFileNameGivesTheDefaultProfile) {
    save_game("saves/game0.sav", "Sly", "(2P) ../../etc/passwd");
    // The default profile has weight 0 here, so a leftover 5 would show that no profile was set.
    theai.weight[0] = 5;
    std::remove("ai_error.txt");
    tick(0, 0, 0);
    EXPECT_EQ(click(SLOT_X, slot_y(0)), STATUS_GAME);
    EXPECT_EQ(theai.weight[0], 0);
    EXPECT_EQ(read_file("ai_error.txt"), "Couldn't find maps/.ai, using default instead.\n");

    // A leading "(", digits, "P) " is dropped, and only in that exact form: "(P) odd" lacks the
    // digits and "(2P)Isle" the blank, so both stay whole. A rest with a slash, a backslash or a
    // control character, or that is "..", gives an empty name.
    const struct {
        const char* map;
        const char* profile;
    } names[] = {
        {"(2P) Isle", "Isle"},
        {"(4P) Two Rivers", "Two Rivers"},
        {"(12P) Big", "Big"},
        {"Isle", "Isle"},
        {"(2P) ", ""},
        {"(2P) a/b", ""},
        {"(2P) a\\b", ""},
        {"(2P) ..", ""},
        {"(2P) tab\there", ""},
        {"(P) odd", "(P) odd"},
        {"(2P)Isle", "(2P)Isle"},
        {"", ""},
    };
    for (const auto& n : names) EXPECT_EQ(profile_for_map(n.map), n.profile) << n.map;
}

// Delete asks beside its slot, right of every Delete button, so a second
// click on the same place deletes nothing; only the question's Delete
// removes the file.
TEST_F(LoadGame, DeleteAsksFirstAndCancelKeepsTheFile) {
    save_game("saves/game2.sav", "Evening");
    save_game("saves/game5.sav", "Morning");
    auto deletes = [] {
        int n = 0;
        for (const drawthing& d : drawqueue) n += d.str == "Delete";
        return n;
    };
    tick(0, 0, 0);
    EXPECT_EQ(deletes(), 2) << "empty slots have no Delete";
    EXPECT_FALSE(queued_text(DELETE_QUESTION));

    for (int again = 0; again < 2; ++again) EXPECT_EQ(click(DELETE_X, slot_y(2)), MENU_LOADGAME);
    EXPECT_EQ(access("saves/game2.sav", F_OK), 0) << "asked, not deleted";
    EXPECT_TRUE(queued_text(DELETE_QUESTION));
    EXPECT_TRUE(queued_text("Cancel"));
    // While it asks, the slots neither load nor ask again.
    EXPECT_EQ(click(SLOT_X, slot_y(5)), MENU_LOADGAME);
    click(DELETE_X, slot_y(5));
    EXPECT_EQ(access("saves/game5.sav", F_OK), 0);

    click(CANCEL_X, answer_y(2));
    EXPECT_EQ(access("saves/game2.sav", F_OK), 0);
    // Checked on a further tick, which is drawn wholly after the click took effect.
    tick(0, 0, 0);
    EXPECT_FALSE(queued_text(DELETE_QUESTION));
    EXPECT_TRUE(queued_text("Evening"));
    EXPECT_EQ(deletes(), 2);

    click(DELETE_X, slot_y(2));
    click(CONFIRM_X, answer_y(2));
    EXPECT_NE(access("saves/game2.sav", F_OK), 0);
    tick(0, 0, 0);
    EXPECT_FALSE(queued_text("Evening"));
    EXPECT_FALSE(queued_text(DELETE_QUESTION));
    EXPECT_EQ(deletes(), 1);
    EXPECT_EQ(click(SLOT_X, slot_y(2)), MENU_LOADGAME);
    // Where an empty slot's Delete would be, nothing asks.
    click(DELETE_X, slot_y(7));
    EXPECT_FALSE(queued_text(DELETE_QUESTION));
    EXPECT_EQ(access("saves/game5.sav", F_OK), 0);
}

// A file Delete can't remove keeps its slot, and the screen says why.
TEST_F(LoadGame, ADeleteThatLeavesTheFileKeepsTheSlotAndSaysWhy) {
    qf_test::SmallDisk disk(1 << 20);
    if (!disk.ready()) GTEST_SKIP() << disk.why_not();
    mkdir("scripts", 0755);
    write_file("scripts/gamesaves.lua",
               read_file(std::string(QF_SOURCE_DIR) + "/scripts/gamesaves.lua"));
    mkdir("saves", 0755);
    save_game("saves/game3.sav", "Evening");
    const std::string old = read_file("saves/game3.sav");
    // Done last, since the script and the save must be written first; from here on the file can't
    // be removed.
    ASSERT_TRUE(disk.make_read_only());
    tick(0, 0, 0);
    click(DELETE_X, slot_y(3));
    click(CONFIRM_X, answer_y(3));
    tick(0, 0, 0);
    EXPECT_TRUE(queued_text("Evening"));
    EXPECT_TRUE(queued_text(std::string(DELETE_FAILED) + "The folder saves/ is read-only"));
    EXPECT_EQ(read_file("saves/game3.sav"), old);
    // The disk is a local object and goes when the test body ends, before TearDown() runs, so the
    // screen is left while the disk still exists.
    click(BACK_X, BACK_Y);
}

TEST_F(LoadGame, HoldingZLoadsTheDebugSave) {
    tick(0, 0, 0);
    input::sim::press(input::K_Z);
    // No debug save yet: every tick tries again.
    EXPECT_EQ(tick(0, 0, 0), MENU_LOADGAME);
    EXPECT_EQ(tick(0, 0, 0), MENU_LOADGAME);
    size_t tries = 0;
    // Counts the message in the log: each find starts at the last hit plus one, so no hit is
    // counted twice.
    for (size_t at = 0; (at = log_text().find("Error loading save file saves/gamedebug.sav", at)) !=
                        std::string::npos;
         ++at)
        ++tries;
    EXPECT_EQ(tries, 2u);

    save_game(DEBUG_SAVE_PATH, "Debuggery");
    EXPECT_EQ(tick(0, 0, 0), STATUS_GAME);
    EXPECT_EQ(game->pturn, 1);

    // Z held as a click ends: a clicked slot is the one loaded, Back loads
    // the debug save.
    save_game("saves/game1.sav", "Evening", "(2P) Other");
    // Z is up for the entering tick and for the press, since a held Z would load the debug save on
    // either. It goes down just before the release, where click and key compete.
    input::sim::release(input::K_Z);
    tick(0, 0, 0);
    tick(SLOT_X, slot_y(1), 1);
    input::sim::press(input::K_Z);
    EXPECT_EQ(tick(SLOT_X, slot_y(1), 0), STATUS_GAME);
    EXPECT_EQ(worldmap.get_name(), "(2P) Other");
    input::sim::release(input::K_Z);
    tick(0, 0, 0);
    tick(BACK_X, BACK_Y, 1);
    input::sim::press(input::K_Z);
    EXPECT_EQ(tick(BACK_X, BACK_Y, 0), STATUS_GAME);
    EXPECT_EQ(worldmap.get_name(), "(2P) Isle");
}

TEST_F(LoadGame, ARefusedSaveKeepsThePlayerOnTheScreen) {
    save_game("saves/game0.sav", "Evening");
    std::string text = read_file("saves/game0.sav");
    // Both texts are 14 characters long, so nothing else in the file moves. The first match is
    // player 0's, as the logged error confirms. Were the text absent, find() would give npos and
    // replace() would throw.
    text.replace(text.find("controller = 0"), 14, "controller = 2");
    write_file("saves/game0.sav", text);
    tick(0, 0, 0);
    EXPECT_FALSE(queued_text(SAVE_REFUSED));
    EXPECT_EQ(click(SLOT_X, slot_y(0)), MENU_LOADGAME);
    EXPECT_TRUE(log_has("Error loading save file saves/game0.sav: Couldn't set up player 0, "
                        "because its controller was out of bounds (2)"));
    EXPECT_TRUE(queued_text("Evening"));
    // Still the 10 by 10 world that save_game() left, not the saved 5 by 4 one: a refused load
    // doesn't touch the map.
    EXPECT_EQ(worldmap.get_name(), "newmap");
    EXPECT_EQ(worldmap.get_length(), 10);
    // The player sees it, until he leaves the screen.
    EXPECT_TRUE(queued_text(SAVE_REFUSED));
    EXPECT_EQ(tick(0, 0, 0), MENU_LOADGAME);
    EXPECT_TRUE(queued_text(SAVE_REFUSED));
    EXPECT_EQ(click(BACK_X, BACK_Y), MENU_TITLE);
    tick(0, 0, 0);
    EXPECT_FALSE(queued_text(SAVE_REFUSED));
}
