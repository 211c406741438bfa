// Orders issued one way: each kind given on a hot seat, by the host, by a
// joiner and by a computer player on one small world, the world and the
// messages compared afterwards; the host carrying out the joiner's message
// and a joiner the host's must leave the same world.
#include "orders.h"

#include "ai.h"
#include "ai_internal.h"
#include "ai_state.h"
#include "camera.h"
#include "fire.h"
#include "game_fixture.h"
#include "netplay.h"
#include "particles.h"
#include "teleport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

using namespace qf_test;

namespace {

// 7 x 4; player 1 is in turn, player 2 its enemy, player 0 the host's own.
//
//   y\x  0     1    2    3    4    5    6
//   0   HQ1   F1   .    HQ0  .    .    HQ2
//   1   .     t1   i2   .    .    .    .
//   2   .     M1   k2   .    K1   .    .
//   3   tp+I1 P1   .    .    .    .    tp
//
// F a factory, tp teleporters, t a tank, i infantry, M a mechanic, k a
// truck, K a truck carrying infantry, P a deployable portal.
enum { T_PORTAL = T_MECHANIC + 1 };

void fixture_world() {
    fresh_order_world(7, 4, T_MECHANIC);
    for (_player& p : player) p.controller = HUMAN;
    paint(0, 0, SET_BUILDING, B_HQ, 1);
    paint(3, 0, SET_BUILDING, B_HQ, 0);
    paint(6, 0, SET_BUILDING, B_HQ, 2);
    paint(1, 0, SET_BUILDING, B_FACTORY, 1);
    paint(0, 3, SET_SPECIAL, S_TELEPORTER);
    paint(6, 3, SET_SPECIAL, S_TELEPORTER);
    add_unit(1, T_TANK, 1, 1);                // slot 0
    add_unit(1, T_MECHANIC, 1, 2);            // slot 1
    add_unit(1, T_PORTAL, 1, 3);              // slot 2
    add_loaded(1, T_TRUCK, 4, 2, T_INFANTRY); // slot 3
    add_unit(1, T_INFANTRY, 0, 3);            // slot 4, on a teleporter
    add_unit(2, T_INFANTRY, 2, 1);
    add_unit(2, T_TRUCK, 2, 2);
    player_one_in_turn();
    player[1].cash = unit_price(T_TANK, player[1].number) + 500;
    aiturn.in_battle = 0;
    sent().clear();
}

// The world an order may change, and whose turn it is.
std::string world() {
    return world_text() + "\nturn " + std::to_string(game->pturn);
}

_unit& own(int x, int y) {
    return player[1].unit[ref_slot(any_unit_here(x, y))];
}

struct order_case {
    const char* what;
    order (*make)();
    std::vector<int> ask;  // what a joiner sends
    std::vector<int> tell; // what the host sends everyone; none for an attack
    logicstates after;     // the state the order leaves where it is carried out
    // The computer player's form of the order, where it gives one.
    _action computer = {A_NONE, _loc(), _loc()};
    logicstates computer_after = NOTHING_HAPPENING;
};

const int CASH_LEFT = 500;

const order_case CASES[] = {
    {"move",
     [] { return move_order(own(1, 1), {DIR_LEFT}); },
     {NET_CLIENT_MOVEUNIT, 1, 1, 1, DIR_LEFT},
     {NET_MOVEUNIT, 1, 1, 1, DIR_LEFT},
     UNIT_MOVING,
     {A_MOVE, _loc(0, 1), _loc(0, 1)},
     UNIT_MOVING},
    {"buy",
     [] { return buy_order(1, T_TANK, 2, 0); },
     {NET_CLIENT_NEWUNIT, T_TANK, 2, 0},
     {NET_NEWUNIT, 1, T_TANK, 2, 0, 0, 0, CASH_LEFT >> 8, CASH_LEFT & 255},
     NOTHING_HAPPENING},
    {"standby",
     [] { return standby_order(1, 0); },
     {NET_CLIENT_STANDBY, 1, 0},
     {NET_STANDBY, 1, 0},
     NOTHING_HAPPENING},
    {"deploy",
     [] { return deploy_order(own(1, 3)); },
     {NET_CLIENT_DEPLOY, 2},
     {NET_DEPLOYPORTAL, 1, 2},
     NOTHING_HAPPENING},
    {"unload",
     [] { return unload_order(own(4, 2), 0, 5, 2); },
     {NET_CLIENT_UNLOAD, 4, 2, 0, 5, 2},
     {NET_UNLOAD, 4, 2, 0, 5, 2},
     NOTHING_HAPPENING,
     {A_UNLOAD_0, _loc(5, 2), _loc()},
     AI_TURN},
    {"take over",
     [] { return capture_order(own(1, 2), 2, 2); },
     {NET_CLIENT_MECHCAP, 1, 2, 2},
     {NET_MECHANIC_CAPTURE, 1, 1, 2, 2},
     NOTHING_HAPPENING},
    {"teleport",
     [] { return teleport_order(own(0, 3), 6, 3); },
     {NET_CLIENT_TELEPORT, 4, 6, 3},
     {NET_TELEPORT, 1, 4, 6, 3},
     TELEPORT_ANIMATION,
     {A_TELEPORT, _loc(6, 3), _loc()},
     TELEPORT_ANIMATION},
    {"attack",
     [] {
         const _unit& t = own(1, 1);
         return attack_order(t, player[2].unit[0], _loc(t.tilex, t.tiley), IN_BATTLE);
     },
     {NET_CLIENT_ATTACK, 1, 1, 2, 1},
     {},
     IN_BATTLE,
     // The computer's turn fights the battle itself.
     {A_ATTACK, _loc(2, 1), _loc()},
     AI_TURN},
    {"surrender",
     [] { return surrender_order(1, -1); },
     {NET_CLIENT_SURRENDER, 255},
     {NET_PLAYER_SURRENDER, 1, 255},
     NOTHING_HAPPENING},
    {"end turn",
     [] { return endturn_order(1); },
     {NET_CLIENT_ENDTURN},
     {NET_NEWTURN, 2},
     NOTHING_HAPPENING},
};

std::vector<Sent> told(const std::vector<int>& bytes) {
    if (bytes.empty()) return {};
    return {{false, bytes}};
}

class Orders : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        netsends.to_all = [](VxBytes& m) { sent().push_back({false, bytes_of(m)}); };
        netsends.to_host = [](VxBytes& m) { sent().push_back({true, bytes_of(m)}); };
        netsends.to_one = [](int, VxBytes& m) { sent().push_back({false, bytes_of(m)}); };
    }
    void TearDown() override {
        netsends = _netsends();
        set_netmode(HOT_SEAT);
        for (int& t : net.clientthread) t = -1;
        do_ai(0, true);
        p_effects.clear();
        boom.clear();
    }
    TempDir dir;
};

} // namespace

namespace qf_test {
bool operator==(const Sent& a, const Sent& b) {
    return a.to_host == b.to_host && a.bytes == b.bytes;
}
} // namespace qf_test

TEST_F(Orders, EachOrderGivenAnywhereLeavesOneWorldAndTellsOrAsksWithItsMessage) {
    for (const order_case& c : CASES) {
        SCOPED_TRACE(c.what);
        fixture_world();
        const std::string before = world();
        ASSERT_EQ(issue(c.make()), ORDER_DONE);
        const std::string done = world();
        // A teleport and a battle play out over the ticks of their states.
        if (c.after != TELEPORT_ANIMATION && c.after != IN_BATTLE) EXPECT_NE(done, before);
        EXPECT_EQ(game->state, c.after);
        EXPECT_TRUE(sent().empty());

        set_netmode(HOST);
        fixture_world();
        ASSERT_EQ(issue(c.make()), ORDER_DONE);
        EXPECT_EQ(world(), done);
        EXPECT_EQ(sent(), told(c.tell));

        // A joiner's order changes nothing until the host answers, but for a
        // standby, which nobody answers.
        set_netmode(JOINER);
        fixture_world();
        ASSERT_EQ(issue(c.make()), ORDER_ASKED);
        EXPECT_EQ(world(), c.make().kind == ORDER_STANDBY ? done : before);
        EXPECT_EQ(sent(), (std::vector<Sent>{{true, c.ask}}));

        // The host carries out the joiner's message as that player's order
        // and tells everyone.
        set_netmode(HOST);
        net.clientthread[0] = 1;
        fixture_world();
        host_handles(0, raw(c.ask));
        EXPECT_EQ(world(), done);
        EXPECT_EQ(sent(), told(c.tell));

        // A joiner plays the host's word with the same doing.
        if (!c.tell.empty()) {
            set_netmode(JOINER);
            fixture_world();
            joiner_handles(raw(c.tell));
            EXPECT_EQ(world(), done);
            EXPECT_TRUE(sent().empty());
        }

        // The computer player of the host gives the same order its own way.
        if (c.computer.type != A_NONE) {
            set_netmode(HOST);
            fixture_world();
            player[1].controller = AI;
            game->state = AI_TURN;
            _unit& u = player[1].unit[c.make().unit];
            worldmap.create_pathmap(1, unit_movetype(u), u.tilex, u.tiley);
            act(u, c.computer);
            player[1].controller = HUMAN;
            EXPECT_EQ(world(), done);
            EXPECT_EQ(sent(), told(c.tell));
            EXPECT_EQ(game->state, c.computer_after);
        }
        set_netmode(HOT_SEAT);
    }
}

// The host's own rule holds a joiner's order: a refused one changes nothing
// and is answered to that joiner alone.
TEST_F(Orders, TheHostRefusesAJoinersOrderThatBreaksItsRule) {
    struct refused {
        const char* what;
        void (*before)();
        std::vector<order_kind> kinds;
    } cases[] = {
        {"a spent unit",
         [] {
             for (_unit& u : player[1].unit) u.ready = 0;
         },
         {ORDER_MOVE, ORDER_DEPLOY, ORDER_UNLOAD, ORDER_CAPTURE, ORDER_TELEPORT, ORDER_ATTACK}},
        {"no money", [] { player[1].cash = 0; }, {ORDER_BUY}},
        {"a player gone", [] { player[1].playing = false; }, {ORDER_SURRENDER}},
    };
    for (const refused& r : cases)
        for (const order_case& c : CASES) {
            // An order names its units by the tiles of the fixture's world.
            fixture_world();
            const order_kind kind = c.make().kind;
            if (std::find(r.kinds.begin(), r.kinds.end(), kind) == r.kinds.end()) continue;
            SCOPED_TRACE(std::string(c.what) + " by " + r.what);
            set_netmode(HOST);
            net.clientthread[0] = 1;
            fixture_world();
            r.before();
            const std::string before = world();
            EXPECT_FALSE(order_refusal(c.make()).empty());
            host_handles(0, raw(c.ask));
            EXPECT_EQ(world(), before);
            ASSERT_EQ(sent().size(), 1u);
            EXPECT_EQ(sent()[0].bytes[0], NET_OHNOYOUDONT);
            set_netmode(HOT_SEAT);
        }
}

// ---- The purchase rule ----

TEST(BuildOffer, BaseTypeArmyAndTechLevel) {
    fresh_world(2, 2);
    offer_table();
    struct Case {
        int building, type, army, tech;
        bool offered;
    } cases[] = {
        {B_FACTORY, T_INFANTRY, 0, 1, true},   {B_FACTORY, T_ARTY, 0, 1, false},
        {B_FACTORY, T_ARTY, 0, 2, true},       {B_FACTORY, T_GUNSHIP, 0, 3, false},
        {B_AIRFIELD, T_GUNSHIP, 0, 3, true},   {B_AIRFIELD, T_GUNSHIP, 0, 2, false},
        {B_SHIPYARD, T_CRUISER, 0, 1, true},   {B_SHIPYARD, T_LANDER, 0, 3, false},
        {B_SHIPYARD, T_LANDER, 1, 3, true},    {B_FACTORY, T_INFANTRY, 1, 3, false},
        {B_HQ, T_INFANTRY, 0, 3, false},       {B_DERRICK, T_INFANTRY, 0, 3, false},
        {B_FACTORY, -1, 0, 3, false},          {B_FACTORY, NUM_TEST_TYPES, 0, 3, false},
        {B_FACTORY, T_INFANTRY, -1, 3, false}, {B_FACTORY, T_INFANTRY, 3, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(building_offers(c.building, c.type, c.army, c.tech), c.offered)
            << c.building << " " << c.type << " " << c.army << " " << c.tech;
}

TEST(BuildOffer, OnlyTheBlockAroundAnOwnBuilding) {
    fresh_world(8, 8);
    offer_table();
    game = gamestate::getinstance();
    game->techlevel = 3;
    paint(4, 4, SET_BUILDING, B_FACTORY, 0);
    paint(0, 0, SET_BUILDING, B_AIRFIELD, 1);
    for (int y = 2; y <= 6; ++y)
        for (int x = 2; x <= 6; ++x)
            EXPECT_EQ(unit_offered_at(0, T_TANK, x, y), x >= 3 && x <= 5 && y >= 3 && y <= 5)
                << x << "," << y;
    EXPECT_FALSE(unit_offered_at(0, T_GUNSHIP, 4, 4)); // a factory builds no aircraft
    EXPECT_FALSE(unit_offered_at(1, T_TANK, 4, 4));    // nor for another player
    EXPECT_FALSE(unit_offered_at(1, T_GUNSHIP, 1, 1)); // army 1 fields no gunship
    add_unit(0, T_INFANTRY, 4, 4);
    EXPECT_FALSE(unit_offered_at(0, T_TANK, 3, 3)) << "a unit on the factory shuts its menu";
    worldmap.get_tile(4, 4)->set_unit(-1, -1);
    game->techlevel = 1;
    EXPECT_FALSE(unit_offered_at(0, T_ARTY, 4, 4));
    EXPECT_FALSE(unit_offered_at(4, T_TANK, 4, 4));
    EXPECT_FALSE(unit_offered_at(-1, T_TANK, 4, 4));
}

TEST_F(Orders, APurchaseNeedsRoomMoneyAFreeSquareAndABuildingThatOffersTheType) {
    struct Case {
        const char* what;
        int type, x, y;
        void (*before)();
        purchase_check check;
    } cases[] = {
        {"a tank beside the factory", T_TANK, 2, 0, nullptr, CAN_BUY},
        {"without the money", T_TANK, 2, 0, [] { player[1].cash = 0; }, SHORT_OF_FUNDS},
        {"with a full roster", T_TANK, 2, 0,
         [] {
             while (player[1].first_free_slot() >= 0) player[1].create_unit(T_TANK, 5, 1, 1);
         },
         ROSTER_FULL},
        {"off the map", T_TANK, -1, 0, nullptr, CANT_STAND_THERE},
        {"onto a unit", T_TANK, 1, 1, nullptr, SQUARE_TAKEN},
        {"far from the factory", T_TANK, 4, 3, nullptr, NOT_OFFERED_THERE},
        {"an aircraft at a factory", T_GUNSHIP, 2, 0, [] { player[1].cash = MAX_CASH; },
         NOT_OFFERED_THERE},
        {"a type outside the table", T_PORTAL + 1, 2, 0, nullptr, NOT_OFFERED_THERE},
    };
    for (const Case& c : cases) {
        fixture_world();
        if (c.before) c.before();
        EXPECT_EQ(can_buy(1, c.type, c.x, c.y), c.check) << c.what;
    }
}

// An unload the rule allows but the roster can't take (no free record for
// the unit set down): nothing happens, and the host tells nobody of it; a
// joiner who asked is answered with a refusal rather than left waiting.
TEST_F(Orders, AnUnloadWithAFullRosterIsCarriedOutNowhereAndToldToNobody) {
    const order_case& unload = CASES[4];
    fixture_world();
    ASSERT_EQ(unload.make().kind, ORDER_UNLOAD);
    const auto fill_roster = [] {
        while (player[1].first_free_slot() >= 0) player[1].create_unit(T_INFANTRY, 6, 1, 1);
    };
    set_netmode(HOST);
    fixture_world();
    fill_roster();
    const std::string before = world();
    EXPECT_EQ(order_refusal(unload.make()), "");
    EXPECT_EQ(issue(unload.make()), ORDER_FAILED);
    EXPECT_EQ(world(), before);
    EXPECT_TRUE(sent().empty());

    net.clientthread[0] = 1;
    host_handles(0, raw(unload.ask));
    EXPECT_EQ(world(), before);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].bytes[0], NET_OHNOYOUDONT);
}
