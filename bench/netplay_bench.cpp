// The host's handling of one joiner's move order in a network game: taking
// the message off the connection, checking it (the unit's limited path map,
// the walk's steps and costs, its end), starting the walk and queueing the
// relay to both joiners. The world is the benchmarks' 50 x 50 map with 200
// units; the two joiners are raw engines of this process over loopback. The
// world is put back and the order's arrival awaited outside the timing.
//
// Budget: under 1 ms an order (a tick is 20 ms).
#include "bench_world.h"

#include "camera.h"
#include "fire.h"
#include "logic.h"
#include "movement.h"
#include "netplay.h"
#include "netprotocol.h"
#include "networking.h"
#include "settings.h"

#include "src/room_peers.h"

#include <benchmark/benchmark.h>
#include <thread>

namespace {

// A unit of player 1 that can walk one step right onto free ground.
_unit* walker() {
    for (_unit& u : player[1].unit) {
        if (u.exists != 1 || !u.canmove) continue;
        worldmap.create_limited_pathmap(1, unit_movetype(u), u.tilex, u.tiley, u.move + 1);
        const _tile* t = worldmap.get_tile(u.tilex + 1, u.tiley);
        if (t && t->unit_here() < 0 && t->step <= u.move) return &u;
    }
    return nullptr;
}

// The host of a network game on the benchmarks' world, player 1 in turn,
// with two joiners' raw engines connected over loopback in client slots 0
// and 1. False when they couldn't connect.
bool host_with_two_joiners(qf_test::raw_link (&peer)[2]) {
    qf_bench::build_world();
    game = gamestate::getinstance();
    game->reset();
    game->pturn = 1;
    game->state = NOTHING_HAPPENING;
    XTILES = 20;
    YTILES = 18;
    global.netgame = true;
    init_networking();
    net.init(true);
    net.server = true;
    int port = -1;
    for (int tries = 0; tries < 5 && port < 0; ++tries) {
        const int p = net_test::free_port();
        if (net.engine->enableTCPListen(p)) port = p;
    }
    for (int j = 0; j < 2; ++j) {
        peer[j].start(port);
        net_test::wait_until([&] {
            for (int t = 0; t < NET_GAME_SLOTS; ++t) net.engine->acceptClient(t);
            return peer[j].poll();
        });
    }
    net_test::wait_until([] {
        int n = 0;
        for (int t = 0; t < NET_GAME_SLOTS; ++t) n += net.engine->isConnected(t);
        return n == 2;
    });
    int k = 0;
    for (int t = 0; t < NET_GAME_SLOTS && k < 2; ++t)
        if (net.engine->isConnected(t)) net.clientthread[k++] = t;
    return k == 2;
}

void BM_HostTakesAMoveOrder(benchmark::State& state) {
    qf_test::TempDir dir;
    qf_test::raw_link peer[2];
    const bool joined = host_with_two_joiners(peer);
    // Both may send: each order is answered to all, whoever is slot 0.
    _unit* u = walker();
    if (!u || !joined) {
        state.SkipWithError("no walker or no joiners");
        return;
    }
    const _map world = worldmap;
    _player rosters[NUM_PLAYERS];
    for (int p = 0; p < NUM_PLAYERS; ++p) rosters[p] = player[p];
    net_move order;
    order.x = u->tilex;
    order.y = u->tiley;
    order.steps = {DIR_RIGHT};
    long missed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        worldmap = world;
        for (int p = 0; p < NUM_PLAYERS; ++p) player[p] = rosters[p];
        game->state = NOTHING_HAPPENING;
        game->unitselected = nullptr;
        // The camera's trip to the last walk's start ends first.
        for (int i = 0; i < 400; ++i) netplayer();
        VxBytes m;
        for (qf_test::raw_link& p : peer)
            while (p.take(m)) {
            }
        // Sent by the joiner in client slot 0 (player 1, in turn).
        for (qf_test::raw_link& p : peer) {
            VxBytes msg = msg_client_moveunit(order);
            p.send(msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state.ResumeTiming();
        netplayer();
        state.PauseTiming();
        if (game->state != UNIT_MOVING) ++missed;
        // The other joiner's copy, out of turn, is answered and dropped.
        for (int i = 0; i < 3; ++i) {
            game->state = NOTHING_HAPPENING;
            netplayer();
        }
        state.ResumeTiming();
    }
    state.counters["missed"] = double(missed);
    if (missed) state.SkipWithError("an order wasn't taken in time");
    net.unload();
    for (int& t : net.clientthread) t = -1;
    global.netgame = false;
}
BENCHMARK(BM_HostTakesAMoveOrder)->Unit(benchmark::kMicrosecond)->Iterations(500);

// A turn's start-of-turn synchronisation with no unit in a fire: the host
// updates the fires and sends every tile and the end of the sync; timed
// until the second joiner has both. A joiner reads one message a tick, so at
// 50 ticks a second the sync takes the counted ticks times 20 ms on top.
void BM_TurnSync(benchmark::State& state) {
    qf_test::TempDir dir;
    qf_test::raw_link peer[2];
    if (!host_with_two_joiners(peer)) {
        state.SkipWithError("no joiners");
        return;
    }
    for (int y = 0; y < worldmap.get_height(); ++y)
        for (int x = 0; x < worldmap.get_length(); ++x) {
            _tile* t = worldmap.get_tile(x, y);
            if (t->unit_here() >= 0) t->burning = false;
        }
    const _map world = worldmap;
    long messages = 0, rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        worldmap = world;
        VxBytes m;
        for (qf_test::raw_link& p : peer)
            while (p.take(m)) {
            }
        state.ResumeTiming();
        sync_burning();
        for (qf_test::raw_link& p : peer) {
            bool done = false;
            while (!done) {
                if (!p.take(m)) continue;
                ++messages;
                done = m.getByte(0) == NET_FINISHEDSYNC;
            }
        }
        ++rounds;
    }
    const double ticks = double(messages) / double(2 * rounds);
    state.counters["joiner_ticks"] = ticks;
    state.counters["ms_at_50Hz"] = ticks * 20.0;
    net.unload();
    for (int& t : net.clientthread) t = -1;
    global.netgame = false;
}
BENCHMARK(BM_TurnSync)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

BENCHMARK_MAIN();
