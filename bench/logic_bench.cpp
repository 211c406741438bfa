// One idle tick of the game screen with everything it draws: the map view,
// its 200 units, the sidebar and bottom bar, the minimap, the time left, the
// particles and the cursor; the logic around them is the idle state's
// checks (positions, derricks, the last team, explosions, defeat).
//
// The world is the benchmarks' 50 x 50 map with 200 units (bench_world.h) in
// the default 800 x 600 window. Budget: under 0.5 ms of the 20 ms tick.
#include "bench_world.h"
#include "logic.h"
#include "minimap.h"
#include "mouse.h"
#include "particles.h"
#include "settings.h"
#include "sidebar.h"
#include "src/screen_env.h"
#include "testutil.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qf_bench;

void build_screen() {
    // The log and the turn start's debug save go to a folder of their own.
    static qf_test::TempDir dir;
    build_world();
    qf_test::load_test_fonts();
    fill(statbmp, 15, 160, 64);
    fill(sidebarbmp, 16, 160, 64);
    fill(bigunits, NUM_UNITS, 80, 80);
    fill(::mouse, 2, 16, 16);
    SIDEBAR_WIDTH = 160;
    BOTTOMBAR_HEIGHT = 24;
    global.screen_width = 800;
    global.screen_height = 600;
    global.scroll_divider = 1;
    XTILES = 20;
    YTILES = 18;
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p].playing = player[p].everplaying = true;
        player[p].controller = HUMAN;
    }
    minimap.create(false);
    gameoptions.reset();
    gameoptions.time = 1 << 30;
    game = gamestate::getinstance();
    game->game_just_started = true;
    do_sidebar(0, nullptr, false, true);
    // The mouse rests over the middle of the view.
    qf_test::put_mouse(300, 300, 0);
    for (int i = 0; i < 1000 && (game->new_turn || game->state != NOTHING_HAPPENING); ++i) {
        drawqueue.clear();
        logic();
    }
}

void BM_IdleTick(benchmark::State& state) {
    build_screen();
    size_t commands = 0;
    for (auto _ : state) {
        check_mouse_stuff();
        drawqueue.clear();
        benchmark::DoNotOptimize(logic());
        commands = drawqueue.size();
    }
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["idle"] = game->state == NOTHING_HAPPENING ? 1 : 0;
    drawqueue.clear();
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
