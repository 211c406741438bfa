// The whole program in the lobby of a real lobby server under a display of
// its own: a hosted game of another player shows as a card, and a line typed
// into the chat goes to the server and comes back into the chat box.
#include <gtest/gtest.h>

#include "lobby_window.h"
#include "platform/bitmap.h"
#include "testutil.h"

#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using qf_test::read_file;

namespace {

using qf_test::PATIENCE;

// An all-sea 50 x 50 map: its preview fills the card's picture area with the
// minimap's sea blue.
lobby_record sea_game() {
    lobby_record r;
    r.players = 1;
    r.maxplayers = 2;
    r.mapw = r.maph = 50;
    r.data_set.assign(2500, 2);
    r.data_num.assign(2500, 0);
    r.mapname = "(2P) Open Sea";
    r.address = "127.0.0.1";
    return r;
}

bool is_sea(const gfx::Bitmap& b, int x, int y) {
    const gfx::Bitmap::Pixel p = b.pixel(x, y);
    return p.r < 40 && p.g < 40 && p.b > 215;
}

// Pixels of the chat box brighter than the box's own grey: its text.
int bright_pixels(const gfx::Bitmap& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const gfx::Bitmap::Pixel p = b.pixel(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) ++n;
        }
    return n;
}

class LobbyWindow : public qf_test::lobby_window {
protected:
    void move(int x, int y) { ui_.move(x, y); }
    template <class Pred> gfx::Bitmap screenshot_until(Pred shows) {
        return ui_.screenshot_until(shows);
    }
};

TEST_F(LobbyWindow, APeersCardShowsAndATypedLineComesBack) {
    // Dave hosts a game; Eve waits in the lobby and hears the chat.
    lobby_test::lobby_peer dave, eve;
    std::string payload;
    ASSERT_TRUE(dave.connect(server_.port()) && dave.log_in("Dave") &&
                dave.wait_for(TAG_LOBD, payload));
    VxBytes gupd;
    ASSERT_TRUE(lobby_gupd_full(sea_game(), gupd));
    ASSERT_TRUE(dave.send(gupd));
    ASSERT_TRUE(eve.connect(server_.port()) && eve.log_in("Eve") &&
                eve.wait_for(TAG_LOBD, payload));
    ASSERT_TRUE(server_.wait_log("listed")) << server_.log();

    start();
    ASSERT_TRUE(wait_for_window());
    // The title menu's Network Game button, once the menu takes clicks; then
    // the game logs in.
    ASSERT_TRUE(ui_.wait_for_line("---First loop through main menu---"));
    ASSERT_TRUE(ui_.click(400, 414));
    const bool logged_in =
        server_.wait_log("\"Carol\"", int(std::chrono::milliseconds(PATIENCE).count()));
    ASSERT_TRUE(logged_in) << server_.log() << read_file("qfdebug.txt");
    move(700, 20); // off the cards and the chat

    // The first card's preview area, (35, 59) to (185, 209), shows Dave's sea
    // between the bands of the card's names.
    gfx::Bitmap shot = screenshot_until([](const gfx::Bitmap& b) { return is_sea(b, 110, 134); });
    ASSERT_TRUE(shot.valid());
    EXPECT_TRUE(is_sea(shot, 110, 134)) << "no card of Dave's game";
    EXPECT_TRUE(is_sea(shot, 36, 70));
    EXPECT_TRUE(is_sea(shot, 184, 199));
    EXPECT_FALSE(is_sea(shot, 110, 62)) << "under the name's band";
    EXPECT_FALSE(is_sea(shot, 30, 134)) << "the card's frame is not sea";

    // The chat box: (10, 600 - 120 - 45) to (630, 555).
    const int before = bright_pixels(shot, 12, 437, 610, 553);
    ui_.type("hello lobby");
    ui_.tap("Return");
    std::string tag, line;
    ASSERT_TRUE(eve.wait_for(TAG_TEXT, line, 60000)) << server_.log();
    EXPECT_EQ(line, "Carol: hello lobby");
    shot = screenshot_until(
        [&](const gfx::Bitmap& b) { return bright_pixels(b, 12, 437, 610, 553) > before + 50; });
    EXPECT_GT(bright_pixels(shot, 12, 437, 610, 553), before + 50)
        << "the echoed line is not in the chat box";
}

} // namespace
