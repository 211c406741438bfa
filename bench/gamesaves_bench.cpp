// Saving and loading a game: the writer (text, then the atomic write with its
// flushes to the disk), the loader (the sandboxed run of the save, the shape
// check and the ten checked loader calls), and reading a slot's title.
//
// The world of the world-drawing benchmark (bench_world.h): 50 x 50 tiles,
// 60 buildings, 200 units and 50 burning tiles, four players in the game.
//
// Budget: the debug save is written at the start of every turn outside
// network games, so a save should stay well under a tick (20 ms), flushes
// included; a load and the nine titles of a slot list are once per screen and
// should stay under a frame's worth of a second (100 ms).
#include "bench_world.h"
#include "gamesaves.h"
#include "gamestate.h"
#include "luastate.h"
#include "testutil.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

namespace {

using namespace qf_bench;

// A folder of its own with the shipped script, and the world as a game in
// progress.
struct SaveWorld {
    qf_test::TempDir dir;
    SaveWorld() {
        build_world();
        mkdir("scripts", 0755);
        qf_test::write_file("scripts/gamesaves.lua", qf_test::read_file(std::string(QF_SOURCE_DIR) +
                                                                        "/scripts/gamesaves.lua"));
        for (int p = 0; p < NUM_PLAYERS; ++p) {
            player[p].playing = player[p].everplaying = true;
            player[p].team = p + 1;
            player[p].name = "Player " + std::to_string(p + 1);
        }
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x)
                if (worldmap.get_tile(x, y)->burning) worldmap.get_tile(x, y)->burnedfor = 1;
        worldmap.set_name("(4P) Bench");
        game = gamestate::getinstance();
        game->pturn = 2;
        game->techlevel = 3;
    }
};

SaveWorld& world() {
    static SaveWorld w;
    return w;
}

void BM_SaveGame(benchmark::State& state) {
    world();
    for (auto _ : state) benchmark::DoNotOptimize(save_game_to_file("Bench", "saves/game0.sav"));
    state.counters["bytes"] = static_cast<double>(qf_test::read_file("saves/game0.sav").size());
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state) {
    world();
    save_game_to_file("Bench", "saves/game1.sav");
    for (auto _ : state) {
        if (!load_game_from_file("saves/game1.sav")) state.SkipWithError("the save didn't load");
    }
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

void BM_ReadNineTitles(benchmark::State& state) {
    world();
    for (int i = 0; i < NUM_SAVE_SLOTS; ++i) save_game_to_file("Bench", save_slot_path(i));
    for (auto _ : state)
        for (int i = 0; i < NUM_SAVE_SLOTS; ++i)
            benchmark::DoNotOptimize(saved_game_title(save_slot_path(i)));
}
BENCHMARK(BM_ReadNineTitles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
