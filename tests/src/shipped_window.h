// What the window tests of the game share: the shipped data seen from a
// temporary working directory (so that the log stays out of the work tree)
// in a real window, and a pointer driven with xdotool while the test runs
// the game's ticks.
#pragma once

#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "map.h"
#include "own_display.h"
#include "platform/gfx.h"
#include "player.h"
#include "settings.h"
#include "tables.h"
#include "testutil.h"

#include <allegro.h>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace qf_test {

// The window of w x h, titled when a title is given, with the shipped
// tables, pictures and the fonts `normal` and `med` (and `big` when asked).
// Use with ASSERT_NO_FATAL_FAILURE.
class ShippedWindow {
public:
    void open(int w, int h, const char* title = nullptr, bool with_big = false) {
        dir_ = std::make_unique<TempDir>();
        for (const char* d : {"data", "maps"})
            ASSERT_EQ(symlink((std::string(QF_SOURCE_DIR) + "/" + d).c_str(), d), 0);
        ASSERT_TRUE(gfx::setup_program());
        if (title) set_window_title(title);
        ASSERT_TRUE(gfx::setup_screen(w, h, false));
        set_config_file(SETTINGS_FILE);
        load_army_settings();
        load_unit_settings();
        const gfx::Rgba black(0, 0, 0, 1);
        ASSERT_TRUE(normal.load("data/rock.ttf", 12, 12, black));
        ASSERT_TRUE(med.load("data/rock.ttf", 14, 14, black));
        if (with_big) {
            ASSERT_TRUE(big.load("data/rock.ttf", 20, 20, black));
        }
        load_graphics();
        up_ = true;
    }
    void close() {
        drawqueue.clear();
        if (up_) {
            unload_graphics();
            free_characters();
        }
        normal.unload();
        med.unload();
        big.unload();
        dir_.reset();
        up_ = false;
    }
    bool up() const { return up_; }

private:
    std::unique_ptr<TempDir> dir_;
    bool up_ = false;
};

// The shipped window on a display of the test's own, for the whole test
// program: the pointer is moved, and other tests' windows must not lie over
// ours. `up` is set once the window is open. Without a display nothing is
// opened.
class OwnDisplayWindow : public testing::Environment {
public:
    OwnDisplayWindow(int w, int h, const char* title, bool with_big, bool* up)
        : w_(w), h_(h), title_(title), with_big_(with_big), up_(up) {}
    void SetUp() override {
        if (!std::getenv("DISPLAY")) return;
        xvfb_ = start_own_display();
        ASSERT_GT(xvfb_, 0) << "Xvfb could not be started";
        ASSERT_NO_FATAL_FAILURE(window_.open(w_, h_, title_, with_big_));
        game = gamestate::getinstance();
        *up_ = true;
    }
    void TearDown() override {
        window_.close();
        // Off the display before it goes: a lost connection ends the program.
        allegro_exit();
        end_process(xvfb_);
    }

private:
    int w_, h_;
    const char* title_;
    bool with_big_;
    bool* up_;
    ShippedWindow window_;
    pid_t xvfb_ = -1;
};

// The settings file read, and the screen w x h with the map view it holds.
inline void game_screen_size(int w, int h) {
    load_global_settings();
    global.screen_width = w;
    global.screen_height = h;
    XTILES = static_cast<uint16_t>(w / MAP_TILE_SIZE - 5);
    YTILES = static_cast<uint16_t>(h / MAP_TILE_SIZE);
}

// The pointer in the window titled `title`, moved and pressed with xdotool;
// `ticks` runs the game's ticks meanwhile, so that the input thread meets
// them as it would the game's. Each step ticks until Allegro's input thread
// has delivered it, for as long as a loaded machine may need.
class WindowMouse {
public:
    WindowMouse(const std::string& title, void (*ticks)(int)) : ticks_(ticks) {
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             window_.empty() && std::chrono::steady_clock::now() < until;) {
            window_ = run_command("xdotool search --onlyvisible --name '^" + title + "$'");
            window_ = window_.substr(0, window_.find('\n'));
            if (window_.empty()) ticks_(1);
        }
    }
    bool found() const { return !window_.empty(); }
    // Keeps ticking until the game sees the pointer there; a motion the
    // window gets before it has seen the pointer may be lost, so the move is
    // made again now and then.
    void move(int x, int y) {
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             (mouse_x != x || mouse_y != y) && std::chrono::steady_clock::now() < until;) {
            run_command("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " +
                        std::to_string(y));
            for (int i = 0; i < 20 && (mouse_x != x || mouse_y != y); ++i) ticks_(1);
        }
        EXPECT_TRUE(mouse_x == x && mouse_y == y) << "the pointer never reached " << x << ", " << y;
        ticks_(2);
    }
    void down() { button("mousedown", true); }
    void up() { button("mouseup", false); }
    void click(int x, int y) {
        move(x, y);
        down();
        up();
    }
    void rclick(int x, int y) {
        move(x, y);
        button("mousedown", true, 3);
        button("mouseup", false, 3);
    }

private:
    // X's button 1 is Allegro's bit 1, X's 3 (the right) its bit 2.
    void button(const char* what, bool held, int xbutton = 1) {
        const int bit = xbutton == 3 ? 2 : 1;
        run_command(std::string("xdotool ") + what + " " + std::to_string(xbutton));
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             ((mouse_b & bit) != 0) != held && std::chrono::steady_clock::now() < until;)
            ticks_(1);
        EXPECT_EQ((mouse_b & bit) != 0, held) << what << " never arrived";
        ticks_(3);
    }
    static constexpr std::chrono::seconds PATIENCE{60};
    void (*ticks_)(int);
    std::string window_;
};

} // namespace qf_test
