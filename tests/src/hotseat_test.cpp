#include "hotseat.h"
#include "hotseat_internal.h"

#include "ai_profile.h"

#include "gamestate.h"
#include "mainmenu.h"
#include "maplist.h"
#include "mouse.h"
#include "screen_env.h"
#include "settings.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qf_test;

namespace {

class Hotseat : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        load_test_fonts();
        fresh_world(4, 4);
        game = gamestate::getinstance();
        global.screen_width = 800;
        global.screen_height = 600;
        global.maporder = 0;
        global.lastmap.clear();
        character.clear();
        for (const char* n : {"Crimson", "Cobalt", "Pine"}) {
            character.push_back(std::make_unique<_character>());
            character.back()->setname(n);
            character.back()->setdescription(std::string(n) + " army");
        }
        mkdir("maps", 0755);
        write_file("maps/four.map", "4 2 4\n400 0 400 1 400 2 400 3\n3 -1 3 -1 3 -1 3 -1\n-1\n");
        // Player 3's factory and tank on a two-player map.
        write_file("maps/duo.map", "3 2 2\n400 0 400 1 402 3\n3 -1 3 -1 3 -1\n2 1 1 3\n-1\n");
        write_file("maps/broken.map", "3 2 7\n");
        put_mouse(0, 0, 0);
    }
    void TearDown() override {
        // Back, so that the screen's next test starts with a rebuild.
        tick(0, 0, 0);
        click(50, 580);
        unload_test_fonts();
        drawqueue.clear();
        character.clear();
        for (_character*& c : currentcharacter) c = nullptr;
    }
    int32_t tick(int x, int y, int b) {
        put_mouse(x, y, b);
        check_mouse_stuff();
        drawqueue.clear();
        return do_load();
    }
    int32_t click(int x, int y) {
        tick(x, y, 1);
        return tick(x, y, 0);
    }
    int32_t rclick(int x, int y) {
        tick(x, y, 2);
        return tick(x, y, 0);
    }
    bool queued_text(const std::string& s) {
        for (const drawthing& d : drawqueue)
            if (d.str == s) return true;
        return false;
    }
    TempDir dir;
};

// The 800 by 600 layout: the map list's rows, its buttons, Start, and the
// slots' controller, army and colour buttons.
const int CHANGE_X = 500, CHANGE_Y = 570;
const int OK_X = 460, OK_Y = 585, CANCEL_X = 550;
int row_y(int r) {
    return 410 + 13 * r + 6;
}
const int ROW_X = 480;
const int START_X = 700, START_Y = 575;
int slot_y(int i) {
    return i * 116 + 36;
}

} // namespace

TEST_F(Hotseat, RebuildGivesTeamsArmiesAndDistinctColours) {
    global.lastmap = "(4P) four";
    EXPECT_EQ(tick(0, 0, 0), MENU_HOTSEAT);
    EXPECT_EQ(maplist, (std::vector<std::string>{"(0P) broken", "(2P) duo", "(4P) four"}));
    EXPECT_EQ(worldmap.get_name(), "(4P) four");
    const int army[] = {0, 1, 2, 0};
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        EXPECT_EQ(player[i].team, i + 1);
        EXPECT_EQ(player[i].number, army[i]);
        EXPECT_EQ(currentcharacter[i], character[army[i]].get());
        EXPECT_TRUE(player[i].playing);
    }
    // Slot 3 shares slot 0's army, so it starts on the second colour.
    EXPECT_EQ(player[0].tintcolor, player_color(0, 0));
    EXPECT_EQ(player[3].tintcolor, player_color(0, 1));
    EXPECT_TRUE(queued_text("  Start!"));
    EXPECT_TRUE(queued_text("Tech Level: 3"));
    EXPECT_TRUE(queued_text("Derricks Last: 10 Turns"));

    // Slot 0's colour up: 1 is slot 3's, so 2; down: 1 again, so 0.
    click(295, slot_y(0) + 16);
    EXPECT_EQ(player[0].tintcolor, player_color(0, 2));
    rclick(295, slot_y(0) + 16);
    EXPECT_EQ(player[0].tintcolor, player_color(0, 0));

    // Slot 2's army past the last: random (white, no character); then army 0
    // on its fourth colour, which nobody holds.
    click(80, slot_y(2) + 45);
    EXPECT_EQ(player[2].number, -1);
    EXPECT_EQ(currentcharacter[2], nullptr);
    EXPECT_EQ(player[2].tintcolor, qf_rgb(255, 255, 255));
    click(80, slot_y(2) + 45);
    EXPECT_EQ(player[2].number, 0);
    EXPECT_EQ(player[2].tintcolor, player_color(0, -1));
    rclick(80, slot_y(2) + 45);
    rclick(80, slot_y(2) + 45);
    EXPECT_EQ(player[2].number, 2) << "below random comes the last army";

    // Teams wrap both ways.
    click(170, slot_y(0) + 50);
    EXPECT_EQ(player[0].team, 2);
    rclick(170, slot_y(0) + 50);
    rclick(170, slot_y(0) + 50);
    EXPECT_EQ(player[0].team, 4);

    // Back: the title menu, and a rebuild on the next entry.
    EXPECT_EQ(click(50, 580), MENU_TITLE);
    EXPECT_EQ(tick(0, 0, 0), MENU_HOTSEAT);
    EXPECT_EQ(player[0].team, 1);
    EXPECT_EQ(player[0].tintcolor, player_color(0, 0));
}

TEST(AssignTint, StepsPastColoursOfOtherPlayersOfTheMap) {
    fresh_world(2, 2);
    worldmap.force_numplayers(3);
    struct Case {
        int armies[4];
        int start_variant; // of slot 0
        int dir;
        int taken[3]; // variants of slots 1..3 (their armies above)
        int expected;
    } cases[] = {
        {{0, 0, 0, 0}, 0, 1, {0, 1, 3}, 2}, // 0 and 1 taken
        // 1 and 0 taken; 3 is slot 3's, which doesn't play on a three-player map.
        {{0, 0, 0, 0}, 1, -1, {0, 1, 3}, 3},
        {{0, 1, 2, 0}, 0, 1, {0, 0, 0}, 0},   // other armies' colours never clash
        {{0, 1, 2, 0}, 4, 1, {0, 0, 0}, 0},   // above 3 starts again at 0
        {{0, 0, 1, 0}, -1, 1, {0, 0, 3}, -1}, // the fourth colour, free
        {{0, 0, 1, 0}, -1, 1, {3, 0, 3}, 0},  // -1 is the colour of 3: on to 0
    };
    for (const Case& c : cases) {
        int colors[4] = {c.start_variant, c.taken[0], c.taken[1], c.taken[2]};
        for (int i = 0; i < 4; ++i) {
            player[i].number = c.armies[i];
            player[i].tintcolor = player_color(c.armies[i], colors[i]);
        }
        assign_tintcolor(0, colors, c.dir);
        EXPECT_EQ(colors[0], c.expected) << c.start_variant << " " << c.dir;
        EXPECT_EQ(player[0].tintcolor, player_color(c.armies[0], c.expected));
    }
}

TEST_F(Hotseat, GameOptionsStepAndWrap) {
    reset_game_options();
    struct Case {
        int option;
        int dir;
        int steps;
        const char* text;
    } cases[] = {
        {OPT_STARTING_CASH, 1, 0, "Starting Cash: 0"},
        {OPT_STARTING_CASH, -1, 1, "Starting Cash: 50000"},
        {OPT_STARTING_CASH, 1, 1, "Starting Cash: 0"},
        {OPT_STARTING_CASH, 1, 3, "Starting Cash: 15000"},
        {OPT_FUNDS_PER_BUILDING, 1, 0, "Funds per Building: 4000"},
        {OPT_FUNDS_PER_BUILDING, -1, 3, "Funds per Building: 1000"},
        {OPT_FUNDS_PER_BUILDING, -1, 1, "Funds per Building: 10000"},
        {OPT_FUNDS_PER_BUILDING, 1, 1, "Funds per Building: 1000"},
        {OPT_SHOW_DAMAGE, 1, 0, "Show Attacking Damage: Yes"},
        {OPT_SHOW_DAMAGE, -1, 1, "Show Attacking Damage: No"},
        {OPT_SHOW_DAMAGE, 1, 1, "Show Attacking Damage: Yes"},
        {OPT_TIME_LIMIT, 1, 0, "Turn Time Limit: None"},
        {OPT_TIME_LIMIT, 1, 1, "Turn Time Limit: 20 seconds"},
        {OPT_TIME_LIMIT, -1, 1, "Turn Time Limit: None"},
        {OPT_TIME_LIMIT, -1, 1, "Turn Time Limit: 300 seconds"},
        {OPT_TIME_LIMIT, 1, 1, "Turn Time Limit: None"},
        {OPT_TECH_LEVEL, 1, 0, "Tech Level: 3"},
        {OPT_TECH_LEVEL, 1, 1, "Tech Level: 1"},
        {OPT_TECH_LEVEL, -1, 1, "Tech Level: 3"},
        {OPT_DERRICKS, 1, 0, "Derricks Last: 10 Turns"},
        {OPT_DERRICKS, 1, 4, "Derricks Last: 30 Turns"},
        {OPT_DERRICKS, 1, 1, "Derricks Last: Forever"},
        {OPT_DERRICKS, -1, 1, "Derricks Last: 30 Turns"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.steps; ++i) step_game_option(c.option, c.dir);
        EXPECT_EQ(game_option_text(c.option), c.text);
    }
    // Every player starts with the cash shown; the time limit is in ticks.
    for (const _player& p : player) EXPECT_EQ(p.cash, 15000);
    step_game_option(OPT_TIME_LIMIT, 1);
    EXPECT_EQ(gameoptions.time, 1000);
    EXPECT_EQ(game->techlevel, 3);
    EXPECT_EQ(game->cashturns, 30);

    reset_game_options();
    EXPECT_EQ(player[2].cash, 0);
    EXPECT_EQ(gameoptions.funding, 4000);
    EXPECT_TRUE(gameoptions.show_damage);
    EXPECT_EQ(gameoptions.time, NO_TIME_LIMIT);
}

TEST_F(Hotseat, OptionButtonsStepOnClicks) {
    tick(0, 0, 0);
    const int x = 500, y = 390 + 10; // the option column, starting cash first
    click(x, y);
    EXPECT_EQ(player[3].cash, 5000);
    rclick(x, y);
    rclick(x, y);
    EXPECT_EQ(player[0].cash, 50000);
    tick(0, 0, 0);
    EXPECT_TRUE(queued_text("Starting Cash: 50000"));
    click(x, y + 4 * 22);
    EXPECT_EQ(game->techlevel, 1);
}

// The list opens on Change map; every click previews, a click below the
// last row keeps the map shown, Cancel goes back to the confirmed map, and a
// map that can't be played on is shown empty with no Start.
TEST_F(Hotseat, MapListPreviewsAndConfirms) {
    global.lastmap = "(4P) four";
    tick(0, 0, 0);
    player[1].cash = 7000;
    click(CHANGE_X, CHANGE_Y);
    tick(0, 0, 0);
    // Labelled while the list is open, but not offered.
    EXPECT_TRUE(queued_text("  Start!"));
    EXPECT_EQ(click(START_X, START_Y), MENU_HOTSEAT);
    EXPECT_TRUE(queued_text("(2P) duo"));
    click(ROW_X, row_y(1));
    EXPECT_EQ(worldmap.get_name(), "(2P) duo");
    EXPECT_EQ(worldmap.get_length(), 3);
    EXPECT_EQ(player[1].cash, 7000); // a map change keeps the slots
    EXPECT_FALSE(player[2].playing);
    click(ROW_X, row_y(5));
    EXPECT_EQ(worldmap.get_name(), "(2P) duo");
    click(OK_X, OK_Y);
    tick(0, 0, 0);
    EXPECT_TRUE(queued_text("  Start!"));

    click(CHANGE_X, CHANGE_Y);
    click(ROW_X, row_y(2));
    EXPECT_EQ(worldmap.get_name(), "(4P) four");
    click(CANCEL_X, OK_Y);
    tick(0, 0, 0);
    EXPECT_EQ(worldmap.get_name(), "(2P) duo");

    click(CHANGE_X, CHANGE_Y);
    click(ROW_X, row_y(0));
    click(OK_X, OK_Y);
    tick(0, 0, 0);
    EXPECT_EQ(worldmap.get_name(), "(0P) broken");
    EXPECT_EQ(worldmap.get_length(), 0);
    EXPECT_FALSE(queued_text("  Start!"));
    EXPECT_EQ(click(START_X, START_Y), MENU_HOTSEAT);
}

TEST_F(Hotseat, NoMapsOffersNoStart) {
    for (const char* f : {"maps/four.map", "maps/duo.map", "maps/broken.map"}) std::remove(f);
    tick(0, 0, 0);
    EXPECT_TRUE(queued_text("NO MAPS FOUND!"));
    EXPECT_FALSE(queued_text("  Start!"));
    EXPECT_FALSE(queued_text("Change map"));
    EXPECT_EQ(click(START_X, START_Y), MENU_HOTSEAT);
}

TEST_F(Hotseat, StartTurnsTheSetUpIntoAGame) {
    global.lastmap = "(2P) duo";
    tick(0, 0, 0);
    click(200, slot_y(1) + 5); // slot 1: computer player
    // Slot 1 random: its army is chosen at Start.
    rclick(80, slot_y(1) + 45);
    rclick(80, slot_y(1) + 45);
    ASSERT_EQ(player[1].number, -1);
    click(500, 400); // cash 5000
    player[2].number = 0;
    std::string profile;
    for (int t = 0; t < NUM_UNITS; ++t) profile += std::to_string(t + 5) + " 2\n";
    write_file("maps/duo.ai", profile);
    write_file("qfdebug.txt", "");
    EXPECT_EQ(click(START_X, START_Y), STATUS_GAME);

    EXPECT_EQ(global.lastmap, "(2P) duo");
    EXPECT_TRUE(log_has("Starting game:\n  2 players\n  Selected map: (2P) duo\n"));
    EXPECT_EQ(player[0].controller, HUMAN);
    EXPECT_EQ(player[1].controller, AI);
    ASSERT_GE(player[1].number, 0);
    ASSERT_LT(player[1].number, 3);
    EXPECT_EQ(currentcharacter[1], character[player[1].number].get());
    // The first free colour of its army: slot 0 holds army 0's first.
    const int v = player[1].number == 0 ? 1 : 0;
    EXPECT_EQ(player[1].tintcolor, player_color(player[1].number, v));
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        EXPECT_EQ(player[i].playing, i < 2) << i;
        EXPECT_EQ(player[i].everplaying, i < 2) << i;
        EXPECT_EQ(player[i].cash, 5000);
    }
    EXPECT_TRUE(game->game_just_started);
    EXPECT_FALSE(game->loaded_from_file);
    EXPECT_EQ(game->state, START_TURN_SYNC);
    EXPECT_EQ(theai.weight[3], 8) << "the map's production profile, by its bare name";
    // Player 3 doesn't play: his factory becomes neutral, his tank stays.
    EXPECT_EQ(worldmap.get_tile(2, 0)->owner, -1);
    EXPECT_TRUE(
        log_has("Player 3 does not play on (2P) duo: the building on tile 2, 0 becomes neutral"));
    EXPECT_EQ(worldmap.get_tile(2, 1)->unit, 300);
    EXPECT_EQ(worldmap.get_tile(0, 0)->owner, 0);

    // The next entry is a rebuild.
    EXPECT_EQ(tick(0, 0, 0), MENU_HOTSEAT);
    EXPECT_EQ(player[0].cash, 0);
    EXPECT_EQ(player[1].number, 1);
}
