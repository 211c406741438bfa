// Network games played to their turns as players would: our lobby server, a
// host and two joiners, each game its own process under its own display,
// driven with xdotool. Every machine must hold the same world (the debug
// dumps) at each start of the host's turn, and a game must outlive its host.
// A test client on the codecs joins a real host as a cheating player would.
#include <gtest/gtest.h>

#include "game_machines.h"
#include "libvnx/net_testutil.h"
#include "lobbyproto.h"
#include "net_fixture.h"
#include "netprotocol.h"
#include "networking.h"
#include "room_peers.h"
#include "structs.h"

#include <csignal>

using namespace std::chrono_literals;
using qf_test::machine;

namespace {

// Space twice on m, until every machine in `ms` saw turn number n begin.
void end_turn(machine& m, size_t n, std::vector<machine*> ms) {
    for (int tries = 0; tries < 6; ++tries) {
        m.hold("space");
        std::this_thread::sleep_for(100ms);
        m.hold("space");
        const auto seen = [&] {
            for (machine* o : ms)
                if (o->count("New turn") < n) return false;
            return true;
        };
        for (int i = 0; i < 60 && !seen(); ++i) std::this_thread::sleep_for(50ms);
        if (seen()) return;
    }
    ADD_FAILURE() << m.name << "'s turn didn't pass";
}

class NetGame : public qf_test::NetworkRoom {
protected:
    void SetUp() override {
        NetworkRoom::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // A joiner's Ready counts once it holds the player table after the
        // last change of the slots; a click that sent nothing is repeated.
        std::vector<size_t> tables; // each joiner's so far
        for (machine* m : {&ann, &bob}) tables.push_back(m->count("  NET_PLAYERDATA"));
        if (host_ai) host.click(300, 442); // "Toggle AI" of client slot 2
        for (size_t k = 0; k < 2; ++k) {
            machine& m = k == 0 ? ann : bob;
            const size_t want = host_ai ? tables[k] + 1 : 1;
            ASSERT_TRUE(until([&] { return m.count("  NET_PLAYERDATA") >= want; }))
                << m.name << "'s player table";
            const size_t ready = host.count("  NET_CLIENTREADY");
            for (int tries = 0; tries < 5 && host.count("  NET_CLIENTREADY") == ready; ++tries) {
                m.click(740, 577); // "Ready?"
                until([&] { return host.count("  NET_CLIENTREADY") > ready; }, 5s);
            }
        }
        ASSERT_TRUE(until([&] { return host.count("  NET_CLIENTREADY") >= 2; }));
        start_game({&ann, &bob});
        for (machine* m : all()) ASSERT_TRUE(m->wait_for("New turn", 30s)) << m->name;
    }
    std::vector<machine*> all() { return {&host, &ann, &bob}; }
    // Annika, the new host, continues the game until Bodil hears it go on;
    // then both hold the world from before the host went.
    void resume_with_nothing_lost(const std::string& before) {
        const std::string resumed = "Received message from new host, ID = 56";
        for (int tries = 0; tries < 10 && !bob.logged(resumed); ++tries) {
            ann.click(400, 470); // "Continue Game"
            bob.wait_for(resumed, 2s);
        }
        ASSERT_TRUE(bob.logged(resumed)) << bob.log();
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(ann.dumps(), before) << "nothing lost";
        EXPECT_EQ(bob.dumps(), before);
    }
    bool host_ai = false; // a computer player on the host in client slot 2
};

// Four players on a small map, the host's computer player last:
//
//   y\x  0    1   ..   8    9
//   0   HQ0  F0       F1   HQ1
//   1   i0   t0       t1   i1
//   6   i3   t3       t2   i2
//   7   HQ3  F3       F2   HQ2
class NetGameOfFour : public NetGame {
protected:
    NetGameOfFour() {
        for (machine* m : {&host, &ann, &bob}) m->fixture_maps = {{"four_corners.map", "Corners"}};
        extra_settings = "lastmap = (4P) Corners\n";
        host_ai = true;
    }
};

TEST_F(NetGame, EveryMachineHoldsTheSameWorldAtEachStartOfTheHostsTurn) {
    size_t turn = 1;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::this_thread::sleep_for(500ms);
        const std::string dumps = host.dumps();
        EXPECT_EQ(ann.dumps(), dumps);
        EXPECT_EQ(bob.dumps(), dumps);
        for (machine* m : all()) end_turn(*m, ++turn, all());
    }
    std::this_thread::sleep_for(500ms);
    const std::string dumps = host.dumps();
    EXPECT_EQ(ann.dumps(), dumps);
    EXPECT_EQ(bob.dumps(), dumps);
    EXPECT_EQ(host.log().find("ERROR: Client"), std::string::npos) << "no order was refused";
}

TEST_F(NetGame, AKilledHostsGameGoesOnUnderTheNextPlayer) {
    end_turn(host, 2, all());
    end_turn(ann, 3, all()); // Bodil's turn
    std::this_thread::sleep_for(500ms);
    const std::string before = ann.dumps();
    EXPECT_EQ(bob.dumps(), before);
    kill(host.pid, SIGKILL);
    waitpid(host.pid, nullptr, 0);
    host.pid = -1;
    ASSERT_TRUE(ann.wait_for("Lost connection to host, and now the new host")) << ann.log();
    ASSERT_TRUE(bob.wait_for("Lost connection to host, trying to connect to the new host"));
    ASSERT_TRUE(ann.wait_for("Reconnected with player 2 on network thread 0") ||
                ann.log().find("Reconnected with player 2") != std::string::npos)
        << ann.log();
    resume_with_nothing_lost(before);
    if (HasFatalFailure()) return;
    // Two more rounds; Annika's machine plays the old host's player.
    size_t turn = ann.count("New turn");
    for (int round = 0; round < 2; ++round) {
        end_turn(bob, ++turn, {&ann, &bob});
        for (int i = 0; i < 600 && ann.count("New turn") < turn + 1; ++i)
            std::this_thread::sleep_for(50ms); // the computer player's turn
        ++turn;
        end_turn(ann, ++turn, {&ann, &bob});
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(ann.dumps(), bob.dumps()) << "round " << round;
    }
}

TEST_F(NetGameOfFour, JoinersComputerPlayersOrderThroughTheHostAndNoOrderIsRefused) {
    // The host's chat commands make both joiners' players computer players,
    // which then run on the joiners and send their orders to the host; the
    // host runs a computer player of its own.
    for (const char* line : {"/AIify 1", "/AIify 2"}) {
        host.hold("Return");
        std::this_thread::sleep_for(200ms);
        host.x(std::string("type --delay 80 '") + line + "'");
        host.hold("Return");
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(ann.wait_for("Received new controller message for player", 10s)) << host.log();
    size_t turn = 1;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::this_thread::sleep_for(500ms);
        const std::string dumps = host.dumps();
        EXPECT_EQ(ann.dumps(), dumps);
        EXPECT_EQ(bob.dumps(), dumps);
        end_turn(host, ++turn, all());
        turn += 3; // the joiners' and the host's computer players' turns
        ASSERT_TRUE(until([&] {
            for (machine* m : all())
                if (m->count("New turn") < turn) return false;
            return true;
        })) << "the computer players' turns end";
    }
    std::this_thread::sleep_for(500ms);
    const std::string dumps = host.dumps();
    EXPECT_EQ(ann.dumps(), dumps) << "at the end";
    EXPECT_EQ(bob.dumps(), dumps);
    EXPECT_NE(dumps.find("PLAYER 3"), std::string::npos) << "four players play";
    EXPECT_GT(host.count("Host received data"), 3u * 4) << "the joiners gave orders";
    EXPECT_EQ(host.log().find("ERROR: Client"), std::string::npos) << "no order was refused";
    EXPECT_EQ(host.log().find("isn't that client's turn"), std::string::npos);
}

// The next player busy when the host is killed: four players on a small
// map, the host's computer player last, Bodil without battle animations.
//
//   y\x  0    1   ..   5    6    7
//   0   HQ0                      HQ1
//   1        i0             i1
//   4                  i3   T2
//   5   HQ3                      HQ2
enum busy_with { SELECTED, MOVED, MENU, BATTLE };

struct busy_case {
    const char* name;
    busy_with what;
    int turn;        // the player in turn: 1 Annika, 2 Bodil
    int state;       // Annika's game state when the host goes
    bool dumps_of_a; // Annika's world is still before the kill (no battle half shown)
};

const busy_case BUSY_CASES[] = {
    {"UnitSelected", SELECTED, 1, 3, true},
    {"UnitMovedAndWaitingForItsOrder", MOVED, 1, 3, true},
    {"MenuOpenInTheOthersTurnForTenSeconds", MENU, 2, 7, true},
    {"BattleAnimationWatched", BATTLE, 2, 2, false},
};

void PrintTo(const busy_case& c, std::ostream* os) {
    *os << c.name;
}

class BusyNextHost : public NetGame, public testing::WithParamInterface<busy_case> {
protected:
    BusyNextHost() {
        for (machine* m : {&host, &ann, &bob}) m->fixture_maps = {{"relay.map", "Relay"}};
        extra_settings = "lastmap = (4P) Relay\n";
        bob.own_settings = "battleanimation = 0\n";
        host_ai = true;
    }
    // The 8 by 6 map sits in the middle of the view of 20 by 18 tiles.
    static void click_tile(machine& m, int x, int y) {
        m.click((x + 6) * 32 + 16, (y + 6) * 32 + 16);
    }
    static bool received(const machine& m, int id) {
        return m.log().find("Received data:\n" + std::to_string(id) + "\n") != std::string::npos;
    }
    // Turns pass from player `from`'s back to his: the joiners end theirs,
    // the computer players (run by Annika's machine now) play theirs.
    void one_round(int from) {
        size_t turn = ann.count("New turn");
        for (int k = 0; k < NUM_PLAYERS; ++k) {
            const int p = (from + k) % NUM_PLAYERS;
            ++turn;
            if (p == 1 || p == 2) {
                end_turn(p == 1 ? ann : bob, turn, {&ann, &bob});
                continue;
            }
            ASSERT_TRUE(until([&] {
                return ann.count("New turn") >= turn && bob.count("New turn") >= turn;
            })) << "player "
                << p << "'s turn";
        }
    }
};

TEST_P(BusyNextHost, TheNextPlayerHostsAtOnceAndTheGameGoesOnWithNothingLost) {
    const busy_case& c = GetParam();
    end_turn(host, 2, all());
    if (c.turn == 2) end_turn(ann, 3, all());
    std::this_thread::sleep_for(500ms);
    switch (c.what) {
    case SELECTED:
        click_tile(ann, 6, 1);
        break;
    case MOVED:
        click_tile(ann, 6, 1);
        click_tile(ann, 6, 2);
        ASSERT_TRUE(
            until([&] { return received(ann, NET_MOVEUNIT) && received(bob, NET_MOVEUNIT); }));
        std::this_thread::sleep_for(1s); // the walk of a tile
        break;
    case MENU:
        ann.hold("Escape");
        break;
    case BATTLE:
        click_tile(bob, 6, 4);
        click_tile(bob, 5, 4); // the computer player's infantry
        ASSERT_TRUE(until([&] {
            return ann.logged("Entering battle") && bob.logged("Skipping battle animation");
        }));
        break;
    }
    std::this_thread::sleep_for(200ms);
    const std::string before = bob.dumps();
    if (c.dumps_of_a) {
        EXPECT_EQ(ann.dumps(), before);
    }

    kill(host.pid, SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    waitpid(host.pid, nullptr, 0);
    host.pid = -1;
    const auto since_kill = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    };
    ASSERT_TRUE(ann.wait_for("Lost connection to host, and now the new host")) << ann.log();
    EXPECT_TRUE(ann.logged("Lost the host's link in game state " + std::to_string(c.state)))
        << ann.log();
    ASSERT_TRUE(until([&] {
        return ann.log().find("Reconnected with player 2") != std::string::npos;
    })) << ann.log()
        << bob.log();
    const double back = since_kill();
    if (c.what == MENU) {
        // Busy in the menu: the migration goes on behind it.
        std::this_thread::sleep_until(killed + 10s);
        EXPECT_FALSE(ann.logged("All Players Connected / Transferred to AI"))
            << "the screen comes when the menu is closed";
        ann.click(400, 300, 3); // the menu's right-click "Return to Game"
    }
    ASSERT_TRUE(ann.wait_for("All Players Connected / Transferred to AI")) << ann.log();
    std::printf("[ measure ] %s: Bodil back %.2f s, \"Continue Game\" offered %.2f s after the "
                "kill\n",
                c.name, back, since_kill());
    resume_with_nothing_lost(before);
    if (HasFatalFailure()) return;
    one_round(c.turn);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ann.dumps(), bob.dumps()) << "a round later";
}

INSTANTIATE_TEST_SUITE_P(States, BusyNextHost, testing::ValuesIn(BUSY_CASES),
                         [](const testing::TestParamInfo<busy_case>& i) { return i.param.name; });

// The host alone with a test client that speaks the game's messages itself,
// player 1 on the fixture map:
//
//   y\x  0    1    2    3    4    5    6    7
//   0   HQ0  F0   .    .    .    .    F1   HQ1
//   2   .    .    .    i0   T1   .    .    .
//
// T1 a tank of 6 move points, i0 the host's infantry; rows 1, 3 and 4 plain.
class CheatingJoiner : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(init_networking());
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        ASSERT_TRUE(server.ready());
        host.fixture_maps = {{"cheat.map", "Cheat"}};
        ASSERT_TRUE(host.start(
            qf_test::settings_for(host.name, server.port()) + "lastmap = (2P) Cheat\n", cwd));
        ASSERT_TRUE(into_lobby(host, server));
        const qf_test::hosting h = qf_test::host_game(host);
        if (h == qf_test::PORTS_HELD) GTEST_SKIP() << "another program holds port 41136 or 41137";
        ASSERT_EQ(h, qf_test::HOSTING);

        // Into the room as the connect screen goes: game link, chat link,
        // the name asked for, the map loaded, ready.
        ASSERT_TRUE(game.start(LOBBY_GAME_PORT));
        ASSERT_TRUE(net_test::wait_until([&] { return game.poll(); }, 10000));
        ASSERT_TRUE(chat.start(LOBBY_CHAT_PORT));
        ASSERT_TRUE(net_test::wait_until([&] { return chat.poll(); }, 10000));
        ASSERT_TRUE(next(NET_ASK_PLAYERDATA));
        game.send(msg_client_playerdata("Cheat"));
        ASSERT_TRUE(next(NET_PLAYERDATA));
        game.send(qf_test::raw({NET_MAPLOADED}));
        game.send(msg_clientready(true));
        ASSERT_TRUE(host.wait_for("  NET_CLIENTREADY"));
        for (int tries = 0; tries < 10 && !host.logged("New turn"); ++tries) {
            host.click(740, 577); // "Start!"
            host.wait_for("New turn", 2s);
        }
        ASSERT_TRUE(next(NET_GO));
        ASSERT_TRUE(host.wait_for("New turn"));
        std::this_thread::sleep_for(500ms);
        end_turn(host, 2, {&host});
        std::vector<int> turn;
        ASSERT_TRUE(next(NET_NEWTURN, &turn));
        ASSERT_EQ(turn, (std::vector<int>{NET_NEWTURN, 1}));
        std::this_thread::sleep_for(1s); // the turn's synchronisation ends
    }
    void TearDown() override {
        game.engine.reset();
        chat.engine.reset();
        stop_networking();
    }
    // Reads game messages until one with identifier id arrives (its bytes
    // into *got); the chat link is drained alongside.
    bool next(int id, std::vector<int>* got = nullptr, int ms = 20000) {
        return net_test::wait_until(
            [&] {
                VxBytes m;
                while (chat.take(m)) {
                }
                while (game.take(m)) {
                    if (m.size() == 0 || m.getByte(0) != id) continue;
                    if (got) *got = qf_test::bytes_of(m);
                    return true;
                }
                return false;
            },
            ms);
    }
    char cwd[4096] = {};
    qf_test::TempDir root;
    lobby_test::lobby_process server{{"--probe-ports", "none"}};
    machine host{"Hedda"};
    qf_test::raw_link game, chat;
};

TEST_F(CheatingJoiner, EveryCheatIsRefusedAndChangesNothingThenALegalMoveIsAccepted) {
    const std::string before = host.dumps();
    const struct {
        const char* what;
        std::vector<int> order;
    } cheats[] = {
        {"a path through the enemy", {NET_CLIENT_MOVEUNIT, 4, 2, 2, DIR_LEFT, DIR_LEFT}},
        {"a path beyond the move points",
         {NET_CLIENT_MOVEUNIT, 4, 2, 7, DIR_RIGHT, DIR_RIGHT, DIR_RIGHT, DIR_DOWN, DIR_DOWN,
          DIR_LEFT, DIR_LEFT}},
        {"a build by the enemy factory", {NET_CLIENT_NEWUNIT, 0, 1, 1}},
        {"a move of the host's unit", {NET_CLIENT_MOVEUNIT, 3, 2, 1, DIR_DOWN}},
        {"a move from off the map", {NET_CLIENT_MOVEUNIT, 40, 2, 1, DIR_DOWN}},
        {"a deploy of an empty slot", {NET_CLIENT_DEPLOY, 49}},
    };
    for (const auto& c : cheats) {
        SCOPED_TRACE(c.what);
        game.send(qf_test::raw(c.order));
        std::vector<int> got;
        ASSERT_TRUE(next(NET_OHNOYOUDONT, &got));
        std::vector<int> want = {NET_OHNOYOUDONT};
        want.insert(want.end(), c.order.begin(), c.order.end());
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(host.dumps(), before) << "the host's world is unchanged";
    const std::string log = host.log();
    size_t logged = 0;
    for (size_t at = log.find("ERROR: Client"); at != std::string::npos;
         at = log.find("ERROR: Client", at + 1))
        ++logged;
    EXPECT_EQ(logged, std::size(cheats)) << "a log line for each";

    const std::vector<int> move = {NET_CLIENT_MOVEUNIT, 4, 2, 1, DIR_DOWN};
    game.send(qf_test::raw(move));
    std::vector<int> got;
    ASSERT_TRUE(next(NET_MOVEUNIT, &got));
    EXPECT_EQ(got, (std::vector<int>{NET_MOVEUNIT, 4, 2, 1, DIR_DOWN}));
    std::this_thread::sleep_for(1s); // the walk
    EXPECT_NE(host.dumps(), before);
}

} // namespace
