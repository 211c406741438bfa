// Path maps on a 50 by 50 map: the game's least-cost search against the
// plain depth-first relaxation it replaces (the tests' reference), for every
// move type on open ground and in a maze of mixed terrain; the limited maps a
// move builds (limit 8, from a corner and from the centre) against a search
// that touches only the tiles it reaches, and with the backup and restore
// around it; and the path finder's walk back from the far corner.
//
// map 0: open ground the move type crosses at cost 1 (land for move types
// 0 to 4, sea for 5, shoal for 6).
// map 1: a maze: rows of impassable tiles every fifth row with gaps, the
// rest mixed terrain of that move type's element (plain, forest, land 4,
// river and shallow shoal on land; sea for ships, sea and shoal for landers).
#include "pathmap_reference.h"
#include "ai_path.h"
#include "map.h"
#include "movement.h"
#include "player.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>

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
    state.counters["corner"] = worldmap.get_tile(SIZE - 1, SIZE - 1)->get_step();
}
BENCHMARK(BM_PathMapSearch)->Apply(args)->Unit(benchmark::kMicrosecond);

void BM_PathMapRecursion(benchmark::State& state) {
    const int mtype = static_cast<int>(state.range(1));
    build_map(static_cast<int>(state.range(0)), mtype);
    for (auto _ : state) {
        qf_ref::reference_pathmap(0, mtype, 0, 0, false, 0);
        benchmark::DoNotOptimize(worldmap.get_tile(SIZE - 1, SIZE - 1)->step);
    }
    state.counters["corner"] = worldmap.get_tile(SIZE - 1, SIZE - 1)->get_step();
}
BENCHMARK(BM_PathMapRecursion)->Apply(args)->Unit(benchmark::kMicrosecond);

// The limited map of a move: limit 8, from the corner (0, 0) or the centre (25, 25).
const int MOVE_LIMIT = 8;

void limited_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"map", "mtype", "centre"});
    for (int kind = 0; kind < 2; ++kind)
        for (int m = 0; m < NUM_MOVETYPES; ++m)
            for (int centre = 0; centre < 2; ++centre) b->Args({kind, m, centre});
}

int start_of(const benchmark::State& state) {
    return state.range(2) ? SIZE / 2 : 0;
}

// The tiles a map gave a step, for the counters.
int reached() {
    int n = 0;
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) n += worldmap.get_tile(x, y)->step != UNREACHABLE;
    return n;
}

void BM_LimitedPathMap(benchmark::State& state) {
    const int mtype = static_cast<int>(state.range(1)), at = start_of(state);
    build_map(static_cast<int>(state.range(0)), mtype);
    for (auto _ : state) {
        worldmap.create_limited_pathmap(0, mtype, at, at, MOVE_LIMIT);
        benchmark::DoNotOptimize(worldmap.get_tile(at, at)->step);
    }
    state.counters["reached"] = reached();
}
BENCHMARK(BM_LimitedPathMap)->Apply(limited_args)->Unit(benchmark::kMicrosecond);

// A limited map that leaves the path map in place, as the computer players
// ask about one unit: backup, the limited map, restore. The backup and the
// restore still cost the whole map.
void BM_LimitedPathMapKeepingTheMap(benchmark::State& state) {
    const int mtype = static_cast<int>(state.range(1)), at = start_of(state);
    build_map(static_cast<int>(state.range(0)), mtype);
    worldmap.create_pathmap(0, mtype, SIZE - 1, SIZE - 1);
    for (auto _ : state) {
        worldmap.backup_pathmap();
        worldmap.create_limited_pathmap(0, mtype, at, at, MOVE_LIMIT);
        benchmark::DoNotOptimize(worldmap.get_tile(at, at)->get_step());
        worldmap.restore_pathmap();
    }
}
BENCHMARK(BM_LimitedPathMapKeepingTheMap)
    ->Args({0, 0, 0})
    ->Args({0, 0, 1})
    ->Args({1, 1, 1})
    ->ArgNames({"map", "mtype", "centre"})
    ->Unit(benchmark::kMicrosecond);

// The partner: a least-cost search (buckets of distances, a stamp per tile in
// place of clearing) that works out the cost of a tile when it first meets it
// and writes the steps of the tiles it reaches, and nothing else. What it
// costs is what reaching those tiles costs; it does not leave a whole path map
// (the other tiles' steps are not reset). Tiles are numbered y * 64 + x, so a
// tile's place is two bit operations away.
struct reaching_search {
    static const int BUCKETS = 16, ROW = 64;
    std::vector<uint32_t> stamp = std::vector<uint32_t>(ROW * SIZE, 0);
    std::vector<int16_t> cost = std::vector<int16_t>(ROW * SIZE);
    std::vector<int16_t> dist = std::vector<int16_t>(ROW * SIZE);
    std::vector<int> bucket[BUCKETS];
    uint32_t now = 0;

    void run(int plyr, int mtype, int sx, int sy, int limit) {
        ++now;
        const int army = player[plyr].number, team = player[plyr].team;
        auto meet = [&](int i) {
            stamp[i] = now;
            dist[i] = UNREACHABLE;
            const _tile& t = *worldmap.get_tile(i % ROW, i / ROW);
            int m = tile_moves_needed(t, mtype, army);
            const int ref = t.unit_here();
            if (ref >= 0 && ref_owner(ref) != plyr && player[ref_owner(ref)].team != team)
                m = UNREACHABLE;
            cost[i] = static_cast<int16_t>(m);
        };
        const int start = sy * ROW + sx;
        meet(start);
        dist[start] = 0;
        bucket[0].push_back(start);
        int pending = 1;
        for (int d = 0; pending > 0; ++d) {
            std::vector<int>& b = bucket[d % BUCKETS];
            for (size_t k = 0; k < b.size(); ++k) {
                const int i = b[k];
                --pending;
                if (dist[i] != d) continue;
                const int x = i % ROW, y = i / ROW;
                worldmap.get_tile(x, y)->step = static_cast<int16_t>(d);
                const bool open[4] = {x + 1 < SIZE, x > 0, y > 0, y + 1 < SIZE};
                const int next[4] = {i + 1, i - 1, i - ROW, i + ROW};
                for (int n = 0; n < 4; ++n) {
                    if (!open[n]) continue;
                    const int j = next[n];
                    if (stamp[j] != now) meet(j);
                    const int nd = d + cost[j];
                    if (nd > limit || nd >= dist[j]) continue;
                    dist[j] = static_cast<int16_t>(nd);
                    bucket[nd % BUCKETS].push_back(j);
                    ++pending;
                }
            }
            b.clear();
        }
    }
};

void BM_LimitedReachingOnly(benchmark::State& state) {
    const int mtype = static_cast<int>(state.range(1)), at = start_of(state);
    build_map(static_cast<int>(state.range(0)), mtype);
    reaching_search search;
    for (auto _ : state) {
        search.run(0, mtype, at, at, MOVE_LIMIT);
        benchmark::DoNotOptimize(worldmap.get_tile(at, at)->step);
    }
    state.counters["reached"] = reached();
}
BENCHMARK(BM_LimitedReachingOnly)->Apply(limited_args)->Unit(benchmark::kMicrosecond);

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
