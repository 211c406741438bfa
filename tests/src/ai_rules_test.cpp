#include "ai.h"
#include "ai_internal.h"
#include "ai_query.h"
#include "ai_query_internal.h"
#include "ai_rules.h"
#include "ai_rules_internal.h"
#include "gamestate.h"
#include "mapscan.h"
#include "movement.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

// The fixture's world where every armed type hits ground, air and sea.
void world(int length, int height) {
    fresh_world(length, height);
    for (int i = 0; i < NUM_UNITS; ++i) unitstats[i].canhit = 7;
}

// Attack 4 against resist 1 of one kind: 3 points a hit, survivable.
void tame(_unit& u) {
    u.attack[0] = 4;
    u.attack[1] = u.attack[2] = 0;
    u.resist[0] = u.resist[1] = u.resist[2] = 1;
}

class AiRules : public testing::Test {
protected:
    void SetUp() override {
        world(12, 12);
        game = gamestate::getinstance();
        do_ai(0, true);
        aiturn.lander.clear();
        aiturn.need_transport.clear();
        aiturn.HQ_threat = false;
        beaches.clear();
        teleports.clear();
    }
    TempDir dir;
};

// Builds u's full path map and plans for it, as the driver does.
_actionset plan(_unit& u) {
    worldmap.create_pathmap(u.owner, unit_movetype(u), u.tilex, u.tiley);
    aiturn.targets.clear();
    return ponder_action(u);
}

void expect_slot(const _actionset& a, int n, int type, _loc loc, const char* what) {
    EXPECT_EQ(a.action[n].type, type) << what << " slot " << n;
    if (type != A_NONE) {
        EXPECT_EQ(a.action[n].loc.x, loc.x) << what << " slot " << n;
        EXPECT_EQ(a.action[n].loc.y, loc.y) << what << " slot " << n;
    }
}

} // namespace

TEST_F(AiRules, DamageValuesInMoney) {
    _unit& a = add_unit(0, T_TANK, 2, 2);
    _unit& d = add_unit(1, T_TANK, 3, 2);
    tame(a);
    tame(d);
    // Equal tanks at full health: the defender survives and answers.
    EXPECT_GT(get_damage_cost(&a, &d), 0);
    EXPECT_GT(get_return_damage_cost(&a, &d), 0);
    // A defender that the attack destroys answers nothing.
    d.health = 0.2f;
    EXPECT_EQ(get_return_damage_cost(&a, &d), 0);
    // Forest shields a ground defender, never an air one.
    d.health = 10;
    const int open = get_damage_cost(&a, &d);
    paint(3, 2, SET_LAND, 2);
    EXPECT_LT(get_damage_cost(&a, &d), open);
    _unit& g = add_unit(1, T_GUNSHIP, 3, 3);
    paint(3, 3, SET_LAND, 3);
    _unit& infantry = add_unit(0, T_INFANTRY, 2, 3);
    tame(g);
    tame(infantry);
    const int air_open = get_damage_cost(&infantry, &g);
    paint(3, 3, SET_LAND, 2);
    EXPECT_EQ(get_damage_cost(&infantry, &g), air_open);
    // A ranged defender never answers.
    _unit& arty = add_unit(1, T_ARTY, 4, 4);
    EXPECT_EQ(get_return_damage_cost(&a, &arty), 0);
}

TEST_F(AiRules, DirectAttackerGoesForTheFirstBestTargetFromTheFirstFreeSide) {
    _unit& t = add_unit(0, T_TANK, 5, 5);
    // Two equal targets: the first in map order (row 3 before row 7).
    add_unit(1, T_ARTY, 5, 7);
    add_unit(1, T_ARTY, 5, 3);
    _actionset a = plan(t);
    // East of (5, 3) first.
    expect_slot(a, 0, A_MOVE, _loc(6, 3), "approach");
    expect_slot(a, 1, A_ATTACK, _loc(5, 3), "attack");
    // Next to its target already, it still steps to the earlier free side.
    world(12, 12);
    _unit& t2 = add_unit(0, T_TANK, 4, 3);
    add_unit(1, T_ARTY, 5, 3);
    a = plan(t2);
    expect_slot(a, 0, A_MOVE, _loc(6, 3), "east before west");
    // With the east side blocked, it attacks from where it stands.
    add_unit(0, T_TANK, 6, 3);
    a = plan(t2);
    expect_slot(a, 0, A_ATTACK, _loc(5, 3), "in place");
    // A running cooldown plans no attack at all.
    t2.attackdelay = 1;
    a = plan(t2);
    EXPECT_NE(a.action[0].type, A_ATTACK);
    EXPECT_NE(a.action[1].type, A_ATTACK);
}

TEST_F(AiRules, CapturingUnits) {
    struct Case {
        const char* what;
        int building, owner; // what stands two tiles east
        bool derrick_under;  // the unit stands on a derrick
        int expect;
    } cases[] = {
        {"enemy factory in reach", B_FACTORY, 1, false, A_MOVE},
        {"own factory is no target", B_FACTORY, 0, false, A_NONE},
        {"neutral HQ is no target", B_HQ, -1, false, A_NONE},
        {"on a derrick it holds", B_FACTORY, 1, true, A_HOLD},
    };
    for (const Case& c : cases) {
        world(12, 12);
        paint(0, 0, SET_SEA, 0); // keep the flood fills short
        _unit& inf = add_unit(0, T_INFANTRY, 5, 5);
        paint(7, 5, SET_BUILDING, c.building, c.owner);
        if (c.derrick_under) paint(5, 5, SET_BUILDING, B_DERRICK, -1);
        check_capturing(inf); // on a fresh plan
        for (_action& x : aiturn.action) x = _action();
        worldmap.create_pathmap(0, unit_movetype(inf), 5, 5);
        check_capturing(inf);
        EXPECT_EQ(aiturn.action[0].type, c.expect) << c.what;
        if (c.expect == A_MOVE) {
            EXPECT_EQ(aiturn.action[0].loc, _loc(7, 5)) << c.what;
            EXPECT_EQ(aiturn.action[0].destination, _loc(7, 5)) << c.what;
        }
    }
    // An occupied building scores nothing, whoever stands there.
    world(12, 12);
    _unit& inf = add_unit(0, T_INFANTRY, 5, 5);
    paint(5, 5, SET_BUILDING, B_FACTORY, 1);
    paint(6, 6, SET_BUILDING, B_DERRICK, 1);
    add_unit(2, T_TANK, 6, 6);
    worldmap.create_pathmap(0, 0, 5, 5);
    EXPECT_FALSE(capturable_building(&inf).valid());
}

TEST_F(AiRules, HQParkingAtTwiceTheMovePoints) {
    // Infantry moves 3: the HQ six steps away parks, seven doesn't.
    for (int dist : {6, 7}) {
        world(12, 12);
        paint(1 + dist, 1, SET_BUILDING, B_HQ, 0);
        aiturn.capital = _loc(1 + dist, 1);
        _unit& inf = add_unit(0, T_INFANTRY, 1, 1);
        for (_action& x : aiturn.action) x = _action();
        worldmap.create_pathmap(0, 0, 1, 1);
        check_HQ_park(inf);
        if (dist == 6) {
            EXPECT_EQ(aiturn.action[0].type, A_MOVE);
            EXPECT_EQ(aiturn.action[0].destination, aiturn.capital);
            EXPECT_EQ(aiturn.action[1].type, A_HOLD);
        } else {
            EXPECT_EQ(aiturn.action[0].type, A_NONE);
        }
    }
    // Resist sum exactly 80 is no parking unit; 81 is.
    _unit& u = add_unit(0, T_TANK, 3, 3);
    u.resist[0] = 30;
    u.resist[1] = 30;
    u.resist[2] = 20;
    EXPECT_FALSE(is_good_parking_unit(u));
    u.resist[2] = 21;
    EXPECT_TRUE(is_good_parking_unit(u));
    // Without an HQ there is nothing to park on.
    aiturn.capital = _loc();
    for (_action& x : aiturn.action) x = _action();
    check_HQ_park(u);
    EXPECT_EQ(aiturn.action[0].type, A_NONE);
}

TEST_F(AiRules, LowHealthSeeksRepairThenAMerge) {
    struct Case {
        float health;
        int expect0, expect1;
    } cases[] = {{6.5f, A_NONE, A_NONE},
                 {6.4f, A_MOVE, A_NONE},
                 {5.0f, A_MOVE, A_NONE},
                 {4.9f, A_MOVE, A_MERGE}};
    for (const Case& c : cases) {
        world(12, 12);
        paint(5, 3, SET_BUILDING, B_FACTORY, 0);
        _unit& t = add_unit(0, T_TANK, 5, 5);
        _unit& mate = add_unit(0, T_TANK, 6, 5);
        mate.health = 6.9f;
        t.health = c.health;
        for (_action& x : aiturn.action) x = _action();
        worldmap.create_pathmap(0, 1, 5, 5);
        check_low_health(t);
        EXPECT_EQ(aiturn.action[0].type, c.expect0) << c.health;
        EXPECT_EQ(aiturn.action[1].type, c.expect1) << c.health;
        if (c.expect1 == A_MERGE) {
            EXPECT_EQ(aiturn.action[0].loc, _loc(6, 5));
        } else if (c.expect0 == A_MOVE) {
            EXPECT_EQ(aiturn.action[0].loc, _loc(5, 3));
        }
    }
    // A partner at 7.0 is too healthy to merge with.
    world(12, 12);
    _unit& t = add_unit(0, T_TANK, 5, 5);
    add_unit(0, T_TANK, 6, 5).health = 7.0f;
    t.health = 3;
    worldmap.create_pathmap(0, 1, 5, 5);
    EXPECT_FALSE(unhealthy_unit_nearby(&t, 5, 5).valid());
}

TEST_F(AiRules, IdleGroundUnitsAskForTransportAndLeaveTheirFactory) {
    paint(5, 5, SET_BUILDING, B_FACTORY, 0);
    _unit& t = add_unit(0, T_SHIELD, 5, 5);
    _actionset a = plan(t);
    // Off the factory, onto the first reachable free tile in row order.
    expect_slot(a, 0, A_MOVE, _loc(5, 2), "off the factory");
    EXPECT_TRUE(aiturn.need_transport.empty());
    // Nothing to do at all: listed for a transport.
    world(12, 12);
    _unit& s = add_unit(0, T_SHIELD, 5, 5);
    a = plan(s);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.action[i].type, A_NONE);
    ASSERT_EQ(aiturn.need_transport.size(), 1u);
    EXPECT_EQ(aiturn.need_transport[0], unit_ref(0, s.number));
}

TEST_F(AiRules, TeleportersOnlyWhenThereAreTwo) {
    // A walled-in enemy factory that only a teleporter reaches.
    world(12, 12);
    for (int y = 0; y < 12; ++y) paint(6, y, SET_SEA, 0);
    paint(9, 5, SET_BUILDING, B_FACTORY, 1);
    paint(3, 5, SET_SPECIAL, S_TELEPORTER);
    get_teleports();
    _unit& inf = add_unit(0, T_INFANTRY, 3, 6);
    worldmap.create_pathmap(0, 0, 3, 6);
    for (_action& x : aiturn.action) x = _action();
    check_teleports(inf);
    EXPECT_EQ(aiturn.action[0].type, A_NONE) << "one teleporter is never used";

    paint(9, 7, SET_SPECIAL, S_TELEPORTER);
    get_teleports();
    worldmap.create_pathmap(0, 0, 3, 6);
    for (_action& x : aiturn.action) x = _action();
    check_teleports(inf);
    expect_slot({{aiturn.action[0], aiturn.action[1], aiturn.action[2]}}, 0, A_MOVE, _loc(3, 5),
                "to the entry");
    expect_slot({{aiturn.action[0], aiturn.action[1], aiturn.action[2]}}, 1, A_TELEPORT, _loc(9, 7),
                "the exit");
}

TEST_F(AiRules, LanderWithTwoUnitsUnloadsOntoTwoTiles) {
    world(6, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 3; ++x) paint(x, y, SET_SEA, 0);
    paint(2, 2, SET_SHOAL, 1);
    paint(2, 1, SET_SHOAL, 1);
    _unit& l = add_unit(0, T_LANDER, 2, 2);
    l.load[0].loaded = l.load[1].loaded = 1;
    l.load[0].type = T_TANK;
    l.load[1].type = T_INFANTRY;
    l.load[0].health = l.load[1].health = 10;
    for (_action& x : aiturn.action) x = _action();
    check_unload(l, _loc(2, 2));
    EXPECT_EQ(aiturn.action[1].type, A_UNLOAD_0);
    EXPECT_EQ(aiturn.action[2].type, A_UNLOAD_1);
    // West is sea; east first, then north, never the same tile twice.
    EXPECT_EQ(aiturn.action[1].loc, _loc(3, 2));
    EXPECT_EQ(aiturn.action[2].loc, _loc(2, 1));
}

TEST_F(AiRules, EmptyAPCPlansNothingAndAWalkerBoardsIt) {
    _unit& apc = add_unit(0, T_TRUCK, 6, 6);
    _actionset a = plan(apc);
    EXPECT_EQ(a.action[0].type, A_NONE);
    _unit& inf = add_unit(0, T_INFANTRY, 4, 6);
    for (_action& x : aiturn.action) x = _action();
    worldmap.create_pathmap(0, 0, 4, 6);
    check_convenient_APC(inf);
    EXPECT_EQ(aiturn.action[0].type, A_MOVE);
    EXPECT_EQ(aiturn.action[0].loc, _loc(6, 6));
    EXPECT_EQ(aiturn.action[1].type, A_BOARD);
}

TEST_F(AiRules, RangedUnitFiresWithoutMovingAndNeverAfterAMove) {
    _unit& arty = add_unit(0, T_ARTY, 5, 5);
    add_unit(1, T_TANK, 7, 5);
    _actionset a = plan(arty);
    expect_slot(a, 0, A_ATTACK, _loc(7, 5), "in range");
    // A planned move gets no follow-up attack from a ranged unit.
    for (_action& x : aiturn.action) x = _action();
    aiturn.action[0].type = A_MOVE;
    aiturn.action[0].loc = _loc(5, 4);
    check_attackable_units(arty);
    EXPECT_EQ(aiturn.action[1].type, A_NONE);
}

TEST_F(AiRules, QueriesKeepThePathMapAndSkipOwnFactories) {
    paint(5, 4, SET_BUILDING, B_FACTORY, 0);
    paint(1, 1, SET_SPECIAL, S_TELEPORTER);
    paint(10, 10, SET_SPECIAL, S_TELEPORTER);
    get_teleports();
    _unit& t = add_unit(0, T_TANK, 5, 5);
    worldmap.create_pathmap(0, 1, 5, 5);
    std::vector<int> before;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) before.push_back(worldmap.get_tile(x, y)->step);
    EXPECT_FALSE(closest_teleport_to_destination(0, 1, 0, 11, 2).valid());
    EXPECT_EQ(closest_teleport_to_destination(0, 1, 9, 9, 4), _loc(10, 10));
    std::vector<int> after;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) after.push_back(worldmap.get_tile(x, y)->step);
    EXPECT_EQ(before, after);
    // The first free reachable tile in row order, the own factory skipped.
    _unit& s = add_unit(0, T_SHIELD, 5, 2);
    worldmap.create_pathmap(0, 1, 5, 2);
    for (int x = 2; x <= 8; ++x)
        if (x != 5) paint(x, 0, SET_SEA, 0);
    paint(5, 0, SET_BUILDING, B_FACTORY, 0);
    worldmap.create_pathmap(0, 1, 5, 2);
    EXPECT_EQ(a_free_space(&s, 5, 2), _loc(3, 1)); // not the factory on (5, 0)
    (void)t;
}

TEST_F(AiRules, EnemyBeachNeedsAReachableFirstTile) {
    world(8, 4);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 4; ++y) paint(x, y, SET_SEA, 0);
    paint(5, 0, SET_SHOAL, 1);
    paint(5, 1, SET_SHOAL, 1);
    paint(6, 0, SET_LAND, 3);
    paint(6, 1, SET_LAND, 3);
    paint(7, 0, SET_BUILDING, B_FACTORY, 1);
    get_connected_beaches();
    ASSERT_EQ(beaches.size(), 1u);
    add_unit(0, T_LANDER, 0, 3);
    worldmap.create_pathmap(0, 6, 0, 3);
    EXPECT_EQ(closest_enemy_beach(0, 0, 3, false), _loc(5, 1));
    // An enemy on the group's first tile makes it unreachable: the whole
    // group is passed over, though (5, 1) could still be reached.
    add_unit(1, T_INFANTRY, 5, 0);
    worldmap.create_pathmap(0, 6, 0, 3);
    EXPECT_LT(worldmap.get_tile(5, 1)->step, UNREACHABLE);
    EXPECT_FALSE(closest_enemy_beach(0, 0, 3, false).valid());
}

TEST_F(AiRules, UnderThreatACapturerParksOnTheHQInstead) {
    paint(8, 5, SET_BUILDING, B_HQ, 0);
    paint(5, 7, SET_BUILDING, B_FACTORY, 1);
    aiturn.capital = _loc(8, 5);
    _unit& inf = add_unit(0, T_INFANTRY, 5, 5);
    aiturn.HQ_threat = false;
    _actionset a = plan(inf);
    expect_slot(a, 0, A_MOVE, _loc(5, 7), "capture first");
    aiturn.HQ_threat = true;
    a = plan(inf);
    EXPECT_EQ(a.action[0].type, A_MOVE);
    EXPECT_EQ(a.action[0].destination, aiturn.capital);
    expect_slot(a, 1, A_HOLD, aiturn.capital, "park");
}

TEST_F(AiRules, ACapturerOnADerrickHoldsItAndStrikesFromThere) {
    paint(5, 5, SET_BUILDING, B_DERRICK, -1);
    paint(5, 8, SET_BUILDING, B_FACTORY, 1); // in reach, but the derrick is held
    _unit& inf = add_unit(0, T_INFANTRY, 5, 5);
    add_unit(1, T_ARTY, 6, 5);
    _actionset a = plan(inf);
    expect_slot(a, 0, A_HOLD, _loc(5, 5), "hold");
    expect_slot(a, 1, A_ATTACK, _loc(6, 5), "strike");
}

TEST_F(AiRules, AnArmedTransportIsPlannedAsAFighter) {
    unitstats[T_TRUCK].attacktype = 1;
    _unit& t = add_unit(0, T_TRUCK, 5, 5);
    t.load[0].loaded = 1;
    t.load[0].type = T_INFANTRY;
    add_unit(1, T_ARTY, 10, 10);
    plan(t);
    EXPECT_FALSE(log_has("Check APC options..."));
    EXPECT_TRUE(log_has("Check closest attackable unit..."));
}

TEST_F(AiRules, ALoadedCopterUnloadsOntoTheEnemyBuilding) {
    unitprops& c = unitstats[T_GUNSHIP];
    c.attacktype = -1;
    c.loadtype = 1;
    c.loadcapacity = 1;
    paint(6, 5, SET_BUILDING, B_FACTORY, 1);
    _unit& copter = add_unit(0, T_GUNSHIP, 5, 5);
    copter.load[0].loaded = 1;
    copter.load[0].type = T_INFANTRY;
    copter.load[0].health = 10;
    _actionset a = plan(copter);
    // The first free tile next to the building with the lowest step, in row
    // order, then the cargo onto the building itself.
    expect_slot(a, 0, A_MOVE, _loc(6, 4), "beside it");
    expect_slot(a, 1, A_UNLOAD_0, _loc(6, 5), "onto it");
}

TEST_F(AiRules, ThreatToTheHQKeepsThePathMap) {
    paint(2, 2, SET_BUILDING, B_HQ, 0);
    worldmap.force_numplayers(2);
    _unit& mine = add_unit(0, T_TANK, 3, 2);
    worldmap.create_pathmap(0, 1, 3, 2);
    const int before = worldmap.get_tile(9, 9)->step;
    aiturn.capital = _loc();
    EXPECT_FALSE(enemy_threat(0)) << "no HQ, no threat";
    aiturn.capital = _loc(2, 2);
    _unit& far = add_unit(1, T_INFANTRY, 2, 8); // 6 away: move 3 + 2 falls short
    EXPECT_FALSE(enemy_threat(0));
    far.set_tiles(2, 7); // 5 away
    EXPECT_TRUE(enemy_threat(0));
    EXPECT_EQ(worldmap.get_tile(9, 9)->step, before);
    (void)mine;
}

TEST_F(AiRules, FloodFillsTakeTheFirstGoalEastFirstNotTheNearest) {
    paint(4, 5, SET_BUILDING, B_FACTORY, 0); // one step west
    paint(9, 5, SET_BUILDING, B_FACTORY, 0); // four steps east
    EXPECT_EQ(reachable_friendly_building(0, 1, 5, 5), _loc(9, 5));
    // Water in between: only the west one is reachable on tracks.
    for (int y = 0; y < 12; ++y) paint(7, y, SET_SEA, 0);
    EXPECT_EQ(reachable_friendly_building(0, 1, 5, 5), _loc(4, 5));
    // A goal on the origin is the answer; units don't block.
    add_unit(1, T_TANK, 4, 5);
    EXPECT_EQ(reachable_friendly_building(0, 1, 4, 5), _loc(4, 5));
    EXPECT_EQ(reachable_friendly_building(0, 1, 6, 5), _loc(4, 5));
    // The enemy form: neutral buildings only for capturers, derricks refused
    // with non_city 1.
    paint(10, 10, SET_BUILDING, B_DERRICK, -1);
    EXPECT_FALSE(reachable_enemy_building(0, 1, 9, 9, false).valid());
    EXPECT_EQ(reachable_enemy_building(0, 1, 9, 9, true), _loc(10, 10));
    paint(10, 10, SET_BUILDING, B_DERRICK, 1);
    EXPECT_EQ(reachable_enemy_building(0, 1, 9, 9, false, 0), _loc(10, 10));
    EXPECT_FALSE(reachable_enemy_building(0, 1, 9, 9, false, 1).valid());
}
