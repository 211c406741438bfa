// The chat box over a running game, without a display.
#include "netchat.h"

#include "draw.h"
#include "graphics.h"
#include "logic.h"
#include "networking.h"
#include "platform/input_sim.h"
#include "room_fixture.h"
#include "room_peers.h"
#include "textline.h"

#include <gtest/gtest.h>

using namespace qf_test;

namespace {

// Gives each test a host with a network game running, an empty key buffer and recorded sends. The
// teardown puts the shared globals back, since other tests use the same ones.
class ChatOverlay : public testing::Test {
protected:
    void SetUp() override {
        room_screen();
        host_alone();
        record_sends();
        SIDEBAR_WIDTH = 160;
        BOTTOMBAR_HEIGHT = 24;
        global.netgame = true;
        global.netname = "Host";
        net.server = true;
        game->typingchat = false;
        // Enter is released before the buffer is cleared, so a press left from an earlier test
        // can't open the chat line.
        input::sim::release(input::K_ENTER);
        input::clear_keys();
    }
    void TearDown() override {
        input::sim::release(input::K_ENTER);
        input::clear_keys();
        netsends = _netsends();
        clients.clear();
        for (int& t : net.clientthread) t = -1;
        global.netgame = false;
        net.server = false;
        game->typingchat = false;
        leave_room_screen();
    }
    // One tick; how often `text` was drawn in it.
    int tick_shows(const std::string& text) {
        // The queue is emptied first, so the count covers this tick alone. The empty text passed
        // on means there is no new notice.
        drawqueue.clear();
        logic_netchat("");
        int n = 0;
        for (const drawthing& d : drawqueue) n += d.str == text;
        return n;
    }
    TempDir dir;
};

} // namespace

TEST_F(ChatOverlay, EnterOpensTheLineOnTheNextTickAndANoticeShowsAtOnce) {
    logic_netchat("A notice");
    EXPECT_EQ(tick_shows("A notice"), 1) << "a notice is in the box";
    EXPECT_FALSE(game->typingchat);
    input::sim::press(input::K_ENTER);
    input::sim::type('h');
    tick_shows("");
    EXPECT_TRUE(game->typingchat) << "the press opens the line";
    EXPECT_FALSE(input::key_waiting()) << "the closed line drops the keys typed before";
    // Typing the line needs a keyboard; without one the open line waits.
    input::sim::release(input::K_ENTER);
    tick_shows("");
    EXPECT_TRUE(game->typingchat);
    // Opening the line sends nothing to the joiners.
    EXPECT_TRUE(sent().empty());
}

TEST_F(ChatOverlay, AWordWiderThanTheBoxGoesOnOverTheRowsBelow) {
    std::string word;
    // Two rows hold at most two screen widths. The word alone is that wide and "Ann: " comes on
    // top, so at least three rows are needed.
    for (int i = 0; normal.width(word) < 2 * global.screen_width; ++i)
        word += static_cast<char>('a' + i % 26);
    logic_netchat("Ann: " + word);
    tick_shows("");
    const std::vector<drawthing> rows = list_rows(0, "Ann: ");
    ASSERT_GE(rows.size(), 3u) << "the newest line at the bottom, its end in the last row";
    bool whole = false;
    EXPECT_EQ(joined_rows(rows, whole), "Ann: " + word);
    EXPECT_TRUE(whole) << "each row within the box";
}

TEST_F(ChatOverlay, TheHostsAIifyIsACommandAndNotALine) {
    worldmap = _map(4, 4);
    worldmap.force_numplayers(2);
    add_joiner("Ann", 0);
    net.clientthread[0] = 0;
    _listbox box;
    box.init(0, 0, 300, 100);
    // The last argument, false, stands for a running game, where commands are obeyed. The result
    // is false because no chat line came of it.
    EXPECT_FALSE(do_hostchat(&box, "/AIify 1", false));
    EXPECT_EQ(box.size(), 0) << "no line is shown or sent";
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].thread, 0);
    EXPECT_EQ(sent()[0].msg.getByte(0), NET_NEWCONTROLLER);
    // The host marks the player as a computer player run elsewhere, while the one recorded message
    // goes to Ann's connection.
    EXPECT_EQ(player[1].controller, NETAI);
}
