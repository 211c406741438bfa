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
using qf_test::agreed_world;
using qf_test::continue_game;
using qf_test::machine;
using qf_test::pass_turn;
using qf_test::resume_with_nothing_lost;

namespace {

class NetGame : public qf_test::NetworkRoom {
protected:
    void SetUp() override {
        NetworkRoom::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        if (host_ai) {
            const size_t ann_tables = ann.count("  NET_PLAYERDATA"),
                         bob_tables = bob.count("  NET_PLAYERDATA");
            host.click(300, 442); // "Toggle AI" of client slot 2
            ASSERT_TRUE(until([&] {
                return ann.count("  NET_PLAYERDATA") > ann_tables &&
                       bob.count("  NET_PLAYERDATA") > bob_tables;
            })) << "the joiners get the table with the computer player";
        }
        // A joiner's Ready counts once it holds the player table.
        for (machine* m : joiners())
            ASSERT_TRUE(until([&] { return m->count("  NET_PLAYERDATA") >= 1; }))
                << m->name << "'s player table";
        for (machine* m : joiners()) m->click(740, 577); // "Ready?"
        const size_t n = joiners().size();
        ASSERT_TRUE(until([&] { return host.count("  NET_CLIENTREADY") >= n; }));
        start_game(joiners());
        for (machine* m : all()) ASSERT_TRUE(m->wait_for("New turn")) << m->name;
    }
    std::vector<machine*> all() { return machines(); }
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
        agreed_world(all());
        for (machine* m : all()) pass_turn(*m, ++turn, all());
    }
    agreed_world(all());
    EXPECT_EQ(host.log().find("ERROR: Client"), std::string::npos) << "no order was refused";
}

// A joiner's Quit to Menu asks first: its Cancel keeps him in the game. Its Quit takes him
// out; the host says so and the other two play on.
TEST_F(NetGame, AJoinersQuitAsksFirstAndTheOthersPlayOn) {
    pass_turn(host, 2, all()); // Annika's turn: Bodil watches
    const qf_test::program_driver b = bob.ui();
    const gfx::Bitmap map = b.screenshot();
    ASSERT_TRUE(map.valid());
    // The menu's panel stands at (220, 128) to (420, 448).
    const auto menu_open = [&] {
        const gfx::Bitmap s = b.screenshot();
        int changed = 0;
        for (int y = 140; y < 200; ++y)
            for (int x = 230; x < 400; ++x)
                changed += !(s.valid() && s.pixel(x, y) == map.pixel(x, y));
        return changed > 1000;
    };
    ASSERT_TRUE(b.hold_until("Escape", menu_open)) << "Bodil's menu";
    ASSERT_TRUE(b.click(320, 348)); // Quit to Menu
    ASSERT_TRUE(b.click(400, 308)); // the question's Cancel: back in the menu
    ASSERT_TRUE(menu_open());
    // The game waits on a machine whose menu is open: Esc closes it (a press counts once a
    // tick has seen the key up, which a screenshot waits for).
    b.screenshot();
    ASSERT_TRUE(b.hold_until("Escape", [&] { return !menu_open(); }));
    b.screenshot();
    pass_turn(ann, 3, all()); // Bodil's own turn: he is still in the game
    EXPECT_EQ(host.count("is no longer connected."), 0u);

    ASSERT_TRUE(b.hold_until("Escape", menu_open));
    ASSERT_TRUE(b.click(320, 348));
    ASSERT_TRUE(b.click(240, 308)); // its Quit
    ASSERT_TRUE(host.wait_for("is no longer connected.")) << host.log();
    EXPECT_TRUE(host.logged("Removing disconnected player's stuff..."));
    // He left in his own turn: it passes to the host, and the two left play on.
    ASSERT_TRUE(until([&] { return host.count("New turn") >= 4 && ann.count("New turn") >= 4; }));
    pass_turn(host, 5, {&host, &ann});
    agreed_world({&host, &ann});
}

TEST_F(NetGame, AKilledHostsGameGoesOnUnderTheNextPlayer) {
    pass_turn(host, 2, all());
    pass_turn(ann, 3, all()); // Bodil's turn
    const std::string before = agreed_world({&ann, &bob});
    kill(host.pid, SIGKILL);
    waitpid(host.pid, nullptr, 0);
    host.pid = -1;
    ASSERT_TRUE(ann.wait_for("Lost connection to host, and now the new host")) << ann.log();
    ASSERT_TRUE(bob.wait_for("Lost connection to host, trying to connect to the new host"));
    // On whichever network thread Bodil's machine came in.
    ASSERT_TRUE(until([&] {
        return ann.log().find("Reconnected with player 2 on network thread ") != std::string::npos;
    })) << ann.log();
    resume_with_nothing_lost(ann, bob, before);
    if (HasFatalFailure()) return;
    // A round more; Annika's machine plays the old host's player. (One: the
    // busy-host cases play a round after the migration too.)
    size_t turn = ann.count("New turn");
    for (int round = 0; round < 1; ++round) {
        pass_turn(bob, ++turn, {&ann, &bob});
        // The computer player's turn.
        until([&] { return ann.count("New turn") >= turn + 1; }, 3 * qf_test::PATIENCE);
        ++turn;
        pass_turn(ann, ++turn, {&ann, &bob});
        SCOPED_TRACE(round);
        agreed_world({&ann, &bob});
    }
}

TEST_F(NetGameOfFour, JoinersComputerPlayersOrderThroughTheHostAndNoOrderIsRefused) {
    // The host's chat commands make both joiners' players computer players,
    // which then run on the joiners and send their orders to the host; the
    // host runs a computer player of its own.
    // The chat line opens on a tick that sees Return held and keeps what is
    // typed after that; a try that came too early changes nothing, and the
    // command does nothing to a computer player, so it is typed until each
    // joiner hears of it.
    const std::string heard = "Received new controller message for player";
    for (const char* line : {"/AIify 1", "/AIify 2"}) {
        const size_t before = ann.count(heard);
        for (int tries = 0; tries < 6 && ann.count(heard) == before; ++tries) {
            host.hold("Return");
            host.ui().type(line);
            host.ui().tap("Return");
            ann.wait_for_more(heard, before, 15s);
        }
        ASSERT_GT(ann.count(heard), before) << line << "\n" << host.log();
    }
    // Two rounds: CI runs the games of whole processes one at a time.
    size_t turn = 1;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        agreed_world(all());
        pass_turn(host, ++turn, all());
        turn += 3; // the joiners' and the host's computer players' turns
        // Three turns of thinking, walks and battles: a loaded machine plays
        // them far slower than the game's 50 ticks a second.
        ASSERT_TRUE(until(
            [&] {
                for (machine* m : all())
                    if (m->count("New turn") < turn) return false;
                return true;
            },
            5 * qf_test::PATIENCE))
            << "the computer players' turns end";
    }
    const std::string dumps = agreed_world(all());
    EXPECT_NE(dumps.find("PLAYER 3"), std::string::npos) << "four players play";
    EXPECT_GT(host.count("Host received data"), 2u * 4) << "the joiners gave orders";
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
                pass_turn(p == 1 ? ann : bob, turn, {&ann, &bob});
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
    pass_turn(host, 2, all());
    if (c.turn == 2) pass_turn(ann, 3, all());
    const std::string start = agreed_world(all()); // the new turn settled everywhere
    switch (c.what) {
    case SELECTED:
        click_tile(ann, 6, 1);
        break;
    case MOVED:
        click_tile(ann, 6, 1);
        click_tile(ann, 6, 2);
        ASSERT_TRUE(
            until([&] { return received(ann, NET_MOVEUNIT) && received(bob, NET_MOVEUNIT); }));
        // The walk of a tile, until both worlds show it over.
        ASSERT_TRUE(until([&] { return ann.dumps() != start && bob.dumps() != start; }));
        break;
    case MENU:
        // The sidebar's Options: a click is held until a tick saw it, where
        // Escape is read only while a tick finds it down, and a loaded
        // machine may run no tick within a short hold. The dumps below come
        // after that tick, so the menu is open before the kill.
        ann.click(758, 587);
        break;
    case BATTLE:
        click_tile(bob, 6, 4);
        click_tile(bob, 5, 4); // the computer player's infantry
        ASSERT_TRUE(until([&] {
            return ann.logged("Entering battle") && bob.logged("Skipping battle animation");
        }));
        break;
    }
    const std::string before = c.dumps_of_a ? agreed_world({&ann, &bob}) : bob.dumps();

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
        // Busy in the menu: the migration goes on behind it while the
        // player keeps the menu open for ten seconds.
        std::this_thread::sleep_until(killed + 10s);
        EXPECT_FALSE(ann.logged("All Players Connected / Transferred to AI"))
            << "the screen comes when the menu is closed";
        ann.click(400, 300, 3); // the menu's right-click "Return to Game"
    }
    ASSERT_TRUE(ann.wait_for("All Players Connected / Transferred to AI")) << ann.log();
    std::printf("[ measure ] %s: Bodil back %.2f s, \"Continue Game\" offered %.2f s after the "
                "kill\n",
                c.name, back, since_kill());
    resume_with_nothing_lost(ann, bob, before);
    if (HasFatalFailure()) return;
    one_round(c.turn);
    agreed_world({&ann, &bob}); // a round later
}

INSTANTIATE_TEST_SUITE_P(States, BusyNextHost, testing::ValuesIn(BUSY_CASES),
                         [](const testing::TestParamInfo<busy_case>& i) { return i.param.name; });

// The host alone with a test client that speaks the game's messages itself,
// player 1 on the fixture map:
//
//   y\x  0    1    2    3    4    5    6    7
//   0   HQ0  F0   .    .    .    .    F1   HQ1
//   1   tp   .    .    .    .    .    .    .
//   2   .    P    .    i0   T1   .    .    .
//   3   tp+I .    I3   T2   .    .    .    .
//   4   .    M    A    I2   .    .    .    .
//
// T1 and T2 tanks of 6 move points, P a deployable portal, I, I2, I3
// infantry, M a mechanic, A an APC (roster slots: T1 0, P 1, I 2, M 3, T2 4,
// A 5, I2 6, I3 7), tp teleporters; i0 the host's infantry; the rest plain.
// The starting cash pays for a tank and a portal.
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
        for (int i = 0; i < 3; ++i) {
            host.click(500, 400); // "Starting Cash" + 5000
            ASSERT_TRUE(next(NET_STARTINGCASH));
        }
        game.send(qf_test::raw({NET_MAPLOADED}));
        game.send(msg_clientready(true));
        ASSERT_TRUE(host.wait_for("  NET_CLIENTREADY"));
        for (int tries = 0; tries < 3 && !host.logged("New turn"); ++tries) {
            host.click(740, 577); // "Start!"
            host.wait_for("New turn", 20s);
        }
        ASSERT_TRUE(next(NET_GO));
        ASSERT_TRUE(host.wait_for("New turn"));
        pass_turn(host, 2, {&host});
        std::vector<int> turn;
        ASSERT_TRUE(next(NET_NEWTURN, &turn));
        ASSERT_EQ(turn, (std::vector<int>{NET_NEWTURN, 1}));
        ASSERT_TRUE(next(NET_FINISHEDSYNC)); // the turn's synchronisation ends
    }
    void TearDown() override {
        game.engine.reset();
        chat.engine.reset();
        stop_networking();
    }
    // Reads game messages until one with identifier id arrives (its bytes
    // into *got); the chat link is drained alongside, and shows the proof
    // the host gave the game link as the joining screen does.
    bool next(int id, std::vector<int>* got = nullptr, int ms = 20000) {
        return net_test::wait_until(
            [&] {
                VxBytes m;
                while (chat.take(m)) {
                }
                while (game.take(m)) {
                    if (m.size() > 0 && m.getByte(0) == NET_CHATPROOF)
                        chat.send(qf_test::body_of(m));
                    if (m.size() == 0 || m.getByte(0) != id) continue;
                    if (got) *got = qf_test::bytes_of(m);
                    return true;
                }
                return false;
            },
            ms);
    }
    // Sends the order; its answer is 40 and the order.
    void refused(const std::vector<int>& order) {
        game.send(qf_test::raw(order));
        std::vector<int> got;
        ASSERT_TRUE(next(NET_OHNOYOUDONT, &got));
        std::vector<int> want = {NET_OHNOYOUDONT};
        want.insert(want.end(), order.begin(), order.end());
        EXPECT_EQ(got, want);
    }
    char cwd[4096] = {};
    qf_test::TempDir root;
    lobby_test::lobby_process server{{"--probe-ports", "none"}};
    machine host{"Hedda"};
    qf_test::raw_link game, chat;
};

TEST_F(CheatingJoiner, EveryCheatIsRefusedAndChangesNothingWhileLegalOrdersAreAccepted) {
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
        refused(c.order);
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
    EXPECT_TRUE(net_test::wait_until(
        [&] {
            game.alive();
            chat.alive();
            return host.dumps() != before;
        },
        60000))
        << "the walk";

    // Units that do their part this turn, each answered as the host does...
    const struct {
        const char* what;
        std::vector<int> order;
        int reply;
    } spending[] = {
        {"T2 attacks", {NET_CLIENT_ATTACK, 3, 3, 3, 2}, NET_BATTLEDATA},
        {"the mechanic stands by", {NET_CLIENT_STANDBY, 1, 3}, NET_STANDBY},
        {"I teleports", {NET_CLIENT_TELEPORT, 2, 0, 1}, NET_TELEPORT},
        {"a tank is built", {NET_CLIENT_NEWUNIT, 4, 5, 1}, NET_NEWUNIT},    // slot 8
        {"a portal is built", {NET_CLIENT_NEWUNIT, 10, 6, 1}, NET_NEWUNIT}, // slot 9
        // P's record, never moved, is the one the unloaded infantry gets:
        // only its readiness tells that it has done its part.
        {"P deploys", {NET_CLIENT_DEPLOY, 1}, NET_DEPLOYPORTAL},
        {"I2 boards the APC", {NET_CLIENT_MOVEUNIT, 3, 4, 1, DIR_LEFT}, NET_MOVEUNIT},
        {"I3 boards the APC", {NET_CLIENT_MOVEUNIT, 2, 3, 1, DIR_DOWN}, NET_MOVEUNIT},
        {"the APC unloads I3", {NET_CLIENT_UNLOAD, 2, 4, 1, 2, 3}, NET_UNLOAD},
        {"the APC stands by", {NET_CLIENT_STANDBY, 1, 5}, NET_STANDBY},
    };
    for (const auto& c : spending) {
        SCOPED_TRACE(c.what);
        game.send(qf_test::raw(c.order));
        ASSERT_TRUE(next(c.reply));
    }
    // ...then order again: every one is refused and changes nothing. (The
    // host reads an order only once the one before has played out, so the
    // last answer came with the battle, the teleport and the walks over.)
    const std::string spent = host.dumps();
    const struct {
        const char* what;
        std::vector<int> order;
    } again[] = {
        {"the tank that attacked moves away", {NET_CLIENT_MOVEUNIT, 3, 3, 1, DIR_DOWN}},
        {"the mechanic on standby moves", {NET_CLIENT_MOVEUNIT, 1, 4, 1, DIR_UP}},
        {"the teleported infantry moves", {NET_CLIENT_MOVEUNIT, 0, 1, 1, DIR_DOWN}},
        {"the tank built this turn moves", {NET_CLIENT_MOVEUNIT, 5, 1, 1, DIR_DOWN}},
        {"the portal built this turn deploys", {NET_CLIENT_DEPLOY, 9}},
        {"the APC on standby unloads", {NET_CLIENT_UNLOAD, 2, 4, 0, 3, 4}},
        {"the infantry unloaded this turn moves", {NET_CLIENT_MOVEUNIT, 2, 3, 1, DIR_UP}},
    };
    for (const auto& c : again) {
        SCOPED_TRACE(c.what);
        refused(c.order);
    }
    EXPECT_EQ(host.dumps(), spent) << "the host's world is unchanged";
    EXPECT_EQ(host.count("ERROR: Client wanted to move a unit, but the unit isn't ready!"), 5u);
    EXPECT_TRUE(host.logged("ERROR: Client wanted to deploy a portal, but it isn't ready!"));
    EXPECT_TRUE(
        host.logged("ERROR: Client wanted to unload a unit, but the transport isn't ready!"));
}

} // namespace

namespace {

void kill_machine(machine& m) {
    kill(m.pid, SIGKILL);
    waitpid(m.pid, nullptr, 0);
    m.pid = -1;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A computer player's walk as its log line says: "AI <unit> wants to move
// from (x,y) to (x,y)".
struct ai_walk {
    std::string unit;
    int fx, fy, tx, ty;
};

std::vector<ai_walk> ai_walks(const std::string& log) {
    std::vector<ai_walk> walks;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t w = line.find(" wants to move from (");
        if (line.rfind("AI ", 0) != 0 || w == std::string::npos) continue;
        ai_walk a{line.substr(3, w - 3), 0, 0, 0, 0};
        if (std::sscanf(line.c_str() + w, " wants to move from (%d,%d) to (%d,%d)", &a.fx, &a.fy,
                        &a.tx, &a.ty) == 4)
            walks.push_back(a);
    }
    return walks;
}

std::string text_of(const std::vector<ai_walk>& ws) {
    std::string s;
    for (const ai_walk& w : ws)
        s += w.unit + " (" + std::to_string(w.fx) + "," + std::to_string(w.fy) + ")->(" +
             std::to_string(w.tx) + "," + std::to_string(w.ty) + ") ";
    return s;
}

// The log from the n-th line that is `line` on (the whole log for n 0).
std::string log_from(const std::string& log, const std::string& line, size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        at = log.find(line + "\n", i == 0 ? 0 : at + 1);
        if (at == std::string::npos) return "";
    }
    return log.substr(at);
}

} // namespace

TEST_F(NetGame, ANewHostKilledBeforeContinueHandsTheGameToTheNextWhoPlaysOnWithComputers) {
    pass_turn(host, 2, all()); // Annika's turn
    kill_machine(host);
    ASSERT_TRUE(ann.wait_for("Lost connection to host, and now the new host")) << ann.log();
    ASSERT_TRUE(bob.wait_for("Received message from new host, ID = 57")) << "taken back\n"
                                                                         << bob.log();
    kill_machine(ann); // before its player continues the game
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(bob.wait_for("Lost the new host, player 1; the next player hosts")) << bob.log();
    ASSERT_TRUE(bob.wait_for("All Players Connected / Transferred to AI")) << bob.log();
    std::printf("[ measure ] new host killed before Continue: the next one's \"Continue Game\" "
                "%.2f s later\n",
                seconds_since(killed));
    ASSERT_TRUE(continue_game(bob, bob, "The migration is over, the game goes on", 5, 5s))
        << bob.log();
    // Annika's turn goes on under Bodil's computer player; then Bodil's comes.
    const size_t turn = bob.count("New turn");
    EXPECT_TRUE(until([&] { return bob.count("New turn") > turn; }, 3 * qf_test::PATIENCE))
        << bob.log();
}

// The old host's turn, or its computer player's, cut by a migration: the
// computer player that takes it over on the new host leaves every unit that
// acted.
enum cut_in { HOSTS_WALK, COMPUTERS_TURN };

class CutTurn : public NetGameOfFour, public testing::WithParamInterface<cut_in> {
protected:
    // The 10 by 8 map sits in the middle of the view of 20 by 18 tiles.
    static void click_tile(machine& m, int x, int y) {
        m.click((x + 5) * 32 + 16, (y + 5) * 32 + 16);
    }
    size_t walks_received(const machine& m) const { return m.count("Received data:\n33"); }
};

TEST_P(CutTurn, NoUnitActsTwiceAndTheSurvivorsAgree) {
    const cut_in c = GetParam();
    size_t turn = 1; // the host's
    size_t got = 0;
    if (c == COMPUTERS_TURN) {
        pass_turn(host, ++turn, all());
        pass_turn(ann, ++turn, all());
        // The computer player thinks a second before its first walk.
        got = walks_received(ann);
        pass_turn(bob, ++turn, all()); // the host's computer player, player 3
    } else {
        agreed_world(all());
        got = walks_received(ann);
        click_tile(host, 1, 1); // the tank
        click_tile(host, 1, 5);
    }
    // Killed while the walk the joiners heard of is under way.
    ASSERT_TRUE(until([&] { return walks_received(ann) > got && walks_received(bob) > got; },
                      3 * qf_test::PATIENCE))
        << host.log();
    const std::vector<ai_walk> before = ai_walks(log_from(host.log(), "New turn", turn));
    kill_machine(host);
    ASSERT_TRUE(ann.wait_for("Lost connection to host, and now the new host")) << ann.log();
    ASSERT_TRUE(until([&] {
        return ann.log().find("Reconnected with player 2 on network thread ") != std::string::npos;
    })) << ann.log();
    ASSERT_TRUE(continue_game(ann, bob, qf_test::RESUMED)) << bob.log();
    // The cut turn played out by Annika's computer player.
    ASSERT_TRUE(until([&] { return ann.count("New turn") > turn && bob.count("New turn") > turn; },
                      3 * qf_test::PATIENCE));
    std::string rest = log_from(ann.log(), "Lost connection to host, and now the new host", 1);
    rest = rest.substr(0, rest.find("New turn\n"));
    const std::vector<ai_walk> after = ai_walks(rest);
    std::printf("[ measure ] %s: walks before the kill %s| after it %s\n",
                c == HOSTS_WALK ? "host's turn" : "computer player's turn", text_of(before).c_str(),
                text_of(after).c_str());
    for (const ai_walk& a : after) {
        EXPECT_FALSE(c == HOSTS_WALK && a.fx == 1 && a.fy == 5) << "the tank walked again";
        for (const ai_walk& b : before)
            EXPECT_FALSE(a.fx == b.tx && a.fy == b.ty)
                << a.unit << " walked again from (" << a.fx << "," << a.fy << ")";
    }
    if (c == COMPUTERS_TURN) {
        EXPECT_FALSE(before.empty());
    }
    // Until a person's turn, when the world stands still: after the computer
    // player's, the old host's player's, under Annika's computer player too.
    const size_t still = turn + (c == COMPUTERS_TURN ? 2 : 1);
    ASSERT_TRUE(
        until([&] { return ann.count("New turn") >= still && bob.count("New turn") >= still; },
              3 * qf_test::PATIENCE));
    agreed_world({&ann, &bob});
}

INSTANTIATE_TEST_SUITE_P(Migration, CutTurn, testing::Values(HOSTS_WALK, COMPUTERS_TURN),
                         [](const testing::TestParamInfo<cut_in>& i) {
                             return i.param == HOSTS_WALK ? "WhileTheHostsUnitWalks"
                                                          : "InItsComputerPlayersTurn";
                         });

// Four people on the small map of four corners.
// Two machines on a map of two: the one left plays on as for four.
class NetGameOfTwo : public NetGame {
protected:
    NetGameOfTwo() {
        two_people = true;
        for (machine* m : {&host, &ann}) m->fixture_maps = {{"duel.map", "Duel"}};
        extra_settings = "lastmap = (2P) Duel\n";
    }
};

TEST_F(NetGameOfTwo, AHungHostsJoinerTakesTheGameOverWhileHisOwnLinkWorks) {
    const std::string before = agreed_world({&host, &ann});
    // Its kernel still accepts: the joiner finds his own link working.
    ASSERT_EQ(kill(host.pid, SIGSTOP), 0);
    ASSERT_TRUE(ann.wait_for("Lost connection to host, and now the new host", 30s)) << ann.log();
    EXPECT_TRUE(ann.logged("The others answer: this machine's link works")) << ann.log();
    EXPECT_FALSE(ann.logged("This machine's link failed; the game went on without it"));
    ASSERT_TRUE(continue_game(ann, ann, "The migration is over, the game goes on")) << ann.log();
    EXPECT_EQ(agreed_world({&ann}), before) << "nothing lost";
}

class NetGameOfFourPeople : public NetGame {
protected:
    NetGameOfFourPeople() {
        four_people = true;
        for (machine* m : {&host, &ann, &bob, &cara})
            m->fixture_maps = {{"four_corners.map", "Corners"}};
        extra_settings = "lastmap = (4P) Corners\n";
    }
};

TEST_F(NetGameOfFourPeople, ANewHostKilledBeforeContinueLeavesTheOtherTwoPlaying) {
    pass_turn(host, 2, all()); // Annika's turn
    kill_machine(host);
    ASSERT_TRUE(ann.wait_for("Lost connection to host, and now the new host")) << ann.log();
    for (machine* m : {&bob, &cara})
        ASSERT_TRUE(m->wait_for("Received message from new host, ID = 57"))
            << m->name << " taken back\n"
            << m->log();
    kill_machine(ann);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(bob.wait_for("Lost connection to host, and now the new host")) << bob.log();
    ASSERT_TRUE(cara.wait_for("Lost the new host, player 1; the next player hosts")) << cara.log();
    ASSERT_TRUE(until([&] {
        return bob.log().find("Reconnected with player 3 on network thread ") != std::string::npos;
    })) << bob.log();
    ASSERT_TRUE(bob.wait_for("All Players Connected / Transferred to AI")) << bob.log();
    std::printf("[ measure ] four people, new host killed before Continue: the next one's "
                "\"Continue Game\" with Carina back %.2f s later\n",
                seconds_since(killed));
    ASSERT_TRUE(continue_game(bob, cara, qf_test::RESUMED)) << cara.log();
    // Annika's turn under Bodil's computer player, Bodil's, Carina's, and
    // the two computer players' turns to Bodil's again.
    size_t turn = bob.count("New turn");
    ASSERT_TRUE(until([&] { return bob.count("New turn") > turn; }, 3 * qf_test::PATIENCE));
    ++turn;
    pass_turn(bob, ++turn, {&bob, &cara});
    pass_turn(cara, ++turn, {&bob, &cara});
    turn += 2;
    ASSERT_TRUE(
        until([&] { return bob.count("New turn") >= turn && cara.count("New turn") >= turn; },
              3 * qf_test::PATIENCE))
        << "the computer players' turns end";
    agreed_world({&bob, &cara});
}
