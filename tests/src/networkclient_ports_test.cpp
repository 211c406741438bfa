// The connect screen dials the game's fixed ports 41136 and 41137.
#include "networkclient.h"

#include "lobbyproto.h"
#include "netlobby.h"
#include "platform/input_sim.h"
#include "room_peers.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

class ConnectToHost : public testing::Test {
protected:
    void SetUp() override {
        room_screen();
        ASSERT_TRUE(init_networking());
        ASSERT_TRUE(net.init(false));
        // Without a lobby connection Cancel leads to NET_FIRST; a test that wants NET_LOBBY has to
        // make one first.
        net.lobbythread = -1;
        connectaddr = "127.0.0.1";
    }
    void TearDown() override {
        net.unload();
        net.thread = net.chatthread = net.lobbythread = -1;
        leave_room_screen();
    }
    int tick() {
        // Emptied before each frame so that queued_text finds text of the latest frame alone.
        drawqueue.clear();
        return net_connect_to_host();
    }
    // A click takes two frames, one with the button down and one with it up; the second frame's
    // result is the answer.
    int cancel() {
        put_mouse(400, 310, 1);
        tick();
        put_mouse(400, 310, 0);
        return tick();
    }
    TempDir dir;
};

TEST_F(ConnectToHost, BothLinksMadeGiveTheJoiningScreenOnce) {
    MosuroEngine host, chat;
    for (MosuroEngine* e : {&host, &chat}) ASSERT_TRUE(e->initialize());
    // The ports are the machine's: another program may hold them a while.
    if (!net_test::wait_until([&] { return host.enableTCPListen(LOBBY_GAME_PORT); }, 30000) ||
        !net_test::wait_until([&] { return chat.enableTCPListen(LOBBY_CHAT_PORT); }, 30000))
        GTEST_SKIP() << "another program holds port 41136 or 41137";
    int result = NET_HOST_CONNECT, ticks = 0;
    // The slots where the two listeners took our links. hs still at -1 when the chat link arrives
    // means the links came in the wrong order.
    int hs = -1, cs = -1;
    ASSERT_TRUE(run_until(
        [&] {
            // Accepting and ticking share one loop because the screen makes the chat link after
            // the game link, so neither side can finish before the other moves.
            for (int t = 0; t < 8; ++t) {
                if (host.acceptClient(t)) hs = t;
                if (chat.acceptClient(t)) {
                    cs = t;
                    EXPECT_GE(hs, 0) << "the chat link follows the game link";
                }
            }
            result = tick();
            ++ticks;
        },
        [&] { return result != NET_HOST_CONNECT; }));
    EXPECT_EQ(result, NET_CLIENT);
    EXPECT_GE(net.thread, 0);
    EXPECT_GE(net.chatthread, 0);
    // The address is used up by a successful join.
    EXPECT_TRUE(connectaddr.empty());
    EXPECT_TRUE(net.engine->isConnected(net.thread) && net.chatengine->isConnected(net.chatthread));
}

TEST_F(ConnectToHost, AFailedGameLinkShowsItsErrorUntilCancelWhichReturnsToTheLobby) {
    // A lobby connection of ours to a raw server.
    MosuroEngine lobby;
    ASSERT_TRUE(lobby.initialize());
    const int lport = net_test::free_port();
    ASSERT_TRUE(lobby.enableTCPListen(lport));
    ASSERT_TRUE(net.lobbyengine->connectToHost("127.0.0.1", lport));
    int ls = -1, idx = -1;
    ASSERT_TRUE(net_test::wait_until([&] {
        // A negative result is folded to -1, so the poll goes on until a real connection number of
        // 0 or more comes back.
        if (net.lobbythread < 0)
            net.lobbythread = std::max(-1, net.lobbyengine->checkConnection(idx));
        // Stops at the first accepted slot, which the messages below are read from.
        for (int t = 0; t < 8 && ls < 0; ++t)
            if (lobby.acceptClient(t)) ls = t;
        return net.lobbythread >= 0 && ls >= 0;
    }));

    // Nobody listens on the game ports.
    ASSERT_TRUE(
        run_until([&] { tick(); }, [&] { return queued_text("Error connecting to host"); }));
    // The error takes the place of the progress text, and the screen stays up until Cancel.
    EXPECT_FALSE(queued_text("Connecting to host..."));
    EXPECT_EQ(cancel(), NET_LOBBY);
    VxBytes m;
    // Cancel tells the lobby server in two separate messages, and their order is part of the
    // check.
    ASSERT_TRUE(net_test::wait_until([&] { return lobby.getMessage(ls, m); }));
    EXPECT_EQ(m.getAsString(), "INLB");
    ASSERT_TRUE(net_test::wait_until([&] { return lobby.getMessage(ls, m); }));
    EXPECT_EQ(m.getAsString(), "QLOB");
}

TEST_F(ConnectToHost, CancelWithoutTheLobbyStartsOver) {
    EXPECT_EQ(tick(), NET_HOST_CONNECT);
    EXPECT_EQ(cancel(), NET_FIRST);
}

// Esc is Cancel; a press that began before the screen doesn't count.
TEST_F(ConnectToHost, EscIsCancel) {
    // Held down before the first frame, so this press is ignored. It takes the release and a
    // second press, seen as new by the screen, to cancel.
    input::sim::press(KEY_ESC);
    EXPECT_EQ(tick(), NET_HOST_CONNECT);
    input::sim::release(KEY_ESC);
    EXPECT_EQ(tick(), NET_HOST_CONNECT);
    input::sim::press(KEY_ESC);
    EXPECT_EQ(tick(), NET_FIRST);
    // The simulated key would otherwise still be down for the next test.
    input::sim::release(KEY_ESC);
}

} // namespace
