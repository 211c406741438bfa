// The lobby server under load: build/qflobby as a real process with its
// default limits, 1,000 clients from this one process on raw non-blocking
// sockets that speak the library's frames and handshake themselves (not
// 1,000 library engines with a thread each). 50 of them host a game first;
// then the other 950 connect at once and log in as the game does (NAME,
// CVER, MOTD, an empty QLOB). Targets, from the server's design:
//   all joined and listed (MOTD, and a LOBD naming the 50 games) within 2 s;
//   the server's peak RSS under 64 MiB;
//   the server idle with everyone connected under 1% of a core.
// An extra figure: the server's CPU while every lobby client asks for the
// list every 2 s with its cache, as the lobby screen does. A client left
// unserved fails the run.
#include "lobbyserver/lobby_testutil.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lobby_test;
using Clock = std::chrono::steady_clock;

namespace {

const int HOSTS = 50;
const int CLIENTS = 1000;
const int JOINERS = CLIENTS - HOSTS;
const int MEASURE_S = 10;
// How long the burst may take; the clients it leaves waiting then connect
// again, a few at a time, for at most JOIN_LIMIT_MS (a client still unserved
// then ends the run).
const int BURST_LIMIT_MS = 10000;
const int JOIN_LIMIT_MS = 60000;

struct figures {
    bool ran = false;
    int served_2s = 0;    // joined and listed within 2 s of the burst
    int served_burst = 0; // by the end of the burst
    double burst_s = 0;
    std::string burst_states;
    double paced_s = 0; // the rest, 4 at a time
    int served = 0;
    double peak_rss_mib = 0;
    double idle_core_pct = 0;
    double idle_main_pct = 0;
    double steady_core_pct = 0;
    double steady_main_pct = 0;
} result;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct client {
    int fd = -1;
    enum { CONNECTING, HANDSHAKE, WAITING, DONE, FAILED } state = CONNECTING;
    std::string in, out;
    std::string name;
    bool motd = false, lobd = false;
    std::vector<lobby_cached> cache; // the games of its last list
};

// The joining clients, all in one epoll loop.
class crowd {
public:
    crowd(int port, int n) : port_(port), ep_(epoll_create1(0)), clients_(size_t(n)) {
        for (int i = 0; i < n; ++i) clients_[size_t(i)].name = "Joiner" + std::to_string(i);
    }
    ~crowd() {
        for (client& c : clients_)
            if (c.fd >= 0) close(c.fd);
        close(ep_);
    }

    int count(int state) const {
        int n = 0;
        for (const client& c : clients_) n += c.state == state;
        return n;
    }
    int done() const { return count(client::DONE); }
    int pending() const {
        return count(client::CONNECTING) + count(client::HANDSHAKE) + count(client::WAITING);
    }
    std::string states() const {
        return "handshaking " + std::to_string(count(client::HANDSHAKE)) + ", waiting " +
               std::to_string(count(client::WAITING)) + ", served " + std::to_string(done()) +
               ", closed " + std::to_string(int(clients_.size()) - done() - pending());
    }

    // Clients still under way are closed (they connect again in run).
    void give_up_pending() {
        for (client& c : clients_) {
            if (c.state == client::DONE || c.state == client::FAILED) continue;
            epoll_ctl(ep_, EPOLL_CTL_DEL, c.fd, nullptr);
            close(c.fd);
            c.fd = -1;
            c.state = client::FAILED;
        }
    }
    // All connect at once.
    void connect_all() {
        for (size_t i = 0; i < clients_.size(); ++i) open(i);
    }
    // Runs until every client is served, none is under way any more, or
    // timeout_ms pass. With in_flight > 0, clients that were closed connect
    // again, at most in_flight under way at a time.
    void run(int timeout_ms, int in_flight = 0) {
        const auto start = Clock::now();
        std::vector<epoll_event> ev(256);
        while (done() < int(clients_.size()) && ms_since(start) < timeout_ms) {
            if (in_flight > 0) {
                int busy = pending();
                for (size_t i = 0; i < clients_.size() && busy < in_flight; ++i)
                    if (clients_[i].state == client::FAILED) {
                        open(i);
                        ++busy;
                    }
            } else if (pending() == 0) {
                break;
            }
            int n = epoll_wait(ep_, ev.data(), int(ev.size()), 10);
            for (int k = 0; k < n; ++k)
                step(clients_[ev[size_t(k)].data.u32], ev[size_t(k)].events);
        }
    }

    // The served clients of one group of `groups` ask for the list with
    // their cache, as the lobby screen does; answers are read and dropped.
    void ask_group(int group, int groups) {
        for (size_t i = size_t(group); i < clients_.size(); i += size_t(groups)) {
            client& c = clients_[i];
            if (c.state != client::DONE) continue;
            c.out += frame(0, to_string(lobby_qlob(c.cache)));
            flush(c);
        }
    }
    void drain(int ms) {
        const auto start = Clock::now();
        std::vector<epoll_event> ev(256);
        while (ms_since(start) < ms) {
            int n = epoll_wait(ep_, ev.data(), int(ev.size()), 10);
            for (int k = 0; k < n; ++k) {
                client& c = clients_[ev[size_t(k)].data.u32];
                char buf[65536];
                while (recv(c.fd, buf, sizeof buf, 0) > 0) {
                }
                flush(c);
            }
        }
    }

private:
    void open(size_t i) {
        client& c = clients_[i];
        if (c.fd >= 0) close(c.fd);
        c = client{-1, client::CONNECTING, "", "", c.name, false, false, {}};
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port_));
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        epoll_event e{};
        e.events = EPOLLIN | EPOLLOUT;
        e.data.u32 = uint32_t(i);
        epoll_ctl(ep_, EPOLL_CTL_ADD, c.fd, &e);
    }

    void flush(client& c) {
        while (!c.out.empty()) {
            ssize_t w = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (w <= 0) break;
            c.out.erase(0, size_t(w));
        }
    }

    void step(client& c, uint32_t events) {
        if (events & (EPOLLERR | EPOLLHUP)) {
            c.state = client::FAILED;
            epoll_ctl(ep_, EPOLL_CTL_DEL, c.fd, nullptr);
            close(c.fd);
            c.fd = -1;
            return;
        }
        if (c.state == client::CONNECTING && (events & EPOLLOUT)) {
            c.out = join_frame();
            c.state = client::HANDSHAKE;
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.u32 = uint32_t(&c - clients_.data());
            epoll_ctl(ep_, EPOLL_CTL_MOD, c.fd, &e);
        }
        flush(c);
        if (!(events & EPOLLIN)) return;
        char buf[65536];
        ssize_t r;
        while ((r = recv(c.fd, buf, sizeof buf, 0)) > 0) c.in.append(buf, size_t(r));
        while (c.in.size() >= 6) {
            size_t len = size_t(uint8_t(c.in[4])) << 8 | uint8_t(c.in[5]);
            if (c.in.size() < 6 + len) break;
            const int module = uint8_t(c.in[3]);
            const std::string body = c.in.substr(6, len);
            c.in.erase(0, 6 + len);
            on_frame(c, module, body);
        }
    }

    void on_frame(client& c, int module, const std::string& body) {
        if (c.state == client::HANDSHAKE && module == 2) {
            c.state = client::WAITING;
            c.out += message_frame(TAG_NAME, c.name) + message_frame(TAG_CVER, LOBBY_VERSION) +
                     message_frame(TAG_MOTD) + message_frame(TAG_QLOB);
            flush(c);
            return;
        }
        if (module != 0 || body.size() < 4) return;
        const std::string tag = body.substr(0, 4);
        if (tag == TAG_MOTD) c.motd = true;
        lobby_list l;
        if (tag == TAG_LOBD && read_lobd(body.substr(4), l) && l.games.size() == size_t(HOSTS)) {
            c.lobd = true;
            c.cache.clear();
            for (const lobby_list::game& g : l.games)
                c.cache.push_back({g.record.name, lobby_record_crc(g.record)});
        }
        if (c.state == client::WAITING && c.motd && c.lobd) c.state = client::DONE;
    }

    int port_;
    int ep_;
    std::vector<client> clients_;
};

// The server's CPU while during() runs, in percent of a core, in all and
// in its main thread (the server's own loop).
double core_pct(const lobby_process& p, const std::function<void()>& during, double& main_pct) {
    const long t0 = p.cpu_ticks(), m0 = p.cpu_ticks(true);
    const auto start = Clock::now();
    during();
    const double s = ms_since(start) / 1000.0 * double(sysconf(_SC_CLK_TCK));
    main_pct = 100.0 * double(p.cpu_ticks(true) - m0) / s;
    return 100.0 * double(p.cpu_ticks() - t0) / s;
}

void raise_own_limit() {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
}

void BM_LobbyLoad(benchmark::State& state) {
    raise_own_limit();
    for (auto _ : state) {
        lobby_process server({"--probe-ports", "none", "--game-timeout", "600"});
        if (!server.ready()) {
            state.SkipWithError(("qflobby did not start: " + server.errors()).c_str());
            return;
        }
        // 50 games, on 16 x 16 maps so that the list of 50 fits one frame.
        std::vector<lobby_peer> hosts(HOSTS);
        for (int i = 0; i < HOSTS; ++i) {
            std::string motd;
            lobby_record r;
            r.players = 1;
            r.maxplayers = 4;
            r.mapw = r.maph = 16;
            r.data_set.assign(256, int8_t(i % 4));
            r.data_num.assign(256, int8_t(i % 9));
            r.mapname = "(4P) Map " + std::to_string(i);
            r.address = "127.0.0.1";
            VxBytes gupd;
            if (!hosts[size_t(i)].connect(server.port()) ||
                !hosts[size_t(i)].log_in("Host" + std::to_string(i)) ||
                !hosts[size_t(i)].wait_for(TAG_MOTD, motd) || !lobby_gupd_full(r, gupd) ||
                !hosts[size_t(i)].send(gupd)) {
                state.SkipWithError("a host was not served");
                return;
            }
        }
        if (!server.wait_log("(games: 50)", 10000)) {
            state.SkipWithError("the 50 games were not listed");
            return;
        }

        // The burst, as 950 players would arrive at once.
        const auto start = Clock::now();
        crowd joiners(server.port(), JOINERS);
        joiners.connect_all();
        joiners.run(2000);
        result.served_2s = joiners.done();
        joiners.run(BURST_LIMIT_MS);
        result.served_burst = joiners.done();
        result.burst_s = ms_since(start) / 1000.0;
        result.burst_states = joiners.states();
        state.SetIterationTime(result.burst_s);
        // Those the burst left closed come again, a few at a time, so that
        // the server's memory and idle cost are measured with all 1,000.
        const auto paced = Clock::now();
        if (result.served_burst < JOINERS) {
            joiners.give_up_pending();
            joiners.run(JOIN_LIMIT_MS, 4);
        }
        result.paced_s = ms_since(paced) / 1000.0;
        result.served = joiners.done();
        if (result.served < JOINERS) {
            state.SkipWithError((std::to_string(JOINERS - result.served) +
                                 " clients were not served (" + joiners.states() + ")")
                                    .c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3)); // past the busy window
        result.idle_core_pct = core_pct(
            server, [] { std::this_thread::sleep_for(std::chrono::seconds(MEASURE_S)); },
            result.idle_main_pct);

        // Every lobby client asks every 101 ticks (2.02 s), the clients
        // spread evenly over that time.
        result.steady_core_pct = core_pct(
            server,
            [&] {
                for (int tick = 0; tick < MEASURE_S * 50; tick += 5) {
                    joiners.ask_group(tick / 5 % 20, 20);
                    joiners.drain(100);
                }
            },
            result.steady_main_pct);
        result.peak_rss_mib = double(server.status_kib("VmHWM")) / 1024.0;
        result.ran = true;
    }
    state.counters["served_in_2s"] = result.served_2s;
    state.counters["served_by_burst"] = result.served_burst;
    state.counters["burst_s"] = result.burst_s;
    state.counters["clients_served"] = result.served + HOSTS;
    state.counters["peak_rss_MiB"] = result.peak_rss_mib;
    state.counters["idle_core_pct"] = result.idle_core_pct;
    state.counters["idle_main_thread_pct"] = result.idle_main_pct;
    state.counters["steady_lobby_core_pct"] = result.steady_core_pct;
    state.counters["steady_main_thread_pct"] = result.steady_main_pct;
}
BENCHMARK(BM_LobbyLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!result.ran) return 1;
    const bool all_in_burst = result.served_burst == JOINERS;
    auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
    std::printf("\nlobby load, %d clients (%d hosting first):\n", CLIENTS, HOSTS);
    std::printf("  joined and listed within 2 s: %d of %d (target all: %s)\n", result.served_2s,
                JOINERS, verdict(result.served_2s == JOINERS));
    std::printf("  the burst served %d of %d in %.2f s (then %s)\n", result.served_burst, JOINERS,
                result.burst_s, result.burst_states.c_str());
    if (result.served_burst < JOINERS)
        std::printf("  the other %d, connecting again 4 at a time: %.2f s\n",
                    JOINERS - result.served_burst, result.paced_s);
    std::printf("  server peak RSS: %.1f MiB (target 64 MiB: %s)\n", result.peak_rss_mib,
                verdict(result.peak_rss_mib < 64.0));
    std::printf("  server idle: %.2f%% of a core, of which its own loop %.2f%% "
                "(target 1%%: %s)\n",
                result.idle_core_pct, result.idle_main_pct, verdict(result.idle_core_pct < 1.0));
    std::printf("  server with every lobby client asking each 2 s: %.2f%% of a core, of which "
                "its own loop %.2f%%\n",
                result.steady_core_pct, result.steady_main_pct);
    if (!all_in_burst)
        std::printf("FAILED: %d clients were not served by the burst\n",
                    JOINERS - result.served_burst);
    return all_in_burst ? 0 : 1;
}
