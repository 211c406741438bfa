// The game screen on a small world: an 8 x 6 map with a factory, forest,
// mountain, river and one HQ for each of two players, every picture set the
// screen draws made in memory, and `logic()` driven tick by tick with a
// scripted mouse, with the world's invariants checked after every tick.
#pragma once

#include "ai.h"

#include "computer_game.h"
#include "drawing_fixture.h"
#include "fire.h"
#include "graphics.h"
#include "logic.h"
#include "minimap.h"
#include "mouse.h"
#include "movement.h"
#include "net_fixture.h"
#include "networking.h"
#include "particles.h"
#include "platform/input_sim.h"
#include "player.h"
#include "screen_env.h"
#include "settings.h"
#include "sidebar.h"
#include "startup.h"
#include "units.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qf_test {

enum { T_MECHANIC = NUM_TEST_TYPES, NUM_GAME_TYPES };

// Messages the game sends, as bytes.
struct Sent {
    bool to_host;
    std::vector<int> bytes;
};
inline std::vector<Sent>& sent() {
    static std::vector<Sent> s;
    return s;
}

enum netmode { HOT_SEAT, HOST, JOINER };
inline void set_netmode(netmode m) {
    global.netgame = m != HOT_SEAT;
    net.server = m == HOST;
    net.thread = m == JOINER ? 0 : -1;
}

// What must hold after every tick: each living unit that stands still is
// named by its own tile and by no other; no tile names a dead unit once no
// explosion is pending (a teleporting unit only hides); cash stays in range.
inline void check_invariants(const char* where) {
    bool pending = false;
    for (const _unitexplosion& e : boom) pending |= e.exists != 0;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const int ref = worldmap.get_tile(x, y)->unit;
            if (ref == -1) continue;
            ASSERT_TRUE(valid_unit_ref(ref)) << where << ": tile " << x << "," << y;
            const _unit& u = player[ref_owner(ref)].unit[ref_slot(ref)];
            const bool hidden = game->state == TELEPORT_ANIMATION && u.health > 0;
            if (u.exists != 1 && !pending && !hidden)
                ADD_FAILURE() << where << ": tile " << x << "," << y << " names dead unit " << ref;
            if (u.exists == 1 && (u.tilex != x || u.tiley != y) && !u.is_moving() &&
                u.mlist.empty())
                ADD_FAILURE() << where << ": tile " << x << "," << y << " names unit " << ref
                              << " standing on " << u.tilex << "," << u.tiley;
        }
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        for (int i = 0; i < MAX_ROSTER; ++i) {
            const _unit& u = player[p].unit[i];
            if (u.exists != 1 || u.is_moving() || !u.mlist.empty()) continue;
            if (game->state == UNIT_MOVING || game->state == UNIT_MOVING_AND_ATTACKING)
                if (&u == game->unitselected) continue;
            const _tile* t = worldmap.get_tile(u.tilex, u.tiley);
            ASSERT_NE(t, nullptr) << where;
            EXPECT_EQ(t->unit, unit_ref(p, i)) << where << ": unit " << p << "/" << i;
        }
        EXPECT_GE(player[p].cash, 0) << where;
        EXPECT_LE(player[p].cash, 1000000) << where;
    }
}

class GameScreen : public testing::Test {
protected:
    TempDir dir; // the log and the debug save
    int status = STATUS_GAME;

    void SetUp() override {
        start_allegro_headless();
        load_test_fonts();
        std::srand(1);
        fill_world_sets();
        fill_set(statbmp, 15, 160, 64);
        fill_set(sidebarbmp, 16, 160, 64);
        fill_set(bigunits, NUM_GAME_TYPES, 80, 80);
        fill_set(::mouse, 2, 16, 16);
        fill_set(explode1, 30);
        fill_set(nukeboom, 30, 128, 128);
        game_screen_sizes();
        set_netmode(HOT_SEAT);
        netsends.to_all = [](VxBytes& m) { sent().push_back({false, bytes_of(m)}); };
        netsends.to_host = [](VxBytes& m) { sent().push_back({true, bytes_of(m)}); };
        sent().clear();
        gameoptions.reset();
        install_game_hooks();
        input::sim::release(input::K_ENTER);
        input::sim::release(input::K_SPACE);
        input::sim::release(input::K_ESC);
        build_world();
        put_mouse(700, 590, 0);
        check_mouse_stuff();
        check_mouse_stuff();
    }
    void TearDown() override {
        netsends = _netsends();
        unitevents = _unitevents();
        set_netmode(HOT_SEAT);
        put_mouse(0, 0, 0);
        check_mouse_stuff();
        p_effects.clear();
        boom.clear();
        drawqueue.clear();
        for (bitmapdat* s : {&statbmp, &sidebarbmp, &bigunits, &::mouse, &explode1, &nukeboom})
            s->destroy();
        empty_world_sets();
        minimap.destroy();
        unload_test_fonts();
    }

    // Factory of player 0 at (1, 5), HQs at (0, 5) and (7, 0), forest at
    // (3, 2), mountain at (4, 2), river at (5, 3); players 0 and 1 play.
    void build_world() {
        fresh_world(8, 6);
        set_type(T_MECHANIC, "Mechanic", 3, 0, -1, 0);
        NUM_UNITS = NUM_GAME_TYPES;
        for (int t = 0; t < NUM_GAME_TYPES; ++t) unitstats[t].canhit = 7;
        fill_set(units[T_MECHANIC], 20);
        for (int i = 0; i < NUM_PLAYERS; ++i) {
            player[i].playing = player[i].everplaying = i < 2;
            player[i].controller = HUMAN;
            player[i].cash = 0;
            player[i].name = "P" + std::to_string(i + 1);
        }
        paint(0, 5, SET_BUILDING, B_HQ, 0);
        paint(7, 0, SET_BUILDING, B_HQ, 1);
        paint(1, 5, SET_BUILDING, B_FACTORY, 0);
        paint(3, 2, SET_LAND, 2);
        paint(4, 2, SET_LAND, 4);
        paint(5, 3, SET_RIVER, 0);
        new_game_on_screen();
    }

    // One tick of the game screen with the mouse at (mx, my).
    int tick(int mx, int my, int buttons) {
        put_mouse(mx, my, buttons);
        check_mouse_stuff();
        drawqueue.clear();
        status = logic();
        check_invariants(("tick in state " + std::to_string(game->state)).c_str());
        return status;
    }
    // The mouse rests over the bottom bar, out of the view.
    int idle() { return tick(700, 590, 0); }
    // Ticks until the state is s (at most n ticks); false if it never came.
    bool run_until(logicstates s, int n = 400) {
        for (int i = 0; i < n; ++i) {
            if (game->state == s) return true;
            idle();
        }
        return game->state == s;
    }
    // Starts the game and plays its turn start out to the idle state.
    void start() {
        idle();
        ASSERT_TRUE(run_until(NOTHING_HAPPENING));
    }
    // The screen pixel at the middle of a tile.
    int px(int tx) const {
        return (tx - worldmap.camera.scrollx) * MAP_TILE_SIZE + worldmap.camera.offsetx + 16;
    }
    int py(int ty) const {
        return (ty - worldmap.camera.scrolly) * MAP_TILE_SIZE + worldmap.camera.offsety + 16;
    }
    // The mouse over a tile for a tick, then a left click there (pressed,
    // released: the release tick gives the order).
    void hover(int tx, int ty) { tick(px(tx), py(ty), 0); }
    void click(int tx, int ty) {
        hover(tx, ty);
        tick(px(tx), py(ty), 1);
        tick(px(tx), py(ty), 0);
    }
    void rclick(int tx, int ty) {
        tick(px(tx), py(ty), 2);
        tick(px(tx), py(ty), 0);
    }
    // The mouse moves over a line of tiles, so the path follows it.
    void trace(std::initializer_list<_loc> tiles) {
        for (const _loc& l : tiles) hover(l.x, l.y);
    }
    _unit* at(int x, int y) { return worldmap.get_tile(x, y)->unit_here_ptr(); }
};

} // namespace qf_test
