#include "allegro_env.h"
#include "draw.h"
#include "logic.h"
#include "mainloop.h"
#include "mainloop_internal.h"
#include "mainmenu.h"
#include "mapedit.h"
#include "mouse.h"
#include "netscreens.h"
#include "platform/input_sim.h"
#include "screens.h"
#include "settings.h"
#include "tables.h"
#include "testutil.h"
#include "winner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Screens the tests put in the dispatch table.
int calls = 0;
int32_t result = 0;
int32_t counting_screen() {
    ++calls;
    return result;
}
int32_t closing_screen() {
    ++calls;
    close_button_handler(); // the window's close button, while the screen runs
    return result;
}
// Queues one draw command, so a test can tell commands of this tick from those queued earlier.
int32_t queueing_screen() {
    ++calls;
    buffer_putpixel(1, 1, 0, 1.0f);
    return result;
}

// Saves the dispatch table and puts it back afterwards, because the tests overwrite entries that
// GameStatus and the other tests read.
class MainLoop : public testing::Test {
protected:
    void SetUp() override {
        qf_test::start_allegro_headless();
        std::copy(std::begin(screen_functions), std::end(screen_functions), saved);
        calls = 0;
        result = 0;
        quit_requested = false;
        input::sim::release(input::K_LCONTROL);
        input::sim::release(input::K_B);
        drawqueue.clear();
    }
    void TearDown() override {
        std::copy(std::begin(saved), std::end(saved), screen_functions);
        quit_requested = false;
        input::sim::release(input::K_LCONTROL);
        input::sim::release(input::K_B);
        drawqueue.clear();
    }
    // Needs at least as many entries as screen_functions, since SetUp copies the whole table into
    // it without a bound check.
    screen_function saved[10];
};

} // namespace

TEST(TickScheduler, RunsPendingTicksAndDropsABacklog) {
    // Up to 21 pending ticks all run in one pass. From 22 on the backlog is dropped: one tick runs
    // and the counter still ends at zero or below. Zero and negative counts run nothing.
    struct {
        int32_t pending;
        int ticks;
    } cases[] = {{1, 1}, {5, 5}, {21, 21}, {22, 1}, {50, 1}, {0, 0}, {-3, 0}};
    global.gamestatus = 0;
    for (auto c : cases) {
        std::atomic<int32_t> pending{c.pending};
        int ran = 0;
        EXPECT_EQ(run_ticks(pending, [&] { ++ran; }), c.ticks) << c.pending;
        EXPECT_EQ(ran, c.ticks);
        EXPECT_LE(pending.load(), 0) << c.pending;
    }
}

TEST(TickScheduler, ATickArrivingDuringATickEndsThePass) {
    global.gamestatus = 0;
    std::atomic<int32_t> pending{10};
    int ran = 0;
    run_ticks(pending, [&] {
        if (++ran == 3) pending.fetch_add(1); // the timer fires mid-tick
    });
    // The pass ends after the third tick although many are pending: 10 + 1 arrived - 3 run leaves
    // 8.
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(pending.load(), 8); // still pending, run after the frame
}

// Each tick adds one as it is taken off, so the counter stays at 1. A pass that ran until the
// counter reached zero would never return.
TEST(TickScheduler, EveryTickSlowerThanTheTimerGetsItsOwnFrame) {
    global.gamestatus = 0;
    std::atomic<int32_t> pending{1};
    int ran = 0;
    EXPECT_EQ(run_ticks(pending,
                        [&] {
                            ++ran;
                            pending.fetch_add(1);
                        }),
              1);
    EXPECT_EQ(pending.load(), 1);
}

TEST(TickScheduler, StopsWhenTheGameStatusBecomesQuit) {
    global.gamestatus = 0;
    std::atomic<int32_t> pending{10};
    int ran = 0;
    run_ticks(pending, [&] {
        if (++ran == 2) global.gamestatus = -1;
    });
    EXPECT_EQ(ran, 2);
    // The status is global and would otherwise stay at quit for the tests that follow.
    global.gamestatus = 0;
}

TEST(TickScheduler, TimerCountsATickAndWakesTheLoop) {
    ASSERT_EQ(sem_init(&semaphore, 0, 0), 0);
    counter = 0;
    timer_handler();
    timer_handler();
    EXPECT_EQ(counter.load(), 2);
    int v = 0;
    sem_getvalue(&semaphore, &v);
    EXPECT_EQ(v, 2);
    // Each wait takes one post, and two were made, so neither call blocks.
    wait_for_tick();
    wait_for_tick();
    sem_getvalue(&semaphore, &v);
    EXPECT_EQ(v, 0);
    counter = 0;
}

// Blocking work resets the counter, and the timer's posts for the ticks it
// dropped stay on the semaphore: they must not end the loop's wait.
TEST(TickScheduler, WaitForAPendingTickOutlastsThePostsOfDroppedTicks) {
    ASSERT_EQ(sem_init(&semaphore, 0, 0), 0);
    counter = 0;
    // Leaves three posts on the semaphore, which the reset of the counter below does not take
    // back.
    for (int i = 0; i < 3; ++i) timer_handler();
    counter = 0; // the reset
    std::atomic<bool> returned{false};
    std::thread loop([&] {
        wait_for_pending_tick();
        returned = true;
    });
    // Starts at 3 so that the polling loop is entered. The loop thread should use up all the posts
    // and keep waiting; the deadline keeps a failure from hanging the test.
    int v = 3;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         v > 0 && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(1)))
        sem_getvalue(&semaphore, &v);
    EXPECT_EQ(v, 0) << "the wait ended on a dropped tick's post";
    EXPECT_FALSE(returned.load());
    if (v > 0) counter = 1; // let the loop end after a failure
    // Raises the counter and posts once, which is a real pending tick, so the waiting thread can
    // return and be joined.
    timer_handler();
    loop.join();
    EXPECT_TRUE(returned.load());
    EXPECT_GE(counter.load(), 1);

    // A pending tick: no wait, and no post taken.
    sem_getvalue(&semaphore, &v);
    const int before = v;
    wait_for_pending_tick();
    sem_getvalue(&semaphore, &v);
    EXPECT_EQ(v, before);
    counter = 0;
}

TEST_F(MainLoop, TickEmptiesTheQueueThenRunsTheStatusScreenAndStoresItsResult) {
    screen_functions[0] = queueing_screen;
    buffer_putpixel(0, 0, 0, 1.0f);
    buffer_putpixel(0, 0, 0, 1.0f);
    global.gamestatus = 0;
    result = 6;
    game_tick();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(global.gamestatus, 6);
    // Emptying the queue after the screen would leave 0 commands, and not emptying it would leave
    // 3.
    EXPECT_EQ(drawqueue.size(), 1u); // only this tick's command
}

TEST_F(MainLoop, StatusesWithoutAScreenRunNothingAndKeepTheirValue) {
    // Only filled entries are replaced, so 3 and 8 stay without a screen, while 10 and -2 lie
    // outside the table. The result 0 differs from all four statuses, so storing it by mistake
    // would show.
    for (auto& f : screen_functions)
        if (f) f = counting_screen;
    result = 0;
    for (int32_t status : {3, 8, 10, -2}) {
        global.gamestatus = status;
        game_tick();
        EXPECT_EQ(global.gamestatus, status);
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(MainLoop, CloseButtonDuringAScreenIsNotOverwrittenByItsResult) {
    screen_functions[0] = closing_screen;
    global.gamestatus = 0;
    // The screen returns 0, which would keep the menu running if it were stored over the quit.
    result = 0;
    game_tick();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(global.gamestatus, -1);
}

TEST_F(MainLoop, CloseButtonOnAStatusWithoutAScreenStillQuits) {
    global.gamestatus = 3;
    close_button_handler();
    game_tick();
    EXPECT_EQ(global.gamestatus, -1);
}

TEST_F(MainLoop, LeftCtrlBQuitsBeforeTheScreenRuns) {
    screen_functions[1] = counting_screen;
    global.gamestatus = 1;
    result = 1;
    input::sim::press(input::K_LCONTROL);
    input::sim::press(input::K_B);
    game_tick();
    EXPECT_EQ(global.gamestatus, -1);
    EXPECT_EQ(calls, 0);
    // Either key alone does nothing.
    input::sim::release(input::K_B);
    // Left Ctrl is still held here. The screen now runs and returns 1, so the status stays as it
    // was.
    global.gamestatus = 1;
    game_tick();
    EXPECT_EQ(global.gamestatus, 1);
}

// A click is reported on the tick that sees the button go up, not while it is held, and is gone on
// the next tick.
TEST_F(MainLoop, TickReportsTheButtonReleasesOfThatTick) {
    screen_functions[0] = counting_screen;
    global.gamestatus = 0;
    input::sim::hold_buttons(1);
    game_tick();
    EXPECT_FALSE(mouse_clicked());
    input::sim::hold_buttons(0);
    game_tick();
    EXPECT_TRUE(mouse_clicked());
    game_tick();
    EXPECT_FALSE(mouse_clicked());
}

namespace {

// Tells the player's own tables from a host's by their values: the ini file gives a price fraction
// of 90 and a price of 1000, foreign_tables sets 55 and 7. Reading the file again therefore shows
// as a change from the second pair to the first.
class Tables : public MainLoop {
protected:
    void SetUp() override {
        // The override hides the base version, so it has to be called for the table to be saved;
        // TearDown is inherited.
        MainLoop::SetUp();
        mkdir("data", 0755);
        qf_test::write_file("data/quillfront.ini", "[unitnames]\nunit0 = Rifle_Squad\n"
                                                   "[Rifle_Squad]\nprice = 1000\n"
                                                   "[Crimson]\npricefraction = 90\n");
        set_config_file("data/quillfront.ini");
        screen_functions[1] = counting_screen;
        screen_functions[7] = counting_screen;
    }
    // Tables as a host might have sent them.
    void foreign_tables() {
        armystats[0].pricefraction = 55;
        unitstats[0]._price = 7;
        NUM_UNITS = 1;
    }
    bool own_tables() const {
        return armystats[0].pricefraction == 90 && unitstats[0]._price == 1000;
    }
    bool foreign() const { return armystats[0].pricefraction == 55 && unitstats[0]._price == 7; }
    // Runs one tick that moves from status to next. status must be 1 or 7, the entries that hold
    // counting_screen. A failed ASSERT_EQ leaves only this helper, and the calling test goes on.
    void run(int32_t status, int32_t next) {
        global.gamestatus = status;
        result = next;
        game_tick();
        ASSERT_EQ(global.gamestatus, next);
    }
    qf_test::TempDir dir;
};

} // namespace

TEST_F(Tables, NetworkScreensReturningToTheFrontEndReadTheTablesAgain) {
    foreign_tables();
    run(7, 7);
    EXPECT_TRUE(foreign());
    run(7, 0);
    EXPECT_TRUE(own_tables());
    // The ini file spells the name with an underscore, which becomes a space when the tables are
    // read.
    EXPECT_EQ(unitstats[0].name, "Rifle Squad");
}

TEST_F(Tables, AJoinerKeepsTheHostsTablesForTheGameUntilItIsLeft) {
    foreign_tables();
    run(7, 1); // the network game starts
    EXPECT_TRUE(foreign());
    run(1, 1);
    EXPECT_TRUE(foreign());
    run(1, 0); // left for the front end
    EXPECT_TRUE(own_tables());
    // A hot-seat game after it keeps whatever is loaded.
    foreign_tables();
    // The same step from 1 to 0 reloaded the tables above and must not do so here, so the statuses
    // alone can't decide it: it matters whether the game was entered from the network screen.
    run(1, 0);
    EXPECT_TRUE(foreign());
}

TEST(GameStatus, TheNumbersAndTheirScreensStay) {
    static_assert(STATUS_QUIT == -1 && STATUS_MENU == 0 && STATUS_GAME == 1 &&
                  STATUS_MAPEDIT == 2 && STATUS_WINNER == 4 && STATUS_INTRO == 5 &&
                  STATUS_HELP == 6 && STATUS_NETWORK == 7 && STATUS_CREDITS == 9);
    // Listed in order of status number, with nullptr at 3 and 8, which have no screen.
    const screen_function expected[NUM_GAME_STATUSES] = {
        menu, logic, mapedit, nullptr, show_winner, intro, helpscreen, network, nullptr, credits};
    for (int s = 0; s < NUM_GAME_STATUSES; ++s) EXPECT_EQ(screen_functions[s], expected[s]) << s;
}
