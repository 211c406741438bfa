// Computer players' games: every shipped map (maps/*.map) with four computer
// players, the shipped unit table and the map's own profile, played through
// the game screen tick by tick from seed 3 for 20 rounds (each playing
// player's turn once a round) or to the game's end, set up as the
// computer-player soak test sets up its games. Each tick is timed on its
// own; the figures are the worst tick of the game in wall time (worst_ms,
// which takes in the scheduler's pauses on a shared machine) and in the
// thread's CPU time (worst_cpu_ms), each with the round and player it fell
// in. Budget: a tick is 20 ms; a computer turn should keep every tick under
// 5 ms of it.
//
// The decision log goes to /dev/null, so the file system's pauses stay out
// of the figures. QF_SLOW_TICK_MS=n prints every tick over n ms of CPU time.
// Run pinned, e.g.:
//   taskset -c 5 build/bench/ai_game_bench --benchmark_repetitions=5
#include "ai.h"
#include "ai_profile.h"
#include "bench_world.h"
#include "fire.h"
#include "gamestate.h"
#include "logic.h"
#include "mapfile.h"
#include "mapscan.h"
#include "minimap.h"
#include "mouse.h"
#include "particles.h"
#include "settings.h"
#include "sidebar.h"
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
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qf_bench;

const int ROUNDS = 20; // a round: each playing player's turn once
const unsigned SEED = 3;

std::vector<std::string> shipped_maps() {
    std::vector<std::string> maps;
    const std::string dir = std::string(QF_SOURCE_DIR) + "/maps";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string f = e->d_name;
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".map") == 0)
                maps.push_back(f.substr(0, f.size() - 4));
        }
        closedir(d);
    }
    std::sort(maps.begin(), maps.end());
    return maps;
}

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
    SIDEBAR_WIDTH = 160;
    BOTTOMBAR_HEIGHT = 24;
    global.screen_width = 800;
    global.screen_height = 600;
    global.battle_animation = 0;
    global.scroll_divider = 1;
    XTILES = 20;
    YTILES = 18;
    gameoptions.reset();
    set_config_file((std::string(QF_SOURCE_DIR) + "/tools/tables/quillfront.ini").c_str());
    load_army_settings();
    load_unit_settings();
    for (int t = 0; t < NUM_UNITS; ++t) fill(units[t], 60);
    fill(bigunits, NUM_UNITS, 80, 80);
    install_game_hooks();
}

bool start_game(const std::string& map) {
    std::srand(SEED);
    p_effects.clear();
    boom.clear();
    for (_player& p : player) p = _player();
    if (!load_map(map, std::string(QF_SOURCE_DIR) + "/maps/" + map + ".map", true)) return false;
    load_ai_from_file(std::string(QF_SOURCE_DIR) + "/maps/" + map + ".ai");
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p].controller = AI;
        player[p].team = p;
        player[p].number = p % 3;
    }
    get_connected_beaches();
    get_teleports();
    minimap.create(false);
    worldmap.camera = _camera();
    game = gamestate::getinstance();
    game->game_just_started = true;
    game->loaded_from_file = false;
    game->unitselected = nullptr;
    do_sidebar(0, nullptr, false, true);
    return true;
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

struct _worst {
    double wall_ms = 0, cpu_ms = 0;
    int round = -1, player = -1;         // of the worst tick in wall time
    int cpu_round = -1, cpu_player = -1; // of the worst in CPU time
    int ticks = 0, rounds = 0, turns = 0;
    uint32_t world = 0;
};

// One game of ROUNDS rounds (or to its end), every tick timed.
_worst play(const std::string& map) {
    _worst w;
    if (!start_game(map)) return w;
    const char* slow = std::getenv("QF_SLOW_TICK_MS");
    const double slow_ms = slow ? std::atof(slow) : 1e9;
    int last = -1;
    while (w.rounds < ROUNDS) {
        qf_test::put_mouse(700, 590, 0);
        check_mouse_stuff();
        drawqueue.clear();
        const double c0 = thread_cpu_ms();
        const auto t0 = std::chrono::steady_clock::now();
        const int s = logic();
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        const double cpu = thread_cpu_ms() - c0;
        ++w.ticks;
        if (wall > w.wall_ms) {
            w.wall_ms = wall;
            w.round = w.rounds;
            w.player = game->pturn;
        }
        if (cpu > w.cpu_ms) {
            w.cpu_ms = cpu;
            w.cpu_round = w.rounds;
            w.cpu_player = game->pturn;
        }
        if (cpu > slow_ms)
            std::printf("%s round %d player %d tick %d: %.2f ms, CPU %.2f ms\n", map.c_str(),
                        w.rounds, game->pturn, w.ticks, wall, cpu);
        if (s != STATUS_GAME) break;
        if (game->pturn != last) {
            if (last != -1) {
                ++w.turns;
                if (game->pturn <= last) ++w.rounds;
            }
            last = game->pturn;
        }
    }
    w.world = world_hash();
    return w;
}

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
    _worst w;
    for (auto _ : state) {
        w = play(map);
        if (w.ticks == 0) {
            state.SkipWithError("the map didn't load");
            return;
        }
    }
    state.counters["worst_ms"] = w.wall_ms;
    state.counters["worst_cpu_ms"] = w.cpu_ms;
    state.counters["round"] = w.round;
    state.counters["player"] = w.player;
    state.counters["cpu_round"] = w.cpu_round;
    state.counters["cpu_player"] = w.cpu_player;
    state.counters["rounds"] = w.rounds;
    state.counters["turns"] = w.turns;
    state.counters["ticks"] = w.ticks;
    char world[16];
    std::snprintf(world, sizeof world, "world %08x", w.world);
    state.SetLabel(world);
    drawqueue.clear();
}

const auto registered = [] {
    for (const std::string& m : shipped_maps())
        benchmark::RegisterBenchmark(("BM_ComputerGame/" + m).c_str(), BM_ComputerGame, m)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics(
                "min",
                [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
            ->ComputeStatistics("max", [](const std::vector<double>& v) {
                return *std::max_element(v.begin(), v.end());
            });
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
