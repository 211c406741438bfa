/*
 * Checks what happens when units become one or change hands: merging two units of a player,
 * surrendering to a player or to nobody, and a Mechanic taking over an enemy. The tests work on
 * the global players, map, game and particle list, which the fixture resets around each test. A
 * hook records explosions, so a destroyed unit can be told from one that was handed over. Results
 * are checked in the unit's slot, on its tile and, where money is paid, in the player's cash,
 * because these must agree.
 */
#include "merge.h"

#include "allegro_env.h"
#include "gamestate.h"
#include "minimap.h"
#include "particles.h"
#include "units.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <vector>

using namespace qf_test;

namespace {

// Tiles where the explode hook was called, in call order. Tests that loop over cases and count
// explosions must clear it themselves.
std::vector<std::pair<int, int>> explosions;

class Merge : public testing::Test {
protected:
    // Runs once for the whole suite, not before each test.
    static void SetUpTestSuite() { start_allegro_headless(); }
    void SetUp() override {
        fresh_world(12, 12);
        game = gamestate::getinstance();
        game->state = NOTHING_HAPPENING;
        // Player 1 is in turn, which decides whether a surrender passes the turn on.
        game->pturn = 1;
        game->new_turn = false;
        p_effects.clear();
        explosions.clear();
        // Drops hooks set earlier before installing the recorder.
        unitevents = _unitevents();
        unitevents.explode = [](int x, int y) { explosions.push_back({x, y}); };
    }
    void TearDown() override {
        // Takes the recorder out again, so that later suites do not write into explosions.
        unitevents = _unitevents();
        p_effects.clear();
        minimap.destroy();
    }
    TempDir dir;
};

_loadedunit cargo(int type, float health, int subtype = -1) {
    _loadedunit l;
    l.loaded = 1;
    l.type = static_cast<int16_t>(type);
    l.health = health;
    if (subtype >= 0) {
        l.subload[0].loaded = 1;
        l.subload[0].type = static_cast<int16_t>(subtype);
        l.subload[0].health = 3.5f;
    }
    return l;
}

void expect_same(const _loadedunit& a, const _loadedunit& b) {
    EXPECT_EQ(a.loaded, b.loaded);
    EXPECT_EQ(a.type, b.type);
    EXPECT_FLOAT_EQ(a.health, b.health);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(a.subload[i].loaded, b.subload[i].loaded);
        // Type and health of an empty inner slot mean nothing, so they are compared only when it
        // is loaded.
        if (a.subload[i].loaded == 1) {
            EXPECT_EQ(a.subload[i].type, b.subload[i].type);
            EXPECT_FLOAT_EQ(a.subload[i].health, b.subload[i].health);
        }
    }
}

int count(particletype kind) {
    int n = 0;
    for (const _particle& p : p_effects) n += p.type == kind;
    return n;
}

} // namespace

TEST_F(Merge, UnitHereThoroughFindsTheLowestOtherSlotOnTheTile) {
    add_unit(0, T_TANK, 1, 1);               // slot 0, elsewhere
    _unit& dead = add_unit(0, T_TANK, 4, 4); // slot 1
    add_unit(0, T_TANK, 4, 4);               // slot 2
    add_unit(0, T_TANK, 4, 4);               // slot 3
    add_unit(1, T_TANK, 5, 4);               // another player's
    // The dead unit keeps its position, so slot 1 still matches the tile and must be skipped for
    // not existing.
    dead.exists = 0;
    EXPECT_EQ(unit_here_thorough(0, 4, 4, -1), 2);
    // The last argument is a slot to leave out, so that a unit can look for others on its own
    // tile; -1 leaves out none.
    EXPECT_EQ(unit_here_thorough(0, 4, 4, 2), 3);
    EXPECT_EQ(unit_here_thorough(0, 4, 4, 3), 2);
    EXPECT_EQ(unit_here_thorough(0, 5, 4, -1), -1);
    EXPECT_EQ(unit_here_thorough(1, 5, 4, -1), 0);
    EXPECT_EQ(unit_here_thorough(4, 5, 4, -1), -1);
    EXPECT_EQ(unit_here_thorough(-1, 5, 4, -1), -1);
}

TEST_F(Merge, MergingAddsHealthAndRefundsWhatIsBeyondTen) {
    // Health adds up to at most 10, and each point beyond refunds a tenth of the price. 6 + 7 = 13
    // gives health 10 and 3 x 100 = 300 cash, while 9.9 + 10 leaves 9.9 over and pays 990. In the
    // last case 999900 + 300 is held at 1000000.
    struct Case {
        float a, b;
        int cash_before;
        float health;
        int cash_after;
    } cases[] = {{6, 7, 0, 10, 300},
                 {3, 4, 50, 7, 50},
                 {9.5f, 0.5f, 0, 10, 0},
                 {9.9f, 10, 10, 10, 10 + 990},
                 {6, 7, 999900, 10, 1000000}};
    for (const Case& c : cases) {
        fresh_world(12, 12);
        unitstats[T_TANK]._price = 1000;
        player[0].cash = c.cash_before;
        _unit& o = add_unit(0, T_TANK, 3, 3);
        o.health = c.b;
        o.ready = 1;
        _unit& m = add_unit(0, T_TANK, 2, 3);
        m.health = c.a;
        m.ready = 1;
        m.set_tiles(3, 3); // has just arrived: the tile names m now
        // Points the tile back at the waiting unit, so the check below proves that merge_units
        // itself makes the tile name the arriving one.
        worldmap.get_tile(3, 3)->set_unit(0, o.number);
        merge_units(m, 3, 3);
        EXPECT_FLOAT_EQ(m.health, c.health) << c.a << " + " << c.b;
        // The arriving unit survives and the waiting one gives up its slot.
        EXPECT_EQ(o.exists, 0);
        EXPECT_EQ(worldmap.get_tile(3, 3)->unit, unit_ref(0, m.number));
        if (c.a == 9.9f) {
            EXPECT_NEAR(player[0].cash, c.cash_after, 1); // in floats, truncated
        } else {
            EXPECT_EQ(player[0].cash, c.cash_after) << c.a << " + " << c.b;
        }
    }
    // A merge is no loss: the unit that disappears neither explodes nor counts as lost.
    EXPECT_TRUE(explosions.empty());
    EXPECT_EQ(player[0].stats.lost, 0);
}

TEST_F(Merge, AMergedUnitIsSpentWhenEitherHalfWas) {
    // The result is ready only when both halves were. Otherwise a unit that had already acted
    // could act again by merging with a fresh one.
    struct Case {
        int m_ready, o_ready, result;
    } cases[] = {{1, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        fresh_world(12, 12);
        _unit& o = add_unit(0, T_TANK, 3, 3);
        _unit& m = add_unit(0, T_TANK, 3, 3);
        // 4 + 4 stays below 10, so no refund is involved.
        o.health = m.health = 4;
        o.ready = static_cast<int16_t>(c.o_ready);
        m.ready = static_cast<int16_t>(c.m_ready);
        merge_units(m, 3, 3);
        EXPECT_EQ(m.ready, c.result) << c.m_ready << " " << c.o_ready;
    }
}

TEST_F(Merge, TheArrivingUnitTakesTheOthersCargo) {
    // The two pieces differ in type and health, and one carries a unit itself, so swapped slots
    // and a lost inner load both show.
    const _loadedunit none, mine = cargo(T_INFANTRY, 4), theirs = cargo(T_WALKER, 6, T_INFANTRY);
    // m is the arriving unit's hold, o the other's, and result what m holds afterwards. Cargo
    // already in m stays in its slot, and the other's pieces fill the free slots from the first
    // on. No case brings more than two pieces together, so nothing is left over.
    struct Case {
        const char* what;
        _loadedunit m[2], o[2], result[2];
    } cases[] = {
        {"one each: the other's goes into the free slot",
         {mine, none},
         {theirs, none},
         {mine, theirs}},
        {"an empty arrival takes both in their order",
         {none, none},
         {theirs, mine},
         {theirs, mine}},
        {"a lone second slot goes to the first free one",
         {none, none},
         {none, theirs},
         {theirs, none}},
        {"into the first slot when only the second is taken",
         {none, mine},
         {theirs, none},
         {theirs, mine}},
    };
    for (const Case& c : cases) {
        fresh_world(12, 12);
        _unit& o = add_unit(0, T_TRUCK, 3, 3);
        _unit& m = add_unit(0, T_TRUCK, 3, 3);
        o.health = m.health = 5;
        for (int k = 0; k < 2; ++k) {
            m.load[k] = c.m[k];
            o.load[k] = c.o[k];
        }
        merge_units(m, 3, 3);
        // expect_same does not know which case it checks, so the trace adds the name to its
        // failures.
        SCOPED_TRACE(c.what);
        expect_same(m.load[0], c.result[0]);
        expect_same(m.load[1], c.result[1]);
    }
}

TEST_F(Merge, SurrenderToNobodyDestroysEverything) {
    paint(0, 0, SET_BUILDING, B_HQ, 1);
    paint(1, 0, SET_BUILDING, B_FACTORY, 1);
    add_unit(1, T_TANK, 5, 5);
    add_unit(1, T_TANK, 6, 5);
    // A receiver of -1 stands for nobody: units explode and buildings lose their owner.
    do_surrender(1, -1);
    EXPECT_FALSE(player[1].playing);
    EXPECT_EQ(player[1].units_in_play(), 0);
    EXPECT_EQ(explosions.size(), 2u);
    // An HQ does not remain one after a surrender. It becomes a derrick, neutral here, and owned
    // by the receiver in a handover.
    EXPECT_EQ(worldmap.get_tile(0, 0)->number, B_DERRICK);
    EXPECT_EQ(worldmap.get_tile(0, 0)->owner, -1);
    EXPECT_EQ(worldmap.get_tile(1, 0)->owner, -1);
    EXPECT_TRUE(log_has("Player 1 surrendering to -1"));
    // The turn passes only after the explosions, from the game screen.
    EXPECT_EQ(game->pturn, 1);
    EXPECT_FALSE(game->new_turn);
    ASSERT_EQ(p_effects.size(), 1u);
    // The text on screen counts players from 1, while the log line above uses the index.
    EXPECT_EQ(p_effects.front().text, "Player 2 Defeated");
}

TEST_F(Merge, SurrenderToAPlayerHandsOverUnitsAndBuildings) {
    paint(0, 0, SET_BUILDING, B_HQ, 1);
    paint(1, 0, SET_BUILDING, B_SHIPYARD, 1);
    _unit& t = add_unit(1, T_TRUCK, 5, 5);
    t.health = 3.5f;
    t.attackdelay = 2;
    t.ready = 1;
    // Only the second slot is filled, so the handover must keep cargo in its slot instead of
    // moving it to the first.
    t.load[1] = cargo(T_INFANTRY, 2, T_WALKER);
    add_unit(1, T_ARTY, 6, 5);
    add_unit(3, T_TANK, 0, 11); // slot 0 of the receiver is taken
    do_surrender(1, 3);

    EXPECT_EQ(player[1].units_in_play(), 0);
    EXPECT_TRUE(explosions.empty());
    // Units enter the receiver's lowest free slots in order: the truck gets 1 and the artillery 2.
    const _unit& got = player[3].unit[1];
    EXPECT_EQ(got.exists, 1);
    EXPECT_EQ(got.type, T_TRUCK);
    EXPECT_EQ(got.owner, 3);
    EXPECT_FLOAT_EQ(got.health, 3.5f);
    // Health and cargo carry over, but the unit arrives spent and its attack delay is cleared.
    EXPECT_EQ(got.ready, 0);
    EXPECT_EQ(got.attackdelay, 0);
    // t still refers to player 1's old slot, so this comparison needs the cargo to be left there
    // after the handover.
    expect_same(got.load[1], t.load[1]);
    EXPECT_EQ(worldmap.get_tile(5, 5)->unit, unit_ref(3, 1));
    EXPECT_EQ(worldmap.get_tile(6, 5)->unit, unit_ref(3, 2));
    EXPECT_EQ(worldmap.get_tile(0, 0)->owner, 3);
    EXPECT_EQ(worldmap.get_tile(0, 0)->number, B_DERRICK);
    EXPECT_EQ(worldmap.get_tile(1, 0)->owner, 3);
    EXPECT_FALSE(player[1].playing);
    // Nothing explodes, so the turn of the player who gave up passes now.
    EXPECT_EQ(game->pturn, 2);
    EXPECT_TRUE(game->new_turn);

    // Someone not in turn surrenders: the turn stays.
    game->new_turn = false;
    // Player 2 is in turn by now, so player 0 giving up must not move the turn.
    do_surrender(0, 2);
    EXPECT_EQ(game->pturn, 2);
    EXPECT_FALSE(game->new_turn);
}

TEST_F(Merge, WhatDoesNotFitIsPaidForAndExplodes) {
    unitstats[T_TANK]._price = 1000;
    // Spreads the infantry over rows 6 to 9, each on its own tile and clear of the tanks in row 1.
    // With 45 of 50 slots taken, five tanks fit and three do not.
    for (int i = 0; i < 45; ++i) add_unit(2, T_INFANTRY, i % 12, 6 + i / 12);
    for (int i = 0; i < 8; ++i) {
        _unit& u = add_unit(1, T_TANK, i, 1);
        u.health = 5.5f + i * 0.5f;
    }
    player[2].cash = 100;
    // The result is false when at least one unit found no slot. The player that gives up still
    // ends with an empty roster.
    EXPECT_FALSE(convert_theplayers_units(1, 2));
    EXPECT_EQ(player[2].units_in_play(), 50);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(worldmap.get_tile(i, 1)->unit, unit_ref(2, 45 + i)) << i;
        EXPECT_FLOAT_EQ(player[2].unit[45 + i].health, 5.5f + i * 0.5f);
    }
    // Slots 5, 6, 7 at health 8, 8.5, 9: 800 + 850 + 900.
    EXPECT_EQ(player[2].cash, 100 + 2550);
    // Only the three without a slot explode, in roster order.
    EXPECT_EQ(explosions, (std::vector<std::pair<int, int>>{{5, 1}, {6, 1}, {7, 1}}));
    EXPECT_EQ(player[1].units_in_play(), 0);
}

TEST_F(Merge, PaymentForUnitsThatDoNotFitStopsAtTheCashCap) {
    unitstats[T_TANK]._price = 1000;
    for (int i = 0; i < 50; ++i) add_unit(2, T_INFANTRY, i % 12, 6 + i / 12);
    add_unit(1, T_TANK, 1, 1);
    add_unit(1, T_TANK, 2, 1);
    // Cash starts 1000 below the cap and the roster is full, so both tanks are paid for, and the
    // sum must end at the cap.
    player[2].cash = 999000;
    EXPECT_FALSE(convert_theplayers_units(1, 2));
    EXPECT_EQ(player[2].cash, 1000000);
}

TEST_F(Merge, SurrenderingToSomeoneWhoCannotTakeItIsSurrenderToNobody) {
    // Player 3 is not playing, 1 is the one surrendering, and 7 and -5 are no players at all.
    for (int to : {3, 1, 7, -5}) {
        fresh_world(12, 12);
        player[3].playing = false;
        explosions.clear();
        paint(0, 0, SET_BUILDING, B_FACTORY, 1);
        add_unit(1, T_TANK, 5, 5);
        do_surrender(1, to);
        EXPECT_EQ(explosions.size(), 1u) << to;
        for (const _player& p : player) EXPECT_EQ(p.units_in_play(), 0) << to;
        EXPECT_EQ(worldmap.get_tile(0, 0)->owner, -1) << to;
        EXPECT_FALSE(player[1].playing);
        EXPECT_TRUE(log_has("Player 1 surrendering to -1")) << to;
    }
    // This line comes from the third case; the log survives the fresh_world call of the fourth.
    EXPECT_TRUE(log_has("Player 1 can't surrender to player 7, surrendering to nobody"));
}

TEST_F(Merge, AMechanicTakesOverATransportWithItsCargo) {
    player[0].tintcolor = qf_rgb(10, 20, 30);
    _unit& enemy = add_unit(1, T_TRUCK, 5, 4);
    enemy.health = 6.5f;
    enemy.ready = 1;
    enemy.load[0] = cargo(T_INFANTRY, 7, T_WALKER);
    // Copied by value, because the capture gives up the slot that enemy refers to.
    const _loadedunit load = enemy.load[0];
    add_unit(0, T_TANK, 0, 0);                // slot 0
    _unit& mech = add_unit(0, T_TRUCK, 4, 4); // slot 1, a stand-in Mechanic
    mech.ready = 1;
    std::srand(5);
    mechanic_capture(mech, 5, 4);

    // The Mechanic is gone from its tile; its slot, freed first, holds the
    // new unit.
    EXPECT_EQ(worldmap.get_tile(4, 4)->unit, -1);
    EXPECT_EQ(enemy.exists, 0);
    const _unit& got = player[0].unit[1];
    EXPECT_EQ(got.exists, 1);
    EXPECT_EQ(got.owner, 0);
    EXPECT_EQ(got.type, T_TRUCK);
    EXPECT_EQ(got.tilex, 5);
    EXPECT_FLOAT_EQ(got.health, 6.5f);
    EXPECT_EQ(got.ready, 0);
    expect_same(got.load[0], load);
    EXPECT_EQ(worldmap.get_tile(5, 4)->unit, unit_ref(0, 1));
    EXPECT_TRUE(explosions.empty());
    // A unit taken over is neither destroyed nor counted as lost.
    EXPECT_EQ(player[1].stats.lost, 0);

    EXPECT_EQ(count(P_DUST), 15);
    EXPECT_EQ(count(P_QUADSPIRAL), 1);
    // Tiles are 32 pixels wide. The dust lies anywhere on the tile the Mechanic left, from 128 up
    // to but not including 160 both ways, and the spiral sits at the centre of the captured tile,
    // (176, 144).
    for (const _particle& p : p_effects) {
        if (p.type == P_DUST) {
            EXPECT_GE(p.x, 4 * 32);
            EXPECT_LT(p.x, 5 * 32);
            EXPECT_GE(p.y, 4 * 32);
            EXPECT_LT(p.y, 5 * 32);
        } else {
            EXPECT_EQ(p.x, 5 * 32 + 16);
            EXPECT_EQ(p.y, 4 * 32 + 16);
            EXPECT_EQ(p.color, qf_rgb(10, 20, 30));
        }
    }
}

TEST_F(Merge, AMechanicWithAFullRosterStillTakesOver) {
    for (int i = 0; i < 49; ++i) add_unit(0, T_INFANTRY, i % 12, 6 + i / 12);
    _unit& mech = add_unit(0, T_TRUCK, 4, 4); // slot 49
    add_unit(1, T_TANK, 4, 3);
    // All 50 slots are taken, so the tank finds a place only because the Mechanic's slot 49 is
    // freed first. Creating the new unit before removing the Mechanic would fail here.
    mechanic_capture(mech, 4, 3);
    EXPECT_EQ(player[0].units_in_play(), 50);
    EXPECT_EQ(player[0].unit[49].type, T_TANK);
    EXPECT_EQ(worldmap.get_tile(4, 3)->unit, unit_ref(0, 49));
}

TEST_F(Merge, AMechanicCaptureWithoutALivingTargetChangesNothing) {
    _unit& mech = add_unit(0, T_TRUCK, 4, 4);
    _unit& dead = add_unit(1, T_TANK, 4, 5);
    dead.kill(); // the tile still names it until its explosion has played
    // An empty tile, a tile that still names a dead unit, and a position off the map. After each
    // refusal the Mechanic must still exist, since it is used up only by a capture that succeeds.
    for (const auto& at : std::vector<std::pair<int, int>>{{4, 3}, {4, 5}, {-1, 4}}) {
        mechanic_capture(mech, at.first, at.second);
        EXPECT_EQ(mech.exists, 1);
        EXPECT_EQ(worldmap.get_tile(4, 4)->unit, unit_ref(0, mech.number));
        EXPECT_EQ(player[0].units_in_play(), 1);
        EXPECT_TRUE(p_effects.empty());
    }
    EXPECT_EQ(dead.exists, 0);
    EXPECT_TRUE(log_has("Mechanic capture refused: no unit to take over on (4, 3)"));
}

// What a Mechanic of player 0 may take over: a living enemy of another team
// that is neither infantry (move types 0 and 4) nor airborne. The order's
// rule, whatever the tile's distance; each refusal has its own answer.
TEST_F(Merge, AMechanicTakesOverOnlyALivingEnemyThatIsNeitherInfantryNorAirborne) {
    player[2].team = 0; // an ally
    add_unit(1, T_TANK, 1, 1);
    add_unit(1, T_TRUCK, 2, 1);
    add_unit(1, T_CRUISER, 3, 1);
    add_unit(1, T_INFANTRY, 4, 1);
    add_unit(1, T_WALKER, 5, 1);
    add_unit(1, T_GUNSHIP, 6, 1);
    add_unit(0, T_TANK, 1, 2);
    add_unit(2, T_TANK, 2, 2);
    add_unit(1, T_TANK, 3, 2).kill(); // the tile names it until its explosion
    const struct {
        const char* what;
        int x, y;
        capture_check expected;
    } cases[] = {
        {"an enemy tank", 1, 1, CAPTURABLE},
        {"an enemy transport", 2, 1, CAPTURABLE},
        {"an enemy ship", 3, 1, CAPTURABLE},
        {"enemy infantry", 4, 1, ENEMY_INFANTRY},
        {"an enemy walker, move type 4", 5, 1, ENEMY_INFANTRY},
        {"an enemy gunship", 6, 1, ENEMY_AIRBORNE},
        {"an own tank", 1, 2, NO_ENEMY_THERE},
        {"an ally's tank", 2, 2, NO_ENEMY_THERE},
        {"an enemy tank destroyed", 3, 2, NO_ENEMY_THERE},
        {"an empty tile", 4, 4, NO_ENEMY_THERE},
        {"off the map", -1, 1, NO_ENEMY_THERE},
        {"past the map's edge", 12, 1, NO_ENEMY_THERE},
    };
    // The world is 12 tiles wide, so x 12 is the first column past the edge.
    for (const auto& c : cases) EXPECT_EQ(capture_target(0, c.x, c.y), c.expected) << c.what;
    EXPECT_EQ(capture_target(-1, 1, 1), NO_ENEMY_THERE) << "no player";
    // NUM_PLAYERS is one past the last valid index; it must be turned away before a roster or team
    // is looked up.
    EXPECT_EQ(capture_target(NUM_PLAYERS, 1, 1), NO_ENEMY_THERE) << "no player";
}
