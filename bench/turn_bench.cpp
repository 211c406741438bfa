// A turn start: what the first tick of a turn costs, from the camera and the
// announcement through income, derricks, cooldowns, Mechanics and repairs to
// the fire step, for a human player (whose turn start also queues the view).
//
// The map is 50 x 50 tiles of mixed terrain with forest, 60 buildings of all
// four players and neutral ones, their HQs, 200 units (50 a player, some
// damaged, some cooling down, some Mechanics, capturing units on derricks)
// and 50 burning tiles. Pictures are made in memory with the data set's
// sizes. Each iteration starts from the same world, restored outside the
// timing.
//
// Budget: a tick is 20 ms; a turn start, the heaviest tick of a turn, should
// take under 1 ms of it.
#include "draw.h"
#include "fire.h"
#include "graphics.h"
#include "logic.h"
#include "map.h"
#include "particles.h"
#include "player.h"
#include "settings.h"
#include "tables.h"
#include "turn.h"
#include "unitdraw.h"

#include <allegro.h>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

const int SIZE = 50;

void fill(bitmapdat& s, int n, int w = 32, int h = 32) {
    s.destroy();
    for (int i = 0; i < n; ++i)
        s.b.push_back(std::make_unique<gfx::Bitmap>(w, h, gfx::Rgba(0.5f, 0.5f, 0.5f, 1.0f)));
    s.size = n;
}

void build_world() {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    fill(land, 21);
    fill(river, 16);
    fill(sea, 2, 96, 32);
    fill(shoal, 26);
    fill(buildings, 5);
    fill(special, 2);
    fill(glb, 59);
    init_tile_animations();

    NUM_UNITS = 10;
    for (int t = 0; t < NUM_UNITS; ++t) {
        unitstats[t] = unitprops();
        unitstats[t].name = "Type " + std::to_string(t);
        unitstats[t]._move = 4;
        unitstats[t].movetype = static_cast<int16_t>(t % 4);
        unitstats[t].basetype = static_cast<int16_t>(t % 3);
        unitstats[t].attacktype = 1;
        unitstats[t]._price = 1000 + 100 * t;
        unitstats[t]._resist[ATTACK_FIRE] = static_cast<int16_t>(10 * t);
        unitstats[t].cancapture = t == 0;
        fill(units[t], 20);
    }
    unitstats[3].name = "Mechanic";
    for (_armystats& a : armystats) {
        a = _armystats();
        a.pricefraction = 100;
        for (int k = 0; k < 3; ++k) a.attackfraction[k] = a.resistfraction[k] = 100;
    }

    worldmap = _map(SIZE, SIZE);
    std::mt19937 rng(7);
    static const int codes[] = {3, 3, 3, 2, 2, 2, 2, 4, 0, 1, 5, 16, 100, 200, 301};
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            const int c = codes[rng() % 15];
            worldmap.get_tile(x, y)->change_type(c / 100, c % 100);
        }
    for (int i = 0; i < 60; ++i) {
        _tile* t = worldmap.get_tile(rng() % SIZE, rng() % SIZE);
        t->change_type(SET_BUILDING, 1 + static_cast<int>(rng() % 4));
        t->change_owner(static_cast<int>(rng() % 5) - 1);
    }
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p] = _player();
        player[p].playing = true;
        player[p].number = p % 3;
        player[p].team = p;
        player[p].cash = 20000;
        player[p].tintcolor = player_color(p % 3, 0);
        _tile* hq = worldmap.get_tile(5 + 40 * (p % 2), 5 + 40 * (p / 2));
        hq->change_type(SET_BUILDING, B_HQ);
        hq->change_owner(p);
    }
    int placed = 0;
    while (placed < 200) {
        const int x = static_cast<int>(rng() % SIZE), y = static_cast<int>(rng() % SIZE);
        const _tile* t = worldmap.get_tile(x, y);
        if (t->unit_here() >= 0) continue;
        const int p = placed % NUM_PLAYERS;
        // Capturing units hold the derricks they stand on.
        const int type = t->is_building(B_DERRICK) ? 0 : static_cast<int>(rng() % NUM_UNITS);
        const int slot = player[p].create_unit(type, x, y, p);
        _unit& u = player[p].unit[slot];
        if (placed % 5 == 0) u.health = 3.5f;
        if (placed % 7 == 0) u.attackdelay = 2;
        ++placed;
    }
    int burning = 0;
    while (burning < 50) {
        _tile* t = worldmap.get_tile(rng() % SIZE, rng() % SIZE);
        if (t->burning) continue;
        t->burning = true;
        t->burnedfor = static_cast<int16_t>(rng() % 4);
        ++burning;
    }

    game = gamestate::getinstance();
    game->pturn = 0;
    game->cashturns = 30;
    gameoptions.reset();
    global.screen_width = 800;
    global.screen_height = 600;
    global.netgame = false;
    global.sound = false;
    XTILES = 20;
    YTILES = 18;
    unitevents.explode = init_explode;
    drawhooks = _drawhooks();
    drawqueue.reserve(4000);
}

void BM_TurnStart(benchmark::State& state) {
    build_world();
    const _map start_map = worldmap;
    _player start_players[NUM_PLAYERS];
    for (int p = 0; p < NUM_PLAYERS; ++p) start_players[p] = player[p];
    std::srand(5);
    for (auto _ : state) {
        state.PauseTiming();
        worldmap = start_map;
        for (int p = 0; p < NUM_PLAYERS; ++p) player[p] = start_players[p];
        drawqueue.clear();
        clear_particles();
        boom.clear();
        game->new_turn = true;
        game->state = NOTHING_HAPPENING;
        state.ResumeTiming();
        init_logic();
        benchmark::DoNotOptimize(drawqueue.data());
    }
    state.counters["commands"] = static_cast<double>(drawqueue.size());
    state.counters["particles"] = static_cast<double>(p_effects.size());
    drawqueue.clear();
    clear_particles();
}
BENCHMARK(BM_TurnStart)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
