/*
 * Checks the map editing helpers: copying blocks of tiles, resizing the world, removing an earlier
 * HQ and clearing units. Tiles and rosters refer to each other, and
 * expect_references_match_rosters walks both directions after an edit to prove that they still
 * agree. Painted blocks carry tile numbers made from their coordinates, so code_at tells which
 * source tile a copy came from. The fixture gives each test a 50 x 50 world, and tests that need
 * another size or several cases build a fresh one.
 */
#include "maptools.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <string>

using namespace qf_test;

namespace {

class MapTools : public testing::Test {
protected:
    void SetUp() override { fresh_world(50, 50); }
    TempDir dir;
};

// Every tile names only the unit standing on it, and every unit is named
// by its own tile.
void expect_references_match_rosters() {
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (t->unit < 0) continue;
            const _unit* u = t->unit_here_ptr();
            // A fatal check leaves only this helper, before the null pointer is used; the calling
            // test goes on.
            ASSERT_NE(u, nullptr) << x << "," << y;
            EXPECT_EQ(u->exists, 1) << x << "," << y;
            EXPECT_EQ(u->tilex, x);
            EXPECT_EQ(u->tiley, y);
        }
    // The way back, from roster to map, finds living units whose tile names nobody or somebody
    // else. Two living units on one tile fail here as well, since a tile holds a single reference.
    for (int p = 0; p < NUM_PLAYERS; ++p)
        for (int s = 0; s < MAX_ROSTER; ++s) {
            const _unit& u = player[p].unit[s];
            if (u.exists != 1) continue;
            const _tile* t = worldmap.get_tile(u.tilex, u.tiley);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->unit, unit_ref(p, s));
        }
}

// Joins set and number into one value: plain land gives 3, river 22 gives 122. The tile is not
// checked for null, so the position must lie on the map.
int code_at(int x, int y) {
    const _tile* t = worldmap.get_tile(x, y);
    return t->set * 100 + t->number;
}

// A block of distinct codes: river number x + 10 y at (x, y).
void paint_pattern(int x1, int y1, int x2, int y2) {
    // The numbers are distinct only while x stays below 10: (10, 0) and (0, 1) would both get 10.
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) paint(x, y, SET_RIVER, x + 10 * y);
}

} // namespace

TEST_F(MapTools, CornersAreOrderedPerAxis) {
    struct Case {
        _loc a, b;
    } cases[] = {
        {{2, 3}, {5, 7}}, {{5, 7}, {2, 3}}, {{5, 3}, {2, 7}}, {{2, 7}, {5, 3}}, {{4, 4}, {4, 4}}};
    // Taken by value because order_corners changes its arguments in place. The pair (5, 3), (2, 7)
    // needs only its x values exchanged, so swapping whole corners would not be enough.
    for (Case c : cases) {
        order_corners(c.a, c.b);
        EXPECT_LE(c.a.x, c.b.x);
        EXPECT_LE(c.a.y, c.b.y);
        EXPECT_TRUE((c.a == _loc(2, 3) && c.b == _loc(5, 7)) || (c.a == _loc(4, 4)));
    }
}

TEST_F(MapTools, CopyIsClippedAtTheRightAndBottom) {
    paint_pattern(0, 0, 2, 2);
    add_unit(0, T_TANK, 1, 1);
    // Placed at (48, 48), the 3 x 3 block would reach (50, 50). Only columns and rows 48 and 49
    // exist, so four of its nine tiles arrive.
    move_tiles(0, 0, 2, 2, 48, 48);
    EXPECT_EQ(code_at(48, 48), 100 + 0);
    EXPECT_EQ(code_at(49, 48), 100 + 1);
    EXPECT_EQ(code_at(48, 49), 100 + 10);
    EXPECT_EQ(code_at(49, 49), 100 + 11);
    // A tile's own coordinates must survive the copy; taken over from the source they would read
    // (1, 1).
    EXPECT_EQ(worldmap.get_tile(49, 49)->x, 49);
    EXPECT_EQ(worldmap.get_tile(49, 49)->y, 49);
    EXPECT_EQ(code_at(47, 47), 3);
    // The source keeps its tiles and its unit; the copy names nobody.
    EXPECT_EQ(code_at(2, 2), 100 + 22);
    EXPECT_EQ(worldmap.get_tile(49, 49)->unit, -1);
    expect_references_match_rosters();
}

TEST_F(MapTools, OverlappingShiftCopiesTheSourceAsItWas) {
    paint_pattern(1, 1, 4, 2);
    add_unit(1, T_INFANTRY, 2, 1);
    add_unit(1, T_TANK, 4, 2);
    // The block moves one column to the right, over itself. Copied in place from left to right,
    // (3, 1) would receive the already overwritten (2, 1) and hold 111 instead of 112.
    move_tiles(1, 1, 4, 2, 2, 1);
    for (int y = 1; y <= 2; ++y) {
        EXPECT_EQ(code_at(1, y), 100 + 1 + 10 * y); // left uncovered
        for (int x = 2; x <= 5; ++x) EXPECT_EQ(code_at(x, y), 100 + (x - 1) + 10 * y) << x;
    }
    // Units stay on their tiles; (3, 1) got the copy of (2, 1) and no unit.
    EXPECT_EQ(worldmap.get_tile(2, 1)->unit, unit_ref(1, 0));
    EXPECT_EQ(worldmap.get_tile(3, 1)->unit, -1);
    EXPECT_EQ(worldmap.get_tile(5, 2)->unit, -1);
    expect_references_match_rosters();
}

TEST_F(MapTools, HQsMoveWithTheCopyAndSurvivePastingOntoThemselves) {
    // The owner must end up with one HQ, at the pasted place. Moved away, the old tile turns into
    // land 3. Pasted onto itself, the HQ must not be cleared as an old one, and 400 is its code.
    // Shifted by one, the old place already holds the copy of (1, 1), code 111, which must not be
    // turned into land.
    struct Case {
        const char* what;
        int tx, ty;
        _loc hq_after;
        int code_at_old_hq; // what (2, 2) holds afterwards
    } cases[] = {
        {"moved away", 10, 10, {11, 11}, 3},
        {"onto itself", 1, 1, {2, 2}, 400},
        {"one tile down-right", 2, 2, {3, 3}, 100 + 11}, // the copy of (1, 1)
    };
    for (const Case& c : cases) {
        fresh_world(50, 50);
        paint_pattern(1, 1, 3, 3);
        paint(2, 2, SET_BUILDING, B_HQ, 1);
        paint(20, 20, SET_BUILDING, B_HQ, 0); // outside the block: untouched
        add_unit(1, T_INFANTRY, 2, 2);
        move_tiles(1, 1, 3, 3, c.tx, c.ty);
        int hqs = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) hqs += worldmap.get_tile(x, y)->is_HQ();
        // Player 1's HQ and the one of player 0 at (20, 20).
        EXPECT_EQ(hqs, 2) << c.what;
        const _tile* hq = worldmap.get_tile(c.hq_after.x, c.hq_after.y);
        EXPECT_TRUE(hq->is_HQ() && hq->owner == 1) << c.what;
        EXPECT_TRUE(worldmap.get_tile(20, 20)->owned_by(0)) << c.what;
        EXPECT_EQ(code_at(2, 2), c.code_at_old_hq) << c.what;
        // The infantry still stands where it stood, named there only.
        EXPECT_EQ(player[1].unit[0].tilex, 2);
        EXPECT_EQ(worldmap.get_tile(2, 2)->unit, unit_ref(1, 0)) << c.what;
        expect_references_match_rosters();
    }
}

TEST_F(MapTools, BadRectanglesChangeNothing) {
    paint_pattern(0, 0, 4, 4);
    // A full copy of the world, to compare with after all five calls.
    const _map before = worldmap;
    move_tiles(3, 0, 1, 2, 10, 10); // x corners reversed
    move_tiles(0, 3, 2, 1, 10, 10); // y corners reversed
    // 50 is one past the last column, so this source leaves the map. A target that starts on the
    // map is clipped, but one that starts outside it, as in the last call, is refused.
    move_tiles(0, 0, 50, 2, 10, 10);
    move_tiles(-1, 0, 2, 2, 10, 10);
    move_tiles(0, 0, 2, 2, 50, 10);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_TRUE(worldmap.get_tile(x, y)->same_type(before.get_tile(x, y)->set,
                                                           before.get_tile(x, y)->number));
}

TEST_F(MapTools, ResizeKeepsTheTopLeftAndRemovesUnitsCutOff) {
    fresh_world(20, 20);
    paint_pattern(0, 0, 19, 19);
    add_unit(0, T_TANK, 9, 19);  // stays
    add_unit(0, T_TANK, 10, 5);  // cut off on the right
    add_unit(2, T_ARTY, 15, 15); // cut off
    // Narrower and taller at once: columns 10 to 19 go, and rows 20 to 29 are new and filled with
    // land 3. The tank at (9, 19) stands in the last column kept.
    resize_worldmap(10, 30);
    ASSERT_EQ(worldmap.get_length(), 10);
    ASSERT_EQ(worldmap.get_height(), 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 10; ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            EXPECT_EQ(code_at(x, y), y < 20 ? 100 + x + 10 * y : 3) << x << "," << y;
            EXPECT_EQ(t->x, x);
            EXPECT_EQ(t->y, y);
        }
    EXPECT_EQ(player[0].units_in_play(), 1);
    EXPECT_EQ(player[2].units_in_play(), 0);
    EXPECT_EQ(player[0].unit[0].exists, 1);
    // The log counts players from 1, so roster 0 appears as player 1.
    EXPECT_TRUE(log_has("Resizing removes player 1's Tank from tile 10, 5"));
    EXPECT_TRUE(log_has("Resizing removes player 3's Artillery from tile 15, 15"));
    expect_references_match_rosters();
}

TEST_F(MapTools, RemovePreviousHQChangesOnlyTypeAndOwner) {
    paint(1, 1, SET_BUILDING, B_HQ, 2);
    paint(5, 5, SET_BUILDING, B_HQ, 2);
    paint(7, 7, SET_BUILDING, B_HQ, 1);
    paint(8, 8, SET_BUILDING, B_FACTORY, 2);
    add_unit(0, T_INFANTRY, 1, 1);
    // Player 2 keeps the HQ at the position passed and loses the one at (1, 1). Another player's
    // HQ and the same player's factory must stay.
    remove_previous_HQ(2, 5, 5);
    const _tile* old = worldmap.get_tile(1, 1);
    EXPECT_TRUE(old->same_type(SET_LAND, 3));
    EXPECT_EQ(old->owner, -1);
    EXPECT_EQ(old->unit, unit_ref(0, 0)); // the infantry still stands there
    EXPECT_TRUE(worldmap.get_tile(5, 5)->owned_by(2));
    EXPECT_TRUE(worldmap.get_tile(5, 5)->is_HQ());
    EXPECT_TRUE(worldmap.get_tile(7, 7)->is_HQ());
    EXPECT_TRUE(worldmap.get_tile(8, 8)->is_building(B_FACTORY));
}

TEST_F(MapTools, ClearAllUnitsEmptiesEveryRosterAndTile) {
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        add_unit(p, T_TANK, p, 0);
        player[p].cash = 500;
    }
    // This resets more than units: cash drops to 0 and playing turns false, so a caller that needs
    // either must set it afterwards.
    clear_all_units();
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        EXPECT_EQ(player[p].units_in_play(), 0);
        EXPECT_EQ(player[p].cash, 0);
        EXPECT_FALSE(player[p].playing);
        EXPECT_EQ(worldmap.get_tile(p, 0)->unit, -1);
    }
}
