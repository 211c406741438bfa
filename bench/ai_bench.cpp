// One computer unit's decision: its full path map and its plan by the
// ordered rules (the driver's thinking steps), on the shipped 50 x 50 map
// "Continent" with the shipped unit table and 200 units (50 a player, the
// map's own and more placed on free tiles they may stand on). Each iteration
// takes the next unit of player 0 in turn, so the figure is the mean over
// the kinds of unit. Budget: under 2 ms, a tenth of a tick.
//
// BM_FloodFromBeaches: the first friendly and enemy building a lander's
// search meets from every beach tile of the same map, for every player (the
// searches the computer players' sea moves ask); the figure is a search's
// mean, worst_us the slowest one.
#include "ai.h"
#include "ai_profile.h"
#include "ai_query.h"
#include "ai_query_internal.h"
#include "ai_rules.h"
#include "ai_rules_internal.h"
#include "allegro_env.h"
#include "debuglog.h"
#include "gamestate.h"
#include "map.h"
#include "mapfile.h"
#include "mapscan.h"
#include "movement.h"
#include "player.h"
#include "tables.h"
#include "testutil.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool build() {
    qf_test::start_allegro_headless();
    set_config_file((std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini").c_str());
    load_army_settings();
    load_unit_settings();
    if (!load_map("Continent", std::string(QF_SOURCE_DIR) + "/maps/Continent.map", true))
        return false;
    load_ai_from_file(std::string(QF_SOURCE_DIR) + "/maps/Continent.ai");
    std::mt19937 rng(11);
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p].playing = true;
        player[p].team = p;
        player[p].controller = AI;
        for (int tries = 0; tries < 20000 && player[p].units_in_play() < MAX_ROSTER; ++tries) {
            const int x = int(rng() % 50), y = int(rng() % 50), t = int(rng() % NUM_UNITS);
            if (any_unit_here(x, y) >= 0 || moves_needed(unitstats[t].movetype, x, y, p) >= 9999)
                continue;
            player[p].create_unit(t, x, y, p);
        }
        player[p].ready_units();
    }
    get_connected_beaches();
    get_teleports();
    game = gamestate::getinstance();
    return true;
}

// state.range(0) 1: the debug log is a real file, opened for every line as
// in play; 0: it is /dev/null, which leaves the decision alone (the spikes in
// worst_us with a file are the file system's).
void BM_UnitDecision(benchmark::State& state) {
    qf_test::TempDir dir; // the decision log goes here
    if (state.range(0) == 0 && symlink("/dev/null", "qfdebug.txt") != 0) {
        state.SkipWithError("no symlink");
        return;
    }
    if (!build()) {
        state.SkipWithError("Continent.map didn't load");
        return;
    }
    // The log's echo on standard error would swamp the report.
    std::freopen("/dev/null", "w", stderr);
    int units = 0;
    for (int p = 0; p < NUM_PLAYERS; ++p) units += player[p].units_in_play();
    do_ai(0, true);
    aiturn.HQ_threat = false;
    int slot = 0;
    double worst = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        do {
            slot = (slot + 1) % MAX_ROSTER;
        } while (!player[0].unit[slot].exists);
        _unit& u = player[0].unit[slot];
        worldmap.create_pathmap(0, unit_movetype(u), u.tilex, u.tiley);
        aiturn.targets.clear();
        aiturn.need_transport.clear();
        benchmark::DoNotOptimize(ponder_action(u));
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count();
        if (us > worst) worst = us;
    }
    state.counters["units"] = units;
    // The slowest single decision in wall time: on a shared machine it takes
    // in the scheduler's pauses too (each unit's fastest of several runs stays
    // under 0.3 ms).
    state.counters["worst_us"] = worst;
}
BENCHMARK(BM_UnitDecision)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FloodFromBeaches(benchmark::State& state) {
    qf_test::TempDir dir;
    if (symlink("/dev/null", "qfdebug.txt") != 0 || !build()) {
        state.SkipWithError("Continent.map didn't load");
        return;
    }
    std::vector<_loc> origins;
    for (const _connectedlocs& g : beaches)
        origins.insert(origins.end(), g.loc.begin(), g.loc.end());
    size_t next = 0;
    double worst = 0;
    for (auto _ : state) {
        const _loc& o = origins[next / NUM_PLAYERS % origins.size()];
        const int p = int(next++ % NUM_PLAYERS);
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(reachable_friendly_building(p, 4, o.x, o.y));
        benchmark::DoNotOptimize(reachable_enemy_building(p, 4, o.x, o.y, true));
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count();
        if (us > worst) worst = us;
    }
    state.counters["origins"] = double(origins.size());
    state.counters["worst_us"] = worst;
}
BENCHMARK(BM_FloodFromBeaches)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
