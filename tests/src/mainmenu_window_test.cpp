// The whole program under a display of its own, with a real lobby server: one press of Esc on
// a screen that leaves for the title menu brings the title back and leaves the program
// running (from the map editor, the help pages and the lobby); Esc held on the title quits.
#include <gtest/gtest.h>

#include "lobby_window.h"
#include "platform/bitmap.h"
#include "testutil.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using qf_test::read_file;

namespace {

using qf_test::PATIENCE;

// Logged when the title menu is entered, and at the end of its first tick when it didn't quit.
const char* const TITLE_ENTERED = "  init main menu...";
const char* const TITLE_TICK = "---Successfully finished first loop of main menu---";

const gfx::Bitmap::Pixel GREY{90, 90, 90, 255}; // this folder's title backdrop

// The map editor's first screen: its New Map button where the title is plain backdrop.
bool editor_shown(const gfx::Bitmap& b) {
    for (int x = 240; x < 320; x += 4)
        if (!(b.pixel(x, 570) == GREY)) return true;
    return false;
}

// The help pages: no Credits box in the bottom-left corner (the pages are this folder's grey).
bool help_shown(const gfx::Bitmap& b) {
    return b.pixel(20, 585) == GREY && b.pixel(100, 585) == GREY;
}

// The lobby: its black list of games.
bool lobby_shown(const gfx::Bitmap& b) {
    return b.pixel(100, 100) == (gfx::Bitmap::Pixel{0, 0, 0, 255});
}

class TitleEscape : public qf_test::lobby_window {
protected:
    int log_count(const std::string& line) {
        std::istringstream in(read_file("qfdebug.txt"));
        int n = 0;
        for (std::string l; std::getline(in, l);) n += l == line;
        return n;
    }
    // The title menu has finished its first tick for the nth time; false when the program
    // ended first, or the bound passed.
    bool title_ticked(int n, std::chrono::milliseconds patience = PATIENCE) {
        for (auto until = std::chrono::steady_clock::now() + patience;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
            if (log_count(TITLE_TICK) >= n) return true;
            if (pid_ == -1 || qf_test::wait_for_program_exit(pid_, 0ms) != -1) return false;
        }
        return false;
    }
    // A click at (x, y), repeated until `shows` holds of a screenshot (a loaded machine may
    // run the screen late). The pointer stays: a button counts a click that ends over it.
    template <class Pred> bool click_until(int x, int y, Pred shows) {
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             pid_ > 0 && std::chrono::steady_clock::now() < until;) {
            ui_.click(x, y);
            const gfx::Bitmap b = ui_.screenshot_until(shows, 2s);
            if (b.valid() && shows(b)) return true;
        }
        return false;
    }
    // One press of Esc, held for the given time.
    void press_escape(std::chrono::milliseconds held) { ui_.hold("Escape", held); }
    // One press of Esc on a screen that leaves for the title menu on it, until the title menu
    // has finished its first tick for the nth time. Keys are read as held at a tick, and a
    // loaded machine may run none while the key is down: a press the screen never saw (no
    // title menu entered though three screenshots since show the program running) is made
    // again. One it saw counts, whatever follows.
    bool leave_with_escape(std::chrono::milliseconds held, int n) {
        for (int press = 0; press < 5; ++press) {
            const int entered = log_count(TITLE_ENTERED);
            press_escape(held);
            if (title_ticked(n, 5s)) return true;
            bool running = true;
            for (int i = 0; i < 3 && running; ++i) running = ui_.screenshot().valid();
            if (!running || log_count(TITLE_ENTERED) > entered) return title_ticked(n);
        }
        return false;
    }
};

// The screens that leave for the title menu on Esc, reached from the title by a click at (x, y).
struct screen {
    const char* name;
    int x, y;
    bool (*shown)(const gfx::Bitmap&);
};
const screen SCREENS[] = {
    {"the map editor", 387, 296, editor_shown},
    {"the help pages", 740, 580, help_shown}, // How to Play
    {"the lobby", 400, 414, lobby_shown},     // Network Game, which logs in first
};

TEST_F(TitleEscape, OnePressOnAScreenThatLeavesForTheTitleLeavesTheProgramRunning) {
    start();
    ASSERT_TRUE(wait_for_window(PATIENCE));
    ASSERT_TRUE(title_ticked(1));
    int titles = 1;

    for (const screen& s : SCREENS)
        for (auto held : {100ms, 300ms}) {
            ASSERT_TRUE(click_until(s.x, s.y, s.shown)) << s.name << "\n"
                                                        << read_file("qfdebug.txt");
            ASSERT_TRUE(leave_with_escape(held, ++titles))
                << "Esc held " << held.count() << " ms in " << s.name << ": "
                << (pid_ == -1 ? "the program ended" : "no title menu");
            const gfx::Bitmap b = ui_.screenshot();
            ASSERT_TRUE(b.valid()) << "the program still takes screenshots";
            EXPECT_FALSE(s.shown(b)) << s.name;
        }

    // Held on the title menu, Esc quits, through the ordinary shut-down. A press no tick saw
    // is made again; one more on a program that is already ending does nothing.
    int status = -1;
    for (int press = 0; press < 5 && status == -1; ++press) {
        press_escape(300ms);
        status = qf_test::wait_for_program_exit(pid_, 10s);
    }
    EXPECT_EQ(status, 0);
    EXPECT_NE(read_file("qfdebug.txt").find("Finished unloading everything, exiting..."),
              std::string::npos);
}

} // namespace
