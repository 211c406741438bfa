/*
 * Checks the scans that collect beach tiles into connected groups and teleporters into a list. The
 * tests paint a small world, run a scan and compare the global lists beaches and teleports with
 * the expected result. groups() flattens the beach groups into one string, so the order of groups
 * and of tiles inside them is tested too. A scan describes the map as it was then, so a test that
 * repaints must scan again.
 */
#include "mapscan.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace qf_test;

namespace {

// Paints a map from rows of characters: '.' land, 's' beach shoal,
// 'o' shoal 25 (open water), 'y' shipyard, 't' teleporter, '~' sea.
void draw_map(const std::vector<std::string>& rows) {
    // The first row sets the width, so rows must not be empty and no later row may be shorter, or
    // the inner loop would index past its end.
    fresh_world(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[0].size()); ++x) switch (rows[size_t(y)][size_t(x)]) {
            case 's':
                paint(x, y, SET_SHOAL, 3);
                break;
            case 'o':
                paint(x, y, SET_SHOAL, 25);
                break;
            case 'y':
                paint(x, y, SET_BUILDING, B_SHIPYARD, 0);
                break;
            case 't':
                paint(x, y, SET_SPECIAL, S_TELEPORTER);
                break;
            case '~':
                paint(x, y, SET_SEA, 0);
                break;
            default:
                break;
            }
}

std::string groups() {
    // A space follows each tile, the last one too: two joined tiles read "[0,0 1,0 ]", and no
    // groups give an empty string.
    std::string s;
    for (const _connectedlocs& g : beaches) {
        s += "[";
        for (const _loc& l : g.loc) s += std::to_string(l.x) + "," + std::to_string(l.y) + " ";
        s += "]";
    }
    return s;
}

} // namespace

TEST(MapScan, BeachGroupsByEdgeNeighboursOnly) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        const char* expect;
    } cases[] = {
        {"nothing", {"..~", "~.."}, ""},
        {"diagonal split", {"s.", ".s"}, "[0,0 ][1,1 ]"},
        {"shipyard joins", {"sy.", "..."}, "[0,0 1,0 ]"},
        {"lone shipyard", {"y..", "..s"}, "[0,0 ][2,1 ]"},
        {"shoal 25 splits", {"sos"}, "[0,0 ][2,0 ]"},
        {"shoal 24 is a beach", {"ss"}, "[0,0 1,0 ]"},
    };
    for (const Case& c : cases) {
        draw_map(c.rows);
        get_connected_beaches();
        EXPECT_EQ(groups(), c.expect) << c.name;
    }
    // draw_map has no character for shoal 24, so it is painted by hand, right beside a 25 that
    // must not count.
    draw_map({"so"});
    paint(0, 0, SET_SHOAL, 24);
    EXPECT_TRUE(is_beach(0, 0));
    EXPECT_FALSE(is_beach(1, 0));
}

TEST(MapScan, FillIsDepthFirstWestEastNorthSouth) {
    // East along the top first; (1,0) turns south only after (2,0) is a
    // dead end, and (1,1) goes west before anything below it.
    draw_map({"sss", "ss.", "ss."});
    get_connected_beaches();
    // A breadth-first fill would list 0,1 third, before 2,0.
    EXPECT_EQ(groups(), "[0,0 1,0 2,0 1,1 0,1 0,2 1,2 ]");
    for (const _connectedlocs& g : beaches)
        for (const _loc& l : g.loc) EXPECT_TRUE(beach_already_listed(l.x, l.y));
    EXPECT_FALSE(beach_already_listed(2, 1));
}

TEST(MapScan, OneLongGroupNeedsNoDeepRecursion) {
    fresh_world(50, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) paint(x, y, SET_SHOAL, 1);
    // The snake passes through all 50 x 50 = 2500 tiles without backing up, so a fill that called
    // itself for each tile would nest 2500 deep.
    get_connected_beaches();
    ASSERT_EQ(beaches.size(), 1u);
    EXPECT_EQ(beaches[0].loc.size(), 2500u);
    // The walk runs east along the top row, then snakes: (49,0) turns south.
    EXPECT_EQ(beaches[0].loc[49].x, 49);
    EXPECT_EQ(beaches[0].loc[50].y, 1);
}

TEST(MapScan, TeleportersRowByRowAndRescansReplace) {
    draw_map({".t.t", "t...", "...t"});
    get_teleports();
    get_connected_beaches();
    ASSERT_EQ(teleports.size(), 4u);
    EXPECT_EQ(teleports[0], _loc(1, 0));
    EXPECT_EQ(teleports[1], _loc(3, 0));
    EXPECT_EQ(teleports[2], _loc(0, 1));
    EXPECT_EQ(teleports[3], _loc(3, 2));

    // The second map has no teleporter, so the four found before must vanish; the scans also run
    // in the opposite order here.
    draw_map({"s.", ".."});
    get_connected_beaches();
    get_teleports();
    EXPECT_TRUE(teleports.empty());
    EXPECT_EQ(groups(), "[0,0 ]");
}

TEST(MapScan, AddingToAGroupOnItsOwnSkipsListedTiles) {
    draw_map({"ss~ss"});
    get_connected_beaches();
    ASSERT_EQ(beaches.size(), 2u);
    // The new shoal bridges both groups, yet the list is still the old one. Growing group 0 from
    // (1, 0) takes (2, 0) and stops at (3, 0), which group 1 already lists, so the groups are not
    // joined.
    paint(2, 0, SET_SHOAL, 2);
    add_surrounding_beaches(0, 1, 0);
    EXPECT_EQ(groups(), "[0,0 1,0 2,0 ][3,0 4,0 ]");
    add_surrounding_beaches(7, 0, 0); // no such group: nothing happens
    EXPECT_EQ(groups(), "[0,0 1,0 2,0 ][3,0 4,0 ]");
}
