#include "turn.h"

#include "allegro_env.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

class Turn : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        fresh_world(10, 10);
    }
    TempDir dir;
};

} // namespace

TEST_F(Turn, RepairsOnOwnBuildingsOfTheUnitsKindCostATenthOfThePricePerStep) {
    const struct {
        const char* what;
        int type, building, owner;
        float health;
        int price, cash;
        float health_after;
        int cash_after, spent;
    } cases[] = {
        {"ground on a factory", T_TANK, B_FACTORY, 0, 9.5f, 1000, 5000, 10.0f, 4975, 25},
        {"ground, two steps", T_TANK, B_FACTORY, 0, 4.0f, 700, 5000, 6.0f, 4930, 70},
        {"too little cash", T_TANK, B_FACTORY, 0, 4.0f, 700, 30, 6.0f, 0, 70},
        {"ground on the HQ", T_INFANTRY, B_HQ, 0, 5.0f, 1000, 1000, 7.0f, 900, 100},
        {"ground on a derrick", T_INFANTRY, B_DERRICK, 0, 5.0f, 1000, 1000, 7.0f, 900, 100},
        {"air on a factory", T_GUNSHIP, B_FACTORY, 0, 5.0f, 1000, 1000, 5.0f, 1000, 0},
        {"air on an airfield", T_GUNSHIP, B_AIRFIELD, 0, 5.0f, 1000, 1000, 7.0f, 900, 100},
        {"sea on a shipyard", T_CRUISER, B_SHIPYARD, 0, 5.0f, 1000, 1000, 7.0f, 900, 100},
        {"ground on a shipyard", T_TANK, B_SHIPYARD, 0, 5.0f, 1000, 1000, 5.0f, 1000, 0},
        {"someone else's factory", T_TANK, B_FACTORY, 1, 5.0f, 1000, 1000, 5.0f, 1000, 0},
        {"full health", T_TANK, B_FACTORY, 0, 10.0f, 1000, 1000, 10.0f, 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_world(10, 10);
        paint(4, 4, SET_BUILDING, c.building, c.owner);
        _unit& u = add_unit(0, c.type, 4, 4);
        u.health = c.health;
        u.price = c.price;
        player[0].cash = c.cash;
        repair_units(0);
        EXPECT_FLOAT_EQ(u.health, c.health_after);
        EXPECT_EQ(player[0].cash, c.cash_after);
        EXPECT_EQ(player[0].stats.spent, c.spent);
    }
}

TEST_F(Turn, AUnitOffTheMapIsLoggedAndNotRepaired) {
    _unit& u = add_unit(0, T_TANK, 1, 1);
    u.tilex = 40;
    u.health = 3;
    repair_units(0);
    EXPECT_EQ(u.health, 3.0f);
    EXPECT_TRUE(log_has(
        "ERROR: In repair_units, get_tile() returned NULL for player 0 unit 0 (tile 40,1)"));
}

TEST_F(Turn, OneTeamLeftWhenEveryPlayingPlayerSharesATeam) {
    for (_player& p : player) p.playing = false;
    EXPECT_TRUE(one_team_left()) << "nobody plays";
    player[0].team = 1;
    player[1].team = 1;
    player[2].team = 2;
    for (int i = 0; i < 3; ++i) player[i].playing = true;
    EXPECT_FALSE(one_team_left());
    player[2].playing = false;
    EXPECT_TRUE(one_team_left());
}

TEST_F(Turn, AFailedDebugSaveIsLoggedAndPlayGoesOn) {
    debug_savegame();
    EXPECT_TRUE(log_has("Error writing to saves/gamedebug.sav"));
    EXPECT_TRUE(log_has("Error creating debug save file"));
}

TEST_F(Turn, IncomeBuildingsAreTheHQsAndDerricksOfThePlayer) {
    fresh_world(6, 4);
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
