// Network play in a running game: the host's checks of its joiners' orders
// over loopback against raw peers, and a joiner's refusal of bad data from a
// scripted host.
#include "netplay.h"

#include "ai_build.h"
#include "ai_build_internal.h"
#include "camera.h"
#include "damage.h"
#include "fire.h"
#include "libvnx/net_testutil.h"
#include "logic.h"
#include "map.h"
#include "movement.h"
#include "net_fixture.h"
#include "netwatch.h"
#include "networking.h"
#include "particles.h"
#include "player.h"
#include "room_peers.h"
#include "settings.h"
#include "units.h"
#include "world_fixture.h"

#include <cstring>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace qf_test;

namespace {

enum { T_MECHANIC = NUM_TEST_TYPES, T_PORTAL };

// 6 x 4, players 0 (the host), 1 and 2 (joiners in client slots 0 and 1),
// each on a team of its own; player 1 is in turn.
//
//   y\x  0    1    2    3    4    5
//   0   HQ0  F0   .    F1   .    HQ1
//   1   i0   t0   .    T1   t2   .
//   2   .    M1   .    I1   .    .
//   3   tp   P1   .    K1   .    tp+I1
//
// F factory, tp teleporters, t tanks, i infantry, M a mechanic, T a tank, I
// infantry, K a truck carrying infantry, P a deployable portal.
void fixture_world() {
    fresh_order_world(6, 4, T_MECHANIC);
    for (int i = 0; i < NUM_PLAYERS; ++i) {
        player[i].controller = i == 0 ? HUMAN : NET;
        player[i].cash = 0;
    }
    paint(0, 0, SET_BUILDING, B_HQ, 0);
    paint(5, 0, SET_BUILDING, B_HQ, 1);
    paint(1, 0, SET_BUILDING, B_FACTORY, 0);
    paint(3, 0, SET_BUILDING, B_FACTORY, 1);
    paint(0, 3, SET_SPECIAL, S_TELEPORTER);
    paint(5, 3, SET_SPECIAL, S_TELEPORTER);
    add_unit(0, T_INFANTRY, 0, 1);
    add_unit(0, T_TANK, 1, 1);
    add_unit(2, T_TANK, 4, 1);
    add_unit(1, T_TANK, 3, 1);     // slot 0
    add_unit(1, T_MECHANIC, 1, 2); // slot 1
    add_unit(1, T_INFANTRY, 3, 2); // slot 2
    add_unit(1, T_PORTAL, 1, 3);   // slot 3
    add_loaded(1, T_TRUCK, 3, 3, T_INFANTRY);
    add_unit(1, T_INFANTRY, 5, 3); // slot 5, on a teleporter
    player_one_in_turn();
    player[1].cash = unit_price(T_TANK, player[1].number);
}

// Every tile, unit, player field and the game state an order may change.
std::string model() {
    return world_text() + "\nstate " + std::to_string(game->state) + " turn " +
           std::to_string(game->pturn);
}

class HostOrders : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        global.netgame = true;
        ASSERT_TRUE(init_networking());
        ASSERT_TRUE(net.init(true));
        net.server = true;
        int port = -1;
        for (int tries = 0; tries < 5 && port < 0; ++tries) {
            const int p = net_test::free_port();
            if (net.engine->enableTCPListen(p)) port = p;
        }
        ASSERT_GT(port, 0);
        for (int j = 0; j < 2; ++j) {
            ASSERT_TRUE(peer[j].start(port));
            ASSERT_TRUE(net_test::wait_until([&] {
                for (int t = 0; t < NET_GAME_SLOTS; ++t) net.engine->acceptClient(t);
                return peer[j].poll();
            }));
        }
        // Each peer's slot on the host, by the address it reached us from.
        ASSERT_TRUE(net_test::wait_until([&] {
            int n = 0;
            for (int t = 0; t < NET_GAME_SLOTS; ++t) n += net.engine->isConnected(t);
            return n == 2;
        }));
        int k = 0;
        for (int t = 0; t < NET_GAME_SLOTS && k < 2; ++t)
            if (net.engine->isConnected(t)) net.clientthread[k++] = t;
        net.clientthread[2] = -1;
        // Which peer is client slot 0 is learned from a first message.
        VxBytes hello = raw({99});
        peer[0].send(hello);
        ASSERT_TRUE(net_test::wait_until([&] {
            VxBytes m;
            for (int j = 0; j < 2; ++j)
                if (get_client_message(net.clientthread[j], m)) {
                    if (j == 1) std::swap(net.clientthread[0], net.clientthread[1]);
                    return true;
                }
            return false;
        }));
    }
    void TearDown() override {
        net.unload();
        for (int& t : net.clientthread) t = -1;
        net.server = false;
        global.netgame = false;
        p_effects.clear();
    }
    // What peer j has received once the host has ticked: until `want` came,
    // at most `ms` (by default as long as a loaded machine may need).
    std::vector<std::vector<int>> received(int j, size_t want, int ms = 30000) {
        std::vector<std::vector<int>> got;
        net_test::wait_until(
            [&] {
                netplayer();
                VxBytes m;
                while (peer[j].take(m)) got.push_back(bytes_of(m));
                return got.size() >= want;
            },
            ms);
        return got;
    }
    raw_link peer[2]; // client slots 0 (player 1) and 1 (player 2)
    TempDir dir;
};

enum reply { REFUSED, BARE, ACCEPTED, SILENT };

struct order_case {
    const char* what;
    std::vector<int> msg;
    reply answer;
    int from = 0;               // the peer that sends
    int broadcast = 0;          // the identifier both peers get when accepted
    void (*before)() = nullptr; // what happened earlier in the turn
};

// Player 1's unit on a tile of the fixture.
_unit& own(int x, int y) {
    return player[1].unit[ref_slot(any_unit_here(x, y))];
}

// What the earlier actions of the turn leave: the unit is spent.
void tank_attacked() {
    own(3, 1).ready = 0;
}
void mechanic_stood_by() {
    own(1, 2).ready = 0;
}
void infantry_teleported() {
    own(5, 3).ready = 0;
}
void truck_stood_by() {
    own(3, 3).ready = 0;
}
// Built and unloaded units come not ready, into records the turn's start
// left able to move.
void tank_built() {
    player[1].create_unit(T_TANK, 2, 1, 1);
}
void portal_built() {
    player[1].create_unit(T_PORTAL, 2, 2, 1);
}
void infantry_unloaded() {
    own(3, 3).unload_unit(0, 2, 3);
}
// Player 1's own infantry parked on its factory.
void factory_taken() {
    player[1].create_unit(T_INFANTRY, 3, 0, 1);
}

// An order of n bytes that is refused whatever its tail: a move from an
// empty tile.
std::vector<int> long_order(size_t n) {
    std::vector<int> m(n, DIR_RIGHT);
    m[0] = NET_CLIENT_MOVEUNIT;
    m[1] = m[2] = 2;
    m[3] = 255;
    return m;
}

} // namespace

TEST_F(HostOrders, EachOrderGetsItsExactReplyAndARefusalChangesNothing) {
    const order_case cases[] = {
        // Moves: tank T1 at (3, 1) has 5 points on plain land.
        {"a legal move", {43, 3, 1, 2, 4, 2}, ACCEPTED, 0, NET_MOVEUNIT},
        {"through the enemy tank", {43, 3, 1, 3, 4, 4, 3}, REFUSED},
        {"onto the enemy tank", {43, 3, 1, 1, 1}, REFUSED},
        {"six points round the mechanic", {43, 3, 1, 6, 4, 2, 4, 2, 4, 3}, REFUSED},
        {"six steps back and forth", {43, 3, 1, 6, 4, 1, 4, 1, 4, 2}, REFUSED},
        {"five steps on five points", {43, 3, 1, 5, 4, 1, 4, 1, 4}, ACCEPTED, 0, NET_MOVEUNIT},
        {"off the map at once", {43, 3, 1, 2, 3, 3}, REFUSED},
        {"another player's unit", {43, 4, 1, 1, 2}, REFUSED},
        {"back to its own tile", {43, 3, 1, 2, 2, 3}, REFUSED},
        {"aboard its own truck", {43, 3, 2, 1, 2}, ACCEPTED, 0, NET_MOVEUNIT},
        {"a tank aboard a truck for walkers", {43, 3, 1, 2, 2, 2}, REFUSED},
        {"a bad direction", {43, 3, 1, 1, 7}, REFUSED},
        {"short of its steps", {43, 3, 1, 3, 4}, REFUSED},
        // Purchases: exactly the price of a tank.
        {"a tank by its factory", {42, T_TANK, 2, 1}, ACCEPTED, 0, NET_NEWUNIT},
        {"by the enemy factory", {42, T_TANK, 1, 1}, REFUSED},
        {"off any factory", {42, T_TANK, 5, 2}, REFUSED},
        {"a truck beyond the cash", {42, T_TRUCK, 2, 1}, REFUSED},
        {"a type outside the table", {42, 40, 2, 1}, REFUSED},
        {"a ship on land", {42, T_CRUISER, 2, 1}, REFUSED},
        {"on an occupied tile", {42, T_TANK, 3, 1}, REFUSED},
        {"through an occupied factory", {42, T_TANK, 2, 1}, REFUSED, 0, 0, factory_taken},
        // Mechanic M1 at (1, 2) next to enemy tank t0 at (1, 1).
        {"a capture next door", {46, 1, 1, 1}, ACCEPTED, 0, NET_MECHANIC_CAPTURE},
        {"a capture of infantry", {46, 1, 0, 2}, REFUSED},
        {"a capture from afar", {46, 1, 4, 1}, REFUSED},
        {"a capture by a tank", {46, 0, 4, 1}, REFUSED},
        {"a capture off the map", {46, 1, 6, 1}, REFUSED},
        {"a capture by an empty slot", {46, 30, 1, 1}, REFUSED},
        // Truck K1 at (3, 3) carries infantry in slot 0.
        {"an unload", {47, 3, 3, 0, 2, 3}, ACCEPTED, 0, NET_UNLOAD},
        {"an unload of the empty slot", {47, 3, 3, 1, 2, 3}, REFUSED},
        {"an unload of a bad slot", {47, 3, 3, 2, 2, 3}, REFUSED},
        {"an unload far away", {47, 3, 3, 0, 0, 2}, REFUSED},
        {"an unload of an enemy", {47, 4, 1, 0, 4, 2}, REFUSED},
        {"an unload off the map", {47, 9, 3, 0, 2, 3}, REFUSED},
        // Infantry I1 in slot 5 on the teleporter at (5, 3).
        {"a teleport", {48, 5, 0, 3}, ACCEPTED, 0, NET_TELEPORT},
        {"a teleport to its own tile", {48, 5, 5, 3}, REFUSED},
        {"a teleport to plain land", {48, 5, 2, 2}, REFUSED},
        {"a teleport from plain land", {48, 2, 0, 3}, REFUSED},
        {"a teleport off the map", {48, 5, 7, 3}, REFUSED},
        // The portal P1 at (1, 3) on plain land.
        {"a deploy", {45, 3}, ACCEPTED, 0, NET_DEPLOYPORTAL},
        {"a deploy of a tank", {45, 0}, REFUSED},
        {"a deploy of an empty slot", {45, 49}, REFUSED},
        {"a deploy of slot 50", {45, 50}, REFUSED},
        // Attacks: T1 at (3, 1) next to t2 at (4, 1).
        {"an attack", {49, 3, 1, 4, 1}, ACCEPTED},
        {"an attack on nobody", {49, 3, 1, 2, 1}, REFUSED},
        {"an attack on its own", {49, 3, 1, 3, 2}, REFUSED},
        {"an attack out of range", {49, 3, 2, 1, 1}, REFUSED},
        {"an attack by the enemy", {49, 4, 1, 3, 1}, REFUSED},
        {"an attack off the map", {49, 3, 1, 8, 1}, REFUSED},
        // Surrenders.
        {"a surrender to nobody", {50, 255}, ACCEPTED, 0, NET_PLAYER_SURRENDER},
        {"a surrender to itself", {50, 1}, REFUSED},
        {"a surrender to a player gone", {50, 3}, REFUSED},
        {"a surrender out of range", {50, 9}, REFUSED},
        // Units that have done their part this turn: the legal orders above
        // once more.
        {"the tank that attacked moves away", {43, 3, 1, 2, 4, 2}, REFUSED, 0, 0, tank_attacked},
        {"a mechanic on standby moves", {43, 1, 2, 1, 4}, REFUSED, 0, 0, mechanic_stood_by},
        {"a mechanic moves", {43, 1, 2, 1, 4}, ACCEPTED, 0, NET_MOVEUNIT},
        {"a teleported infantry moves", {43, 5, 3, 1, 3}, REFUSED, 0, 0, infantry_teleported},
        {"a tank built this turn moves", {43, 2, 1, 1, 2}, REFUSED, 0, 0, tank_built},
        {"a portal built this turn deploys", {45, 6}, REFUSED, 0, 0, portal_built},
        {"a truck on standby unloads", {47, 3, 3, 0, 2, 3}, REFUSED, 0, 0, truck_stood_by},
        {"an infantry unloaded this turn moves",
         {43, 2, 3, 1, 3},
         REFUSED,
         0,
         0,
         infantry_unloaded},
        // Refusals of orders too long to be repeated whole.
        {"an order of 65,523 bytes", long_order(65523), REFUSED},
        {"an order of the largest frame", long_order(libvnx::VX_MAX_BODY), REFUSED},
        // The turn, standbys and what gets no answer.
        {"an end of turn", {41}, ACCEPTED, 0, NET_NEWTURN},
        {"a standby", {44, 1, 2}, ACCEPTED, 0, NET_STANDBY},
        {"a standby for slot 50", {44, 1, 50}, SILENT},
        {"a standby of an empty slot", {44, 1, 40}, SILENT},
        {"an identifier outside the orders", {30, 2}, SILENT},
        {"an order out of turn", {41}, BARE, 1},
        {"a move out of turn", {43, 4, 1, 1, 2}, BARE, 1},
        {"a set-up message out of turn", {16, 1}, BARE, 1},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture_world();
        if (c.before) c.before();
        const std::string before = model();
        peer[c.from].send(raw(c.msg));
        const int other = 1 - c.from;
        if (c.answer == SILENT) {
            EXPECT_TRUE(received(c.from, 1, 150).empty());
            EXPECT_EQ(model(), before);
            continue;
        }
        if (c.answer == ACCEPTED) {
            if (c.broadcast == 0) {
                // A battle: the host fights it, and the result follows as
                // battle data once it is over.
                net_test::wait_until([&] {
                    netplayer();
                    return game->state == IN_BATTLE;
                });
                EXPECT_EQ(game->state, IN_BATTLE);
                EXPECT_EQ(game->attacker, &player[1].unit[0]);
                EXPECT_EQ(game->defender, &player[2].unit[0]);
                continue;
            }
            const auto mine = received(c.from, 1);
            const auto theirs = received(other, 1);
            ASSERT_EQ(mine.size(), 1u);
            ASSERT_EQ(theirs.size(), 1u);
            EXPECT_EQ(mine[0], theirs[0]) << "one broadcast to both";
            EXPECT_EQ(mine[0][0], c.broadcast);
            EXPECT_NE(model(), before);
            continue;
        }
        const auto mine = received(c.from, 1);
        ASSERT_EQ(mine.size(), 1u);
        // The order repeated as far as the longest command reaches.
        std::vector<int> want = {NET_OHNOYOUDONT};
        const size_t shown = std::min<size_t>(c.msg.size(), NET_COMMAND_MAX);
        if (c.answer == REFUSED)
            want.insert(want.end(), c.msg.begin(), c.msg.begin() + long(shown));
        EXPECT_EQ(mine[0], want);
        EXPECT_TRUE(received(other, 1, 50).empty()) << "the other joiner hears nothing";
        EXPECT_EQ(model(), before);
    }
}

TEST_F(HostOrders, AnAcceptedMoveWalksTheUnitAndPaysThePurchase) {
    fixture_world();
    peer[0].send(raw({42, T_TANK, 2, 1}));
    ASSERT_EQ(received(0, 1).size(), 1u);
    EXPECT_EQ(player[1].cash, 0) << "exactly the price";
    EXPECT_EQ(player[1].stats.produced, 1);
    ASSERT_GE(any_unit_here(2, 1), 0);
    EXPECT_EQ(ref_owner(any_unit_here(2, 1)), 1);

    fixture_world();
    peer[0].send(raw({43, 3, 1, 2, 4, 2}));
    const auto got = received(0, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<int>{NET_MOVEUNIT, 3, 1, 2, 4, 2}));
    EXPECT_EQ(game->state, UNIT_MOVING);
    EXPECT_EQ(game->unitselected, &player[1].unit[0]);
    EXPECT_FALSE(player[1].unit[0].canmove);
}

namespace {
// Enemies of player 1 west of its Mechanic M1 on (1, 2).
void infantry_west_of_mechanic() {
    add_unit(2, T_INFANTRY, 0, 2);
}
void gunship_west_of_mechanic() {
    add_unit(2, T_GUNSHIP, 0, 2);
}
} // namespace

// Each check of a joiner's takeover, unload and teleport refuses with its
// own reason in the log.
TEST_F(HostOrders, ARefusedTakeoverUnloadOrTeleportLogsWhy) {
    const std::string cap = "ERROR: Client wanted to do a mechanic capture, but ";
    const std::string unload = "ERROR: Client wanted to unload a unit, but ";
    const std::string tele = "ERROR: Client wanted to teleport a unit, but ";
    const struct {
        const char* what;
        std::vector<int> msg;
        void (*before)();
        std::string logged;
    } cases[] = {
        {"a capture of nobody", {46, 1, 0, 2}, nullptr, cap + "there wasn't an enemy unit there!"},
        {"a capture of infantry",
         {46, 1, 0, 2},
         infantry_west_of_mechanic,
         cap + "the enemy unit was an infantry type!"},
        {"a capture of a gunship",
         {46, 1, 0, 2},
         gunship_west_of_mechanic,
         cap + "the enemy unit was an air unit!"},
        {"a capture from afar", {46, 1, 4, 1}, nullptr, cap + "the unit can't capture there!"},
        {"an unload of the empty slot",
         {47, 3, 3, 1, 2, 3},
         nullptr,
         unload + "that slot holds none!"},
        {"an unload far away",
         {47, 3, 3, 0, 0, 2},
         nullptr,
         unload + "the unit wasn't unloadable here!"},
        {"a teleport to plain land", {48, 5, 2, 2}, nullptr, tele + "the tile isn't a teleporter!"},
        {"a teleport to its own tile", {48, 5, 5, 3}, nullptr, tele + "it can't go there!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture_world();
        if (c.before) c.before();
        const size_t from = log_text().size();
        peer[0].send(raw(c.msg));
        ASSERT_EQ(received(0, 1).size(), 1u);
        const std::string log = log_text();
        EXPECT_NE(log.find(c.logged + "\n", from), std::string::npos) << log.substr(from);
    }
}

// ---- A joiner against a scripted host ----

namespace {

std::deque<VxBytes>& script() {
    static std::deque<VxBytes> s;
    return s;
}

class JoinerDrops : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        global.netgame = true;
        net.server = false;
        net.client_pnum = 2;
        netreceives.from_host = [](VxBytes& m) {
            if (script().empty()) return false;
            m = script().front();
            script().pop_front();
            return true;
        };
    }
    void TearDown() override {
        netreceives = _netreceives();
        script().clear();
        forget_lost_host();
        global.netgame = false;
        p_effects.clear();
    }
    // The host's message read; the camera's trip to its place is taken too.
    void from_host(const std::vector<int>& bytes) {
        script().push_back(raw(bytes));
        for (int i = 0; i < 200 && !script().empty(); ++i) netplayer();
        for (int i = 0; i < 200; ++i) netplayer();
    }
    TempDir dir;
};

} // namespace

namespace {

// NET_BATTLEDATA of tank T1 on (3, 1) hitting t2 on (4, 1), leaving it the
// health given.
std::vector<int> battle_leaving(float health) {
    uint32_t bits;
    std::memcpy(&bits, &health, 4);
    std::vector<int> record = {3, 1, 4, 1, 0, 0, 0, 1, 4, 1};
    for (int shift : {24, 16, 8, 0}) record.push_back(int((bits >> shift) & 255));
    record.insert(record.end(), {0, 0});
    std::vector<int> m = bytes_of(zipped(raw(record)));
    m.insert(m.begin(), NET_BATTLEDATA);
    return m;
}

std::vector<int> refusal_of(size_t bytes) {
    std::vector<int> m = {NET_OHNOYOUDONT, NET_CLIENT_MOVEUNIT, 3, 1, 255};
    m.resize(bytes + 1, 1);
    return m;
}

} // namespace

TEST_F(JoinerDrops, BadDataIsDroppedAndLogged) {
    const struct {
        const char* what;
        std::vector<int> msg;
    } cases[] = {
        {"a health past 10 in a battle", battle_leaving(2.5e35f)},
        {"a health below 0 in a battle", battle_leaving(-1.0f)},
        {"a unit with cash past the cap", {31, 2, T_TANK, 2, 2, 0x7f, 0xff, 0xff, 0xff}},
        {"a unit with cash below 0", {31, 2, T_TANK, 2, 2, 0xff, 0xff, 0xff, 0xff}},
        {"an unload onto a taken tile", {37, 3, 3, 0, 3, 2}},
        {"a refusal longer than any command", refusal_of(NET_COMMAND_MAX + 1)},
        {"a player gone outside 0..3", {29, 4}},
        {"a new turn for player 7", {30, 7}},
        {"a unit of a type outside the table", {31, 1, 40, 2, 2, 0, 0, 0, 0}},
        {"a unit off the map", {31, 1, T_TANK, 6, 2, 0, 0, 0, 0}},
        {"a unit on a taken tile", {31, 1, T_TANK, 3, 1, 0, 0, 0, 0}},
        {"a move from an empty tile", {33, 2, 2, 1, 1}},
        {"a walk off the map", {33, 3, 1, 3, 1, 1, 1}},
        {"a walk onto another player's unit", {33, 3, 1, 1, 1}},
        {"a walk onto an own unit that neither carries nor merges", {33, 3, 1, 1, 2}},
        {"a standby of an empty slot", {34, 1, 40}},
        {"a deploy of an empty slot", {35, 1, 40}},
        {"a capture by an empty slot", {36, 1, 40, 1, 1}},
        {"a teleport of an empty slot", {38, 1, 40, 0, 3}},
        {"a teleport to plain land", {38, 1, 5, 2, 2}},
        {"an unload from an empty tile", {37, 2, 2, 0, 2, 3}},
        {"an unload of the empty slot", {37, 3, 3, 1, 2, 3}},
        {"a surrender of player 5", {55, 5, 255}},
        {"a controller for player 4", {57, 4, 1}},
        {"a controller outside the table", {57, 1, 9}},
        {"a short move", {33, 3, 1, 2, 4}},
        {"the cash message", {32, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture_world();
        game->state = NET_WAITING_FOR_RESPONSE;
        const std::string before = model();
        from_host(c.msg);
        std::string after = model();
        // Whatever the host sends but a standby, which is never an answer,
        // ends the wait; nothing else changes.
        const std::string waiting = "state " + std::to_string(NET_WAITING_FOR_RESPONSE);
        std::string expect = before;
        if (c.msg[0] != NET_STANDBY)
            expect.replace(expect.find(waiting), waiting.size(), "state 0");
        EXPECT_EQ(after, expect);
        EXPECT_EQ(log_text().find("Tried to do something"), std::string::npos)
            << "a refusal too long is one line, not a line a byte";
    }
}

TEST_F(JoinerDrops, TheHostsBattleIsReplayedWithinZeroToTen) {
    fixture_world();
    from_host(battle_leaving(0.0f));
    EXPECT_EQ(game->state, IN_BATTLE);
    EXPECT_FLOAT_EQ(netparams.get_health(0, _loc(4, 1)), 0.0f);
    fixture_world();
    from_host(refusal_of(NET_COMMAND_MAX));
    EXPECT_TRUE(log_has("ERROR!  Tried to do something, but the server wouldn't allow it!"));
}

TEST_F(JoinerDrops, TheHostsResultsAreAppliedAsTheySay) {
    fixture_world();
    from_host({31, 2, T_TANK, 2, 2, 0, 0, 0x2e, 0xe0}); // cash 12000
    ASSERT_GE(any_unit_here(2, 2), 0);
    EXPECT_EQ(ref_owner(any_unit_here(2, 2)), 2);
    EXPECT_EQ(player[2].cash, 12000) << "the host's figure, whatever the price";

    fixture_world();
    from_host({33, 3, 1, 2, 4, 2});
    EXPECT_EQ(game->state, UNIT_MOVING);
    EXPECT_EQ(game->unitselected, &player[1].unit[0]);

    // A walk may end on an own unit that takes the walker aboard or merges.
    fixture_world();
    from_host({33, 3, 2, 1, 2}); // the infantry into the truck
    EXPECT_EQ(game->state, UNIT_MOVING);
    EXPECT_EQ(game->unitselected, &player[1].unit[2]);
    fixture_world();
    player[1].unit[0].health = 5;
    add_unit(1, T_TANK, 2, 1).health = 4;
    from_host({33, 3, 1, 1, 4}); // the tank onto a damaged tank
    EXPECT_EQ(game->state, UNIT_MOVING);
    EXPECT_EQ(game->unitselected, &player[1].unit[0]);

    fixture_world();
    player[1].controller = HUMAN;
    from_host({37, 3, 3, 0, 2, 3});
    EXPECT_EQ(game->state, UNIT_SELECTED) << "the own transport stays selected";
    ASSERT_GE(any_unit_here(2, 3), 0);

    fixture_world();
    from_host({29, 2});
    EXPECT_FALSE(player[2].playing);
    const std::string gone = model();
    from_host({29, 2});
    EXPECT_EQ(model(), gone) << "a player already gone stays as he is";

    fixture_world();
    net.client_pnum = 1;
    from_host({57, 1, AI});
    EXPECT_EQ(player[1].controller, AI);

    fixture_world();
    game->state = NET_WAITING_FOR_RESPONSE;
    from_host({34, 1, 0});
    EXPECT_EQ(player[1].unit[0].ready, 0);
    EXPECT_EQ(game->state, NET_WAITING_FOR_RESPONSE)
        << "the echo of an earlier standby answers no order";

    fixture_world();
    game->state = NET_WAITING_FOR_RESPONSE;
    from_host({40, 43, 3, 4, 1, 1});
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
    const std::string log = log_text();
    EXPECT_NE(log.find("ERROR!  Tried to do something, but the server wouldn't allow it!\n"
                       "NET_CLIENT_MOVEUNIT\n3\n4\n1\n1\n"),
              std::string::npos)
        << log;
}

TEST_F(JoinerDrops, TheHostsTakeoverAndTeleportArePlayed) {
    fixture_world();
    from_host({36, 1, 1, 1, 1}); // M1 takes over t0
    const _unit* taken = living_unit_here(1, 1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->owner, 1);
    EXPECT_EQ(taken->type, T_TANK);
    EXPECT_EQ(living_unit_here(1, 2), nullptr) << "the Mechanic is gone";

    fixture_world();
    from_host({38, 1, 5, 0, 3}); // I1 to the other teleporter
    EXPECT_EQ(game->state, TELEPORT_ANIMATION);
}

TEST_F(JoinerDrops, ARefusedPurchaseStopsTheTurnsProduction) {
    fixture_world();
    resume_production();
    from_host({40, 43, 3, 4, 1, 1});
    EXPECT_FALSE(production_stopped()) << "a refused move leaves production alone";
    from_host({40, 42, 1, 0, 1});
    EXPECT_TRUE(production_stopped());
    resume_production();
}

TEST_F(HostOrders, AJoinerDroppingInItsTurnPassesTheTurnThenLeaves) {
    room_screen();
    fixture_world();
    peer[0].engine->disconnectHost(peer[0].slot);
    ASSERT_TRUE(net_test::wait_until([] { return !net.engine->isConnected(net.clientthread[0]); }));
    EXPECT_FALSE(network_checks());
    const auto got = received(1, 2);
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{NET_NEWTURN, 2}, {NET_PLAYERGONE, 1}}));
    EXPECT_FALSE(player[1].playing);
    EXPECT_EQ(game->pturn, 2);
    EXPECT_EQ(net.clientthread[0], -1);
    leave_room_screen();
}

TEST_F(JoinerDrops, AJoinerWhoseHostDropsEndsItsActionAndReadsAllBeforeMigrating) {
    room_screen();
    ASSERT_TRUE(init_networking());
    ASSERT_TRUE(net.init(false));
    net.thread = -1; // the host's connection is gone
    fixture_world();
    script().push_back(raw({33, 3, 1, 2, 4, 2}));
    script().push_back(raw({30, 2}));
    game->state = UNIT_MOVING;
    EXPECT_FALSE(network_checks()) << "a walk under way ends first";
    game->state = NOTHING_HAPPENING;
    EXPECT_FALSE(network_checks()) << "the old host's move is still to be read";
    netplayer();
    EXPECT_EQ(game->state, UNIT_MOVING);
    EXPECT_FALSE(network_checks());
    game->state = NOTHING_HAPPENING; // the walk is over
    EXPECT_FALSE(network_checks()) << "the new turn is still to be read";
    // The camera travels to the walk's start before the next message.
    for (int i = 0; i < 400 && game->pturn != 2; ++i) netplayer();
    EXPECT_EQ(game->pturn, 2);
    EXPECT_TRUE(network_checks()) << "nothing left: the migration starts";
    EXPECT_TRUE(sync_burning()) << "a turn start's sync ends without its last message";
    net.unload();
    leave_room_screen();
}

TEST_F(HostOrders, OrdersComingWhileTheHostsPlayerIsInAMenuAreHeldWithANoticeAndPlayedAfter) {
    fixture_world();
    game->state = IN_GENERAL_MENU;
    const std::string before = model();
    peer[0].send(raw({44, 1, 2}));
    peer[0].send(raw({43, 3, 1, 2, 4, 2}));
    std::vector<std::vector<int>> got;
    ASSERT_TRUE(net_test::wait_until([&] {
        hold_joiner_orders();
        VxBytes m;
        while (peer[0].take(m)) got.push_back(bytes_of(m));
        return got.size() >= 2;
    }));
    for (int i = 0; i < 20; ++i) hold_joiner_orders();
    VxBytes m;
    while (peer[0].take(m)) got.push_back(bytes_of(m));
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{NET_HOSTBUSY}, {NET_HOSTBUSY}}))
        << "each order told at once";
    EXPECT_EQ(model(), before) << "nothing played under the menu";
    game->state = NOTHING_HAPPENING; // the menu closed
    const auto played = received(0, 2);
    EXPECT_EQ(played,
              (std::vector<std::vector<int>>{{NET_STANDBY, 1, 2}, {NET_MOVEUNIT, 3, 1, 2, 4, 2}}))
        << "in the order they came";
    EXPECT_EQ(game->state, UNIT_MOVING);
}

TEST_F(JoinerDrops, AHostThatSaysItIsBusyIsWaitedForPastTenSeconds) {
    fixture_world();
    game->state = NET_WAITING_FOR_RESPONSE;
    game->netclient_response_wait_time = 0;
    net_waiting();
    from_host({NET_HOSTBUSY});
    EXPECT_EQ(game->state, NET_WAITING_FOR_RESPONSE);
    EXPECT_TRUE(host_says_busy());
    for (int i = 0; i < 600; ++i) net_waiting();
    EXPECT_EQ(game->state, NET_WAITING_FOR_RESPONSE) << "no give-up while the host is busy";
    EXPECT_FALSE(log_has("Error: We've been waiting for a response from the host for 10 seconds "
                         "now.  Assuming something went wrong."));
    from_host({33, 3, 1, 2, 4, 2});
    EXPECT_EQ(game->state, UNIT_MOVING) << "the answer ends the wait";
    EXPECT_FALSE(host_says_busy());

    // A silent host is given up after ten seconds, as before.
    fixture_world();
    game->state = NET_WAITING_FOR_RESPONSE;
    game->netclient_response_wait_time = 0;
    for (int i = 0; i < 500; ++i) net_waiting();
    EXPECT_EQ(game->state, NET_WAITING_FOR_RESPONSE);
    net_waiting();
    EXPECT_EQ(game->state, NOTHING_HAPPENING);
}

// ---- Peers that would fill our memory ----

namespace {

long resident_bytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

} // namespace

// An honest joiner stands every unit by and gives an order or two while the
// host's player is in a menu: all of it is held. One that sends more, or
// more bytes than such orders take, is dropped with why and his orders are
// forgotten.
TEST_F(HostOrders, AJoinerWhoSendsMoreThanAWaitingJoinerCanIsDropped) {
    fixture_world();
    const struct {
        int peer;
        size_t honest;
        std::vector<int> order;
    } cases[] = {
        {0, MAX_ROSTER + 4, {NET_CLIENT_STANDBY, 1, 2}},
        {1, 1, long_order(60000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        const int k = c.peer;
        game->state = IN_GENERAL_MENU; // a drop leaves its own state
        const size_t from = log_text().size();
        size_t busy = 0;
        for (size_t i = 0; i < c.honest; ++i) peer[k].send(raw(c.order));
        ASSERT_TRUE(net_test::wait_until([&] {
            hold_joiner_orders();
            VxBytes m;
            while (peer[k].take(m)) busy += bytes_of(m) == std::vector<int>{NET_HOSTBUSY};
            return busy >= c.honest;
        }));
        EXPECT_EQ(log_text().find("dropping him", from), std::string::npos);
        EXPECT_NE(net.clientthread[k], -1);

        peer[k].send(raw(c.order));
        ASSERT_TRUE(net_test::wait_until([&] {
            network_checks();
            return net.clientthread[k] == -1;
        }));
        EXPECT_NE(log_text().find("NET ERROR: Client " + std::to_string(k) +
                                  " sent more than 54 "
                                  "orders or 64 KB while this machine's player was busy; "
                                  "dropping him"),
                  std::string::npos);
        EXPECT_TRUE(log_has("Removing disconnected player's stuff..."));
        EXPECT_TRUE(net_test::wait_until([&] {
            VxBytes m;
            while (peer[k].take(m)) {
            }
            return !peer[k].connected();
        }));
    }
}

// The hostile host of a turn start: a new turn, never the end of its
// synchronisation, then messages of 60,000 bytes as fast as the link takes
// them (the 80 a second of 60 s, 288 MB, if it lasted). Through the real
// readers the joiner keeps a turn's worth, then drops the host's link with
// why; its memory stays flat and the turn goes on.
TEST(HostileHost, ANewTurnWithoutItsEndThenAFloodIsDroppedAndMemoryStaysFlat) {
    start_allegro_headless();
    TempDir dir;
    global.netgame = true;
    ASSERT_TRUE(init_networking());
    ASSERT_TRUE(net.init(false));
    net.server = false;
    net.client_pnum = 1;
    MosuroEngine host;
    ASSERT_TRUE(host.initialize());
    int port = -1;
    for (int tries = 0; tries < 5 && port < 0; ++tries) {
        const int p = net_test::free_port();
        if (host.enableTCPListen(p)) port = p;
    }
    ASSERT_GT(port, 0);
    const auto [mine, theirs] = connect_engines(*net.engine, host, port);
    ASSERT_GE(mine, 0);
    net.thread = mine;
    fixture_world();
    game->pturn = 1;
    VxBytes turn = raw({NET_NEWTURN, 0});
    host.sendTCP(theirs, turn);
    ASSERT_TRUE(net_test::wait_until([] {
        netplayer();
        return game->pturn == 0;
    }));

    std::vector<int> big(60000, 1);
    big[0] = NET_MOVEUNIT;
    VxBytes flood = raw(big);
    const long before = resident_bytes();
    long most = before;
    size_t sent = 0;
    bool went_on = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!went_on && sent < 80 * 60 && std::chrono::steady_clock::now() < until) {
        if (host.isOpen(theirs) && host.getUnsentBytes(theirs) < 512 * 1024) {
            host.sendTCP(theirs, flood);
            ++sent;
        }
        went_on = sync_burning(); // the joiner's tick in the turn start
        most = std::max(most, resident_bytes());
    }
    EXPECT_TRUE(went_on) << "the turn goes on without the host; sent " << sent;
    EXPECT_LT(most - before, 20L * 1024 * 1024);
    const std::string why = "NET ERROR: The host sent more than 256 messages or 256 KB without "
                            "ending its turn's synchronisation; dropping its link";
    EXPECT_EQ(count_of(log_text(), why), 1u) << "sent " << sent;
    EXPECT_TRUE(net_test::wait_until([&, slot = theirs] { return !host.isOpen(slot); }));
    clear_held_host_messages();
    net.unload();
    net.thread = -1;
    global.netgame = false;
}

// A host that, once the game runs, sends nothing but its signs of life on
// both links keeps them past the silence limit: a link is dropped only for
// silence, never while frames arrive, whether the joiner reads the game
// link (another player's turn) or not (his own).
TEST(JoinerWatch, AHostThatOnlySendsSignsOfLifeKeepsItsLinks) {
    room_screen();
    global.netgame = true;
    ASSERT_TRUE(init_networking());
    ASSERT_TRUE(net.init(false));
    net.server = false;
    net.client_pnum = 1;
    MosuroEngine hg, hc;
    hg.setMaxConnections(6);
    hc.setMaxConnections(6);
    ASSERT_TRUE(hg.initialize() && hc.initialize());
    int pg = net_test::free_port(), pc = net_test::free_port();
    ASSERT_TRUE(hg.enableTCPListen(pg) && hc.enableTCPListen(pc));
    auto [mg, hsg] = connect_engines(*net.engine, hg, pg);
    auto [mc, hsc] = connect_engines(*net.chatengine, hc, pc);
    ASSERT_GE(mg, 0);
    ASSERT_GE(mc, 0);
    net.thread = mg;
    net.chatthread = mc;
    fixture_world();
    player[0].controller = NET;
    player[1].controller = HUMAN;
    game->pturn = 0;
    game->state = NOTHING_HAPPENING;
    start_network_watch();
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    const auto start = std::chrono::steady_clock::now();
    bool lost = false;
    const auto limit = std::chrono::milliseconds(SILENCE_LIMIT_MS) + std::chrono::seconds(2);
    for (int tick = 0; std::chrono::steady_clock::now() - start < limit; ++tick) {
        if (std::chrono::steady_clock::now() - last >= std::chrono::seconds(1)) {
            last = std::chrono::steady_clock::now();
            hg.sendAlive(hsg);
            hc.sendAlive(hsc);
        }
        VxBytes m;
        while (hg.getMessage(hsg, m)) {
        }
        while (hc.getMessage(hsc, m)) {
        }
        int32_t st;
        drawqueue.clear();
        network_tick(st);
        if (tick % 2 == 0 && std::chrono::steady_clock::now() - start < limit / 2) netplayer();
        if (host_lost() || log_has("Lost the host's link in game state 0")) {
            lost = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(lost)
        << "after "
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s";
    EXPECT_TRUE(net.engine->isOpen(net.thread));
    EXPECT_TRUE(net.chatengine->isOpen(net.chatthread));
    forget_lost_host();
    net.unload();
    global.netgame = false;
    leave_room_screen();
}
