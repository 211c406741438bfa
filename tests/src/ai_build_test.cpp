/*
 * Checks how the computer player picks and places new units. Each fixture test starts from a fresh
 * map with one factory for player 0 at (5, 5) and an all-zero profile in the global theai, then
 * adds enemies and weights. The lowest score wins the choice of type, while enemy distance decides
 * which factories take part and in what order.
 */
#include "ai_build.h"
#include "ai_build_internal.h"
#include "ai_profile.h"
#include "gamestate.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

class AiBuild : public testing::Test {
protected:
    void SetUp() override {
        fresh_world(24, 24);
        game = gamestate::getinstance();
        theai = _ai_type();
        for (int t = 0; t < NUM_UNITS; ++t) unitstats[t].isarmy[0] = unitstats[t].isarmy[1] = true;
        // A stop set by stop_production() lasts until it is lifted, so it is cleared before each
        // test.
        resume_production();
        paint(5, 5, SET_BUILDING, B_FACTORY, 0);
        player[0].cash = 100000;
    }
    TempDir dir;
};

int count(int p, int type) {
    int n = 0;
    for (const _unit& u : player[p].unit) n += u.exists && u.type == type;
    return n;
}

} // namespace

TEST(AiBuildRatio, WeightsAndLimits) {
    struct Case {
        int weight, limit, count;
        float expect;
    } cases[] = {
        {0, 5, 0, 10000}, {2, 3, 3, 10000}, {2, 3, 2, 2.25f}, {1, 1, 0, 1.5f}, {-1, 5, 0, 10000}};
    // The finite results fit 1.5 x (count + 1) / weight: weight 2 with two owned gives 1.5 x 3 / 2
    // = 2.25. A weight of zero or less, or a count at the limit, gives 10000.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(get_ratio(c.weight, c.limit, c.count), c.expect)
            << c.weight << "/" << c.limit << "/" << c.count;
}

TEST_F(AiBuild, NothingIsBuiltWithoutAnEnemyWithinTenTiles) {
    add_unit(1, T_TANK, 16, 5); // 11 columns away
    EXPECT_FALSE(make_new_units(0));
    EXPECT_EQ(player[0].units_in_play(), 0);
    // Distance is taken per axis, so a diagonal of 10 columns and 10 rows still counts.
    add_unit(1, T_TANK, 15, 15); // 10 both ways: inside the box
    EXPECT_TRUE(make_new_units(0));
    EXPECT_EQ(player[0].units_in_play(), 1);
}

TEST_F(AiBuild, TheAllZeroProfileStillBuildsTheFirstTypeAndCapturersScoreBest) {
    add_unit(1, T_TANK, 8, 8);
    ASSERT_TRUE(build_best_unit(_loc(5, 5)));
    EXPECT_EQ(count(0, T_INFANTRY), 1); // the first ground type
    // Weight 1 for infantry, none owned: 1.5 / 2 / 4 = 0.1875 beats a tank's 0.25.
    player[0].clear_units();
    theai.weight[T_INFANTRY] = 1;
    theai.limit[T_INFANTRY] = 9;
    // The tank scores 1.5 / 6 = 0.25, so infantry wins only through its extra divisors.
    theai.weight[T_TANK] = 6;
    theai.limit[T_TANK] = 9;
    ASSERT_TRUE(build_best_unit(_loc(5, 5)));
    EXPECT_EQ(count(0, T_INFANTRY), 1);
    // One owned: 2 x 1.5 / 2 = 1.5; the tank's 0.25 wins now.
    ASSERT_TRUE(build_best_unit(_loc(5, 5)));
    EXPECT_EQ(count(0, T_TANK), 1);
}

TEST_F(AiBuild, SpaceAroundTheBuildingAndItsOwnTile) {
    add_unit(1, T_TANK, 9, 9);
    // Fills all eight neighbours, leaving the factory's own tile as the free one.
    for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 6; ++x)
            if (x != 5 || y != 5) add_unit(2, T_TANK, x, y);
    EXPECT_EQ(empty_build_space(5, 5, 4, 0), _loc(5, 5));
    ASSERT_TRUE(build_best_unit(_loc(5, 5)));
    EXPECT_NE(living_unit_here(5, 5), nullptr);
    // Now its own tile is taken: it is never used.
    EXPECT_TRUE(factories_nearest_enemy(0).empty());
    EXPECT_FALSE(make_new_units(0));
}

TEST_F(AiBuild, FiftyUnitsStopProductionAndFactoriesGoNearestFirst) {
    add_unit(1, T_TANK, 12, 12);
    paint(11, 11, SET_BUILDING, B_FACTORY, 0);
    std::vector<_loc> f = factories_nearest_enemy(0);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], _loc(11, 11));
    // An entry at 9999 is dropped, and equal distances keep their input order.
    EXPECT_EQ(sort_factories({{_loc(1, 1), 9999}, {_loc(2, 2), 3}, {_loc(3, 3), 3}}),
              (std::vector<_loc>{_loc(2, 2), _loc(3, 3)}));
    // Fills the roster in rows of 24 from row 20, so unit 24 stands at (0, 21), clear of both
    // factories.
    for (int i = 0; i < MAX_ROSTER; ++i) add_unit(0, T_TANK, i % 24, 20 + i / 24);
    EXPECT_FALSE(make_new_units(0));
}

TEST_F(AiBuild, ARefusedJoinerOrderStopsProductionForTheTurn) {
    add_unit(1, T_TANK, 8, 8);
    stop_production();
    EXPECT_FALSE(make_new_units(0));
    resume_production();
    EXPECT_TRUE(make_new_units(0));
}
