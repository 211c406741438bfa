// The chat box over a running game with a keyboard: typing a line needs
// Allegro's keyboard, which only a window has.
#include "netchat.h"

#include "draw.h"
#include "graphics.h"
#include "libvnx/net_testutil.h"
#include "logic.h"
#include "networking.h"
#include "platform/input_sim.h"
#include "room_fixture.h"
#include "room_peers.h"
#include "textline.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace qf_test;

namespace {

// Becomes true only as the last step of the environment's SetUp, after each assertion there has
// passed. A window that failed to open therefore leaves it false, and the fixture can tell that
// from a machine with no display.
bool window_up = false;

class Window : public testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) return;
        ASSERT_TRUE(gfx::setup_program());
        ASSERT_TRUE(gfx::setup_screen(800, 600, false));
        load_test_fonts();
        window_up = true;
    }
    void TearDown() override {
        unload_test_fonts();
        drawqueue.clear();
    }
};
// Registration has to happen before the tests run, so it hangs on the initialization of a
// namespace constant. Googletest takes ownership of the object, so nothing here deletes it.
const auto* const env = testing::AddGlobalTestEnvironment(new Window);

// The host with one joiner's chat connection, a raw engine over loopback.
class ChatTyping : public testing::Test {
protected:
    void SetUp() override {
        if (!window_up && std::getenv("DISPLAY")) FAIL() << "a display is set but no window opened";
        if (!window_up) GTEST_SKIP() << "no display";
        host_alone();
        SIDEBAR_WIDTH = 160;
        BOTTOMBAR_HEIGHT = 24;
        global.screen_width = 800;
        global.screen_height = 600;
        global.netgame = true;
        global.netname = "Host";
        ASSERT_TRUE(init_networking());
        ASSERT_TRUE(net.init(true));
        net.server = true;
        int port = -1;
        // A port that was free when asked for may be taken before we listen on it, so up to five
        // numbers are tried. port stays -1 until a listen succeeds, which the assertion below
        // relies on.
        for (int tries = 0; tries < 5 && port < 0; ++tries) {
            const int p = net_test::free_port();
            if (net.chatengine->enableTCPListen(p)) port = p;
        }
        ASSERT_GT(port, 0);
        ASSERT_TRUE(peer.start(port));
        // Both ends of the connection live in this one thread, so the same loop has to accept on
        // the host's slots and poll the joiner; waiting for either alone would not complete the
        // handshake.
        ASSERT_TRUE(net_test::wait_until([&] {
            for (int t = 0; t < NET_GAME_SLOTS; ++t) net.chatengine->acceptClient(t);
            return peer.poll();
        }));
        ASSERT_TRUE(net_test::wait_until([] {
            for (int t = 0; t < NET_GAME_SLOTS; ++t)
                if (net.chatengine->isConnected(t)) return true;
            return false;
        }));
        game->typingchat = false;
        input::sim::release(input::K_ENTER);
        input::clear_keys();
    }
    void TearDown() override {
        input::sim::release(input::K_ENTER);
        input::clear_keys();
        net.unload();
        net.server = false;
        global.netgame = false;
        // Googletest calls TearDown even when SetUp skipped or failed, and then host_alone may not
        // have run; hence the check of game.
        if (game) game->typingchat = false;
    }
    void tick() {
        drawqueue.clear();
        logic_netchat("");
    }
    // Puts keys in the buffer without holding any down, and ends with Enter; an empty text is thus
    // Enter alone.
    void type(const std::string& text) {
        input::sim::type(text);
        input::sim::type(input::K_ENTER, '\r');
    }
    // The lines the joiner got: until `want` came (for as long as a loaded
    // machine may need), then for `ms` more, so that one too many shows.
    std::vector<std::string> heard(size_t want = 0, int ms = 300) {
        std::vector<std::string> v;
        // Drains whatever has arrived and reports whether `want` is reached. With `want` 0 that is
        // true at once, so only the second wait counts; its condition stays false to make it last
        // the full `ms`.
        const auto take = [&] {
            VxBytes m;
            while (peer.take(m)) v.push_back(m.getAsString());
            return v.size() >= want;
        };
        net_test::wait_until(take, 30000);
        net_test::wait_until(
            [&] {
                take();
                return false;
            },
            ms);
        return v;
    }
    raw_link peer;
    TempDir dir;
};

} // namespace

TEST_F(ChatTyping, ALineGoesOutOnceAndTheHeldEnterDoesntReopenTheLine) {
    // A real Enter both goes down and leaves a character in the buffer, so the test simulates the
    // two together.
    input::sim::press(input::K_ENTER);
    input::sim::type(input::K_ENTER, '\r');
    tick();
    EXPECT_TRUE(game->typingchat) << "the press opens the line";
    EXPECT_FALSE(input::key_waiting()) << "and types nothing into it";
    type("hi");
    tick();
    EXPECT_FALSE(game->typingchat) << "Enter sends and closes";
    for (int i = 0; i < 5; ++i) tick(); // Enter still held
    EXPECT_FALSE(game->typingchat);
    EXPECT_EQ(heard(1), std::vector<std::string>{"Host: hi"});
    input::sim::release(input::K_ENTER);
    // This tick lets the chat code see Enter up; without it the next press would look like the old
    // one still held.
    tick();
    input::sim::press(input::K_ENTER);
    tick();
    EXPECT_TRUE(game->typingchat) << "a new press opens it again";
    type("");
    tick();
    EXPECT_FALSE(game->typingchat);
    EXPECT_TRUE(heard().empty()) << "an empty line sends nothing";
}

TEST_F(ChatTyping, TheEntryLineTakesAtMost300Characters) {
    tick(); // Enter up: a press after the last line counts anew
    input::sim::press(input::K_ENTER);
    tick();
    input::sim::release(input::K_ENTER);
    // Allegro's key buffer holds 64 keys: a tick takes each 40.
    for (int i = 0; i < 8; ++i) {
        // Eight rounds of 40 make 320 characters, so the last 20 must be dropped and 300 arrive.
        input::sim::type(std::string(40, 'x'));
        tick();
    }
    type("");
    tick();
    const auto got = heard(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "Host: " + std::string(300, 'x'));
}
