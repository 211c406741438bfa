// The winner screen's timeline on the draw queue, its exit by Enter, and the
// host's statistics as a joiner receives them.
#include "platform/input_sim.h"
#include "winner.h"

#include "game_fixture.h"

#include <deque>

namespace {

using qf_test::GameScreen;

// Steps the winner screen one show_winner call at a time and checks what a chosen tick leaves in
// the draw queue, which status comes back and which statistics travel between host and joiner.
// Calls count from one and the screen's ticks from zero, so after run_to(n) the queue shows tick n
// - 1. The screen keeps its progress between calls, so a test finishes by leaving with Enter, and
// the next run then starts at the first tick again. A test that runs the screen more than once
// must also set ticks back to 0.
class Winner : public GameScreen {
protected:
    int ticks = 0;
    void TearDown() override {
        input::sim::release(input::K_ENTER);
        // The receive hooks are global, so the one the joiner test installs would otherwise stay
        // in place for the tests that follow.
        netreceives = _netreceives();
        GameScreen::TearDown();
    }
    // Ticks of the screen until `time` calls have run.
    int run_to(int n) {
        // Comes back as it is when ticks has already reached n, since the loop then makes no call.
        int r = STATUS_WINNER;
        while (ticks < n) {
            // Leaves just the last tick's drawing in the queue; otherwise text() could find an
            // older entry and count() would add up several ticks.
            drawqueue.clear();
            r = show_winner();
            ++ticks;
        }
        return r;
    }
    // Gives the first entry with exactly this string, or null. The pointer goes into drawqueue, so
    // it must not be used after the next run_to, which clears the queue.
    const drawthing* text(const std::string& s) {
        for (const drawthing& d : drawqueue)
            if (d.str == s) return &d;
        return nullptr;
    }
    int count(drawcommand type, int x, int y) {
        int n = 0;
        for (const drawthing& d : drawqueue) n += d.type == type && d.x == x && d.y == y;
        return n;
    }
    // The screen ends left at the tick the test stops, by Enter.
    void leave() {
        input::sim::press(input::K_ENTER);
        show_winner();
        input::sim::release(input::K_ENTER);
    }
};

TEST_F(Winner, TwoPlayersSquaresAreCentredAndGameOverRisesToTheTop) {
    player[1].playing = false; // player 0 won
    run_to(1);
    EXPECT_EQ(text("Game Over"), nullptr); // tick 0 draws nothing of its own
    run_to(31);
    ASSERT_NE(text("Game Over"), nullptr);
    EXPECT_EQ(text("Game Over")->y, 300);
    // The 31st call is tick 30, halfway through a fade of 60 ticks.
    EXPECT_FLOAT_EQ(text("Game Over")->alpha, 30 / 60.0f);
    run_to(201);
    const int y = 600 / 6;
    EXPECT_EQ(count(RECTFILL, 310, y), 1); // left = 800 / 2 + 10 - 2 x 50
    EXPECT_EQ(count(RECTFILL, 410, y), 1);
    // Squares stand 100 apart, so a third one would start at 510.
    EXPECT_EQ(count(RECTFILL, 510, y), 0);
    run_to(221);
    EXPECT_EQ(text("Game Over")->y, 50);
    leave();
}

TEST_F(Winner, TeamMatesWinTogetherAndTheBeatenAreRevealedAsLosers) {
    for (int p = 0; p < 3; ++p) player[p].playing = player[p].everplaying = true;
    player[0].team = 1;
    player[1].team = 2;
    player[2].team = 1;
    // Beaten but still everplaying, so slot 1 keeps its square: three squares start at 400 + 10 -
    // 150 = 260, then 360 and 460.
    player[1].playing = false;
    player[0].stats.raised = 1234;
    const int left = 800 / 2 + 10 - 150;
    const int y = 600 / 6;
    auto losers = [&] {
        int n = 0;
        for (const drawthing& d : drawqueue)
            n += d.type == DRAW_SPRITE && qf_test::picture_index(glb, d.bmp) == 19;
        return n;
    };
    run_to(221); // the first reveal (slot 0, a winner)
    EXPECT_EQ(losers(), 0);
    run_to(248); // slot 1 revealed at tick 246
    EXPECT_EQ(losers(), 1);
    EXPECT_EQ(count(DRAW_SPRITE, left + 100 + 2, y + 2), 1);
    run_to(326); // the statistics from tick 325 on
    EXPECT_NE(text("The Winners!"), nullptr);
    EXPECT_NE(text("$1234"), nullptr);
    EXPECT_NE(text("Press Enter"), nullptr);
    // The rounded frame marks winners: slots 0 and 2 share team 1 and have one, slot 1 between
    // them has none.
    EXPECT_EQ(count(RECTROUNDED, left - 1, y - 1), 1);
    EXPECT_EQ(count(RECTROUNDED, left + 99, y - 1), 0);
    EXPECT_EQ(count(RECTROUNDED, left + 199, y - 1), 1);
    EXPECT_EQ(losers(), 1);
    leave();
}

// The squares stand round the screen's middle at any width; the row labels
// keep their distance to the first player's figures as at 800 pixels.
TEST_F(Winner, TheStatisticsLabelsStayBesideTheFiguresAtAnyWidth) {
    for (int w : {800, 1024, 1280}) {
        SCOPED_TRACE(w);
        global.screen_width = w;
        ticks = 0;
        player[1].playing = false;
        run_to(326);
        const drawthing* label = text("Money Raised  :");
        const drawthing* figure = text("$0");
        ASSERT_NE(label, nullptr);
        ASSERT_NE(figure, nullptr);
        EXPECT_EQ(label->type, TEXTOUT_EX);
        const int left = w / 2 + 10 - 100; // two players took part
        EXPECT_EQ(figure->x, left + 40);
        EXPECT_EQ(figure->x - label->x, 310 + 40 - 100) << "as at 800 by 600";
        leave();
        // Leaving by Enter cleared these flags, and the next width needs both players taking part
        // again.
        player[0].playing = player[1].playing = true;
        player[0].everplaying = player[1].everplaying = true;
    }
    global.screen_width = 800;
}

TEST_F(Winner, EnterLeavesAtOnceWithThePlayersReset) {
    for (bool netgame : {false, true}) {
        ticks = 0;
        player[0].playing = player[0].everplaying = true;
        global.netgame = netgame;
        run_to(10);
        input::sim::press(input::K_ENTER);
        EXPECT_EQ(show_winner(), netgame ? STATUS_NETWORK : STATUS_MENU);
        input::sim::release(input::K_ENTER);
        EXPECT_FALSE(player[0].playing);
        EXPECT_FALSE(player[0].everplaying);
    }
    global.netgame = false;
}

std::deque<VxBytes>& inbox() {
    static std::deque<VxBytes> q;
    return q;
}

TEST_F(Winner, AJoinerShowsTheHostsStatisticsAndDropsOtherMessages) {
    qf_test::set_netmode(qf_test::JOINER);
    player[1].playing = false;
    net_stats s;
    s.values[0][0] = 777;
    s.values[1][4] = 3;
    inbox().clear();
    // Goes first so that the first tick takes this message and the statistics wait for the second.
    inbox().push_back(msg_newturn(1));
    inbox().push_back(msg_stats(s));
    netreceives.from_host = [](VxBytes& m) {
        if (inbox().empty()) return false;
        m = inbox().front();
        inbox().pop_front();
        return true;
    };
    run_to(1);
    EXPECT_EQ(player[0].stats.raised, 0); // the first message was another one
    run_to(2);
    EXPECT_EQ(player[0].stats.raised, 777);
    EXPECT_EQ(player[1].stats.lost, 3);
    leave();
}

TEST_F(Winner, TheHostSendsItsStatisticsOnTheFirstTick) {
    qf_test::set_netmode(qf_test::HOST);
    player[1].playing = false;
    player[1].stats.killed = 5;
    run_to(1);
    ASSERT_EQ(qf_test::sent().size(), 1u);
    const VxBytes msg = qf_test::raw(qf_test::sent()[0].bytes);
    EXPECT_EQ(msg.getByte(0), NET_STATS);
    net_stats got;
    ASSERT_TRUE(read_stats(qf_test::body_of(msg), got));
    EXPECT_EQ(got.values[1][3], 5);
    leave();
}

} // namespace
