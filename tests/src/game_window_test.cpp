// A hot-seat game in a real window: two players on a shipped map, played
// with xdotool as players would (select, move, attack, End Turn) until one
// HQ falls, then the winner screen until Enter; and its frames drawn only
// where they changed, held to the same frames drawn whole.
#include "allegro_env.h"
#include "draw.h"
#include "gamestate.h"
#include "graphics.h"
#include "mainloop.h"
#include "mainloop_internal.h"
#include "map.h"
#include "mapfile.h"
#include "minimap.h"
#include "mouse.h"
#include "movement.h"
#include "own_display.h"
#include "player.h"
#include "settings.h"
#include "shipped_window.h"
#include "sidebar.h"
#include "tables.h"
#include "testutil.h"
#include "units.h"
#include "window_probe.h"

#include <GL/gl.h>
#include <allegro.h>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const TITLE = "Quillfront game test";
const int W = 800, H = 600;
bool window_up = false;

using qf_test::run_command;

const auto* const env =
    testing::AddGlobalTestEnvironment(new qf_test::OwnDisplayWindow(W, H, TITLE, true, &window_up));

// Ticks of the main loop shown at about the game's rate, so that the input
// thread meets them as it would the game's.
void ticks(int n) {
    for (int i = 0; i < n && global.gamestatus != STATUS_QUIT; ++i) {
        game_tick();
        if (!drawqueue.empty()) draw_all(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The screen's canvas as it is now (the frame just shown, where the canvas is kept).
std::vector<unsigned char> canvas_pixels() {
    glFinish();
    std::vector<unsigned char> px(static_cast<size_t>(W) * H * 4);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// Frames the game drew only where they changed, each drawn again whole and compared.
struct {
    const char* step = "";
    int in_parts = 0;
    int differing = 0;
    std::string first; // where the first difference was
} checked;

// Ticks as `ticks`, but a frame drawn only where it changed is drawn again whole, from the same
// commands, and must come out the same to the pixel. (Drawn again, the next frame is whole.)
void checked_ticks(int n) {
    for (int i = 0; i < n && global.gamestatus != STATUS_QUIT; ++i) {
        game_tick();
        if (!drawqueue.empty()) draw_all(true);
        if (last_frame_parts() >= 0) {
            const std::vector<unsigned char> in_parts = canvas_pixels();
            redraw_last_frame();
            const std::vector<unsigned char> whole = canvas_pixels();
            ++checked.in_parts;
            for (size_t k = 0; k < whole.size(); k += 4)
                if (in_parts[k] != whole[k] || in_parts[k + 1] != whole[k + 1] ||
                    in_parts[k + 2] != whole[k + 2]) {
                    if (checked.differing++ == 0) {
                        const size_t at = k / 4;
                        checked.first = std::string(checked.step) + ": (" + std::to_string(at % W) +
                                        ", " + std::to_string(H - 1 - at / W) + ")";
                    }
                    break;
                }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Ticks (of the given kind) until the condition holds, at most n; whether it came.
bool ticks_until(const std::function<bool()>& done, int n = 1500, void (*tick)(int) = ticks) {
    for (int i = 0; i < n && !done(); ++i) tick(1);
    return done();
}

class Mouse : public qf_test::WindowMouse {
public:
    explicit Mouse(void (*tick)(int) = ticks) : WindowMouse(TITLE, tick) {}
    // The middle of a map tile where the camera shows it now.
    void click_tile(int tx, int ty) {
        const _camera& c = worldmap.camera;
        click((tx - c.scrollx) * MAP_TILE_SIZE + c.offsetx + 16,
              (ty - c.scrolly) * MAP_TILE_SIZE + c.offsety + 16);
    }
    void end_turn() { click(W - SIDEBAR_WIDTH + 40, H - 12); }
    void key(const char* what, const char* name) {
        run_command(std::string("xdotool ") + what + " " + name);
    }
};

_loc hq_of(int p) {
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x)
            if (worldmap.get_tile(x, y)->is_HQ() && worldmap.get_tile(x, y)->owner == p)
                return _loc(x, y);
    return _loc();
}

bool idle_in_turn(int p) {
    return game->pturn == p && !game->new_turn && game->state == NOTHING_HAPPENING;
}

// The share of the box's pixels that are nearly white.
double white_share(const qf_test::Frame& f, int x, int y, int w, int h) {
    int white = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            const qf_test::Rgb c = f.at(i, j);
            white += c.r > 200 && c.g > 200 && c.b > 200;
        }
    return double(white) / (w * h);
}

// Two human players on Duel: player 1's tank beside player 2's infantry, and player 1's
// infantry two steps west of player 2's HQ (hq); the game screen is next.
void start_duel(_loc& hq) {
    qf_test::game_screen_size(W, H);
    ASSERT_TRUE(load_map("Duel", "maps/Duel.map", true));
    global.netgame = false;
    global.battle_animation = 1;
    gameoptions.reset();
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p].playing = player[p].everplaying = p < 2;
        player[p].controller = HUMAN;
        player[p].team = p;
        player[p].clear_units();
    }
    hq = hq_of(1);
    ASSERT_TRUE(hq.valid());
    // A tank next to an enemy infantry, and an infantry two steps west of
    // player 2's HQ.
    const int inf = unit_type("Infantry"), tank = unit_type("Tank");
    ASSERT_GE(inf, 0);
    ASSERT_GE(tank, 0);
    ASSERT_GE(player[0].create_unit(tank, 12, 12, 0), 0);
    ASSERT_GE(player[1].create_unit(inf, 13, 12, 1), 0);
    ASSERT_GE(player[0].create_unit(inf, hq.x - 2, hq.y, 0), 0);
    create_sidebars();
    minimap.create(false);
    worldmap.camera = _camera();
    do_sidebar(0, nullptr, false, true);
    game->game_just_started = true;
    game->loaded_from_file = false;
    global.gamestatus = STATUS_GAME;
}

// WCAG's relative luminance of a colour and the contrast ratio of two.
double luminance(const qf_test::Rgb& c) {
    auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double contrast(const qf_test::Rgb& a, const qf_test::Rgb& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the build menu showed on the latest tick, read before the frame is
// drawn (which empties the queue): its panel's corner, (-1, -1) when none, and
// the description box's text.
std::pair<int, int> seen_panel{-1, -1};
std::string seen_words;
int seen_tank_y = -1; // the Tank's row of the list, where its name was written

void menu_ticks(int n) {
    for (int i = 0; i < n && global.gamestatus != STATUS_QUIT; ++i) {
        game_tick();
        seen_panel = {-1, -1};
        seen_words.clear();
        seen_tank_y = -1;
        for (const drawthing& d : drawqueue) {
            if (d.bmp && d.bmp == glb.bmp(35)) seen_panel = {d.x, d.y};
            if (d.type == MULTILINE_TEXTOUT_EX) seen_words = d.str;
        }
        for (const drawthing& d : drawqueue)
            if (seen_panel.first >= 0 && d.str == "Tank" && d.x < seen_panel.first + 150)
                seen_tank_y = d.y;
        if (!drawqueue.empty()) draw_all(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

#define NEED_WINDOW()                                                                              \
    if (!window_up && std::getenv("DISPLAY")) FAIL() << "a display is set but no window opened";   \
    if (!window_up) GTEST_SKIP() << "no display"

// Each step of a game, drawn as the game draws it: frames that change in a few places only are
// drawn only there, and must be the frames drawn whole.
TEST(GameWindow, FramesDrawnWhereTheyChangedAreTheFramesDrawnWhole) {
    NEED_WINDOW();
    if (!gfx::canvas_kept()) GTEST_SKIP() << "this GL keeps no canvas";
    _loc hq;
    ASSERT_NO_FATAL_FAILURE(start_duel(hq));
    Mouse mouse(checked_ticks);
    ASSERT_TRUE(mouse.found()) << "no window";
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"the turn's start, then idle with the pointer on the sidebar",
         [&] {
             EXPECT_TRUE(ticks_until([] { return idle_in_turn(0); }, 300, checked_ticks));
             mouse.move(W - 80, H - 60);
             checked_ticks(150);
         }},
        {"a selection",
         [&] {
             mouse.click_tile(hq.x - 2, hq.y);
             EXPECT_EQ(game->state, UNIT_SELECTED);
             checked_ticks(30);
         }},
        {"a unit's move",
         [&] {
             mouse.click_tile(hq.x - 1, hq.y);
             ticks_until([] { return game->state != UNIT_MOVING; }, 1500, checked_ticks);
             checked_ticks(30);
         }},
        {"scrolling",
         [&] {
             mouse.move(W - 80, H - 60);
             mouse.key("keydown", "Right");
             checked_ticks(25);
             mouse.key("keyup", "Right");
             checked_ticks(50);
         }},
    };
    for (const Step& step : steps) {
        checked.step = step.what;
        const int before = checked.in_parts;
        step.act();
        // Enough of them drawn in parts for the comparison to mean something.
        EXPECT_GE(checked.in_parts - before, 5) << step.what;
    }
    EXPECT_EQ(checked.differing, 0)
        << "of " << checked.in_parts << " frames, the first at " << checked.first;
}

TEST(GameWindow, AHotSeatGameIsPlayedUntilAnHQFallsAndTheWinnerScreenLeavesOnEnter) {
    NEED_WINDOW();
    _loc hq;
    ASSERT_NO_FATAL_FAILURE(start_duel(hq));
    _unit* enemy = worldmap.get_tile(13, 12)->unit_here_ptr();
    _unit* capturer = worldmap.get_tile(hq.x - 2, hq.y)->unit_here_ptr();

    Mouse mouse;
    ASSERT_TRUE(mouse.found()) << "no window";
    mouse.move(W - 80, H - 60);
    ASSERT_TRUE(ticks_until([] { return idle_in_turn(0); }, 300))
        << "state " << game->state << " pturn " << game->pturn << " camera "
        << worldmap.camera.scrollx << "," << worldmap.camera.scrolly << " status "
        << global.gamestatus;

    // Attack: select the tank, click the enemy beside it; the battle plays.
    mouse.click_tile(12, 12);
    ASSERT_EQ(game->state, UNIT_SELECTED);
    mouse.click_tile(13, 12);
    ASSERT_TRUE(ticks_until([] { return game->state == NOTHING_HAPPENING; }));
    EXPECT_LT(enemy->health, 10.0f);

    // Move the infantry one step toward the HQ, then End Turn.
    mouse.click_tile(hq.x - 2, hq.y);
    ASSERT_EQ(game->state, UNIT_SELECTED);
    mouse.click_tile(hq.x - 1, hq.y);
    ASSERT_TRUE(ticks_until([] { return game->state != UNIT_MOVING; }));
    EXPECT_EQ(capturer->tilex, hq.x - 1);
    mouse.end_turn();
    ASSERT_TRUE(ticks_until([] { return idle_in_turn(1); }));
    mouse.end_turn();
    ASSERT_TRUE(ticks_until([] { return idle_in_turn(0); }));

    // Onto the HQ: its owner is out, and the last team standing has won.
    mouse.click_tile(hq.x - 1, hq.y);
    ASSERT_EQ(game->state, UNIT_SELECTED);
    mouse.click_tile(hq.x, hq.y);
    ASSERT_TRUE(ticks_until([] { return global.gamestatus == STATUS_WINNER; }));
    EXPECT_FALSE(player[1].playing);
    EXPECT_EQ(worldmap.get_tile(hq.x, hq.y)->owner, 0);

    // "Game Over" is opaque from the 60th tick of the winner screen.
    ticks(100);
    ASSERT_EQ(global.gamestatus, STATUS_WINNER);
    game_tick();
    const qf_test::Frame shot;
    EXPECT_GT(white_share(shot, W / 2 - 70, H / 2 - 5, 140, 30), 0.05) << "no Game Over";
    EXPECT_LT(white_share(shot, 20, 20, 140, 30), 0.01) << "the screen is not dimmed";

    // As many ticks as the input thread may need to deliver the key.
    mouse.key("keydown", "Return");
    const bool left = ticks_until([] { return global.gamestatus != STATUS_WINNER; }, 3000);
    mouse.key("keyup", "Return");
    ASSERT_TRUE(left);
    EXPECT_EQ(global.gamestatus, STATUS_MENU);
    global.gamestatus = STATUS_QUIT;
}

// Duel's middle factory, given to the first player, with the river beside it: a Tank
// clicked for the river square is refused in words, a right click closes the
// menu, a refusal for funds the same with Esc, and End Turn then works.
TEST(GameWindow, TheBuildMenuSaysWhyItRefusesAndARightClickOrEscClosesIt) {
    NEED_WINDOW();
    _loc hq;
    ASSERT_NO_FATAL_FAILURE(start_duel(hq));
    game->techlevel = 3; // the set-up's default
    const int tank = unit_type("Tank");
    const _loc factory(8, 9), river(9, 8);
    worldmap.get_tile(factory.x, factory.y)->owner = 0;
    ASSERT_TRUE(worldmap.get_tile(factory.x, factory.y)->is_unit_producing());
    ASSERT_GE(moves_needed(unitstats[tank].movetype, river.x, river.y, 0), UNREACHABLE)
        << "the Tank can't stand on the river";
    Mouse mouse(menu_ticks);
    ASSERT_TRUE(mouse.found()) << "no window";
    mouse.move(W - 80, H - 60);
    ASSERT_TRUE(ticks_until([] { return idle_in_turn(0); }, 300, menu_ticks));
    auto open_menu = [&](std::pair<int, int>& panel) {
        mouse.click_tile(factory.x, factory.y);
        ASSERT_TRUE(ticks_until([] { return seen_panel.first >= 0; }, 200, menu_ticks));
        ASSERT_EQ(game->state, IN_UNIT_BUILD_MENU);
        panel = seen_panel;
        ASSERT_GE(seen_tank_y, panel.second + 78) << "the Tank is offered";
    };
    // The description box says something other than the Tank's description.
    const auto refused = [&] {
        return !seen_words.empty() && seen_words != unitstats[tank].description;
    };
    auto tank_item = [&](std::pair<int, int> p) {
        const int row = (seen_tank_y - p.second - 78) / 20;
        return std::pair<int, int>{p.first + 90, p.second + 78 + 20 * row + 7};
    };

    // The river square (2: one right, one up), then the Tank.
    player[0].cash = 100000;
    std::pair<int, int> panel;
    ASSERT_NO_FATAL_FAILURE(open_menu(panel));
    mouse.click(panel.first + 80 + 19 * 2 + 9, panel.second + 10 + 9);
    const auto item = tank_item(panel);
    mouse.click(item.first, item.second);
    ASSERT_TRUE(ticks_until(refused, 100, menu_ticks));
    const std::string square = "The Tank can't stand on the chosen square: choose another.";
    EXPECT_EQ(seen_words, square);
    EXPECT_EQ(game->state, IN_UNIT_BUILD_MENU);
    EXPECT_EQ(any_unit_here(river.x, river.y), -1);
    {
        // The words against the box's paper, from the frame: the darkest pixel
        // of the text's first line and the paper below the text.
        game_tick();
        const qf_test::Frame shot;
        const int bx = panel.first + 180, by = panel.second + 213;
        qf_test::Rgb ink = shot.at(bx, by);
        for (int y = by; y < by + 14; ++y)
            for (int x = bx; x < bx + 170; ++x)
                if (luminance(shot.at(x, y)) < luminance(ink)) ink = shot.at(x, y);
        const qf_test::Rgb paper = shot.mean(bx, panel.second + 320, 170, 20);
        const double ratio = contrast(ink, paper);
        std::printf("refusal words: ink %.0f,%.0f,%.0f on paper %.0f,%.0f,%.0f: %.2f:1\n", ink.r,
                    ink.g, ink.b, paper.r, paper.g, paper.b, ratio);
        EXPECT_GE(ratio, 4.5);
    }
    mouse.rclick(300, 100);
    ASSERT_TRUE(ticks_until([] { return game->state == NOTHING_HAPPENING; }, 100, menu_ticks))
        << "one right click closes it";

    // Too little cash; Esc closes, and the Esc still held opens no menu.
    player[0].cash = 100;
    ASSERT_NO_FATAL_FAILURE(open_menu(panel));
    const auto item2 = tank_item(panel);
    mouse.click(item2.first, item2.second);
    ASSERT_TRUE(ticks_until(refused, 100, menu_ticks));
    const std::string funds = "Not enough funds: it costs " +
                              std::to_string(unit_price(tank, player[0].number)) +
                              ", you have 100.";
    EXPECT_EQ(seen_words.rfind(funds, 0), 0u) << seen_words;
    mouse.key("keydown", "Escape");
    const bool closed =
        ticks_until([] { return game->state != IN_UNIT_BUILD_MENU; }, 500, menu_ticks);
    menu_ticks(15);
    const logicstates held = game->state;
    mouse.key("keyup", "Escape");
    ASSERT_TRUE(closed);
    EXPECT_EQ(held, NOTHING_HAPPENING) << "the Esc that closed it opened nothing else";
    ticks(5);
    mouse.end_turn();
    EXPECT_TRUE(ticks_until([] { return idle_in_turn(1); }));
    global.gamestatus = STATUS_QUIT;
}

} // namespace
