// A turn start: what the first tick of a turn costs, from the camera and the
// announcement through income, derricks, cooldowns, Mechanics and repairs to
// the fire step, for a human player (whose turn start also queues the view).
//
// The world of the world-drawing benchmark (bench_world.h): 50 x 50 tiles,
// 60 buildings and four HQs, 200 units (some damaged, some cooling down, some
// Mechanics) and 50 burning tiles. Each iteration starts from the same
// world, restored outside the timing.
//
// Budget: a tick is 20 ms; a turn start, the heaviest tick of a turn, should
// take under 1 ms of it.
#include "bench_world.h"
#include "fire.h"
#include "gamestate.h"
#include "particles.h"
#include "settings.h"
#include "turn.h"
#include "units.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qf_bench;

// The shared world as a turn start meets it: everybody plays, with cash to
// repair with; one type is the Mechanic, and the types stand on ground, air
// and sea with fire resistances of their own.
void build_turn_world() {
    build_world();
    for (int t = 0; t < NUM_UNITS; ++t) {
        unitstats[t].basetype = static_cast<int16_t>(t % 3);
        unitstats[t]._price = 1000 + 100 * t;
        unitstats[t]._resist[ATTACK_FIRE] = static_cast<int16_t>(10 * t);
    }
    unitstats[3].name = "Mechanic";
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p].playing = true;
        player[p].cash = 20000;
        player[p].reapply_unitstats();
    }
    std::mt19937 rng(11);
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            _tile* t = worldmap.get_tile(x, y);
            if (t->burning) t->burnedfor = static_cast<int16_t>(rng() % 4);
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
}

void BM_TurnStart(benchmark::State& state) {
    build_turn_world();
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
