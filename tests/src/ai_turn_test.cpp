// Whole computer turns through the game screen, tick by tick, with the
// world's invariants checked after every tick.
#include "ai.h"
#include "ai_build_internal.h"
#include "ai_internal.h"
#include "ai_profile.h"
#include "game_fixture.h"
#include "sidebar.h"
#include "teleport.h"
#include "units.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

class AiTurn : public GameScreen {
protected:
    void SetUp() override {
        GameScreen::SetUp();
        theai = _ai_type();
    }
    void TearDown() override {
        for (_player& p : player) p.controller = HUMAN;
        GameScreen::TearDown();
    }
    // Ticks until player p's turn is over; the ticks it took, -1 if never.
    int run_turn(int p, int bound = 3000) {
        for (int i = 1; i <= bound; ++i) {
            idle();
            if (game->pturn != p) return i;
        }
        return -1;
    }
};

} // namespace

TEST_F(AiTurn, NothingReadyIsOnlyThePauses) {
    player[0].controller = AI;
    add_unit(0, T_TANK, 2, 2);
    add_unit(1, T_TANK, 6, 4);
    idle(); // the turn start readies the unit; the idle state hands over
    ASSERT_EQ(game->state, AI_TURN);
    for (_unit& u : player[0].unit) u.ready = 0;
    int ones = 0, ticks = 0;
    // 15 idle ticks, one tick for the unit that isn't ready, one production
    // tick, 35 closing ticks.
    for (; ticks < 200; ++ticks) {
        const int r = do_ai(0);
        if (r == AI_TURN_DONE) {
            ++ones;
            break;
        }
    }
    EXPECT_EQ(ones, 1);
    EXPECT_EQ(ticks + 1, 15 + 1 + 1 + 35);
}

TEST_F(AiTurn, ATankAttacksAndTheTurnPasses) {
    player[0].controller = AI;
    _unit& tank = add_unit(0, T_TANK, 1, 1);
    _unit& enemy = add_unit(1, T_ARTY, 4, 1);
    add_unit(0, T_INFANTRY, 0, 5); // on the HQ, so the tank doesn't park there
    idle();
    ASSERT_GT(run_turn(0), 0);
    EXPECT_EQ(game->pturn, 1);
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    // It walked next to the artillery and fought it.
    EXPECT_EQ(tile_distance(tank.tilex, tank.tiley, 4, 1), 1);
    EXPECT_TRUE(!enemy.exists || enemy.health < 10);
    EXPECT_EQ(tank.ready, 0);
}

TEST_F(AiTurn, ACapturerTakesTheFactoryItStandsOnBeforeMoving) {
    player[1].controller = AI;
    _unit& inf = add_unit(1, T_INFANTRY, 1, 5); // on player 0's factory
    add_unit(0, T_TANK, 6, 0);
    idle();
    game->next_turn(); // player 1's turn
    bool taken = false;
    for (int i = 0; i < 400 && !taken; ++i) {
        idle();
        taken = worldmap.get_tile(1, 5)->owner == 1;
        if (taken) {
            EXPECT_EQ(inf.tilex, 1);
            EXPECT_EQ(inf.tiley, 5);
        }
    }
    EXPECT_TRUE(taken);
}

TEST_F(AiTurn, AUnitGoneBeforeItsTurnIsSkipped) {
    player[0].controller = AI;
    _unit& a = add_unit(0, T_ARTY, 1, 1); // ranged: planned first
    _unit& b = add_unit(0, T_TANK, 2, 3);
    add_unit(1, T_TANK, 7, 4);
    idle();
    ASSERT_EQ(game->state, AI_TURN);
    // The tank's record goes (merged, boarded, destroyed) while the
    // artillery is being handled: it must not act as a ghost.
    for (int i = 0; i < 5; ++i) idle();
    b.kill();
    worldmap.get_tile(2, 3)->unit = -1;
    const int bx = b.tilex, by = b.tiley;
    ASSERT_GT(run_turn(0), 0);
    EXPECT_EQ(b.tilex, bx);
    EXPECT_EQ(b.tiley, by);
    EXPECT_FALSE(b.exists);
    (void)a;
}

TEST_F(AiTurn, ATurnCutShortStartsCleanForTheNextPlayer) {
    player[0].controller = AI;
    player[1].controller = AI;
    add_unit(0, T_TANK, 1, 1);
    _unit& other = add_unit(1, T_TANK, 6, 4);
    idle();
    for (int i = 0; i < 30; ++i) idle(); // mid-way through player 0's turn
    // The turn passes under it (a surrender, a host's order).
    game->next_turn();
    const int before = other.tilex * 100 + other.tiley;
    ASSERT_GT(run_turn(1), 0);
    // Player 1's own unit was the one handled.
    EXPECT_EQ(other.ready, 0);
    EXPECT_NE(other.tilex * 100 + other.tiley, before);
}

TEST_F(AiTurn, ProductionOnlyWithAnEnemyNearAndByTheProfile) {
    player[0].controller = AI;
    for (int t = 0; t < NUM_UNITS; ++t) unitstats[t].isarmy[0] = true;
    theai.weight[T_TANK] = 4;
    theai.limit[T_TANK] = 5;
    add_unit(1, T_TANK, 6, 4); // within 10 tiles of the factory at (1, 5)
    idle();                    // the turn start pays the income
    player[0].cash = 5000;
    ASSERT_GT(run_turn(0), 0);
    int tanks = 0;
    for (const _unit& u : player[0].unit)
        if (u.exists && u.type == T_TANK) ++tanks;
    // Weight 0 keeps every other type out: two tanks at 2000, then the
    // 1000 left buys no tank and production stops.
    EXPECT_EQ(tanks, 2);
    EXPECT_EQ(player[0].cash, 5000 - 2 * unit_price(T_TANK, player[0].number));
    EXPECT_EQ(player[0].stats.produced, 2);
}

TEST_F(AiTurn, ActionsThatNoLongerHoldAreDropped) {
    _unit& tank = add_unit(0, T_TANK, 2, 2);
    _unit& truck = add_unit(0, T_TRUCK, 5, 4);
    truck.load[0].loaded = 1;
    truck.load[0].type = T_INFANTRY;
    truck.load[0].health = 10;
    paint(6, 0, SET_SPECIAL, S_TELEPORTER);
    paint(2, 2, SET_LAND, 3);
    struct Case {
        const char* what;
        _unit* u;
        _action a;
    } cases[] = {
        {"attack on an empty tile", &tank, {A_ATTACK, _loc(3, 2), _loc()}},
        {"attack on an own unit", &tank, {A_ATTACK, _loc(5, 4), _loc()}},
        {"attack out of reach", &tank, {A_ATTACK, _loc(6, 4), _loc()}},
        {"unload onto an occupied tile", &truck, {A_UNLOAD_0, _loc(5, 4), _loc()}},
        {"unload of an empty slot", &truck, {A_UNLOAD_1, _loc(4, 4), _loc()}},
        {"teleport off a teleporter", &tank, {A_TELEPORT, _loc(6, 0), _loc()}},
    };
    add_unit(1, T_TANK, 6, 4);
    // Each refusal is logged once.
    auto dropped = [] {
        const std::string log = log_text();
        int n = 0;
        for (size_t at = log.find("AI dropped"); at != std::string::npos;
             at = log.find("AI dropped", at + 1))
            ++n;
        return n;
    };
    int drops = dropped();
    for (const Case& c : cases) {
        aiturn.in_battle = 0;
        game->state = AI_TURN;
        const int units = player[0].units_in_play();
        act(*c.u, c.a);
        EXPECT_EQ(aiturn.in_battle, 0) << c.what;
        EXPECT_EQ(game->state, AI_TURN) << c.what;
        EXPECT_EQ(player[0].units_in_play(), units) << c.what;
        EXPECT_EQ(dropped(), ++drops) << c.what;
    }
    // What holds goes ahead: the unload lands the infantry beside the truck.
    act(truck, {A_UNLOAD_0, _loc(4, 4), _loc()});
    EXPECT_EQ(truck.load[0].loaded, 0);
    const _unit* landed = living_unit_here(4, 4);
    ASSERT_NE(landed, nullptr);
    EXPECT_EQ(landed->type, T_INFANTRY);
}

// The game screen plays the computer's teleport as any other, at the pace of
// the computer's turn; the unit goes on with its plan afterwards.
TEST_F(AiTurn, ATeleportMovesTheUnitAndShowsItAgain) {
    paint(1, 1, SET_SPECIAL, S_TELEPORTER);
    paint(6, 3, SET_SPECIAL, S_TELEPORTER);
    _unit& inf = add_unit(0, T_INFANTRY, 1, 1);
    inf.ready = 1;
    act(inf, {A_TELEPORT, _loc(6, 3), _loc()});
    ASSERT_EQ(game->state, TELEPORT_ANIMATION);
    bool hidden = false;
    for (int i = 0; i < 500 && game->state == TELEPORT_ANIMATION; ++i) {
        teleport_animation(nullptr, -1, -1);
        hidden |= inf.exists == 0;
    }
    EXPECT_EQ(game->state, AI_TURN); // the computer's turn goes on
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(inf.exists);
    EXPECT_EQ(inf.ready, 1);
    EXPECT_EQ(_loc(inf.tilex, inf.tiley), _loc(6, 3));
    EXPECT_EQ(worldmap.get_tile(6, 3)->unit, unit_ref(0, inf.number));
    EXPECT_EQ(worldmap.get_tile(1, 1)->unit, -1);
}

TEST_F(AiTurn, AJoinersComputerAsksTheHostAndWaits) {
    _unit& tank = add_unit(0, T_TANK, 2, 2);
    add_unit(1, T_TANK, 2, 4);
    set_netmode(JOINER);
    worldmap.create_pathmap(0, unit_movetype(tank), 2, 2);
    act(tank, {A_MOVE, _loc(2, 0), _loc()});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_TRUE(sent()[0].to_host);
    EXPECT_EQ(sent()[0].bytes, (std::vector<int>{NET_CLIENT_MOVEUNIT, 2, 2, 2, DIR_UP, DIR_UP}));
    EXPECT_EQ(game->state, NET_WAITING_FOR_RESPONSE);
    // The unit moves only when the host's answer comes.
    EXPECT_TRUE(tank.mlist.empty());
    EXPECT_EQ(worldmap.get_tile(2, 2)->unit, unit_ref(0, tank.number));
    sent().clear();
    act(tank, {A_ATTACK, _loc(2, 3), _loc()}); // nobody there: dropped, nothing sent
    EXPECT_TRUE(sent().empty());
    set_netmode(HOT_SEAT);
}

TEST_F(AiTurn, AComputerTeleportHidesRemovedUnitsAndKeepsTheSidebarDrawOnly) {
    add_unit(0, T_TANK, 2, 2);
    add_unit(1, T_TANK, 6, 4);
    idle(); // the game starts; start-up installed the drawing hooks
    ASSERT_TRUE(drawhooks.hide_removed_units);
    EXPECT_FALSE(drawhooks.hide_removed_units());
    EXPECT_FALSE(ai_unit_busy());
    game->state = TELEPORT_ANIMATION;
    EXPECT_TRUE(drawhooks.hide_removed_units());
    EXPECT_TRUE(sidebar_draw_only(game->state, ai_unit_busy()));
    game->state = AI_TURN;
    aiturn.in_battle = 1;
    EXPECT_TRUE(ai_unit_busy());
    // A new game forgets both.
    do_ai(0, true);
    EXPECT_FALSE(ai_unit_busy());
}

TEST_F(AiTurn, TheHostTellsTheJoinersWhatItsComputerDoes) {
    paint(1, 1, SET_SPECIAL, S_TELEPORTER);
    paint(6, 3, SET_SPECIAL, S_TELEPORTER);
    _unit& inf = add_unit(0, T_INFANTRY, 1, 1);
    add_unit(1, T_TANK, 5, 5);
    for (int t = 0; t < NUM_UNITS; ++t) unitstats[t].isarmy[0] = true;
    set_netmode(HOST);
    act(inf, {A_TELEPORT, _loc(6, 3), _loc()});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].bytes, (std::vector<int>{NET_TELEPORT, 0, inf.number, 6, 3}));
    sent().clear();
    player[0].cash = 0x012345;
    ASSERT_TRUE(build_best_unit(_loc(1, 5)));
    ASSERT_EQ(sent().size(), 1u);
    const int cash = player[0].cash;
    const _unit* made = nullptr;
    for (const _unit& u : player[0].unit)
        if (u.exists && &u != &inf) made = &u;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(sent()[0].bytes,
              (std::vector<int>{NET_NEWUNIT, 0, made->type, made->tilex, made->tiley, cash >> 24,
                                (cash >> 16) & 255, (cash >> 8) & 255, cash & 255}));
    set_netmode(HOT_SEAT);
    game->state = NOTHING_HAPPENING;
}

TEST_F(AiTurn, MovePriorityOrderWithoutRenumberingTheRoster) {
    player[0].controller = AI;
    add_unit(0, T_INFANTRY, 2, 0); // slot 0: a capturer, planned last
    add_unit(0, T_ARTY, 3, 3);     // slot 1: ranged, planned first
    add_unit(1, T_TANK, 7, 4);
    idle();
    ASSERT_GT(run_turn(0), 0);
    EXPECT_EQ(player[0].unit[0].type, T_INFANTRY);
    EXPECT_EQ(player[0].unit[1].type, T_ARTY);
    const std::string log = log_text();
    const size_t arty = log.find("AI thought:\nArtillery");
    const size_t inf = log.find("AI thought:\nInfantry");
    ASSERT_NE(arty, std::string::npos);
    ASSERT_NE(inf, std::string::npos);
    EXPECT_LT(arty, inf);
}

// The host's computer player takes over a turn part played (under a host now
// gone, or by the player it stands in for): a unit that walked or stood by
// acts no more; each unit it finishes is told to the joiners as a standby, so
// every machine knows what each unit did so far.
TEST_F(AiTurn, AUnitThatActedThisTurnActsNoMoreAndEveryFinishIsTold) {
    player[0].controller = AI;
    _unit& walked = add_unit(0, T_TANK, 1, 1);
    _unit& stood = add_unit(0, T_TANK, 2, 3);
    _unit& fresh = add_unit(0, T_TANK, 3, 4);
    add_unit(1, T_ARTY, 6, 4);
    _unit& inf = add_unit(0, T_INFANTRY, 0, 5); // on the HQ, so no tank parks there
    set_netmode(HOST);
    ASSERT_TRUE(run_until(AI_TURN)); // the turn start readies every unit, then syncs
    walked.canmove = false;
    stood.ready = 0;
    sent().clear();
    ASSERT_GT(run_turn(0), 0);
    EXPECT_EQ(walked.tilex * 10 + walked.tiley, 11);
    EXPECT_EQ(stood.tilex * 10 + stood.tiley, 23);
    const std::string log = log_text();
    EXPECT_EQ(log.find("wants to move from (1,1)"), std::string::npos);
    EXPECT_EQ(log.find("wants to move from (2,3)"), std::string::npos);
    EXPECT_NE(log.find("AI Tank wants to move from (3,4)"), std::string::npos) << log;
    EXPECT_FALSE(fresh.canmove) << "walked, as the joiners that play the walk mark it";
    const auto told = [](const _unit& u) {
        int n = 0;
        for (const Sent& s : sent()) n += s.bytes == std::vector<int>{NET_STANDBY, 0, u.number};
        return n;
    };
    // The infantry walks and holds: only the standby tells the others it is
    // done. (The fresh tank's battle spends it on every machine.)
    EXPECT_EQ(told(inf), 1);
    EXPECT_EQ(fresh.ready, 0);
    EXPECT_EQ(told(walked), 0);
    EXPECT_EQ(told(stood), 0);
    set_netmode(HOT_SEAT);
}
