/*
 * Drives the unit purchase panel frame by frame with a simulated mouse and keyboard, and checks
 * what it draws, buys and sends. A frame sets the input, lets the input code sample it, then calls
 * do_unitmenu(), whose result is 0 while the panel stays open, 1 after a purchase and -1 after
 * closing. A click takes two frames, press and release, and the panel keeps its state between
 * frames, so a test that wants a fresh opening has to close it first. Results are read from the
 * global drawqueue, player[0], the map and the two lists of recorded messages.
 */
#include "buildmenu.h"

#include "gamestate.h"
#include "graphics.h"
#include "keys.h"
#include "mouse.h"
#include "net_fixture.h"
#include "networking.h"
#include "platform/input_sim.h"
#include "screen_env.h"
#include "settings.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <vector>

using namespace qf_test;

namespace {

// One inner vector per message, one int per byte. They stand at file scope because the recorders
// are free functions without access to the fixture, so SetUp() has to empty them for each test.
std::vector<std::vector<int>> sent_to_all, sent_to_host;
void record_all(VxBytes& m) {
    sent_to_all.push_back(bytes_of(m));
}
void record_host(VxBytes& m) {
    sent_to_host.push_back(bytes_of(m));
}

// Puts player 0's factory on tile (1, 1) with the world, screen sizes, cash and network hooks in a
// known state. The pixel helpers below hold only for this building position and a camera at the
// map's origin.
class BuildMenu : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        load_test_fonts();
        fresh_world(8, 8);
        offer_table();
        game = gamestate::getinstance();
        game->techlevel = 3;
        game->old_mouse_location = _loc(7, 9);
        global.screen_width = 800;
        global.screen_height = 600;
        global.netgame = false;
        net.server = false;
        SIDEBAR_WIDTH = 160;
        BOTTOMBAR_HEIGHT = 60;
        worldmap.camera = _camera();
        // Tile (1, 1) has all eight neighbours on the map, so each of the nine squares in the
        // panel stands for a real tile.
        paint(1, 1, SET_BUILDING, B_FACTORY, 0);
        player[0].cash = 5000;
        sent_to_all.clear();
        sent_to_host.clear();
        netsends.to_all = record_all;
        netsends.to_host = record_host;
        // No button or key is down at the start, so the first frame can't take a leftover press
        // for a new one.
        put_mouse(0, 0, 0);
        input::sim::release(input::K_ESC);
    }
    void TearDown() override {
        // Released before the closing frames below, so that a test that stopped early with Esc
        // down doesn't pass it on to the next one.
        input::sim::release(input::K_ESC);
        // Closed, so that the next test opens the menu afresh.
        tick(CLOSE_X, CLOSE_Y, 1);
        // The close box acts on the release, so the press alone would leave the panel open.
        tick(CLOSE_X, CLOSE_Y, 0);
        // A default-constructed value takes the recorders out again.
        netsends = _netsends();
        global.netgame = false;
        unload_test_fonts();
        drawqueue.clear();
    }
    // Runs one frame and returns the panel's result. The mouse and the keys have to be sampled
    // before do_unitmenu(), which acts on the sampled state. Emptying the queue just before the
    // call means that it afterwards holds this frame's drawing and nothing older.
    int32_t tick(int x, int y, int b, int building = B_FACTORY, int tx = 1, int ty = 1) {
        put_mouse(x, y, b);
        check_mouse_stuff();
        check_closing_keys();
        drawqueue.clear();
        return do_unitmenu(building, tx, ty, 0);
    }
    // Returns the result of the release frame; that of the press frame is dropped. After it the
    // queue shows the release frame.
    int32_t click(int x, int y) {
        tick(x, y, 1);
        return tick(x, y, 0);
    }
    std::vector<std::string> texts() {
        std::vector<std::string> v;
        for (const drawthing& d : drawqueue)
            if (!d.str.empty()) v.push_back(d.str);
        return v;
    }
    // The description box's text (the type's description, or why a purchase
    // was refused).
    const drawthing* description() {
        // The pointer goes into drawqueue, so it dies with the next tick(), which empties the
        // queue. Null means that this frame drew no description.
        for (const drawthing& d : drawqueue)
            if (d.type == MULTILINE_TEXTOUT_EX) return &d;
        return nullptr;
    }
    // Compares whole strings, so "Tank" isn't found inside a longer description that mentions it.
    bool shows(const std::string& s) {
        for (const std::string& t : texts())
            if (t == s) return true;
        return false;
    }
    TempDir dir;

public:
    // A factory at tile (1, 1) opens the panel at (32, 32).
    static const int CLOSE_X = 50, CLOSE_Y = 52;
};

// The middle of row j: the panel's top at 32, the list 78 below it, 20 pixels a row and 7 to get
// inside the row. Row 2 gives 32 + 78 + 40 + 7 = 157.
int item_y(int j) {
    return 32 + 78 + 20 * j + 7;
}
const int ITEM_X = 100;
// The squares form a 3 by 3 grid, numbered row by row, 19 pixels apart; the 9 leads to a square's
// middle. With the building on (1, 1), square s is tile (s % 3, s / 3): square 5 is at x = 32 + 80
// + 38 + 9 = 159 and means tile (2, 1). Square 4 is the building itself.
int square_x(int s) {
    return 32 + 80 + 19 * (s % 3) + 9;
}
int square_y(int s) {
    return 32 + 10 + 19 * (s / 3) + 9;
}

} // namespace

TEST(BuildPos, ARandomFreeSquareOtherThanTheBuildingsOwn) {
    // With no neighbour free the answer falls back to 4, the building's own square, so a caller
    // can tell this case apart.
    bool none[9] = {false, false, false, false, true, false, false, false, false};
    EXPECT_EQ(random_buildpos(none), 4);
    bool one[9] = {false, false, false, false, true, false, false, true, false};
    // Repeated because the choice is random: a single call could hit 7 by luck even if 4 were
    // among the candidates.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(random_buildpos(one), 7);
    bool all[9] = {true, true, true, true, true, true, true, true, true};
    bool seen[9] = {};
    // With eight equally likely squares, the chance that 400 draws miss one of them is about 8 *
    // (7/8)^400, below 1e-22, so a failure here isn't bad luck.
    for (int i = 0; i < 400; ++i) seen[random_buildpos(all)] = true;
    for (int s = 0; s < 9; ++s) EXPECT_EQ(seen[s], s != 4) << s;
}

TEST_F(BuildMenu, OffersByTechLevelAndArmy) {
    game->techlevel = 1;
    EXPECT_EQ(tick(0, 0, 0), 0);
    EXPECT_TRUE(shows("Infantry"));
    EXPECT_TRUE(shows("Tank"));
    EXPECT_FALSE(shows("Artillery"));
    EXPECT_FALSE(shows("Gunship"));
    EXPECT_FALSE(shows("Truck")); // not in army 0
    // Closed before the tech level changes, so that the next frame is a new opening under level 2.
    EXPECT_EQ(click(CLOSE_X, CLOSE_Y), -1);

    game->techlevel = 2;
    tick(0, 0, 0);
    EXPECT_TRUE(shows("Artillery"));
    // Over an item: its name, price and description.
    tick(ITEM_X, item_y(2), 0);
    EXPECT_TRUE(shows("Price: 3000"));
    click(CLOSE_X, CLOSE_Y);

    // An airfield whose aircraft all need a higher tech level: only the close button.
    paint(1, 1, SET_BUILDING, B_AIRFIELD, 0);
    tick(0, 0, 0, B_AIRFIELD);
    EXPECT_FALSE(shows("Gunship"));
    // An empty offer is no reason to close: the panel stays until the player closes it.
    EXPECT_EQ(tick(0, 0, 0, B_AIRFIELD), 0);
}

TEST_F(BuildMenu, BuysWhatThePlayerCanPayOnTheChosenSquare) {
    // An opponent's unit on tile (0, 0), which is square 0.
    add_unit(1, T_TANK, 0, 0);
    tick(0, 0, 0);
    // Square 0 holds a unit: it can't be chosen; square 8 is chosen here.
    click(square_x(0), square_y(0));
    click(square_x(8), square_y(8));
    // Artillery costs 3000 of 5000, the tank 2000: both can be paid.
    player[0].cash = 1999;
    // One short of the price. The refusal returns 0 and keeps both the panel and the chosen
    // square, which is why the later purchase needs no second click on square 8.
    EXPECT_EQ(click(ITEM_X, item_y(1)), 0) << "the tank costs 2000";
    tick(ITEM_X, item_y(1), 0);
    EXPECT_TRUE(shows("Price: 2000"));
    const drawthing* price = nullptr;
    for (const drawthing& d : drawqueue)
        if (d.str == "Price: 2000") price = &d;
    ASSERT_NE(price, nullptr);
    // This red marks a price above the player's cash.
    EXPECT_EQ(price->color, qf_rgb(160, 0, 0));

    player[0].cash = 5000;
    // The same click as before, now with enough cash: 5000 - 2000 leaves 3000, and the unit lands
    // on square 8, tile (2, 2).
    EXPECT_EQ(click(ITEM_X, item_y(1)), 1);
    EXPECT_EQ(player[0].cash, 3000);
    EXPECT_EQ(player[0].stats.spent, 2000);
    EXPECT_EQ(player[0].stats.produced, 1);
    const _unit* u = worldmap.get_tile(2, 2)->unit_here_ptr();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->type, T_TANK);
    EXPECT_EQ(u->owner, 0);
    EXPECT_EQ(u->ready, 0);
    EXPECT_TRUE(sent_to_all.empty()) << "nothing is sent outside network games";

    // Reopened, the new unit's square is marked taken.
    tick(0, 0, 0);
    bool taken = false;
    // The corner of square 8, two steps of 19 from the grid's corner and without the 9 that leads
    // to its middle. Dark red (128, 0, 0) means taken, unlike the bright red of a square that
    // doesn't suit the type.
    for (const drawthing& d : drawqueue)
        taken |= d.type == RECTFILL && d.x == 32 + 80 + 38 && d.y == 32 + 10 + 38 &&
                 d.color == qf_rgb(128, 0, 0);
    EXPECT_TRUE(taken);
}

TEST_F(BuildMenu, AShipCannotBeBoughtOnLand) {
    for (int y = 0; y < 3; ++y) paint(2, y, SET_SEA, 0);
    paint(1, 1, SET_BUILDING, B_SHIPYARD, 0);
    // Enough for the ship, as the second purchase shows, so the first refusal can only come from
    // the square.
    player[0].cash = 90000;
    tick(0, 0, 0, B_SHIPYARD);
    // These frames are run by hand and, unlike tick(), don't empty the queue. The search for red
    // below therefore looks through all the frames since the opening one.
    put_mouse(square_x(3), square_y(3), 1); // square 3: land at (0, 1)
    check_mouse_stuff();
    do_unitmenu(B_SHIPYARD, 1, 1, 0);
    put_mouse(square_x(3), square_y(3), 0);
    check_mouse_stuff();
    do_unitmenu(B_SHIPYARD, 1, 1, 0);
    put_mouse(ITEM_X, item_y(0), 1);
    check_mouse_stuff();
    EXPECT_EQ(do_unitmenu(B_SHIPYARD, 1, 1, 0), 0);
    put_mouse(ITEM_X, item_y(0), 0);
    check_mouse_stuff();
    EXPECT_EQ(do_unitmenu(B_SHIPYARD, 1, 1, 0), 0);
    EXPECT_EQ(player[0].units_in_play(), 0);
    // The chosen square shows red under the hovered cruiser.
    bool red = false;
    for (const drawthing& d : drawqueue)
        red |=
            d.type == RECTFILL && d.x == 32 + 80 && d.y == 32 + 29 && d.color == qf_rgb(255, 0, 0);
    EXPECT_TRUE(red);
    // At sea (square 5, tile (2, 1)) it can.
    put_mouse(square_x(5), square_y(5), 1);
    check_mouse_stuff();
    do_unitmenu(B_SHIPYARD, 1, 1, 0);
    put_mouse(square_x(5), square_y(5), 0);
    check_mouse_stuff();
    do_unitmenu(B_SHIPYARD, 1, 1, 0);
    put_mouse(ITEM_X, item_y(0), 1);
    check_mouse_stuff();
    do_unitmenu(B_SHIPYARD, 1, 1, 0);
    put_mouse(ITEM_X, item_y(0), 0);
    check_mouse_stuff();
    EXPECT_EQ(do_unitmenu(B_SHIPYARD, 1, 1, 0), 1);
    // The owner, player 0; an empty tile would give -1.
    EXPECT_EQ(any_unit_here(2, 1), 0);
}

TEST_F(BuildMenu, TheHostAnnouncesAndAJoinerAsks) {
    global.netgame = true;
    net.server = true;
    // Above 65535, so that the cash left over fills three of its four bytes: 69000 is 0x00010d88,
    // sent as 0, 1, 0x0d, 0x88. A wrong byte order would show.
    player[0].cash = 70000;
    tick(0, 0, 0);
    click(square_x(5), square_y(5));
    ASSERT_EQ(click(ITEM_X, item_y(0)), 1);
    // 31, player, type, x, y, cash after the purchase (big-endian).
    ASSERT_EQ(sent_to_all.size(), 1u);
    EXPECT_EQ(sent_to_all[0], (std::vector<int>{31, 0, T_INFANTRY, 2, 1, 0, 1, 0x0d, 0x88}));
    EXPECT_EQ(player[0].cash, 69000);

    // As a joiner the click still returns 1 and closes the panel, but it only sends 42, type, x,
    // y. Cash and map stay as they were, and nothing goes to all.
    net.server = false;
    tick(0, 0, 0);
    click(square_x(3), square_y(3));
    ASSERT_EQ(click(ITEM_X, item_y(1)), 1);
    ASSERT_EQ(sent_to_host.size(), 1u);
    EXPECT_EQ(sent_to_host[0], (std::vector<int>{42, T_TANK, 0, 1}));
    EXPECT_EQ(player[0].cash, 69000) << "the host buys";
    EXPECT_EQ(any_unit_here(0, 1), -1);
    EXPECT_EQ(sent_to_all.size(), 1u);
}

TEST_F(BuildMenu, FiftyUnitsShowOnlyTheLimit) {
    // The fifty units fill rows 3 to 7 of a map 10 wide and leave the squares around the factory
    // free, so the limit alone stops the purchase. On the usual 8 by 8 map those rows hold only
    // 40.
    fresh_world(10, 10);
    offer_table();
    paint(1, 1, SET_BUILDING, B_FACTORY, 0);
    for (int i = 0; i < 50; ++i) add_unit(0, T_INFANTRY, i % 10, 3 + i / 10);
    tick(0, 0, 0);
    EXPECT_TRUE(shows("Unit Limit Reached"));
    EXPECT_FALSE(shows("Infantry"));
    EXPECT_EQ(click(ITEM_X, item_y(0)), 0);
    EXPECT_EQ(click(CLOSE_X, CLOSE_Y), -1);
}

// Fourteen rows fit the panel; each row buys its own type, even where two
// types share a name.
TEST_F(BuildMenu, AtMostFourteenTypesEachRowItsOwn) {
    NUM_UNITS = 20;
    for (int t = NUM_TEST_TYPES; t < 20; ++t) set_type(t, "Copy", 3, 1, 1, 0);
    for (int t = 0; t < 20; ++t) {
        unitstats[t].isarmy[0] = unitstats[t].basetype == 0;
        unitstats[t].techlevel = 1;
    }
    // Ground types 0..3, 7..19: 17 in all.
    tick(0, 0, 0);
    // Seventeen candidates for fourteen rows: types 17, 18 and 19 are left out, and the log says
    // so.
    EXPECT_TRUE(log_has("The build menu has no room for Copy"));
    click(square_x(5), square_y(5));
    player[0].cash = 100000;
    ASSERT_EQ(click(ITEM_X, item_y(13)), 1);
    // Rows: 0 1 2 3 7 8 9 10 | 11 12 13 14 15 16; row 13 is type 16.
    EXPECT_EQ(worldmap.get_tile(2, 1)->unit_here_ptr()->type, 16);
}

// A click the menu can't carry out says why where the description stood,
// until the mouse leaves the item; the menu stays open.
TEST_F(BuildMenu, ARefusedPurchaseSaysWhyInWords) {
    for (int y = 0; y < 3; ++y) paint(2, y, SET_SEA, 0); // squares 2, 5 and 8
    const std::string funds = "Not enough funds: it costs 2000, you have 1999.";
    const std::string square = "The Tank can't stand on the chosen square: choose another.";
    // Each reason alone, then both at once: the funds come first, then the square, with a space
    // between.
    const struct {
        int cash, square;
        std::string why;
    } cases[] = {
        {1999, 3, funds},
        {5000, 5, square},
        {1999, 5, funds + " " + square},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        player[0].cash = c.cash;
        tick(0, 0, 0);
        click(square_x(c.square), square_y(c.square));
        tick(ITEM_X, item_y(1), 0);
        ASSERT_NE(description(), nullptr);
        // Copied, because the next tick() empties the queue that description() points into.
        const std::string told = description()->str;
        EXPECT_NE(told, c.why) << "not before the click";
        EXPECT_EQ(click(ITEM_X, item_y(1)), 0);
        // One more frame without a button: the reason has to outlast the click while the mouse
        // rests on the item.
        EXPECT_EQ(tick(ITEM_X, item_y(1), 0), 0);
        ASSERT_NE(description(), nullptr);
        EXPECT_EQ(description()->str, c.why);
        EXPECT_EQ(description()->color, qf_rgb(160, 0, 0));
        EXPECT_EQ(player[0].units_in_play(), 0);
        EXPECT_EQ(player[0].cash, c.cash);
        // Another item shows its own description; back on the tank, the
        // tank's again until the next click.
        tick(ITEM_X, item_y(0), 0);
        EXPECT_NE(description()->str, c.why);
        tick(ITEM_X, item_y(1), 0);
        EXPECT_EQ(description()->str, told);
        // Closed at the end of each case, so that the next one opens without a leftover reason or
        // square.
        EXPECT_EQ(click(CLOSE_X, CLOSE_Y), -1);
    }
    // Price and cash are equal here: exactly enough is enough.
    EXPECT_EQ(purchase_refusal(T_TANK, 2000, 2000, true), "") << "nothing in the way";
}

// A right click or Esc anywhere closes the menu as its close box does; an
// Esc held from before it opened doesn't.
TEST_F(BuildMenu, RightClickAndEscCloseItAfterARefusedPurchase) {
    for (bool by_esc : {false, true}) {
        SCOPED_TRACE(by_esc ? "Esc" : "right click");
        player[0].cash = 10;
        // Held down from before the opening, in both rounds; the two frames that follow must not
        // take it for a request to close.
        input::sim::press(input::K_ESC);
        EXPECT_EQ(tick(0, 0, 0), 0);
        EXPECT_EQ(tick(300, 300, 0), 0) << "the press began before the menu opened";
        input::sim::release(input::K_ESC);
        EXPECT_EQ(click(ITEM_X, item_y(1)), 0) << "refused";
        int32_t r = 0;
        if (by_esc) {
            input::sim::press(input::K_ESC);
            // Esc closes in the frame that first sees the press, while the key is still down; the
            // right button below is judged at its release.
            r = tick(300, 300, 0);
            input::sim::release(input::K_ESC);
        } else {
            tick(300, 300, 2);
            r = tick(300, 300, 0);
        }
        EXPECT_EQ(r, -1);
        EXPECT_EQ(player[0].units_in_play(), 0);
        tick(0, 0, 0); // reopened
        EXPECT_TRUE(shows("Infantry"));
        EXPECT_EQ(click(CLOSE_X, CLOSE_Y), -1);
    }
}
