#include "turn.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

using qf_test::paint;

TEST(Turn, IncomeBuildingsAreTheHQsAndDerricksOfThePlayer) {
    qf_test::fresh_world(6, 4);
    paint(0, 0, SET_BUILDING, B_HQ, 0);
    paint(1, 0, SET_BUILDING, B_DERRICK, 0);
    paint(2, 0, SET_BUILDING, B_DERRICK, 0);
    paint(5, 3, SET_BUILDING, B_DERRICK, 0); // the last tile counts
    paint(3, 0, SET_BUILDING, B_FACTORY, 0); // production earns nothing
    paint(4, 0, SET_BUILDING, B_AIRFIELD, 0);
    paint(0, 1, SET_BUILDING, B_SHIPYARD, 0);
    paint(0, 3, SET_BUILDING, B_HQ, 1);
    paint(1, 3, SET_BUILDING, B_DERRICK, -1); // neutral
    EXPECT_EQ(money_producing_buildings_owned(0), 4);
    EXPECT_EQ(money_producing_buildings_owned(1), 1);
    EXPECT_EQ(money_producing_buildings_owned(2), 0);
    EXPECT_EQ(money_producing_buildings_owned(-1), 0) << "neutral buildings belong to nobody";
}
