// The dispatcher of the network screens.
#include "netscreens.h"

#include "gamestate.h"
#include "networking.h"
#include "particles.h"
#include "settings.h"

#include <gtest/gtest.h>

namespace {

int screen_calls = 0;
int32_t to_play() {
    ++screen_calls;
    return NET_PLAY;
}
int32_t to_quit() {
    ++screen_calls;
    return NET_QUIT;
}

class NetworkScreens : public testing::Test {
protected:
    void SetUp() override {
        for (network_screen& s : saved) s = nullptr;
        for (int i = 0; i <= NET_CLIENT; ++i) saved[i] = network_screens[i];
        // The state is network()'s own: leave through NET_QUIT until it is
        // back at the lobby-server connection screen.
        network_screens[NET_FIRST] = to_quit;
        // Three calls cover a state left at NET_PLAY: 1 starts the game and resets the state, 7
        // runs to_quit, 0 leaves.
        for (int i = 0; i < 3 && network() != 0; ++i) {
        }
        // Cleared after the loop, because to_quit has been counting there.
        screen_calls = 0;
        global.netgame = false;
    }
    void TearDown() override {
        // The table is global, and the last test here calls its real entries.
        for (int i = 0; i <= NET_CLIENT; ++i) network_screens[i] = saved[i];
        global.netgame = false;
    }
    network_screen saved[NET_CLIENT + 1];
};

} // namespace

TEST_F(NetworkScreens, PlayStartsTheGameTheScreensSetUpAndTheNextEntryStartsOver) {
    network_screens[NET_FIRST] = to_play;
    gamestate* g = gamestate::getinstance();
    // These start as the opposite of what the start must leave behind, so an untouched value fails
    // the test.
    g->game_just_started = false;
    g->loaded_from_file = true;
    create_particle(10, 10, P_FLAME);
    ASSERT_FALSE(p_effects.empty());

    EXPECT_EQ(network(), 7) << "the connection screen ran";
    EXPECT_EQ(screen_calls, 1);
    EXPECT_EQ(network(), 1) << "the game takes over";
    EXPECT_EQ(screen_calls, 1);
    EXPECT_TRUE(g->game_just_started);
    EXPECT_FALSE(g->loaded_from_file);
    EXPECT_TRUE(global.netgame);
    EXPECT_TRUE(p_effects.empty());
    EXPECT_EQ(network(), 7);
    EXPECT_EQ(screen_calls, 2) << "back at the connection screen";
}

int32_t to_host() {
    ++screen_calls;
    return NET_HOST;
}

TEST_F(NetworkScreens, AScreensResultIsTheNextStateAndQuitLeavesForTheFrontEnd) {
    network_screens[NET_FIRST] = to_host;
    network_screens[NET_HOST] = to_quit;
    EXPECT_EQ(network(), 7);
    EXPECT_EQ(network(), 7) << "the hosting screen ran";
    EXPECT_EQ(screen_calls, 2);
    // Leaving takes a call of its own: to_quit's result is stored by the second call and acted on
    // by the third, with no screen run.
    EXPECT_EQ(network(), 0);
    EXPECT_FALSE(global.netgame);
    network_screens[NET_FIRST] = to_quit;
    EXPECT_EQ(network(), 7);
    EXPECT_EQ(screen_calls, 3) << "every entry starts at the connection screen";
}

// No fixture here, so the table holds the real screens; they are called directly, past network().
TEST(NetworkScreensWithoutEngines, TheRoomsGoBackToTheConnectionScreen) {
    ASSERT_EQ(net.engine, nullptr);
    EXPECT_EQ(network_screens[NET_HOST](), NET_FIRST);
    EXPECT_EQ(network_screens[NET_HOST_CONNECT](), NET_FIRST);
    EXPECT_EQ(network_screens[NET_CLIENT](), NET_FIRST);
}
