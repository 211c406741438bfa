// The map editor in the whole program under a display, driven as a person
// would: buttons and keys held over several ticks, the map painted with the
// button held, named, saved and loaded again; the name box after the checker.
#include "allegro_env.h"
#include "own_display.h"
#include "platform/bitmap.h"
#include "program_folder.h"
#include "program_window.h"
#include "tables.h"
#include "testutil.h"

#include <algorithm>
#include <allegro.h>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using qf_test::read_file;

namespace {

using qf_test::PATIENCE;

// At 800 x 600: tile (x, y) of the centred 20 x 18 map is at 32 x, 32 y.
int centre(int tile) {
    return tile * 32 + 16;
}

class MapEditorWindow : public testing::Test {
protected:
    void SetUp() override {
        xvfb_ = qf_test::start_own_display();
        ASSERT_GT(xvfb_, 0) << "Xvfb could not be started";
        ASSERT_TRUE(qf_test::make_program_folder(
            "[quillfrontsettings]\nscreen_width = 800\nscreen_height = 600\n", 200, 40, 40));
        qf_test::start_allegro_headless(); // for reading the screenshots
    }
    void TearDown() override {
        for (pid_t p : {pid_, xvfb_}) qf_test::end_process(p);
    }

    void xdo(const std::string& args) { ui_.xdo(args); }
    void move(int x, int y) { ui_.move(x, y); }
    // Pressed and released, each until a tick has seen it, as a hand does.
    void click(int x, int y) {
        EXPECT_TRUE(ui_.click(x, y)) << "no tick saw the click at " << x << ", " << y;
    }
    void click_tile(int tx, int ty) { click(centre(tx), centre(ty)); }
    // Screenshots until one satisfies `shows`; the last one.
    template <class Pred> gfx::Bitmap screenshot_until(Pred shows) {
        return ui_.screenshot_until(shows);
    }
    bool log_has(const std::string& line) {
        return read_file("qfdebug.txt").find(line + "\n") != std::string::npos;
    }
    bool wait_for_log(const std::string& line) {
        for (auto until = std::chrono::steady_clock::now() + PATIENCE;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms))
            if (log_has(line)) return true;
        return false;
    }
    // The program started, and through the title's Map Editor, New Map and
    // Create New to a blank 20 x 18 map: the first screenshot that shows it.
    gfx::Bitmap open_new_map();

    qf_test::TempDir dir;
    pid_t pid_ = -1;
    pid_t xvfb_ = -1;
    qf_test::program_driver ui_;
};

using Pixel = gfx::Bitmap::Pixel;

bool differs(const Pixel& a, const Pixel& b) {
    return a.r != b.r || a.g != b.g || a.b != b.b;
}

// The map file the steps below must leave.
std::string expected_map() {
    std::string s = "20\n18\n2\n";
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 20; ++x) {
            if (x == 3 && y == 3)
                s += "400 0 ";
            else if (x == 15 && y == 10)
                s += "400 1 ";
            else if (y == 6 && x >= 2 && x <= 9)
                s += "200 -1 ";
            else
                s += "3 -1 ";
        }
        s += "\n";
    }
    return s + "5\n12\n0\n0\n-1\n";
}

// The map, not the menu.
bool map_shown(const gfx::Bitmap& b) {
    return differs(b.pixel(centre(3), centre(3)), b.pixel(700, 300));
}

gfx::Bitmap MapEditorWindow::open_new_map() {
    pid_ = qf_test::start_program();
    if (pid_ <= 0) return gfx::Bitmap();
    ui_.window = qf_test::wait_for_program_window(pid_, PATIENCE);
    if (ui_.window.empty() || !wait_for_log("---First loop through main menu---"))
        return gfx::Bitmap();
    move(400, 300);
    click(387, 296); // Map Editor
    click(280, 570); // New Map
    click(400, 330); // Create New: 20 x 18 at this screen size
    gfx::Bitmap blank = screenshot_until(map_shown);
    if (!blank.valid() || !map_shown(blank)) return gfx::Bitmap();
    return blank;
}

} // namespace

TEST_F(MapEditorWindow, PaintsNamesSavesAndLoadsAMap) {
    const gfx::Bitmap blank = open_new_map();
    ASSERT_TRUE(blank.valid()) << "no blank map shown";
    const Pixel land = blank.pixel(centre(3) + 5, centre(3) + 5);

    click(700, 387); // Buildings
    click(681, 36);  // the HQ of owner 0
    click_tile(3, 3);
    click(721, 36); // the HQ of owner 1
    click_tile(15, 10);

    click(700, 347); // Sea
    click(681, 36);
    // Dragged with the button held, to the next tile once this one shows sea.
    EXPECT_TRUE(ui_.press(centre(2), centre(6)));
    for (int x = 2; x <= 9; ++x) {
        move(centre(x), centre(6));
        const auto painted = [&](const gfx::Bitmap& b) {
            return differs(b.pixel(centre(x) + 5, centre(6) + 5), land);
        };
        EXPECT_TRUE(painted(screenshot_until(painted))) << "tile " << x;
    }
    EXPECT_TRUE(ui_.release());

    click(700, 427); // Units
    click(681, 36);  // the first type, owner 0
    click_tile(5, 12);
    xdo("keydown Control_L");
    click_tile(5, 12); // removed
    xdo("keyup Control_L");
    click_tile(5, 12); // placed again

    // The name's line reads the key buffer, which keeps the keys in order
    // however slowly its ticks come.
    click(510, 589);                                                        // Name
    ui_.tap("BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace"); // "newmap"
    ui_.type(".hi");
    ui_.tap("Return"); // refused: the box stays open with the name to mend
    ui_.tap("BackSpace BackSpace BackSpace");
    ui_.type("Painted");
    ui_.tap("Return");
    click(595, 589); // Save
    ASSERT_TRUE(wait_for_log("Painted"));

    gfx::Bitmap painted = screenshot_until(
        [&](const gfx::Bitmap& b) { return differs(b.pixel(centre(4) + 5, centre(6) + 5), land); });
    ASSERT_TRUE(painted.valid());
    EXPECT_TRUE(differs(painted.pixel(centre(4) + 5, centre(6) + 5), land)) << "sea";
    EXPECT_TRUE(differs(painted.pixel(centre(3) + 5, centre(3) + 5), land)) << "HQ";
    EXPECT_FALSE(differs(painted.pixel(centre(4) + 5, centre(8) + 5), land)) << "untouched";

    EXPECT_EQ(read_file("maps/Painted.map"), expected_map());
    EXPECT_EQ(read_file("maps/.hi.map"), "");
    set_config_file("data/quillfront.ini");
    load_unit_settings();
    const std::string ai = read_file("maps/Painted.ai");
    int lines = 0;
    for (char c : ai) lines += c == '\n';
    EXPECT_EQ(lines, 2 * NUM_UNITS);

    // The profile editor names the unit under the pointer: the first icon at (240, 65), its
    // name in a box from 12 right and 16 below the pointer.
    click(220, 589); // AI
    move(150, 440);
    const gfx::Bitmap plain = screenshot_until(
        [&](const gfx::Bitmap& b) { return differs(b.pixel(70, 440), painted.pixel(70, 440)); });
    const int hx = 262, hy = 90, tx = hx + 12, ty = hy + 16;
    move(hx, hy);
    const auto tip = [&](const gfx::Bitmap& b) {
        return differs(b.pixel(tx + 2, ty + 10), plain.pixel(tx + 2, ty + 10));
    };
    const gfx::Bitmap named = screenshot_until(tip);
    ASSERT_TRUE(named.valid() && tip(named)) << "a name beside the pointer";
    {
        auto luminance = [](const Pixel& p) {
            auto lin = [](double v) {
                v /= 255.0;
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * lin(p.r) + 0.7152 * lin(p.g) + 0.0722 * lin(p.b);
        };
        const Pixel box = named.pixel(tx + 2, ty + 10);
        double ink = luminance(box);
        for (int y = ty + 3; y < ty + 18; ++y)
            for (int x = tx + 5; x < tx + 60; ++x)
                ink = std::max(ink, luminance(named.pixel(x, y)));
        const double ratio = (ink + 0.05) / (luminance(box) + 0.05);
        std::printf("unit name on hover: %.2f:1 on %d,%d,%d\n", ratio, box.r, box.g, box.b);
        EXPECT_GE(ratio, 4.5);
    }
    click(100, 422); // Done

    click(40, 589);  // Back
    click(390, 570); // Load Map
    click(150, 106); // (2P) Painted, the only map
    click(515, 400); // Load Map
    gfx::Bitmap loaded = screenshot_until([&](const gfx::Bitmap& b) {
        return differs(b.pixel(centre(4) + 5, centre(6) + 5), land) &&
               !differs(b.pixel(700, 300), painted.pixel(700, 300));
    });
    ASSERT_TRUE(loaded.valid());
    // Sea and HQs are animated: they only differ from land.
    for (auto [x, y] : {std::pair{4, 6}, std::pair{3, 3}, std::pair{15, 10}})
        EXPECT_TRUE(differs(loaded.pixel(centre(x) + 5, centre(y) + 5), land)) << x << "," << y;
    EXPECT_FALSE(differs(loaded.pixel(centre(4) + 5, centre(8) + 5), land));
}

// The checker closes on Enter, which Allegro also keeps in its key buffer and
// repeats while it is held: none of it may reach the name box opened next,
// which would take it as its own Enter and close at once.
TEST_F(MapEditorWindow, OneClickOnNameAfterTheCheckerOpensTheNameBox) {
    const gfx::Bitmap blank = open_new_map();
    ASSERT_TRUE(blank.valid()) << "no blank map shown";
    // Inside the name box's text line, right of the name: plain land on the
    // painting screen, under the box's shade in the checker.
    const int px = 400, py = 310;
    const Pixel land = blank.pixel(px, py);

    click(140, 589); // Check
    const gfx::Bitmap checker =
        screenshot_until([&](const gfx::Bitmap& b) { return differs(b.pixel(px, py), land); });
    ASSERT_TRUE(checker.valid() && differs(checker.pixel(px, py), land)) << "the checker's box";
    const Pixel shaded = checker.pixel(px, py);
    // Enter held until the checker is gone, and on for longer than a
    // keyboard waits before it repeats a key, as a slow hand does: where the
    // display repeats keys, the repeats come meanwhile.
    std::chrono::steady_clock::time_point gone{};
    EXPECT_TRUE(ui_.hold_until("Return", [&] {
        if (gone == std::chrono::steady_clock::time_point{}) {
            const gfx::Bitmap b = ui_.screenshot();
            if (b.valid() && !differs(b.pixel(px, py), land))
                gone = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - gone > 1500ms;
    })) << "the checker stays";

    click(510, 589); // Name, once
    const auto name_box = [&](const gfx::Bitmap& b) {
        return differs(b.pixel(px, py), land) && differs(b.pixel(px, py), shaded);
    };
    EXPECT_TRUE(name_box(screenshot_until(name_box))) << "the first click opens the name box";
    EXPECT_TRUE(name_box(ui_.screenshot())) << "and it stays open";
}

// Clicks on the new-map screen's size buttons, quick as a hand makes them: one click is one
// tile. Six on the length's "-" and seven on the height's make the 20 x 18 map 14 x 11. Esc on
// the painting screen goes back as Back does, the map kept for Continue Map.
// A sanitizer build runs the game's ticks several times slower, while a
// press is held until the program has logged it: held past the repeat delay,
// one click there is several steps. The normal build checks it.
TEST_F(MapEditorWindow, OneClickIsOneStepAndEscOnThePaintingScreenKeepsTheMap) {
#ifdef QF_SANITIZED
    GTEST_SKIP() << "a click's length in ticks depends on the build's speed";
#endif
    pid_ = qf_test::start_program();
    ASSERT_GT(pid_, 0);
    ui_.window = qf_test::wait_for_program_window(pid_, PATIENCE);
    ASSERT_FALSE(ui_.window.empty());
    ASSERT_TRUE(wait_for_log("---First loop through main menu---"));
    move(400, 300);
    click(387, 296);                             // Map Editor
    click(280, 570);                             // New Map
    for (int i = 0; i < 6; ++i) click(365, 287); // the length's "-"
    for (int i = 0; i < 7; ++i) click(435, 287); // the height's "-"
    click(400, 330);                             // Create New
    ASSERT_TRUE(map_shown(screenshot_until(map_shown)))
        << qf_test::run_command("grep -n 'Mouse' qfdebug.txt | tail -n 40");
    click(590, 589); // Save, under the new map's name
    for (auto until = std::chrono::steady_clock::now() + PATIENCE;
         read_file("maps/newmap.map").empty() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(read_file("maps/newmap.map").substr(0, 6), "14\n11\n");

    // The first screen's picture, the same grey at both places.
    const auto first_screen = [](const gfx::Bitmap& b) { return !map_shown(b); };
    EXPECT_TRUE(ui_.hold_until("Escape", [&] {
        const gfx::Bitmap b = ui_.screenshot();
        return b.valid() && first_screen(b);
    })) << "Esc goes back";
    EXPECT_EQ(qf_test::wait_for_program_exit(pid_, 1s), -1) << "and the editor stays open";
    click(500, 570); // Continue Map
    const gfx::Bitmap kept = screenshot_until(map_shown);
    EXPECT_TRUE(map_shown(kept)) << "the map kept";
    // The resize box, over the middle of the map, takes Esc as its Cancel.
    const auto resizing = [&](const gfx::Bitmap& b) {
        return differs(b.pixel(330, 370), kept.pixel(330, 370));
    };
    click(325, 589); // Resize
    ASSERT_TRUE(resizing(screenshot_until(resizing)));
    EXPECT_TRUE(ui_.hold_until("Escape", [&] {
        const gfx::Bitmap b = ui_.screenshot();
        return b.valid() && !resizing(b);
    })) << "Esc cancels it";
    EXPECT_TRUE(map_shown(ui_.screenshot())) << "on the painting screen still";
}
