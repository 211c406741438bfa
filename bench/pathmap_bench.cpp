// Path maps on a 50 by 50 map: the game's least-cost search against the
// plain depth-first relaxation it replaces (the tests' reference), for every
// move type on open ground and in a maze of mixed terrain; and the path
// finder's walk back from the far corner.
//
// map 0: open ground the move type crosses at cost 1 (land for move types
// 0 to 4, sea for 5, shoal for 6).
// map 1: a maze: rows of impassable tiles every fifth row with gaps, the
// rest mixed terrain of that move type's element (plain, forest, land 4,
// river and shallow shoal on land; sea for ships, sea and shoal for landers).
#include "../tests/src/pathmap_reference.h"
#include "ai_path.h"
#include "map.h"
#include "movement.h"
#include "player.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {

const int SIZE = 50;

void build_map(int kind, int mtype) {
    worldmap = _map(SIZE, SIZE);
    for (_player& p : player) p = _player();
    player[0].number = 0;
    const int open = mtype == 5 ? 200 : mtype == 6 ? 301 : 3;
    // Land kind 4 and rivers stop tracks and wheels, shoal stops sea ships.
    static const int land[] = {3, 3, 3, 3, 2, 2, 20, 5, 301, 4, 100, 3};
    static const int sea[] = {200, 201, 205, 200};
    static const int shoal[] = {200, 301, 305, 324};
    std::mt19937 rng(2024);
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            int code = open;
            if (kind == 1) {
                if (y % 5 == 4)
                    code = (x + 3 * y) % 7 > 1 ? 601 : open; // walls with open gaps
                else if (mtype == 5)
                    code = sea[rng() % 4];
                else if (mtype == 6)
                    code = shoal[rng() % 4];
                else
                    code = land[rng() % 12];
            }
            worldmap.get_tile(x, y)->change_type(code / 100, code % 100);
        }
    worldmap.get_tile(0, 0)->change_type(open / 100, open % 100);
    worldmap.get_tile(SIZE - 1, SIZE - 1)->change_type(open / 100, open % 100);
}

void args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"map", "mtype"});
    for (int kind = 0; kind < 2; ++kind)
        for (int m = 0; m < NUM_MOVETYPES; ++m) b->Args({kind, m});
}

void BM_PathMapSearch(benchmark::State& state) {
    const int mtype = static_cast<int>(state.range(1));
    build_map(static_cast<int>(state.range(0)), mtype);
    for (auto _ : state) {
        worldmap.create_pathmap(0, mtype, 0, 0);
        benchmark::DoNotOptimize(worldmap.get_tile(SIZE - 1, SIZE - 1)->step);
    }
    state.counters["corner"] = worldmap.get_tile(SIZE - 1, SIZE - 1)->step;
}
BENCHMARK(BM_PathMapSearch)->Apply(args)->Unit(benchmark::kMicrosecond);

void BM_PathMapRecursion(benchmark::State& state) {
    const int mtype = static_cast<int>(state.range(1));
    build_map(static_cast<int>(state.range(0)), mtype);
    for (auto _ : state) {
        qf_ref::reference_pathmap(0, mtype, 0, 0, false, 0);
        benchmark::DoNotOptimize(worldmap.get_tile(SIZE - 1, SIZE - 1)->step);
    }
    state.counters["corner"] = worldmap.get_tile(SIZE - 1, SIZE - 1)->step;
}
BENCHMARK(BM_PathMapRecursion)->Apply(args)->Unit(benchmark::kMicrosecond);

// The walk back over a path map in place, from the far corner.
void BM_BestAipath(benchmark::State& state) {
    const int mtype = static_cast<int>(state.range(1));
    build_map(static_cast<int>(state.range(0)), mtype);
    worldmap.create_pathmap(0, mtype, 0, 0);
    size_t moves = 0;
    for (auto _ : state) {
        std::vector<_aipath> path = best_aipath(0, mtype, 0, 0, SIZE - 1, SIZE - 1);
        moves = path.size();
        benchmark::DoNotOptimize(path.data());
    }
    if (moves == 0) state.SkipWithError("no path to the far corner");
    state.counters["moves"] = static_cast<double>(moves);
}
BENCHMARK(BM_BestAipath)->Apply(args)->Unit(benchmark::kMicrosecond);

// What a move order costs: the path map and the path to the far corner.
void BM_PathMapAndPath(benchmark::State& state) {
    const int mtype = static_cast<int>(state.range(1));
    build_map(static_cast<int>(state.range(0)), mtype);
    for (auto _ : state) {
        worldmap.create_pathmap(0, mtype, 0, 0);
        std::vector<_aipath> path = best_aipath(0, mtype, 0, 0, SIZE - 1, SIZE - 1);
        benchmark::DoNotOptimize(path.data());
    }
}
BENCHMARK(BM_PathMapAndPath)->Apply(args)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
