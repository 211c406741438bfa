// Building the draw queue of the world view, and rebuilding the minimap.
//
// The map is 50 x 50 tiles of mixed terrain (plains, forest, roads, animated
// sea, a river, buildings of all four players and neutral ones, their HQs
// glowing), with 200 units (50 a player, standing, some damaged, some
// walking) and 50 burning tiles. Pictures are made in memory with the data
// set's sizes: queueing a command doesn't look at pixels. Particles are
// counted through the drawing's hook only; the particles' own movement and
// drawing are measured with the particle module.
//
// Budget: a tick is 20 ms; the world's queue should take under 0.5 ms of it
// for a view of the whole map, and a minimap rebuild under 1 ms.
#include "bench_world.h"
#include "mapdraw.h"
#include "minimap.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qf_bench;

// view 0: the whole map (a 50 x 50 view, every tile and unit queued);
// view 1: the default 800 x 600 window (20 x 18 tiles, scrolled into the map).
void BM_WorldQueue(benchmark::State& state) {
    build_world();
    const bool whole = state.range(0) == 0;
    XTILES = whole ? SIZE : 20;
    YTILES = whole ? SIZE : 18;
    worldmap.camera.jump_to(whole ? 0 : 15, whole ? 0 : 16);
    particles_started = 0;
    size_t commands = 0;
    for (auto _ : state) {
        drawqueue.clear();
        worldmap.draw(true);
        commands = drawqueue.size();
        benchmark::DoNotOptimize(drawqueue.data());
    }
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["particles/tick"] =
        static_cast<double>(particles_started) / static_cast<double>(state.iterations());
    drawqueue.clear();
}
BENCHMARK(BM_WorldQueue)->ArgName("view")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MinimapCreate(benchmark::State& state) {
    build_world();
    for (auto _ : state) {
        minimap.create(false);
        benchmark::DoNotOptimize(minimap.bmp.pixels().data());
    }
}
BENCHMARK(BM_MinimapCreate)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
