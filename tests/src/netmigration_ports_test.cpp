// The migration screen on the game's fixed ports 41136 and 41137: a joiner
// reaching the new host, trying again while it isn't there and giving up in
// the end; a new host taking its joiners back, listening from the moment its
// old host is gone whatever its player is doing.
#include "netmigration.h"

#include "clientslots.h"
#include "gamestate.h"
#include "libvnx/net_testutil.h"
#include "lobbyproto.h"
#include "mouse.h"
#include "net_fixture.h"
#include "netwatch.h"
#include "player.h"
#include "room_peers.h"
#include "testutil.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

class Migration : public testing::Test {
protected:
    void SetUp() override {
        room_screen();
        ASSERT_TRUE(init_networking());
        global.netgame = true;
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            player[p] = _player();
            player[p].playing = true;
            net.address[p] = "127.0.0.1";
        }
        player[0].name = "Old";
        player[1].name = "Anna";
        player[2].name = "Bert";
        player[3].name = "Cara";
        for (int& t : net.clientthread) t = -1;
        net.hostnum = 0;
    }
    void TearDown() override {
        // Out of the screen, so the next migration starts afresh.
        click_button();
        forget_lost_host();
        net.unload();
        net.thread = net.chatthread = -1;
        for (int& t : net.clientthread) t = -1;
        net.server = false;
        net.gametoken.clear();
        global.netgame = false;
        clients.clear();
        leave_room_screen();
    }
    int tick() {
        drawqueue.clear();
        check_mouse_stuff();
        return reconnect();
    }
    void controllers(std::initializer_list<int> of_players) {
        int p = 0;
        for (int c : of_players) player[p++].controller = c;
    }
    // Connects a raw joiner to the new host until it is asked for its name.
    bool asked(raw_link& link) {
        VxBytes m;
        return link.start(LOBBY_GAME_PORT) &&
               run_until([&] { tick(); }, [&] { return link.poll(); }) &&
               run_until([&] { tick(); }, [&] { return link.take(m); });
    }
    // Ticks until the new host has closed the link; a closed link stays
    // readable until what came before is read.
    bool closed(raw_link& link) {
        return run_until([&] { tick(); },
                         [&] {
                             VxBytes m;
                             while (link.take(m)) {
                             }
                             return !link.connected();
                         });
    }
    // At "Continue Game" and the leaving buttons, or lower at "Stop Waiting".
    int click_button(int y = 470) {
        put_mouse(400, y, 1);
        tick();
        put_mouse(400, y, 0);
        return tick();
    }
    // The players' controllers as this machine, player `own`, sees them.
    static void seat(std::vector<int> controllers, int own) {
        for (int p = 0; p < NUM_PLAYERS; ++p) player[p].controller = controllers[size_t(p)];
        net.client_pnum = own;
    }
    // Ticks the joiner while a new host of raw engines takes its game and
    // chat connections: hs and cs their slots there.
    bool accepted_by(MosuroEngine& host, MosuroEngine& chat, int& hs, int& cs) {
        hs = cs = -1;
        return run_until(
            [&] {
                for (int i = 0; i < 8; ++i) {
                    if (host.acceptClient(i)) hs = i;
                    if (chat.acceptClient(i)) cs = i;
                }
                tick();
            },
            [&] { return hs >= 0 && cs >= 0 && net.thread >= 0 && net.chatthread >= 0; }, 3000);
    }
    TempDir dir;
};

} // namespace

TEST_F(Migration, AJoinerConnectsOnTheFiftiethTickAndKeepsItsOwnController) {
    // Player 0 was host, 1 a computer player there, 2 the new host, 3 us.
    seat({NET, NETAI, NET, HUMAN}, 3);
    global.netname = "Cara";
    ASSERT_TRUE(net.init(false));
    MosuroEngine host, chat;
    if (!listen_on_game_ports(host, chat))
        GTEST_SKIP() << "another program holds port 41136 or 41137";
    int hs = -1, cs = -1;
    for (int t = 1; t <= 49; ++t) {
        EXPECT_EQ(tick(), 0);
        for (int i = 0; i < 8; ++i) EXPECT_FALSE(host.acceptClient(i)) << "tick " << t;
    }
    EXPECT_EQ(net.hostnum, 2) << "the NETAI after the old host is passed";
    EXPECT_TRUE(queued_text("Attempting to connect to the new host..."));
    EXPECT_EQ(tick(), 0); // the 50th: the connect starts
    ASSERT_TRUE(accepted_by(host, chat, hs, cs));
    VxBytes ask = raw({NET_ASK_PLAYERDATA});
    host.sendTCP(hs, ask);
    VxBytes m;
    ASSERT_TRUE(run_until([&] { tick(); }, [&] { return host.getMessage(hs, m); }));
    std::string name;
    m.removeFront(1);
    ASSERT_TRUE(read_client_playerdata(m, name));
    EXPECT_EQ(name, "Cara");
    VxBytes own = raw({NET_NEWCONTROLLER, 3, AI});
    VxBytes old = raw({NET_NEWCONTROLLER, 0, NETAI});
    VxBytes go = raw({NET_RESUMEGAME});
    host.sendTCP(hs, own);
    host.sendTCP(hs, old);
    host.sendTCP(hs, go);
    int r = 0;
    ASSERT_TRUE(run_until([&] { r = tick(); }, [&] { return r != 0; }));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(player[3].controller, HUMAN) << "our own controller is ours to keep";
    EXPECT_EQ(player[0].controller, NETAI);
    EXPECT_TRUE(queued_text("Connected to new host!"));
}

TEST_F(Migration, TheNewHostTakesJoinersBackByNameAndMakesTheMissingComputerPlayers) {
    seat({NET, HUMAN, NET, NET}, 1);
    ASSERT_TRUE(net.init(false));
    EXPECT_EQ(tick(), 0);
    ASSERT_TRUE(net.server) << "player 1 is next: this machine hosts";
    if (queued_text("Error listening on port 41136/41137.  Other players can't connect!"))
        GTEST_SKIP() << "another program holds port 41136 or 41137";
    EXPECT_EQ(player[0].controller, AI) << "the old host's player is run here";
    raw_link bert, stranger;
    ASSERT_TRUE(bert.start(LOBBY_GAME_PORT));
    ASSERT_TRUE(run_until([&] { tick(); }, [&] { return bert.poll(); }));
    VxBytes m;
    ASSERT_TRUE(run_until([&] { tick(); }, [&] { return bert.take(m); }));
    EXPECT_EQ(bytes_of(m), std::vector<int>{NET_ASK_PLAYERDATA});
    bert.send(msg_client_playerdata("Bert"));
    ASSERT_TRUE(run_until([&] { tick(); }, [] { return net.clientthread[1] >= 0; }));
    ASSERT_TRUE(run_until([&] { tick(); }, [&] { return bert.take(m); }));
    EXPECT_EQ(bytes_of(m), (std::vector<int>{NET_NEWCONTROLLER, 2, NET})) << "his seat back";
    EXPECT_EQ(net.clientthread[0], -1);
    EXPECT_TRUE(queued_text("Connected"));
    EXPECT_TRUE(queued_text("Not Connected Yet")) << "Cara is still away";

    ASSERT_TRUE(stranger.start(LOBBY_GAME_PORT));
    ASSERT_TRUE(run_until([&] { tick(); }, [&] { return stranger.poll(); }));
    stranger.send(raw({NET_CLIENT_ENDTURN}));
    ASSERT_TRUE(closed(stranger)) << "anything but a name is disconnected";
    EXPECT_EQ(net.clientthread[2], -1);

    EXPECT_EQ(click_button(), 0) << "nothing where \"Continue Game\" comes";
    EXPECT_EQ(click_button(550), 1) << "Stop Waiting";
    EXPECT_EQ(player[3].controller, AI);
    EXPECT_EQ(player[2].controller, NET);
    std::vector<std::vector<int>> got;
    ASSERT_TRUE(net_test::wait_until([&] {
        while (bert.take(m)) got.push_back(bytes_of(m));
        return got.size() >= 3;
    }));
    EXPECT_EQ(got,
              (std::vector<std::vector<int>>{
                  {NET_NEWCONTROLLER, 2, NET}, {NET_NEWCONTROLLER, 3, NETAI}, {NET_RESUMEGAME}}));

    // Cara comes after all, while the game goes on: she is told her player
    // went to the computer, rather than left to try and host a game alone.
    raw_link cara;
    ASSERT_TRUE(cara.start(LOBBY_GAME_PORT));
    ASSERT_TRUE(net_test::wait_until([&] {
        greet_late_joiners();
        return cara.poll() && cara.take(m);
    }));
    EXPECT_EQ(bytes_of(m), std::vector<int>{NET_ASK_PLAYERDATA});
    cara.send(msg_client_playerdata("Cara"));
    ASSERT_TRUE(net_test::wait_until([&] {
        greet_late_joiners();
        return cara.take(m);
    }));
    EXPECT_EQ(bytes_of(m), (std::vector<int>{NET_NEWCONTROLLER, 3, NETAI}));
    EXPECT_EQ(player[3].controller, AI);
}

TEST_F(Migration, WhoeverNamesAPlayerFirstTakesNoSeatWithoutHisAddressAndTheGamesToken) {
    controllers({NET, HUMAN, NET, NET});
    net.client_pnum = 1;
    net.gametoken = "k3v9q0x2m7w1r8t5";
    net.address[3] = "10.0.0.3"; // Cara played from elsewhere
    ASSERT_TRUE(net.init(false));
    EXPECT_EQ(tick(), 0);
    ASSERT_TRUE(net.server);
    if (queued_text("Error listening on port 41136/41137.  Other players can't connect!"))
        GTEST_SKIP() << "another program holds port 41136 or 41137";
    // Bert and the impostors share Bert's address, 127.0.0.1.
    const struct {
        const char* what;
        const char* name;
        std::string token;
    } impostors[] = {
        {"Bert's name alone", "Bert", ""},
        {"Bert's name with another token", "Bert", "aaaaaaaaaaaaaaaa"},
        {"Cara's name and the token from another address", "Cara", net.gametoken},
    };
    for (const auto& c : impostors) {
        SCOPED_TRACE(c.what);
        raw_link impostor;
        ASSERT_TRUE(asked(impostor));
        impostor.send(msg_client_playerdata(c.name, c.token));
        ASSERT_TRUE(closed(impostor));
        EXPECT_EQ(net.clientthread[1], -1);
        EXPECT_EQ(net.clientthread[2], -1);
    }
    raw_link bert;
    ASSERT_TRUE(asked(bert));
    bert.send(msg_client_playerdata("Bert", net.gametoken));
    ASSERT_TRUE(run_until([&] { tick(); }, [] { return net.clientthread[1] >= 0; }))
        << "the player himself takes his seat";
    EXPECT_TRUE(bert.connected());
}

TEST_F(Migration, WithNoCandidateTheScreenOnlyLeaves) {
    // Our own player was "/AIify"-ed here: the others count it NETAI.
    seat({NET, NETAI, NETAI, AI}, 3);
    ASSERT_TRUE(net.init(false));
    EXPECT_EQ(tick(), 0);
    EXPECT_TRUE(queued_text("Error: There is no new host.  Can't continue the game."));
    EXPECT_TRUE(queued_text("Exit to Netplay Menu"));
    EXPECT_EQ(click_button(), -1);
}

TEST_F(Migration, AJoinerTriesTheNewHostOnceASecondUntilItListens) {
    seat({NET, NET, HUMAN, NET}, 2);
    global.netname = "Bert";
    ASSERT_TRUE(net.init(false));
    const auto tries = [] {
        return count_of(read_file("qfdebug.txt"), "Attempting to connect to");
    };
    // Nobody listens yet: a refused try is followed by another a second on.
    int ticks = 0;
    ASSERT_TRUE(run_until(
        [&] {
            EXPECT_EQ(tick(), 0);
            ++ticks;
        },
        [&] { return tries() >= 2; }));
    EXPECT_GE(ticks, 100);
    EXPECT_LE(ticks, 110);
    EXPECT_TRUE(queued_text("Attempting to connect to the new host..."));
    MosuroEngine host, chat;
    if (!listen_on_game_ports(host, chat))
        GTEST_SKIP() << "another program holds port 41136 or 41137";
    int hs, cs;
    ASSERT_TRUE(accepted_by(host, chat, hs, cs));
    EXPECT_TRUE(queued_text("Connected to new host!"));
}

TEST_F(Migration, AJoinerThatCantReachTheNewHostForThirtySecondsHostsNextItself) {
    seat({NET, NET, HUMAN, NET}, 2);
    ASSERT_TRUE(net.init(false));
    int ticks = 0;
    drawqueue.clear();
    ASSERT_TRUE(run_until(
        [&] {
            EXPECT_EQ(tick(), 0);
            ++ticks;
        },
        [] { return net.server; }, 3000));
    EXPECT_GE(ticks, 50 + 30 * 50) << "not before thirty seconds of ticks";
    EXPECT_LE(ticks, 50 + 35 * 50);
    EXPECT_EQ(net.hostnum, 2) << "player 1 given up on, player 2 is next";
    EXPECT_EQ(player[1].controller, AI);
    EXPECT_EQ(tick(), 0);
    EXPECT_TRUE(queued_text("You are the new host."));
    EXPECT_FALSE(queued_text("Error connecting to the new host.  Can't continue the game."));
}

// The new host's packets vanish (its cable out): the one connect under way
// would outlast the thirty seconds, which still end on time. In a network
// namespace of the test's own, whose game port drops every packet.
TEST_F(Migration, ThirtySecondsOfTryingEndOnTimeWhenTheNewHostsPacketsVanish) {
    if (geteuid() != 0 || std::system("nft --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and nft";
    seat({NET, NET, HUMAN, NET}, 2);
    const std::string said = net_test::in_child([this]() -> std::string {
        if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0)
            return "no network namespace";
        if (std::system("nft add table inet qfcut && nft add chain inet qfcut in "
                        "'{ type filter hook input priority 0 ; }' && "
                        "nft add rule inet qfcut in tcp dport 41136 drop") != 0)
            return "nft refused the rule";
        if (!net.init(false)) return "no engines";
        int ticks = 0;
        const auto start = std::chrono::steady_clock::now();
        // Ticks as fast as they go: thirty seconds of them pass long before
        // the connect's own bound.
        while (!net.server && ticks < 50 * 60) {
            if (tick() != 0) return "the screen left";
            ++ticks;
        }
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string out;
        if (!net.server) out += "never gave up; ";
        if (ticks < 50 + 30 * 50 || ticks > 50 + 30 * 50 + 5)
            out += "gave up after " + std::to_string(ticks) + " ticks; ";
        if (took > 4) out += "ticking took " + std::to_string(took) + " s; ";
        if (read_file("qfdebug.txt").find("Couldn't reach the new host in 30 seconds") ==
            std::string::npos)
            out += "no log line; ";
        if (net.hostnum != 2) out += "host " + std::to_string(net.hostnum) + "; ";
        return out;
    });
    EXPECT_EQ(said, "");
}

// A raw new host on the game's ports that takes our joiner, player 3, back
// by name, or refuses it, and then ends.
class LostNewHost : public Migration {
protected:
    enum answer { TAKES, REFUSES, WENT_ON, TOOK_OUT };
    // Our joiner is Bert, player 2, and player 1 hosts next.
    void bert_joins() {
        seat({NET, NET, HUMAN, NET}, 2);
        global.netname = "Bert";
        ASSERT_TRUE(net.init(false));
    }
    // Our joiner reaches a new host at 127.0.0.1, names itself and is taken
    // back, refused, or told the game went on without it (its player a
    // computer player, or taken out by an old host that plays on); then that
    // host's process ends.
    void new_host_answers_and_ends(answer a) {
        auto host = std::make_unique<MosuroEngine>(), chat = std::make_unique<MosuroEngine>();
        if (!listen_on_game_ports(*host, *chat)) GTEST_SKIP() << "the game's ports are held";
        int hs = -1, cs = -1;
        ASSERT_TRUE(accepted_by(*host, *chat, hs, cs));
        VxBytes m = raw({NET_ASK_PLAYERDATA});
        host->sendTCP(hs, m);
        ASSERT_TRUE(run_until([&] { tick(); }, [&] { return host->getMessage(hs, m); }));
        if (a != REFUSES) {
            VxBytes seat =
                a == TOOK_OUT ? raw({NET_PLAYERGONE, net.client_pnum})
                              : raw({NET_NEWCONTROLLER, net.client_pnum, a == TAKES ? NET : NETAI});
            host->sendTCP(hs, seat);
            const std::string heard = a == TOOK_OUT ? "new host, ID = 29" : "new host, ID = 57";
            ASSERT_TRUE(run_until(
                [&] { tick(); },
                [&] { return read_file("qfdebug.txt").find(heard) != std::string::npos; }));
        }
        host.reset();
        chat.reset();
    }
};

TEST_F(LostNewHost, GoneAfterTakingUsBackTheNextPlayerHostsAndTheGameGoesOn) {
    seat({NET, NET, NET, HUMAN}, 3);
    global.netname = "Cara";
    ASSERT_TRUE(net.init(false));
    new_host_answers_and_ends(TAKES);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(run_until([&] { EXPECT_EQ(tick(), 0); }, [] { return net.hostnum == 2; }));
    EXPECT_NE(read_file("qfdebug.txt").find("Lost the new host, player 1; the next player hosts\n"),
              std::string::npos);
    EXPECT_FALSE(queued_text("Error connecting to the new host.  Can't continue the game."));
    // Player 2, the next, hosts at the same address; the game goes on there.
    MosuroEngine host, chat;
    ASSERT_TRUE(listen_on_game_ports(host, chat));
    int hs = -1, cs = -1;
    ASSERT_TRUE(accepted_by(host, chat, hs, cs));
    VxBytes go = raw({NET_RESUMEGAME});
    host.sendTCP(hs, go);
    int r = 0;
    ASSERT_TRUE(run_until([&] { r = tick(); }, [&] { return r != 0; }));
    EXPECT_EQ(r, 1);
}

TEST_F(LostNewHost, TheLastPersonLeftPlaysOnWithComputerPlayers) {
    seat({NET, NET, HUMAN, NET}, 2);
    player[3].playing = false;
    global.netname = "Bert";
    ASSERT_TRUE(net.init(false));
    new_host_answers_and_ends(TAKES);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(run_until([&] { EXPECT_EQ(tick(), 0); }, [] { return net.server; }));
    EXPECT_EQ(tick(), 0);
    if (queued_text("Error listening on port 41136/41137.  Other players can't connect!"))
        GTEST_SKIP() << "the game's ports are held";
    EXPECT_TRUE(queued_text("You are the new host."));
    EXPECT_TRUE(queued_text("Continue Game"));
    EXPECT_EQ(player[0].controller, AI);
    EXPECT_EQ(player[1].controller, AI) << "the lost new host's player is run here";
    EXPECT_EQ(click_button(), 1);
}

TEST_F(LostNewHost, ANewHostThatRefusesUsLeavesOnlyTheWayOut) {
    bert_joins();
    new_host_answers_and_ends(REFUSES);
    if (IsSkipped() || HasFatalFailure()) return;
    drawqueue.clear();
    ASSERT_TRUE(run_until(
        [&] { EXPECT_EQ(tick(), 0); },
        [] { return queued_text("Error connecting to the new host.  Can't continue the game."); }));
    EXPECT_FALSE(net.server);
    EXPECT_EQ(click_button(), -1);
}

TEST_F(LostNewHost, AJoinerHandedToTheComputerIsToldAndOnlyLeaves) {
    bert_joins();
    new_host_answers_and_ends(WENT_ON);
    if (IsSkipped() || HasFatalFailure()) return;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(tick(), 0);
    EXPECT_TRUE(
        queued_text("The new host went on without you: your player is a computer player now."));
    EXPECT_FALSE(net.server) << "no game of its own";
    EXPECT_EQ(net.hostnum, 1);
    EXPECT_EQ(click_button(), -1);
}

// Annika, player 1, is next after the old host; her game shows its menu.
TEST_F(Migration, TheNextHostListensAtOnceAndKeepsWhatTheOldHostSentUntilItsMenuIsClosed) {
    seat({NET, HUMAN, NET, NETAI}, 1);
    game = gamestate::getinstance();
    game->state = IN_GENERAL_MENU;
    ASSERT_TRUE(net.init(false));
    auto oldhost = std::make_unique<MosuroEngine>();
    auto oldchat = std::make_unique<MosuroEngine>();
    int gport = -1, cport = -1;
    for (auto& [e, port] : {std::pair{oldhost.get(), &gport}, std::pair{oldchat.get(), &cport}}) {
        ASSERT_TRUE(e->initialize());
        for (int tries = 0; tries < 5 && *port < 0; ++tries) {
            const int p = net_test::free_port();
            if (e->enableTCPListen(p)) *port = p;
        }
    }
    const auto [g, hg] = connect_engines(*net.engine, *oldhost, gport);
    const auto [c, hc] = connect_engines(*net.chatengine, *oldchat, cport);
    ASSERT_GE(g, 0);
    ASSERT_GE(c, 0);
    net.thread = g;
    net.chatthread = c;
    VxBytes last = raw({NET_STANDBY, 3, 0});
    oldhost->sendTCP(hg, last);
    VxBytes line;
    line.appendString("Old: bye");
    oldchat->sendTCP(hc, line);
    ASSERT_TRUE(net_test::wait_until([&, g = g, hg = hg] {
        return net.engine->getUnsentBytes(g) == 0 && oldhost->getUnsentBytes(hg) == 0;
    }));
    EXPECT_FALSE(network_checks());
    EXPECT_FALSE(host_lost());
    oldhost.reset(); // the old host's process ends
    oldchat.reset();

    raw_link bert;
    ASSERT_TRUE(net_test::wait_until([&] {
        network_checks();
        return host_lost();
    }));
    if (read_file("qfdebug.txt").find("Lost connection to host, and now the new host") ==
        std::string::npos)
        FAIL() << read_file("qfdebug.txt");
    ASSERT_TRUE(bert.start(LOBBY_GAME_PORT)) << "listening at once";
    VxBytes m;
    ASSERT_TRUE(net_test::wait_until([&] {
        EXPECT_FALSE(network_checks()) << "the menu is open";
        bert.poll();
        return bert.take(m);
    }));
    EXPECT_EQ(bytes_of(m), std::vector<int>{NET_ASK_PLAYERDATA});
    bert.send(msg_client_playerdata("Bert"));
    ASSERT_TRUE(net_test::wait_until([] {
        EXPECT_FALSE(network_checks());
        return net.clientthread[1] >= 0 && net.chatthread < 0;
    })) << "named while the menu is open";
    EXPECT_EQ(game->state, IN_GENERAL_MENU);
    const char* notice =
        "The host is gone and you host next: the others wait until you close this menu.";
    drawqueue.clear();
    next_host_notice();
    EXPECT_TRUE(queued_text(notice)) << "told on his screen";
    EXPECT_FALSE(net.server) << "not in charge yet";
    EXPECT_EQ(net.thread, -1) << "the old link is let go once read";
    EXPECT_EQ(net.chatthread, -1);

    game->state = NOTHING_HAPPENING; // the menu closed
    drawqueue.clear();
    next_host_notice();
    EXPECT_FALSE(queued_text(notice));
    EXPECT_FALSE(network_checks()) << "the old host's last message is still to be applied";
    ASSERT_TRUE(get_host_message(m));
    EXPECT_EQ(bytes_of(m), (std::vector<int>{NET_STANDBY, 3, 0}));
    EXPECT_TRUE(network_checks()) << "now the screen";

    EXPECT_EQ(tick(), 0);
    EXPECT_TRUE(net.server);
    EXPECT_EQ(player[0].controller, AI);
    EXPECT_EQ(player[3].controller, AI);
    EXPECT_TRUE(queued_text("Connected"));
    EXPECT_EQ(tick(), 0);
    EXPECT_TRUE(queued_text("Continue Game"));
}

// The host took player 2 out after his links went silent: should his link
// come back, his machine is told the game went on without him, as the game
// then ends for him; anyone else is turned away.
TEST_F(Migration, AStragglerTheHostTookOutIsToldTheGameWentOnWithoutHim) {
    ASSERT_TRUE(net.init(true));
    net.server = true;
    net.gametoken = "0123456789abcdef";
    player[2].playing = false; // taken out
    listen_for_straggler(2);
    const auto ask = [&](const std::string& name) {
        raw_link link;
        VxBytes m;
        if (!link.start(LOBBY_GAME_PORT) ||
            !run_until([] { greet_late_joiners(); }, [&] { return link.poll(); }) ||
            !run_until([] { greet_late_joiners(); }, [&] { return link.take(m); }))
            return std::vector<int>{-1};
        EXPECT_EQ(m.getByte(0), NET_ASK_PLAYERDATA);
        link.send(msg_client_playerdata(name, net.gametoken));
        std::vector<int> got;
        run_until([] { greet_late_joiners(); },
                  [&] {
                      while (link.take(m))
                          for (unsigned long i = 0; i < m.size(); ++i) got.push_back(m.getByte(i));
                      return !got.empty() || !link.connected();
                  });
        return got;
    };
    EXPECT_EQ(ask("Bert"), (std::vector<int>{NET_PLAYERGONE, 2}));
    EXPECT_EQ(ask("Cara"), std::vector<int>{}) << "turned away";
    EXPECT_NE(read_file("qfdebug.txt").find("Player 2 came back after the game went on\n"),
              std::string::npos);
}

namespace {

// The host, player 0, in play with Anna (player 1) joined on its game
// connection, its listening stopped as when the game starts.
class HostsAnna : public Migration {
protected:
    void SetUp() override {
        Migration::SetUp();
        fresh_order_world(6, 4, NUM_TEST_TYPES);
        player_one_in_turn();
        seat({HUMAN, NET, AI, AI}, 0);
        clients.assign(MAX_CLIENTS, hostclient());
        player[1].name = "Anna";
        player[3].playing = false;
        ASSERT_TRUE(net.init(true));
        net.server = true;
        net.gametoken = "0123456789abcdef";
        if (!net_test::wait_until([] { return net.engine->enableTCPListen(LOBBY_GAME_PORT); }))
            GTEST_SKIP() << "another program holds port 41136";
        ASSERT_TRUE(anna.start(LOBBY_GAME_PORT));
        ASSERT_TRUE(net_test::wait_until([&] {
            for (int t = 0; t < NET_GAME_SLOTS; ++t)
                if (net.engine->acceptClient(t)) net.clientthread[0] = t;
            return anna.poll() && net.clientthread[0] >= 0;
        }));
        net.engine->disableTCPListen();
        start_network_watch();
    }
    // The host's network watch of a tick.
    static void watch() {
        keep_links_alive();
        EXPECT_FALSE(network_checks());
    }
    // Anna's machine asks again: what the host answers.
    std::vector<int> anna_asks() {
        raw_link back;
        VxBytes m;
        if (!back.start(LOBBY_GAME_PORT) ||
            !run_until(watch, [&] { return back.poll() && back.take(m); }) ||
            bytes_of(m) != std::vector<int>{NET_ASK_PLAYERDATA})
            return {-1};
        back.send(msg_client_playerdata("Anna", net.gametoken));
        if (!run_until(watch, [&] { return back.take(m) || !back.connected(); })) return {-2};
        return bytes_of(m);
    }
    raw_link anna;
};

} // namespace

// Anna's machine goes silent while the host's player reads a full-screen
// menu: her player is taken out only once the menu is closed, but should
// her machine come back meanwhile it learns at once that the game went on
// without it, rather than hosting a game of its own in the wait.
TEST_F(HostsAnna, GoneSilentBehindTheHostsMenuSheIsToldAtOnceAndTakenOutAfter) {
    game->state = IN_OPTIONS_MENU;
    ASSERT_TRUE(run_until(watch, [] {
        return read_file("qfdebug.txt").find("The others answer") != std::string::npos;
    }));
    EXPECT_EQ(anna_asks(), (std::vector<int>{NET_PLAYERGONE, 1})) << read_file("qfdebug.txt");
    EXPECT_TRUE(player[1].playing) << "not yet taken out: the menu is open";
    EXPECT_EQ(game->state, IN_OPTIONS_MENU);

    game->state = NOTHING_HAPPENING; // the menu closed
    network_checks();
    EXPECT_FALSE(player[1].playing);
    EXPECT_EQ(net.clientthread[0], -1);
    const std::string log = read_file("qfdebug.txt");
    EXPECT_EQ(log.find("A link went silent"), log.rfind("A link went silent")) << "asked once";
    EXPECT_NE(log.find("is no longer connected."), std::string::npos);
}

// Anna's link is seen closed, not silent: her machine may be one whose own
// link half failed, and asks once it is back. It is told too.
TEST_F(HostsAnna, HerLinkSeenClosedSheIsToldTheGameWentOnShouldSheAsk) {
    anna.engine->disconnectHost(anna.slot);
    ASSERT_TRUE(run_until(watch, [] { return !player[1].playing; }));
    EXPECT_EQ(anna_asks(), (std::vector<int>{NET_PLAYERGONE, 1})) << read_file("qfdebug.txt");
    EXPECT_EQ(read_file("qfdebug.txt").find("A link went silent"), std::string::npos);
}

TEST_F(LostNewHost, AnOldHostThatPlaysOnAndTookUsOutEndsTheGameForUs) {
    bert_joins();
    new_host_answers_and_ends(TOOK_OUT);
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_TRUE(left_out_of_game());
    EXPECT_NE(read_file("qfdebug.txt").find("The old host went on without this machine\n"),
              std::string::npos);
    EXPECT_FALSE(net.server) << "no game of its own";
    EXPECT_EQ(net.thread, -1);
}
