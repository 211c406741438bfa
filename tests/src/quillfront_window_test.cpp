// The whole program under a display: started from a temporary copy of its
// run-time folders, driven with xdotool, checked through its log, its
// screenshots and its settings file.
#include <gtest/gtest.h>

#include "allegro_env.h"
#include "disk_faults.h"
#include "own_display.h"
#include "platform/bitmap.h"
#include "program_folder.h"
#include "program_window.h"
#include "settings.h"
#include "testutil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using qf_test::read_file;
using qf_test::write_file;
using namespace std::chrono_literals;

namespace {

using qf_test::PATIENCE;

std::string run(const std::string& cmd) {
    return qf_test::run_command(cmd);
}

class Program : public testing::Test {
protected:
    void SetUp() override {
        start_display();
        ASSERT_GT(xvfb_, 0) << "Xvfb could not be started";
        // The intro (misc 44) a full red screen. Too small a screen: started at
        // 800 by 600, and that is written back.
        ASSERT_TRUE(qf_test::make_program_folder(
            "[quillfrontsettings]\nscreen_width = 640\nscreen_height = 480\n", 200, 40, 40));
    }
    void TearDown() override {
        for (pid_t p : {pid_, xvfb_}) qf_test::end_process(p);
    }

    void start_display() { xvfb_ = qf_test::start_own_display(); }

    void start() {
        pid_ = qf_test::start_program();
        ASSERT_GT(pid_, 0);
    }
    // The program's visible window, or "" when none appears in time.
    std::string wait_for_window() {
        ui_.window = qf_test::wait_for_program_window(pid_, PATIENCE);
        // Keys go to the window under the pointer.
        if (!ui_.window.empty()) ui_.move(400, 300);
        return ui_.window;
    }
    // A click of a mouse button (1 left, 3 right) at a point of the window.
    void click(int x, int y, int button = 1) {
        EXPECT_TRUE(ui_.click(x, y, button)) << "no tick saw the click at " << x << ", " << y;
    }
    // Clicks until `done` holds, each click given 15 s to show: for a screen
    // that may not take clicks yet (a game screen while its turn begins).
    template <class Pred> bool click_until(int x, int y, Pred done) {
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             !done() && std::chrono::steady_clock::now() < until;) {
            click(x, y);
            for (auto shown = std::chrono::steady_clock::now() + 15s;
                 !done() && std::chrono::steady_clock::now() < shown;)
                std::this_thread::sleep_for(50ms);
        }
        return done();
    }
    // Holds Left Ctrl+B until the program ends; the exit code, or -1 when it
    // still runs after the limit.
    int quit(std::chrono::seconds limit) {
        wait_for_log_line(
            "Finished doing the initial setup and loading, going into the actual game...");
        ui_.xdo("keydown Control_L keydown b");
        const int code = wait_for_exit(limit);
        ui_.xdo("keyup b keyup Control_L");
        return code;
    }
    void wait_for_log_line(const std::string& line) {
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms))
            for (const std::string& l : log_lines())
                if (l == line) return;
    }
    // The exit code, or -1 when the program is still running after the wait.
    int wait_for_exit(std::chrono::seconds limit) {
        return qf_test::wait_for_program_exit(pid_, limit);
    }
    gfx::Bitmap screenshot() { return ui_.screenshot(); }
    // Screenshots until one satisfies `shows` (at most PATIENCE); the last one.
    template <class Pred> gfx::Bitmap screenshot_until(Pred shows) {
        return ui_.screenshot_until(shows);
    }
    // While F12 is held: the frames the program saves, until one satisfies
    // `shows` (at most PATIENCE); that one, or an invalid picture. A frame is
    // renamed into place whole, so any file read is one frame.
    template <class Pred> gfx::Bitmap saved_frame_until(Pred shows) {
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms)) {
            gfx::Bitmap b;
            if (access("screenshot.png", F_OK) == 0 && b.load_png("screenshot.png") && b.valid() &&
                shows(b))
                return b;
        }
        return {};
    }
    // Whether a screenshot satisfies `shows` within PATIENCE.
    template <class Pred> bool shows(Pred what) {
        const gfx::Bitmap b = screenshot_until(what);
        return b.valid() && what(b);
    }
    std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        std::istringstream in(read_file("qfdebug.txt"));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // The expected lines appear in the log in this order (other lines between).
    void expect_in_order(const std::vector<std::string>& expected) {
        const std::vector<std::string> lines = log_lines();
        size_t at = 0;
        for (const std::string& e : expected) {
            while (at < lines.size() && lines[at] != e) ++at;
            ASSERT_LT(at, lines.size()) << "missing or out of order: \"" << e << "\"";
            ++at;
        }
    }

    // Start-up ends with exit code 1 and `last` as the log's last line; the settings file is
    // left as it was.
    void expect_fatal_start(const std::string& last) {
        const std::string settings = read_file("data/quillfront.ini");
        start();
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             pid_ > 0 && std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(20ms)) {
            if (!run("xdotool search --onlyvisible --name '^Quillfront$' 2>/dev/null").empty())
                window_seen_ = true;
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
            }
        }
        ASSERT_EQ(pid_, -1) << "still running";
        const std::vector<std::string> lines = log_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), last);
        EXPECT_EQ(read_file("data/quillfront.ini"), settings);
    }

    qf_test::TempDir dir;
    bool window_seen_ = false;
    pid_t pid_ = -1;
    pid_t xvfb_ = -1;
    qf_test::program_driver ui_;
};

const std::vector<std::string> START_UP = {
    "Starting Quillfront...",
    "Setting up all the stuff...",
    "  Setup::SetupProgram()...",
    "    ...done",
    "  loading settings...",
    "    ...done",
    "Setting up the screen...",
    "Trying to set the screen to 800 x 600, windowed...",
    "   ...done",
    "Resolution is 800 x 600, windowed",
    "Loading fonts...",
    "   ...done",
    "Loading sounds...",
    "  Couldn't set up sound, continuing without music or sound...",
    "   ...done",
    "Finished doing the initial setup and loading, going into the actual game...",
};

const std::vector<std::string> SHUT_DOWN = {
    "Game over, exiting...",
    "Saving settings...",
    "Unloading army bitmaps...",
    "Shutting down networking...",
    "Done.",
    "Finished unloading everything, exiting...",
    "Done.",
};

} // namespace

TEST_F(Program, StartsShowsTheIntroAndQuitsOnLeftCtrlB) {
    qf_test::start_allegro_headless(); // for loading the screenshots
    start();
    // The intro plays once, for 2.8 s of the program's ticks: a loaded machine
    // may run the test's own steps slower than that. So the program is held
    // still from the moment its window is up (the log says so, a read the test
    // makes faster than it could start a process) until F12 is down; while F12
    // is held it saves every frame and runs one tick a frame, so the intro
    // can't end before the test has read one of its frames. Then F12 goes up:
    // the rest of the intro plays at the program's pace, and the front end
    // after it stays, for screenshots at the test's pace (saving all of the
    // intro's frames took most of a minute on a loaded machine).
    ASSERT_TRUE(ui_.wait_for_line("Resolution is 800 x 600, windowed"));
    ASSERT_EQ(kill(pid_, SIGSTOP), 0);
    const std::string id = wait_for_window();
    if (!id.empty()) ui_.xdo("keydown F12");
    ASSERT_EQ(kill(pid_, SIGCONT), 0);
    ASSERT_NE(id, "");

    // Mid-intro the title picture covers the screen; then comes the front end.
    gfx::Bitmap intro = saved_frame_until([](const gfx::Bitmap& b) {
        const gfx::Bitmap::Pixel p = b.pixel(200, 150);
        return p.r > 60 && p.r > 3 * p.g;
    });
    ui_.xdo("keyup F12");
    gfx::Bitmap menu = screenshot_until([](const gfx::Bitmap& b) {
        return b.pixel(200, 150) == gfx::Bitmap::Pixel{90, 90, 90, 255};
    });
    ASSERT_TRUE(intro.valid()) << "no frame of the intro was saved";
    EXPECT_EQ(intro.width(), 800);
    EXPECT_EQ(intro.height(), 600);
    ASSERT_TRUE(menu.valid()) << "no frame of the front end was saved";
    EXPECT_EQ(menu.pixel(200, 150),
              (gfx::Bitmap::Pixel{90, 90, 90, 255})); // the title backdrop, misc 32

    EXPECT_EQ(quit(PATIENCE), 0);

    const std::vector<std::string> lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], ""); // the first line of every run's log
    std::vector<std::string> all = START_UP;
    all.insert(all.end(), SHUT_DOWN.begin(), SHUT_DOWN.end());
    expect_in_order(all);
    EXPECT_EQ(lines.back(), "Done.");

    set_config_file("data/quillfront.ini");
    EXPECT_EQ(get_config_int("quillfrontsettings", "screen_width", 0), 800);
    EXPECT_EQ(get_config_int("quillfrontsettings", "screen_height", 0), 600);
}

TEST_F(Program, CloseButtonEndsTheRunThroughShutDown) {
    start();
    const std::string id = wait_for_window();
    ASSERT_NE(id, "");
    wait_for_log_line(
        "Finished doing the initial setup and loading, going into the actual game...");
    // What a window manager sends for the close button.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = std::stoul(id);
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, ev.xclient.window, False, NoEventMask, &ev);
    XFlush(d);
    XCloseDisplay(d);

    EXPECT_EQ(wait_for_exit(PATIENCE), 0);
    expect_in_order(SHUT_DOWN);
    EXPECT_NE(read_file("data/quillfront.ini").find("screen_width = 800"), std::string::npos);
}

// SIGTERM mostly lands while the main thread is inside a GL call: it must end
// the run through the ordinary shut-down, not hang there.
TEST_F(Program, TermSignalEndsTheRunThroughShutDown) {
    for (int run = 0; run < 5; ++run) {
        start();
        ASSERT_NE(wait_for_window(), "");
        wait_for_log_line(
            "Finished doing the initial setup and loading, going into the actual game...");
        // Not a wait: each run sends the signal at another moment of the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 70 * run));
        kill(pid_, SIGTERM);
        ASSERT_EQ(wait_for_exit(PATIENCE), 0) << "run " << run;
        expect_in_order(SHUT_DOWN);
    }
}

// Started by its full path from a folder without the game's data, the program says in one line,
// and in a message box, where it must be started from, and writes nothing there.
TEST_F(Program, StartedFromAnotherFolderSaysWhereAndWritesNothingThere) {
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    ASSERT_EQ(chdir("elsewhere"), 0);
    start();
    std::string box;
    for (auto until = std::chrono::steady_clock::now() + PATIENCE;
         box.empty() && pid_ > 0 && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(20ms)) {
        box = run("xdotool search --onlyvisible --class xmessage 2>/dev/null");
        if (qf_test::wait_for_program_exit(pid_, 0ms) >= 0) break;
    }
    EXPECT_NE(box, "") << "no message box";
    // Enter is the box's OK.
    for (auto until = std::chrono::steady_clock::now() + PATIENCE;
         pid_ > 0 && !box.empty() && std::chrono::steady_clock::now() < until;) {
        run("xdotool key --window " + box.substr(0, box.find('\n')) + " Return 2>/dev/null");
        if (qf_test::wait_for_program_exit(pid_, 1s) >= 0) break;
    }
    const int code = pid_ > 0 ? qf_test::wait_for_program_exit(pid_, PATIENCE) : 1;
    EXPECT_EQ(code, 1);
    const std::string here = qf_test::run_command("pwd -P");
    EXPECT_EQ(
        read_file("program_stderr.txt").substr(0, read_file("program_stderr.txt").find('\n') + 1),
        "Quillfront must be started from " + std::string(QF_SOURCE_DIR) + ": " +
            here.substr(0, here.size() - 1) + " has no data/ or no scripts/.\n");
    EXPECT_EQ(qf_test::run_command("ls -A"), "program_stderr.txt\n");
    ASSERT_EQ(chdir(".."), 0);
}

// With the disk full at exit the settings can't be written: the goodbye screen says so under
// "Goodbye", and the old file stays as it was.
TEST_F(Program, SettingsThatCantBeWrittenAtExitAreToldOnTheGoodbyeScreen) {
    qf_test::SmallDisk disk(64 << 20);
    if (!disk.ready()) GTEST_SKIP() << disk.why_not();
    ASSERT_TRUE(qf_test::make_program_folder(
        "[quillfrontsettings]\nscreen_width = 800\nscreen_height = 600\n", 200, 40, 40));
    const std::string settings = read_file("data/quillfront.ini");
    start();
    const std::string id = wait_for_window();
    ASSERT_NE(id, "");
    wait_for_log_line(
        "Finished doing the initial setup and loading, going into the actual game...");
    ASSERT_TRUE(disk.leave_room("filler", 0));
    ui_.xdo("keydown Control_L keydown b");
    // White text in the line under "Goodbye", read from the window itself.
    bool told = false;
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    for (auto until = std::chrono::steady_clock::now() + PATIENCE;
         !told && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
        XImage* img = XGetImage(d, std::stoul(id), 0, 45, 400, 16, AllPlanes, ZPixmap);
        if (!img) continue;
        int white = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 400; ++x) white += (XGetPixel(img, x, y) & 0xFFFFFF) == 0xFFFFFF;
        XDestroyImage(img);
        told = white > 100 &&
               qf_test::count_of(read_file("program_stderr.txt"), "Game over, exiting...") > 0;
    }
    XCloseDisplay(d);
    ui_.xdo("keyup b keyup Control_L");
    EXPECT_TRUE(told) << "no line under Goodbye";
    EXPECT_EQ(wait_for_exit(PATIENCE), 0);
    EXPECT_NE(read_file("program_stderr.txt")
                  .find("Error writing settings to data/quillfront.ini: No space left on device"),
              std::string::npos);
    EXPECT_EQ(read_file("data/quillfront.ini"), settings);
}

TEST_F(Program, MissingSavedGameScriptStopsStartUp) {
    std::remove("scripts/gamesaves.lua");
    expect_fatal_start("Error: Can't initialize Lua");
}

// Without a unit table no game can start: the file is set aside as an unreadable one is, and
// the game starts on the shipped settings.
TEST_F(Program, ASettingsFileWithoutAUnitTableIsSetAsideAndTheGameStarts) {
    const std::string tableless = "[quillfrontsettings]\nsfxvolume = 20\n[Crimson]\n";
    write_file("data/quillfront.ini", tableless);
    start();
    ASSERT_NE(wait_for_window(), "");
    EXPECT_EQ(quit(PATIENCE), 0);
    expect_in_order({"The settings file data/quillfront.ini can't be used: it holds no unit "
                     "table. It is kept as data/quillfront.ini.bad, and the game runs on the "
                     "shipped settings.",
                     "  loading settings...", "Saving settings..."});
    EXPECT_EQ(read_file("data/quillfront.ini.bad"), tableless);
    EXPECT_NE(read_file("data/quillfront.ini").find("[unitnames]"), std::string::npos);
}

// The six bytes that made Allegro's configuration reader loop for ever at start-up: the file
// is kept as data/quillfront.ini.bad, the game starts on the shipped settings with a notice on
// the title menu, and writes a fresh file at exit.
TEST_F(Program, ASettingsFileTheReaderCantTakeIsSetAsideAndTheGameStarts) {
    qf_test::start_allegro_headless(); // for loading the screenshots
    const std::string bad = "\xfd\x9b\x9b\x9b\x9b\x9b";
    write_file("data/quillfront.ini", bad);
    start();
    ASSERT_NE(wait_for_window(), "");
    // The title's grey, darkened by the notice's band above the bottom buttons.
    const gfx::Bitmap title = screenshot_until([](const gfx::Bitmap& b) {
        return b.pixel(200, 150) == gfx::Bitmap::Pixel{90, 90, 90, 255};
    });
    ASSERT_TRUE(title.valid());
    EXPECT_LT(title.pixel(5, 540).r, 40) << "the notice's band";
    int text = 0;
    for (int x = 100; x < 700; ++x) text += title.pixel(x, 529).r > 200;
    EXPECT_GT(text, 20) << "the notice's first line";

    EXPECT_EQ(quit(PATIENCE), 0);
    expect_in_order({"The settings file data/quillfront.ini can't be read: it holds a character "
                     "the reader can't get past (byte 0). It is kept as data/quillfront.ini.bad, "
                     "and the game runs on the shipped settings.",
                     "  loading settings...", "Saving settings..."});
    EXPECT_EQ(read_file("data/quillfront.ini.bad"), bad);
    const std::string fresh = read_file("data/quillfront.ini");
    EXPECT_NE(fresh.find("[unitnames]"), std::string::npos);
    EXPECT_NE(fresh.find("screen_width = 800"), std::string::npos);
    EXPECT_EQ(settings_text_problem(fresh), "");
}

// Pictures are found by their place in a set: one file missing would show the help page
// where the title belongs.
TEST_F(Program, APictureSetShortOfAFileStopsStartUp) {
    std::remove("data/graphics/misc/05.png");
    expect_fatal_start("Error: data/graphics/misc holds 58 of the 59 pictures the game needs");
}

TEST_F(Program, RefusedFullScreenFallsBackToAnOrdinaryWindow) {
    write_file("data/quillfront.ini",
               "[quillfrontsettings]\nfullscreen = 1\nscreen_width = 1024\nscreen_height = 768\n" +
                   qf_test::shipped_tables());
    start();
    const std::string id = wait_for_window();
    ASSERT_NE(id, "");
    const std::string geometry = run("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("800x600"), std::string::npos) << geometry;
    EXPECT_EQ(quit(PATIENCE), 0);
    expect_in_order({"Trying to set the screen to 1024 x 768, fullscreen...",
                     "Error setting graphics mode (1024 x 768, fullscreen).  Trying default "
                     "(800 x 600, windowed)",
                     "   ...done", "Resolution is 800 x 600, windowed"});
    // The window's size is written back, the full-screen wish is kept.
    qf_test::start_allegro_headless();
    set_config_file("data/quillfront.ini");
    EXPECT_EQ(get_config_int("quillfrontsettings", "fullscreen", 0), 1);
    EXPECT_EQ(get_config_int("quillfrontsettings", "screen_width", 0), 800);
    EXPECT_EQ(get_config_int("quillfrontsettings", "screen_height", 0), 600);
}

// A window can't be larger than the desktop (the display's 1280 by 1024 here): no memory goes
// to pixels nobody sees. The size used is the size written back.
TEST_F(Program, AWindowLargerThanTheDesktopOpensAtTheDesktopsSize) {
    write_file("data/quillfront.ini",
               "[quillfrontsettings]\nscreen_width = 16385\nscreen_height = 16385\n" +
                   qf_test::shipped_tables());
    start();
    const std::string id = wait_for_window();
    ASSERT_NE(id, "");
    const std::string geometry = run("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("1280x1024"), std::string::npos) << geometry;
    EXPECT_EQ(quit(PATIENCE), 0);
    expect_in_order({"The screen size 16385 x 16385 is larger than the desktop, using 1280 x 1024",
                     "Trying to set the screen to 1280 x 1024, windowed...",
                     "Resolution is 1280 x 1024, windowed"});
    qf_test::start_allegro_headless();
    set_config_file("data/quillfront.ini");
    EXPECT_EQ(get_config_int("quillfrontsettings", "screen_width", 0), 1280);
    EXPECT_EQ(get_config_int("quillfrontsettings", "screen_height", 0), 1024);
}

namespace {

// A 20 by 18 map fills the 800 by 600 view exactly, so tile (x, y) is at pixel (32 x, 32 y).
// Player 0's HQ at (1, 1) and factory at (3, 3), player 1's HQ at (18, 16) and factory at
// (16, 14) (without units or a factory a player is defeated at once); `lake` puts sea in the
// middle.
std::string game_map(bool lake) {
    std::string s = "20\n18\n2\n";
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 20; ++x) {
            if (x == 1 && y == 1)
                s += "400 0 ";
            else if (x == 3 && y == 3)
                s += "402 0 ";
            else if (x == 18 && y == 16)
                s += "400 1 ";
            else if (x == 16 && y == 14)
                s += "402 1 ";
            else if (lake && x >= 6 && x < 14 && y >= 5 && y < 13)
                s += "200 -1 ";
            else
                s += "3 -1 ";
        }
        s += "\n";
    }
    return s + "-1\n";
}

bool same_region(const gfx::Bitmap& a, const gfx::Bitmap& b, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!(a.pixel(x, y) == b.pixel(x, y))) return false;
    return true;
}

} // namespace

// As a player would: Hotseat, another map (its preview changes), player 2 a computer player,
// the most starting cash, Start; the game screen with its sidebar; End Turn, the computer's
// turn, and back; the own factory's build menu buys a unit and the funds drop.
TEST_F(Program, AHotseatGameFromTheTitleToAPurchase) {
    qf_test::start_allegro_headless();
    write_file("maps/Alpha.map", game_map(true));
    write_file("maps/Beta.map", game_map(false));
    start();
    ASSERT_NE(wait_for_window(), "");
    const gfx::Bitmap::Pixel grey{90, 90, 90, 255};
    ASSERT_TRUE(shows([&](const gfx::Bitmap& b) { return b.pixel(200, 150) == grey; }));

    // The minimap's centre: the panel at (619, 412), the 60 by 54 picture centred in it.
    const int mx = 619 + 75, my = 412 + 75;
    click(481, 196); // Hotseat
    const auto preview_shown = [&](const gfx::Bitmap& b) {
        return !(b.pixel(mx, my) == grey) && !(b.pixel(mx, my) == gfx::Bitmap::Pixel{0, 0, 0, 255});
    };
    const gfx::Bitmap setup = screenshot_until(preview_shown);
    ASSERT_TRUE(setup.valid() && preview_shown(setup)) << "the set-up screen with a preview";
    const gfx::Bitmap::Pixel lake = setup.pixel(mx, my);
    click(514, 575);          // Change map
    click(480, 410 + 13 + 6); // the second row: Beta
    gfx::Bitmap beta =
        screenshot_until([&](const gfx::Bitmap& b) { return !(b.pixel(mx, my) == lake); });
    EXPECT_FALSE(beta.pixel(mx, my) == lake) << "the preview follows the list";
    click(470, 585);    // OK
    click(200, 155);    // player 2: "AI"
    click(514, 400, 3); // starting cash, back from 0 to 50000
    click(700, 577);    // Start

    // The game screen: the sidebar's pictures right of the map.
    gfx::Bitmap game = screenshot_until([&](const gfx::Bitmap& b) {
        return !(b.pixel(700, 300) == grey) && !(b.pixel(700, 300) == setup.pixel(700, 300));
    });
    ASSERT_TRUE(game.valid());
    wait_for_log_line("New turn");
    auto turns = [&] {
        int n = 0;
        for (const std::string& l : log_lines()) n += l == "New turn";
        return n;
    };
    EXPECT_EQ(turns(), 1);
    // End Turn: the computer's turn follows, then the first player's.
    EXPECT_TRUE(click_until(680, 587, [&] { return turns() >= 2; }));
    for (auto until = std::chrono::steady_clock::now() + PATIENCE;
         turns() < 3 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(50ms);
    EXPECT_GE(turns(), 3);
    expect_in_order({"Starting game:", "  2 players", "  Selected map: (2P) Beta", "New turn",
                     "New turn", "New turn"});

    // The factory at tile (3, 3): its menu's first type, on a square the menu picks.
    const gfx::Bitmap before = screenshot();
    ASSERT_TRUE(before.valid());
    click(3 * 32 + 16, 3 * 32 + 16);
    const auto menu_open = [&](const gfx::Bitmap& b) {
        return !same_region(before, b, 126, 170, 226, 190);
    };
    const gfx::Bitmap menu = screenshot_until(menu_open);
    ASSERT_TRUE(menu.valid() && menu_open(menu)) << "the build menu opens";
    // The menu puts the pointer on its close box, and the display may take that after the next
    // move: the press is made where the program sees it on the first type, asked with clicks on
    // the description box, since a right click closes the menu.
    ASSERT_TRUE(ui_.press_seen_at(96 + 30 + 50, 96 + 78 + 7, {96 + 265, 96 + 280}));
    ASSERT_TRUE(ui_.release());
    gfx::Bitmap after = screenshot_until(
        [&](const gfx::Bitmap& b) { return !same_region(before, b, 280, 576, 440, 600); });
    EXPECT_FALSE(same_region(before, after, 280, 576, 440, 600)) << "the funds drop";

    EXPECT_EQ(quit(PATIENCE), 0);
    set_config_file("data/quillfront.ini");
    EXPECT_STREQ(get_config_string("quillfrontsettings", "lastmap", ""), "(2P) Beta");
}

// The options screen's custom size: applied, the next screenshot has it, and it is written at
// exit.
TEST_F(Program, TheOptionsScreenAppliesANewScreenSize) {
    qf_test::start_allegro_headless();
    start();
    ASSERT_NE(wait_for_window(), "");
    const gfx::Bitmap::Pixel grey{90, 90, 90, 255};
    ASSERT_TRUE(shows([&](const gfx::Bitmap& b) { return b.pixel(200, 150) == grey; }));
    click(656, 299); // Options
    // The custom-size line's box, darker than the backdrop's grey 90.
    const auto line_shown = [](const gfx::Bitmap& b) {
        return b.pixel(300, 258).r > 60 && b.pixel(300, 258).r < 80;
    };
    const gfx::Bitmap options = screenshot_until(line_shown);
    ASSERT_TRUE(options.valid() && line_shown(options));
    click(200, 258);
    ui_.tap("BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
            "BackSpace BackSpace");
    ui_.type("1024x768");
    click(355, 258); // its Apply
    gfx::Bitmap b = screenshot_until([](const gfx::Bitmap& s) { return s.width() == 1024; });
    EXPECT_EQ(b.width(), 1024);
    EXPECT_EQ(b.height(), 768);

    EXPECT_EQ(quit(PATIENCE), 0);
    set_config_file("data/quillfront.ini");
    EXPECT_EQ(get_config_int("quillfrontsettings", "screen_width", 0), 1024);
    EXPECT_EQ(get_config_int("quillfrontsettings", "screen_height", 0), 768);
    EXPECT_EQ(get_config_int("quillfrontsettings", "fullscreen", 1), 0);
}

// As a player would: a hot-seat game, End Turn to player 2, Esc, Save Game, the first slot, a
// title typed and Enter; Quit to Menu; Load Game lists the title, and a click on it resumes the
// game in player 2's turn.
TEST_F(Program, AGameSavedThroughTheMenusLoadsBackInTheSavedTurn) {
    qf_test::start_allegro_headless();
    write_file("maps/Beta.map", game_map(false));
    start();
    ASSERT_NE(wait_for_window(), "");
    const gfx::Bitmap::Pixel grey{90, 90, 90, 255};
    ASSERT_TRUE(shows([&](const gfx::Bitmap& b) { return b.pixel(200, 150) == grey; }));
    auto count = [&](const std::string& line) {
        int n = 0;
        for (const std::string& l : log_lines()) n += l == line;
        return n;
    };
    auto wait_for_count = [&](const std::string& line, int n) {
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             count(line) < n && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(50ms);
        return count(line) >= n;
    };
    // The bottom bar's left end, where "Player N" names the player in turn.
    auto same_player_shown = [](const gfx::Bitmap& a, const gfx::Bitmap& b) {
        for (int y = 576; y < 600; ++y)
            for (int x = 0; x < 120; ++x)
                if (!(a.pixel(x, y) == b.pixel(x, y))) return false;
        return true;
    };

    // What the bottom bar shows once it is the same in two screenshots in a row.
    auto settled = [&] {
        gfx::Bitmap last = screenshot();
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             std::chrono::steady_clock::now() < until;) {
            gfx::Bitmap b = screenshot();
            const bool same = last.valid() && b.valid() && same_player_shown(last, b);
            last = std::move(b);
            if (same) break;
        }
        return last;
    };

    click(481, 196); // Hotseat
    ASSERT_TRUE(wait_for_count("Loading the list of maps...", 1));
    click(700, 577); // Start
    ASSERT_TRUE(wait_for_count("New turn", 1));
    const gfx::Bitmap first_turn = settled();
    ASSERT_TRUE(click_until(680, 587, [&] { return count("New turn") >= 2; })); // End Turn
    const gfx::Bitmap second_turn = settled();
    EXPECT_FALSE(same_player_shown(first_turn, second_turn)) << "each player his name";

    // The menus stand in the middle of the map: the in-game menu's panel at (220, 128), the
    // save menu's at (220, 118). The text box takes over the program until Enter, so the
    // release that opens it is seen in its log line, not in screenshots.
    const gfx::Bitmap map_only = screenshot();
    ASSERT_TRUE(map_only.valid());
    ASSERT_TRUE(ui_.hold_until("Escape", [&] {
        const gfx::Bitmap b = screenshot();
        return b.valid() && !same_region(map_only, b, 230, 140, 400, 200);
    })) << "the in-game menu opens";
    click(320, 188); // Save Game
    // The save menu puts the pointer on its panel when it opens, the panel
    // 10 pixels longer than the in-game menu's: the click comes after that.
    const auto save_menu = [&](const gfx::Bitmap& b) {
        return !same_region(map_only, b, 300, 450, 340, 456);
    };
    ASSERT_TRUE(save_menu(screenshot_until(save_menu)));
    // It puts the pointer at (320, 263), the fifth slot, and the display may take that after
    // the next move: the press is made where the program sees it on the first slot.
    const std::pair<int, int> slot_1{320, 168}; // empty
    const bool pressed = ui_.press_seen_at(slot_1.first, slot_1.second);
    const std::pair<int, int> at = ui_.last_press_place();
    ASSERT_TRUE(pressed) << "the first slot pressed; the program pressed at " << at.first << ", "
                         << at.second << ", its pointer's edges:\n"
                         << qf_test::run_command("grep -n 'Mouse' qfdebug.txt | tail -n 20");
    ASSERT_TRUE(ui_.release());
    ASSERT_TRUE(wait_for_count("Text box waiting for keys", 1));
    ui_.type("Evening");
    ui_.tap("Return");
    for (auto until = std::chrono::steady_clock::now() + PATIENCE;
         access("saves/game0.sav", F_OK) != 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(access("saves/game0.sav", F_OK), 0)
        << "the first slot's file; saves/ holds:\n"
        << qf_test::run_command("ls -l saves") << "the pointer's edges and the text box:\n"
        << qf_test::run_command("grep -n 'Mouse\\|Text box\\|save' qfdebug.txt | tail -n 30");
    const std::string saved = read_file("saves/game0.sav");
    EXPECT_EQ(saved.rfind("savedgame {\n\tname = \"Evening\",\n", 0), 0u) << saved.substr(0, 80);
    EXPECT_NE(saved.find("options = {turn =       1,"), std::string::npos);
    click(320, 348); // back in the in-game menu: Quit to Menu, which asks
    click(280, 318); // its Quit
    ASSERT_TRUE(shows([&](const gfx::Bitmap& b) { return b.pixel(200, 150) == grey; }));

    click(648, 137); // Load Game
    // The slots' list: the first slot's button holds its title in black on white.
    const auto title_listed = [](const gfx::Bitmap& list) {
        int dark = 0;
        for (int x = 262; x < 398; ++x)
            for (int y = 82; y < 103; ++y) dark += list.pixel(x, y).r < 100;
        return dark > 20;
    };
    EXPECT_TRUE(shows(title_listed)) << "the title in the first slot";
    // Its Delete asks first, in a dark box right of the Delete buttons (520, 62) to (740, 122);
    // Cancel keeps the file. The empty second slot has no Delete (no white box at 425, 124).
    const auto asking = [](const gfx::Bitmap& b) { return b.pixel(530, 115).r < 60; };
    click(465, 92); // Delete
    const gfx::Bitmap question = screenshot_until(asking);
    ASSERT_TRUE(question.valid() && asking(question)) << "Delete asks first";
    EXPECT_EQ(access("saves/game0.sav", F_OK), 0);
    EXPECT_EQ(question.pixel(440, 134), grey) << "no Delete beside the empty slot";
    {
        // WCAG contrast of the question's words: their brightest pixel against the box.
        auto luminance = [](const gfx::Bitmap::Pixel& p) {
            auto lin = [](double v) {
                v /= 255.0;
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * lin(p.r) + 0.7152 * lin(p.g) + 0.0722 * lin(p.b);
        };
        const gfx::Bitmap::Pixel box = question.pixel(530, 115);
        double ink = luminance(box);
        for (int y = 68; y < 88; ++y)
            for (int x = 540; x < 720; ++x) ink = std::max(ink, luminance(question.pixel(x, y)));
        const double ratio = (ink + 0.05) / (luminance(box) + 0.05);
        std::printf("delete question: %.2f:1 on %d,%d,%d\n", ratio, box.r, box.g, box.b);
        EXPECT_GE(ratio, 4.5);
    }
    click(685, 104); // Cancel
    EXPECT_TRUE(shows([&](const gfx::Bitmap& b) { return !asking(b); }));
    EXPECT_EQ(access("saves/game0.sav", F_OK), 0) << "Cancel keeps the file";
    click(330, 92); // slot 1
    ASSERT_TRUE(wait_for_count("Loaded save file saves/game0.sav, player 2 in turn", 1));
    ASSERT_TRUE(wait_for_count("New turn", 3));
    const gfx::Bitmap loaded = settled();
    EXPECT_TRUE(same_player_shown(loaded, second_turn)) << "player 2's turn again";
    EXPECT_FALSE(same_player_shown(loaded, first_turn));
    expect_in_order({"Starting game:", "New turn", "New turn",
                     "Loaded save file saves/game0.sav, player 2 in turn", "New turn"});

    EXPECT_EQ(quit(PATIENCE), 0);
}

// The in-game menu over a hot-seat game, as a player meets it: Esc opens it and Esc closes it;
// Quit to Menu asks, and Esc, a right click or Cancel go back to the menu with the game kept;
// the question's Quit leaves for the title.
TEST_F(Program, EscClosesTheInGameMenuAndQuitToMenuAsksFirst) {
    qf_test::start_allegro_headless();
    write_file("maps/Beta.map", game_map(false));
    start();
    ASSERT_NE(wait_for_window(), "");
    const gfx::Bitmap::Pixel grey{90, 90, 90, 255};
    const auto title = [&](const gfx::Bitmap& b) { return b.pixel(200, 150) == grey; };
    ASSERT_TRUE(shows(title));
    click(481, 196); // Hotseat
    wait_for_log_line("Loading the list of maps...");
    click(700, 577); // Start
    wait_for_log_line("New turn");
    // The menu's grey panel (220, 128) to (420, 448), seen down its left margin; the
    // question's dark box (180, 248) to (460, 328) left of the panel.
    const auto menu = [](const gfx::Bitmap& b) {
        for (int y = 200; y <= 440; y += 10) {
            const gfx::Bitmap::Pixel p = b.pixel(224, y);
            for (int c : {p.r, p.g, p.b})
                if (c < 100 || c > 150) return false;
        }
        return true;
    };
    const auto asking = [](const gfx::Bitmap& b) {
        for (int x : {184, 190, 196}) {
            const gfx::Bitmap::Pixel p = b.pixel(x, 300);
            if (std::max({p.r, p.g, p.b}) >= 60) return false;
        }
        return true;
    };
    const auto game_on = [&](const gfx::Bitmap& b) { return !menu(b) && !title(b); };
    const auto now = [&](const std::function<bool(const gfx::Bitmap&)>& what) {
        return [&, what] {
            const gfx::Bitmap b = screenshot();
            return b.valid() && what(b);
        };
    };
    ASSERT_TRUE(shows(game_on));
    // A press counts once a tick has seen the key up: a screenshot between two presses
    // waits for one.
    ASSERT_TRUE(ui_.hold_until("Escape", now(menu))) << "Esc opens it";
    screenshot();
    EXPECT_TRUE(ui_.hold_until("Escape", now(game_on))) << "Esc closes it";
    screenshot();
    ASSERT_TRUE(ui_.hold_until("Escape", now(menu)));

    const struct {
        const char* how;
        std::function<void()> answer;
    } cancels[] = {
        {"Esc",
         [&] { ui_.hold_until("Escape", now([&](const gfx::Bitmap& b) { return !asking(b); })); }},
        {"a right click", [&] { click(300, 500, 3); }},
        {"Cancel", [&] { click(400, 308); }}};
    for (const auto& c : cancels) {
        SCOPED_TRACE(c.how);
        click(320, 348); // Quit to Menu
        ASSERT_TRUE(shows(asking)) << "Quit to Menu asks";
        c.answer();
        EXPECT_TRUE(shows([&](const gfx::Bitmap& b) { return !asking(b) && menu(b); }))
            << "back in the menu, the game kept";
    }
    const std::vector<std::string> lines = log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "New turn"), 1) << "the same turn";
    click(320, 348);
    ASSERT_TRUE(shows(asking));
    click(240, 308); // its Quit
    EXPECT_TRUE(shows(title)) << "Quit leaves for the title";
    EXPECT_EQ(quit(PATIENCE), 0);
}

// Load Game answers Esc: its Delete question takes it (or a right click) as Cancel and keeps
// the file; on the list it goes back to the title.
TEST_F(Program, EscLeavesLoadGameAndAnswersItsDeleteQuestion) {
    qf_test::start_allegro_headless();
    write_file("saves/game0.sav", read_file(std::string(QF_FIXTURES) + "/saves/duel.sav"));
    write_file("maps/Duel.map", read_file(std::string(QF_SOURCE_DIR) + "/maps/Duel.map"));
    start();
    ASSERT_NE(wait_for_window(), "");
    const gfx::Bitmap::Pixel grey{90, 90, 90, 255};
    const auto title = [&](const gfx::Bitmap& b) { return b.pixel(200, 150) == grey; };
    ASSERT_TRUE(shows(title));
    click(648, 137); // Load Game
    // The first slot's white button, and the question's dark box right of the Delete buttons.
    const auto listed = [](const gfx::Bitmap& b) { return b.pixel(265, 85).r > 200; };
    const auto asking = [](const gfx::Bitmap& b) { return b.pixel(530, 115).r < 60; };
    ASSERT_TRUE(shows(listed));
    click(465, 92); // Delete
    ASSERT_TRUE(shows(asking));
    const auto answered = [&](const gfx::Bitmap& b) { return listed(b) && !asking(b); };
    EXPECT_TRUE(ui_.hold_until("Escape", [&] {
        const gfx::Bitmap b = screenshot();
        return b.valid() && answered(b);
    }));
    click(465, 92);
    ASSERT_TRUE(shows(asking));
    click(300, 500, 3);
    EXPECT_TRUE(shows([&](const gfx::Bitmap& b) { return listed(b) && !asking(b); }));
    EXPECT_EQ(access("saves/game0.sav", F_OK), 0) << "neither deleted the file";
    EXPECT_TRUE(ui_.hold_until("Escape", [&] {
        const gfx::Bitmap b = screenshot();
        return b.valid() && title(b);
    })) << "Esc goes back";
    EXPECT_EQ(wait_for_exit(2s), -1) << "and the same press doesn't quit the title as well";
    EXPECT_EQ(quit(PATIENCE), 0);
}

// A network name typed on the options screen outlives an Apply of a new screen size, and Back
// keeps it: the settings file has it at exit.
TEST_F(Program, ANetworkNameTypedOnTheOptionsScreenOutlivesApply) {
    qf_test::start_allegro_headless();
    start();
    ASSERT_NE(wait_for_window(), "");
    const gfx::Bitmap::Pixel grey{90, 90, 90, 255};
    ASSERT_TRUE(shows([&](const gfx::Bitmap& b) { return b.pixel(200, 150) == grey; }));
    click(656, 299); // Options
    const auto line_shown = [](const gfx::Bitmap& b) {
        return b.pixel(300, 258).r > 60 && b.pixel(300, 258).r < 80;
    };
    ASSERT_TRUE(shows(line_shown));
    click(540, 339); // the network name's line
    for (int i = 0; i < 10; ++i) ui_.tap("BackSpace");
    ui_.type("Newbie");
    ui_.tap("Return");
    click(200, 258); // the custom size
    for (int i = 0; i < 10; ++i) ui_.tap("BackSpace");
    ui_.type("1024x768");
    click(355, 258); // its Apply
    ASSERT_EQ(screenshot_until([](const gfx::Bitmap& s) { return s.width() == 1024; }).width(),
              1024);
    // The new size came in a new window.
    ui_.window = qf_test::wait_for_program_window(pid_, PATIENCE);
    click(50, 768 - 20); // Back
    EXPECT_EQ(quit(PATIENCE), 0);
    set_config_file("data/quillfront.ini");
    EXPECT_STREQ(get_config_string("quillfrontsettings", "netname", ""), "Newbie")
        << qf_test::run_command(
               "grep -n 'Mouse\\|Resolution\\|Reloading' qfdebug.txt | tail -n 20");
}
