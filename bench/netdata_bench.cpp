// Building and reading the game's largest messages, and reading a plain one.
//
// The map is the shipped 50 x 50 "Continent" with the shipped unit table, and
// 200 units (every roster full) on its land tiles; the production profile is
// filled. The map data message (14) is built as the host builds it for a
// joiner (model to record to level-9 stream) and read as a joiner reads it
// (inflate, check whole, replace the map and rosters). The tile data of a
// turn's start (25) is built as the host broadcasts it and taken over as a
// joiner applies it. A plain message is a purchase (31) and a move (43) read
// into their records.
//
// Budget: a tick is 20 ms. Each of the two big messages should build in under
// 2 ms and read in under 1 ms; a plain message should read in under 1 us.
//
// Run from the repository root: it reads maps/ and data/ from there.
#include "ai_profile.h"
#include "fire.h"
#include "map.h"
#include "netdata.h"
#include "netprotocol.h"
#include "networking.h"
#include "player.h"
#include "settings.h"
#include "tables.h"

#include <allegro.h>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>

namespace {

unsigned long sent_bytes = 0;

bool build_world() {
    static bool started = false;
    if (!started) {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        started = true;
    }
    set_config_file(SETTINGS_FILE);
    load_army_settings();
    load_unit_settings();
    if (NUM_UNITS < 1 || !worldmap.load("maps/Continent.map", true)) return false;
    worldmap.set_name("(4P) Continent");
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p].playing = true;
        player[p].number = p % NUM_ARMIES;
    }
    // Every roster full, on land tiles without a unit.
    int p = 0;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            if (t->set != SET_LAND || t->unit != -1 || player[p].first_free_slot() < 0) continue;
            player[p].create_unit((x + y) % NUM_UNITS, x, y, p);
            p = (p + 1) % NUM_PLAYERS;
        }
    for (int i = 0; i < NUM_UNITS; ++i) {
        theai.weight[i] = 10 * i;
        theai.limit[i] = i;
    }
    for (int i = 0; i < 40; ++i) {
        _tile* t = worldmap.get_tile(i, i % 50);
        t->burning = true;
        t->burnedfor = 2;
    }
    netsends.to_all = [](VxBytes& m) { sent_bytes = m.size(); };
    int units = 0;
    for (const _player& pl : player) units += pl.units_in_play();
    return units == 200;
}

VxBytes body_of(VxBytes m) {
    m.removeFront(1);
    return m;
}

void BM_MapDataBuild(benchmark::State& state) {
    if (!build_world()) return state.SkipWithError("the shipped map or tables are missing");
    for (auto _ : state) {
        VxBytes m = mapdata();
        benchmark::DoNotOptimize(m);
    }
    state.counters["bytes"] = double(mapdata().size());
}
BENCHMARK(BM_MapDataBuild)->Unit(benchmark::kMicrosecond);

void BM_MapDataRead(benchmark::State& state) {
    if (!build_world()) return state.SkipWithError("the shipped map or tables are missing");
    const VxBytes body = body_of(mapdata());
    for (auto _ : state) {
        net_mapdata m;
        benchmark::DoNotOptimize(read_mapdata(body, NUM_UNITS, m));
    }
}
BENCHMARK(BM_MapDataRead)->Unit(benchmark::kMicrosecond);

void BM_MapDataLoad(benchmark::State& state) {
    if (!build_world()) return state.SkipWithError("the shipped map or tables are missing");
    const VxBytes body = body_of(mapdata());
    for (auto _ : state) benchmark::DoNotOptimize(load_mapdata(body));
}
BENCHMARK(BM_MapDataLoad)->Unit(benchmark::kMicrosecond);

void BM_UpdatingTilesBuild(benchmark::State& state) {
    if (!build_world()) return state.SkipWithError("the shipped map or tables are missing");
    for (auto _ : state) broadcast_tiledata();
    state.counters["bytes"] = double(sent_bytes);
}
BENCHMARK(BM_UpdatingTilesBuild)->Unit(benchmark::kMicrosecond);

VxBytes tile_message() {
    std::vector<net_tilerecord> tiles;
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            const _tile* t = worldmap.get_tile(x, y);
            tiles.push_back({t->burning, t->burnedfor, t->set, t->number, t->owner});
        }
    return msg_updatingtiles(tiles);
}

void BM_UpdatingTilesRead(benchmark::State& state) {
    if (!build_world()) return state.SkipWithError("the shipped map or tables are missing");
    const VxBytes body = body_of(tile_message());
    const size_t count = size_t(worldmap.get_length()) * size_t(worldmap.get_height());
    for (auto _ : state) {
        std::vector<net_tilerecord> tiles;
        benchmark::DoNotOptimize(read_updatingtiles(body, count, tiles));
    }
}
BENCHMARK(BM_UpdatingTilesRead)->Unit(benchmark::kMicrosecond);

void BM_UpdatingTilesApply(benchmark::State& state) {
    if (!build_world()) return state.SkipWithError("the shipped map or tables are missing");
    const VxBytes body = body_of(tile_message());
    for (auto _ : state) benchmark::DoNotOptimize(get_tiledata(body));
}
BENCHMARK(BM_UpdatingTilesApply)->Unit(benchmark::kMicrosecond);

void BM_PlainRead(benchmark::State& state) {
    const net_bounds b{50, 50, 30};
    const VxBytes msg = msg_newunit({2, 7, 40, 12, 34000});
    const VxBytes body = body_of(msg);
    for (auto _ : state) {
        net_newunit u;
        benchmark::DoNotOptimize(net_long_enough(FROM_HOST, msg) && read_newunit(body, b, u));
        benchmark::DoNotOptimize(u);
    }
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kNanosecond);

void BM_MoveRead(benchmark::State& state) {
    const net_bounds b{50, 50, 30};
    const VxBytes msg = msg_client_moveunit({3, 4, {1, 1, 2, 2, 2, 3, 4, 1}});
    const VxBytes body = body_of(msg);
    for (auto _ : state) {
        net_move m;
        benchmark::DoNotOptimize(net_long_enough(FROM_JOINER, msg) &&
                                 read_client_moveunit(body, b, m));
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_MoveRead)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
