// Leaving a room for the lobby, as players do it again and again, against
// our lobby server: the hosting player's Back and a joiner's Back each log
// in again, and the name stays the player's own. The host's room listens on
// the game's fixed ports; the room a joiner enters is a test host on them.
#include "libvnx/net_testutil.h"
#include "lobbyproto.h"
#include "lobbyserver/lobby_testutil.h"
#include "maplist.h"
#include "mouse.h"
#include "netlobby_internal.h"
#include "netscreens.h"
#include "networking.h"
#include "room_fixture.h"
#include "room_peers.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace qf_test;

namespace {

class BackToTheLobby : public testing::Test {
protected:
    void SetUp() override {
        room_screen();
        ASSERT_TRUE(init_networking());
        ASSERT_TRUE(server.ready()) << server.errors();
        write_room_map("Two", 2);
        global.netlobby = "127.0.0.1:" + std::to_string(server.port());
        global.orignetname = global.netname = "Hanna";
        global.lastmap = "(2P) Two";
        ASSERT_TRUE(until_shown("Available games")) << server.log();
    }
    void TearDown() override {
        beside.clear(); // the test's own machines are gone
        // The lobby's Back leaves the network screens.
        put_mouse(50, 585, 1);
        tick();
        put_mouse(50, 585, 0);
        tick();
        net.unload();
        maplist.clear();
        mapfiles.clear();
        clients.clear();
        leave_room_screen();
    }
    // One tick of the network screens at the game's pace, 50 a second: the
    // lobby server's own timing is real time.
    void tick() {
        drawqueue.clear();
        check_mouse_stuff();
        network();
        for (const std::function<void()>& f : beside) f();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool until_shown(const std::string& text, int ticks = 1000) {
        for (int i = 0; i < ticks; ++i) {
            tick();
            if (queued_text(text)) return true;
        }
        return false;
    }
    void click(int x, int y) {
        put_mouse(x, y, 1);
        tick();
        put_mouse(x, y, 0);
        tick();
    }
    // A while in a room: long enough for the lobby server to poll the
    // player's quiet connection at its slowest.
    void stay() {
        for (int i = 0; i < 30; ++i) tick();
    }
    // Back in the lobby under the player's own name, told of no other.
    void expect_own_name(int round) {
        ASSERT_TRUE(until_shown("Available games")) << "round " << round << "\n" << server.log();
        EXPECT_EQ(global.netname, "Hanna") << "round " << round << "\n" << server.log();
        EXPECT_FALSE(server.has("\"Hanna\" taken")) << "round " << round << "\n" << server.log();
    }
    std::vector<std::function<void()>> beside; // the other machines' part of a tick
    TempDir dir;
    lobby_test::lobby_process server{{"--probe-ports", "none"}};
};

} // namespace

TEST_F(BackToTheLobby, TheHostingPlayersBackKeepsHisName) {
    for (int round = 1; round <= 10; ++round) {
        // The ports are the machine's: another program may hold them a while.
        bool hosting = false;
        for (int tries = 0; tries < 30 && !hosting; ++tries) {
            click(700, 512); // "Host Game"
            hosting = until_shown("Change map", 50);
        }
        if (!hosting) GTEST_SKIP() << "another program holds port 41136 or 41137";
        stay();
        click(50, 580); // "Back"
        expect_own_name(round);
        if (HasFailure()) break;
    }
}

TEST_F(BackToTheLobby, AJoinersBackKeepsHerName) {
    // Gina's room: her lobby entry, and a host on the game's ports that takes
    // every connection.
    lobby_test::lobby_peer gina;
    ASSERT_TRUE(gina.connect(server.port()));
    ASSERT_TRUE(gina.log_in("Gina"));
    lobby_record r;
    r.players = 1;
    r.maxplayers = 2;
    r.mapw = r.maph = 1;
    r.data_set = {3};
    r.data_num = {0};
    r.mapname = "(2P) Two";
    r.address = "127.0.0.1";
    VxBytes listing;
    ASSERT_TRUE(lobby_gupd_full(r, listing));
    ASSERT_TRUE(gina.send(listing));
    MosuroEngine game, chat;
    if (!listen_on_game_ports(game, chat))
        GTEST_SKIP() << "another program holds port 41136 or 41137";
    beside.push_back([&] {
        for (MosuroEngine* e : {&game, &chat})
            for (int t = 0; t < int(e->getMaxConnections()); ++t) e->acceptClient(t);
    });
    for (int round = 1; round <= 10; ++round) {
        ASSERT_TRUE(gina.send(listing)); // her room stays listed
        // Her card shows once the lobby has the list.
        for (int i = 0; i < 500 && gamelist.empty(); ++i) tick();
        ASSERT_FALSE(gamelist.empty()) << "round " << round << "\n" << server.log();
        click(110, 134);
        ASSERT_TRUE(until_shown("Ready?")) << "round " << round;
        stay();
        click(60, 575); // "Back"
        expect_own_name(round);
        if (HasFailure()) break;
    }
}
