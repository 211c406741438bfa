// Computer players' games: every shipped map (maps/*.map) with four computer
// players, the shipped unit table and the map's own profile, played through
// the game screen tick by tick from seed 3 for 20 rounds (each playing
// player's turn once a round) or to the game's end, set up as the
// computer-player soak test sets up its games. The game is played five
// times; a tick's time is its fastest of the five. The figures:
//   worst_ms, worst_cpu_ms  the slowest tick in wall time and in the thread's
//                           CPU time, with the round and player of the first;
//   play_min/median/max_ms  each play's own slowest tick in wall time, which
//                           takes in the scheduler's pauses on a shared
//                           machine;
// and, as the label, a hash of the world the game left, which is the same
// for every play (checked) and for any two builds that play the same game.
// Budget: a tick is 20 ms; a computer turn should keep every tick under 5 ms
// of it.
//
// The decision log goes to /dev/null, so the file system's pauses stay out
// of the figures. QF_SLOW_TICK_MS=n prints every tick over n ms.
// Run pinned, e.g.:
//   taskset -c 5 build/bench/ai_game_bench --benchmark_counters_tabular=true
#include "ai.h"
#include "bench_world.h"
#include "gamestate.h"
#include "logic.h"
#include "mouse.h"
#include "particles.h"
#include "settings.h"
#include "sidebar.h"
#include "src/computer_game.h"
#include "src/screen_env.h"
#include "startup.h"
#include "testutil.h"
#include "units.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qf_bench;

const int ROUNDS = 20; // a round: each playing player's turn once
const int PLAYS = 5;
const unsigned SEED = 3;

// The game screen once for the program: pictures made in memory, the
// shipped unit table, fonts and the window's sizes.
void build_screen() {
    static bool built = false;
    if (built) return;
    built = true;
    build_world(); // Allegro without a display, the world's picture sets
    qf_test::load_test_fonts();
    fill(statbmp, 15, 160, 64);
    fill(sidebarbmp, 16, 160, 64);
    fill(::mouse, 2, 16, 16);
    fill(explode1, 30);
    fill(nukeboom, 30, 128, 128);
    qf_test::game_screen_sizes();
    gameoptions.reset();
    set_config_file((std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini").c_str());
    load_army_settings();
    load_unit_settings();
    for (int t = 0; t < NUM_UNITS; ++t) fill(units[t], 60);
    fill(bigunits, NUM_UNITS, 80, 80);
    install_game_hooks();
}

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A hash of what the game left (cash, units, building owners), so runs of
// two builds show they played the same game.
uint32_t world_hash() {
    uint32_t h = 2166136261u;
    const auto mix = [&h](int v) {
        for (int i = 0; i < 4; ++i, v >>= 8) h = (h ^ uint32_t(v & 0xff)) * 16777619u;
    };
    for (const _player& p : player) {
        mix(p.playing);
        mix(p.cash);
        for (const _unit& u : p.unit)
            if (u.exists) {
                mix(u.type);
                mix(u.tilex);
                mix(u.tiley);
                mix(int(u.health * 100));
            }
    }
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x)
            if (worldmap.get_tile(x, y)->is_building()) mix(worldmap.get_tile(x, y)->owner);
    return h;
}

// One tick's times and where it fell.
struct _tick {
    double wall_ms, cpu_ms;
    int round, player;
};

struct _game {
    std::vector<_tick> ticks;
    int rounds = 0, turns = 0;
    uint32_t world = 0;
};

// One game of ROUNDS rounds (or to its end), every tick timed.
_game play(const std::string& map) {
    _game g;
    if (!qf_test::start_computer_game(map, SEED)) return g;
    int last = -1;
    while (g.rounds < ROUNDS) {
        qf_test::put_mouse(700, 590, 0);
        check_mouse_stuff();
        drawqueue.clear();
        const double c0 = thread_cpu_ms();
        const auto t0 = std::chrono::steady_clock::now();
        const int s = logic();
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        g.ticks.push_back({wall, thread_cpu_ms() - c0, g.rounds, game->pturn});
        if (s != STATUS_GAME) break;
        if (game->pturn != last) {
            if (last != -1) {
                ++g.turns;
                if (game->pturn <= last) ++g.rounds;
            }
            last = game->pturn;
        }
    }
    g.world = world_hash();
    return g;
}

// Each iteration plays the same game again. A tick's time is its fastest
// over the plays, which leaves out most of what other programs on the
// machine cost it; the worst tick is the slowest of those.
void BM_ComputerGame(benchmark::State& state, const std::string& map) {
    static qf_test::TempDir dir; // the log and the turn start's debug save
    if (access("qfdebug.txt", F_OK) != 0 && symlink("/dev/null", "qfdebug.txt") != 0) {
        state.SkipWithError("no symlink");
        return;
    }
    build_screen();
    // The log's echo on standard error would swamp the report.
    static FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    std::vector<_game> games;
    for (auto _ : state) {
        games.push_back(play(map));
        if (games.back().ticks.empty()) {
            state.SkipWithError("the map didn't load");
            return;
        }
        if (games.back().world != games[0].world ||
            games.back().ticks.size() != games[0].ticks.size()) {
            state.SkipWithError("the same seed played another game");
            return;
        }
    }
    const char* slow = std::getenv("QF_SLOW_TICK_MS");
    const double slow_ms = slow ? std::atof(slow) : 1e9;
    std::vector<_tick> fastest = games[0].ticks;
    for (const _game& g : games)
        for (size_t i = 0; i < fastest.size(); ++i) {
            fastest[i].wall_ms = std::min(fastest[i].wall_ms, g.ticks[i].wall_ms);
            fastest[i].cpu_ms = std::min(fastest[i].cpu_ms, g.ticks[i].cpu_ms);
        }
    _tick worst = fastest[0];
    double worst_cpu = 0;
    for (size_t i = 0; i < fastest.size(); ++i) {
        const _tick& t = fastest[i];
        if (t.wall_ms > worst.wall_ms) worst = t;
        worst_cpu = std::max(worst_cpu, t.cpu_ms);
        if (t.wall_ms > slow_ms)
            std::printf("%s round %d player %d tick %zu: %.2f ms, CPU %.2f ms\n", map.c_str(),
                        t.round, t.player, i, t.wall_ms, t.cpu_ms);
    }
    // Each play's own worst tick, as a single play would show it.
    std::vector<double> per_play;
    for (const _game& g : games) {
        double w = 0;
        for (const _tick& t : g.ticks) w = std::max(w, t.wall_ms);
        per_play.push_back(w);
    }
    std::sort(per_play.begin(), per_play.end());
    state.counters["worst_ms"] = worst.wall_ms;
    state.counters["worst_cpu_ms"] = worst_cpu;
    state.counters["round"] = worst.round;
    state.counters["player"] = worst.player;
    state.counters["play_min_ms"] = per_play.front();
    state.counters["play_median_ms"] = per_play[per_play.size() / 2];
    state.counters["play_max_ms"] = per_play.back();
    state.counters["rounds"] = games[0].rounds;
    state.counters["turns"] = games[0].turns;
    state.counters["ticks"] = double(fastest.size());
    char world[16];
    std::snprintf(world, sizeof world, "world %08x", games[0].world);
    state.SetLabel(world);
    drawqueue.clear();
}

const auto registered = [] {
    for (const std::string& m : qf_test::shipped_maps())
        benchmark::RegisterBenchmark(("BM_ComputerGame/" + m).c_str(), BM_ComputerGame, m)
            ->Iterations(PLAYS)
            ->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
