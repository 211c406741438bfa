// The world the benchmarks of a game in progress run on: 50 x 50 tiles of
// mixed terrain (plains, forest, roads, animated sea, a river, buildings of
// all four players and neutral ones, their HQs), 200 units (50 a player,
// standing, some damaged, some cooling down) and 50 burning tiles, with
// pictures made in memory at the data set's sizes.
#pragma once

#include "draw.h"
#include "graphics.h"
#include "map.h"
#include "player.h"
#include "tables.h"
#include "unitdraw.h"

#include <allegro.h>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace qf_bench {

inline const int SIZE = 50;
inline long particles_started = 0;

inline void fill(bitmapdat& s, int n, int w = 32, int h = 32) {
    s.destroy();
    for (int i = 0; i < n; ++i)
        s.b.push_back(std::make_unique<gfx::Bitmap>(w, h, gfx::Rgba(0.5f, 0.5f, 0.5f, 1.0f)));
    s.size = n;
}

inline void build_world() {
    // Allegro is installed once per program; everything below is built anew by each call.
    static bool started = false;
    if (!started) {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        started = true;
    }
    fill(land, 21);
    fill(river, 16);
    fill(sea, 2, 96, 32);
    fill(shoal, 26);
    fill(buildings, 5);
    fill(special, 2);
    fill(glb, 59);
    init_tile_animations();

    // Set before the loops and the unit placing below, which take their range of types from it.
    NUM_UNITS = 10;
    for (int t = 0; t < NUM_UNITS; ++t) {
        unitstats[t] = unitprops();
        unitstats[t].name = "Type " + std::to_string(t);
        unitstats[t]._move = 4;
        unitstats[t].movetype = static_cast<int16_t>(t % 4);
        unitstats[t].moveparticle = static_cast<int16_t>(t % 2 ? 1 : 3);
        unitstats[t].cancapture = t == 0;
        unitstats[t].healthdrawhack = t == 1;
        fill(units[t], t == 1 ? 60 : 20);
    }
    unitstats[9].name = "Shield Generator";

    worldmap = _map(SIZE, SIZE);
    // The fixed seed repeats the same sequence at each call; a draw added or moved changes
    // everything placed after it.
    std::mt19937 rng(7);
    // Each code is set * 100 + picture, so 325 becomes change_type(3, 25). Repeats weight the
    // draw: 3 comes up 4 times in 15.
    static const int codes[] = {3, 3, 3, 3, 2, 2, 4, 0, 1, 5, 16, 100, 200, 301, 325};
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            const int c = codes[rng() % 15];
            worldmap.get_tile(x, y)->change_type(c / 100, c % 100);
        }
    // Draws may hit the same tile twice, so 60 is an upper bound. Owners run from -1 (neutral) to
    // 3; the cast comes before the subtraction to keep it signed.
    for (int i = 0; i < 60; ++i) {
        _tile* t = worldmap.get_tile(rng() % SIZE, rng() % SIZE);
        t->change_type(SET_BUILDING, 1 + static_cast<int>(rng() % 4));
        t->change_owner(static_cast<int>(rng() % 5) - 1);
    }
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p] = _player();
        player[p].number = p % 3;
        player[p].team = p;
        player[p].tintcolor = player_color(p % 3, 0);
        // The HQs go to (5,5), (45,5), (5,45) and (45,45) for players 0 to 3, after the random
        // buildings so that none replaces them.
        _tile* hq = worldmap.get_tile(5 + 40 * (p % 2), 5 + 40 * (p / 2));
        hq->change_type(SET_BUILDING, B_HQ);
        hq->change_owner(p);
    }
    int placed = 0;
    // An occupied tile is drawn again without counting, so the loop ends at exactly 200 units,
    // dealt to the players in turn.
    while (placed < 200) {
        const int x = static_cast<int>(rng() % SIZE), y = static_cast<int>(rng() % SIZE);
        if (worldmap.get_tile(x, y)->unit_here() >= 0) continue;
        const int p = placed % NUM_PLAYERS;
        const int slot = player[p].create_unit(static_cast<int>(rng() % NUM_UNITS), x, y, p);
        _unit& u = player[p].unit[slot];
        u.ready = 1;
        // The steps 3, 5 and 7 share no factor with the four players, so each player gets some
        // units of every state.
        u.canmove = placed % 3 != 0;
        u.rotation = static_cast<int>(rng() % 256);
        if (placed % 5 == 0) u.health = 3.5f;
        if (placed % 7 == 0) u.attackdelay = 1;
        ++placed;
    }
    int burning = 0;
    while (burning < 50) {
        _tile* t = worldmap.get_tile(rng() % SIZE, rng() % SIZE);
        // Skipping tiles already alight makes it 50 different ones.
        if (t->burning) continue;
        t->burning = true;
        ++burning;
    }
    drawhooks = _drawhooks();
    drawhooks.player_in_turn = [] { return 0; };
    // Particles are only counted, and the count runs on across calls of build_world().
    drawhooks.particle = [](int, int, int) { ++particles_started; };
    drawqueue.reserve(4000);
}

} // namespace qf_bench
