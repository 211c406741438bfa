// The migration screen on the game's fixed ports 41136 and 41137: a joiner
// reaching the new host, and a new host taking its joiners back.
#include "netmigration.h"

#include "clientslots.h"
#include "libvnx/net_testutil.h"
#include "lobbyproto.h"
#include "mouse.h"
#include "net_fixture.h"
#include "player.h"
#include "room_peers.h"
#include "testutil.h"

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
    int click_button() {
        put_mouse(400, 470, 1);
        tick();
        put_mouse(400, 470, 0);
        return tick();
    }
    TempDir dir;
};

} // namespace

TEST_F(Migration, AJoinerConnectsOnTheFiftiethTickAndKeepsItsOwnController) {
    // Player 0 was host, 1 a computer player there, 2 the new host, 3 us.
    player[0].controller = NET;
    player[1].controller = NETAI;
    player[2].controller = NET;
    player[3].controller = HUMAN;
    net.client_pnum = 3;
    global.netname = "Cara";
    ASSERT_TRUE(net.init(false));
    MosuroEngine host, chat;
    for (MosuroEngine* e : {&host, &chat}) ASSERT_TRUE(e->initialize());
    // The ports are the machine's: another program may hold them a while.
    if (!net_test::wait_until([&] { return host.enableTCPListen(LOBBY_GAME_PORT); }, 30000) ||
        !net_test::wait_until([&] { return chat.enableTCPListen(LOBBY_CHAT_PORT); }, 30000))
        GTEST_SKIP() << "another program holds port 41136 or 41137";
    int hs = -1, cs = -1;
    for (int t = 1; t <= 49; ++t) {
        EXPECT_EQ(tick(), 0);
        for (int i = 0; i < 8; ++i) EXPECT_FALSE(host.acceptClient(i)) << "tick " << t;
    }
    EXPECT_EQ(net.hostnum, 2) << "the NETAI after the old host is passed";
    EXPECT_TRUE(queued_text("Attempting to connect to the new host..."));
    EXPECT_EQ(tick(), 0); // the 50th: the connect starts
    ASSERT_TRUE(run_until(
        [&] {
            for (int i = 0; i < 8; ++i) {
                if (host.acceptClient(i)) hs = i;
                if (chat.acceptClient(i)) cs = i;
            }
            tick();
        },
        [&] { return hs >= 0 && cs >= 0 && net.thread >= 0 && net.chatthread >= 0; }));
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
    player[0].controller = NET;
    player[1].controller = HUMAN;
    player[2].controller = NET;
    player[3].controller = NET;
    net.client_pnum = 1;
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
    EXPECT_EQ(net.clientthread[0], -1);
    EXPECT_TRUE(queued_text("Connected"));
    EXPECT_TRUE(queued_text("Not Connected Yet")) << "Cara is still away";

    ASSERT_TRUE(stranger.start(LOBBY_GAME_PORT));
    ASSERT_TRUE(run_until([&] { tick(); }, [&] { return stranger.poll(); }));
    stranger.send(raw({NET_CLIENT_ENDTURN}));
    ASSERT_TRUE(closed(stranger)) << "anything but a name is disconnected";
    EXPECT_EQ(net.clientthread[2], -1);

    EXPECT_EQ(click_button(), 1) << "Stop Waiting";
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
    player[0].controller = NET;
    player[1].controller = NETAI;
    player[2].controller = NETAI;
    player[3].controller = HUMAN;
    player[3].playing = true;
    net.client_pnum = 3;
    player[3].controller = AI; // "/AIify"-ed here: the others count it NETAI
    ASSERT_TRUE(net.init(false));
    EXPECT_EQ(tick(), 0);
    EXPECT_TRUE(queued_text("Error: There is no new host.  Can't continue the game."));
    EXPECT_TRUE(queued_text("Exit to Netplay Menu"));
    EXPECT_EQ(click_button(), -1);
}
