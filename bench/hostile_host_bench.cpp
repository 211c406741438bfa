// A joiner's memory while a hostile host sends a new turn (30 00), never the
// end of its synchronisation (27), and then messages of 60,000 bytes 80 times
// a second for 60 s of real time. The joiner ticks 50 times a second through
// the turn start's reader, as the game screen does. Compared against the
// bound a player may expect: the resident memory stays within 20 MB of its
// start (unbounded, it grew by 2-3 MB a second).
#include "bench_world.h"

#include "fire.h"
#include "gamestate.h"
#include "netplay.h"
#include "netprotocol.h"
#include "networking.h"

#include "src/room_peers.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

long resident_bytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void BM_HostileHostForSixtySeconds(benchmark::State& state) {
    qf_bench::build_world();
    game = gamestate::getinstance();
    game->reset();
    game->pturn = 1;
    global.netgame = true;
    init_networking();
    net.init(false);
    net.server = false;
    net.client_pnum = 1;
    MosuroEngine host;
    host.initialize();
    int port = -1;
    for (int tries = 0; tries < 5 && port < 0; ++tries) {
        const int p = net_test::free_port();
        if (host.enableTCPListen(p)) port = p;
    }
    const auto [mine, theirs] = qf_test::connect_engines(*net.engine, host, port);
    if (mine < 0) {
        state.SkipWithError("no connection");
        return;
    }
    net.thread = mine;
    VxBytes turn;
    turn.appendByte(NET_NEWTURN);
    turn.appendByte(0);
    host.sendTCP(theirs, turn);
    net_test::wait_until([] {
        netplayer();
        return game->pturn == 0;
    });
    VxBytes flood;
    flood.appendByte(NET_MOVEUNIT);
    for (int i = 1; i < 60000; ++i) flood.appendByte(1);

    using clock_type = std::chrono::steady_clock;
    for (auto _ : state) {
        const long before = resident_bytes();
        long most = before;
        int sent = 0;
        const auto start = clock_type::now();
        auto next_send = start, next_tick = start;
        while (clock_type::now() - start < std::chrono::seconds(60)) {
            const auto now = clock_type::now();
            if (now >= next_send) {
                if (host.isOpen(theirs)) {
                    host.sendTCP(theirs, flood);
                    ++sent;
                }
                next_send += std::chrono::microseconds(12500); // 80 a second
            }
            if (now >= next_tick) {
                sync_burning();
                most = std::max(most, resident_bytes());
                next_tick += std::chrono::milliseconds(20);
            }
            std::this_thread::sleep_until(std::min(next_send, next_tick));
        }
        state.counters["growth_MB"] = double(most - before) / (1024.0 * 1024.0);
        state.counters["sent"] = sent;
    }
    clear_held_host_messages();
    net.unload();
    net.thread = -1;
    global.netgame = false;
}
BENCHMARK(BM_HostileHostForSixtySeconds)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
