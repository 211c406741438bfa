// One tick of the hosting screen with three named joiners in the room and
// chat flowing: each joiner sends a line every tick, so the host relays up to
// three lines a tick besides reading the game connections. Headless: the draw
// queue is built and cleared, never replayed. The joiners are raw engines of
// this process over loopback; their sockets and the host's are the library's
// threads, outside the measured logic only in so far as they run beside it.
//
// Budget: under 0.5 ms of logic a tick (a tick is 20 ms).
#include "hostslots.h"
#include "maplist.h"
#include "netprotocol.h"
#include "networkhost.h"
#include "player.h"

#include "src/room_peers.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

namespace {

int listen_free(MosuroEngine* e) {
    for (int tries = 0; tries < 5; ++tries) {
        const int p = net_test::free_port();
        if (e->enableTCPListen(p)) return p;
    }
    return -1;
}

void write_map() {
    mkdir("maps", 0755);
    std::string s = "6\n4\n4\n";
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            s += y == 0 && x < 4 ? "400 " + std::to_string(x) + " " : "3 -1 ";
        s += "\n";
    }
    qf_test::write_file("maps/Four.map", s + "-1\n");
}

void BM_HostingTick(benchmark::State& state) {
    qf_test::TempDir dir;
    qf_test::room_screen();
    write_map();
    refresh_maplist();
    global.netname = "Host";
    init_networking();
    net.init(true);
    const int gport = listen_free(net.engine.get()), cport = listen_free(net.chatengine.get());
    net.lobbythread = -1;
    net_hostgame();
    qf_test::raw_link game[3], chat[3];
    for (int j = 0; j < 3; ++j) {
        game[j].start(gport);
        qf_test::run_until([] { net_hostgame(); }, [&] { return game[j].poll(); });
        chat[j].start(cport);
        qf_test::run_until([] { net_hostgame(); }, [&] { return chat[j].poll(); });
        game[j].send(msg_client_playerdata("Joiner" + std::to_string(j)));
    }
    qf_test::run_until([] { net_hostgame(); },
                       [] {
                           for (int j = 1; j <= 3; ++j)
                               if (player[j].name.empty()) return false;
                           return clients.size() == 3 && clients[2].chatthread >= 0;
                       });
    if (clients.size() != 3) state.SkipWithError("the joiners didn't all come in");
    long n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        VxBytes m;
        for (int j = 0; j < 3; ++j) {
            while (game[j].take(m)) {
            }
            while (chat[j].take(m)) {
            }
            VxBytes line;
            line.appendString("Joiner" + std::to_string(j) + ": line " + std::to_string(n));
            chat[j].send(line);
        }
        ++n;
        drawqueue.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(net_hostgame());
    }
    net.unload();
    maplist.clear();
    mapfiles.clear();
    clients.clear();
    qf_test::leave_room_screen();
}
BENCHMARK(BM_HostingTick)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

BENCHMARK_MAIN();
