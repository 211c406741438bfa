// The connection engine against its baseline: a bare TCP socket pair
// carrying the same 6-byte framing, which is what the engine adds its
// threads, buffers and handshake to. Our reader busy-polls, so its round
// trips are weighed against a TCP partner that busy-polls as well
// (non-blocking in a spin); partners that wait as their users wait
// (blocking TCP with TCP_NODELAY on and off) are measured beside it, with
// the CPU each side used, but no ratio weighs a spinning side against a
// sleeping one. Every TCP partner reads with one recv into a buffer of its
// own and takes the frames out of it, as a real reader would; every reader
// keeps its buffers from message to message and puts each message into the
// caller's string. Streams send back to back: every 64 messages our sender
// waits while more than 4 MiB is queued, the TCP partner's blocking send
// waits as its socket's window fills.
// Each run forks a peer process. Placement, the name's second part: "each"
// pins the two processes with all their threads to one CPU each, "pair"
// lets both share two CPUs, "free" leaves them unpinned, as the game runs
// (QF_BENCH_CPUS="a,b", default "0,1", names the CPUs). In round trips our
// reader spins without yielding between polls, as the spinning partners do,
// unless QF_BENCH_YIELD is set; a stream's reader yields between polls, as
// the stream partners' readers wait (a spinning one would keep the sender's
// socket thread off a CPU they share).
// Counters: round-trip p50/p99/max in microseconds with the CPU each side
// used meanwhile (percent of a core), stream rates, and the CPU that idle
// connections use. After the runs, a table gives per placement and size our
// p50 against the spinning partners' (min/median/max over the repetitions,
// --benchmark_repetitions), the ratio of the medians and the CPU per side.
// EmptyPoll times one turn of a spinning reader's wait that finds nothing, ours
// (getMessage, then isConnected) against raw TCP's non-blocking recv: a
// message that arrives is noticed half such a turn late on average, at each
// end of a round trip.
// Every wait has a deadline and the peer an alarm, so a run always finishes.
#include "Varnex/Varnex.h"
#include "libvnx/mosuro/MosuroEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// ---- the one small interface every transport implements -------------------

class Link {
public:
    virtual ~Link() = default;
    virtual void send(const std::string& body) = 0;
    // Waits for the next message (as the transport waits best).
    virtual bool recv(std::string& body) = 0;
    // Lets queued data drain before more is sent (stream runs).
    virtual void throttle() {}
    // Sends what is queued now: a last message must not wait for a next call.
    virtual void flush() {}
    // Holds the connection without traffic, as an idle application would.
    virtual void idle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

enum class Kind { MOSURO, RAW_NODELAY, RAW_NAGLE, RAW_SPIN };
// What one turn of a reader's wait found.
enum class Turn { MESSAGE, NOTHING, CLOSED };
enum class Placement { EACH, PAIR, FREE };

// Longest wait for one message: past it the run reports the peer lost.
constexpr auto RECV_DEADLINE = std::chrono::seconds(10);

// The deadline of one wait, read from the clock only once the wait begins:
// a message that is already there costs no clock read, with every transport.
class Deadline {
public:
    bool passed() {
        const auto now = Clock::now();
        if (end == Clock::time_point{}) end = now + RECV_DEADLINE;
        return now > end;
    }

private:
    Clock::time_point end{};
};

cpu_set_t startMask; // the CPUs the program was started on
Placement placement = Placement::EACH;
bool yieldBetweenPolls = std::getenv("QF_BENCH_YIELD") != nullptr;

int cpuOf(int which) {
    const char* env = std::getenv("QF_BENCH_CPUS");
    std::string s = env ? env : "0,1";
    size_t comma = s.find(',');
    return std::atoi((which == 0 ? s.substr(0, comma) : s.substr(comma + 1)).c_str());
}

// Places the calling process (0 the client, 1 the peer) before its engine's
// threads exist, so they inherit it.
void pin(int which) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (placement == Placement::EACH) {
        CPU_SET(cpuOf(which), &set);
    } else if (placement == Placement::PAIR) {
        CPU_SET(cpuOf(0), &set);
        CPU_SET(cpuOf(1), &set);
    } else {
        set = startMask;
    }
    sched_setaffinity(0, sizeof set, &set);
}

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// CPU seconds this process (all its threads) has used.
double cpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The CPU a process uses over a stretch of wall time, in percent of a core.
class CpuMeter {
public:
    CpuMeter() : cpu(cpuSeconds()), start(Clock::now()) {}
    double percent() const {
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        return wall > 0 ? 100.0 * (cpuSeconds() - cpu) / wall : 0;
    }

private:
    double cpu;
    Clock::time_point start;
};

// ---- this library's engine pair ---------------------------------------------

class MosuroLink : public Link {
public:
    MosuroLink(bool server, int port) : engine(options()) {
        engine.setMaxConnections(6);
        engine.setBufferSize(2000); // the game engine's store
        engine.initialize();
        if (server) {
            engine.enableTCPListen(port);
            while (slot < 0)
                for (int t = 0; t < 6 && slot < 0; ++t)
                    if (engine.acceptClient(t)) slot = t;
        } else {
            int idx;
            for (;;) {
                engine.connectToHost("127.0.0.1", port);
                int r;
                while ((r = engine.checkConnection(idx)) == VX_BUSYUNREACHABLE) {
                }
                if (r >= 0) {
                    slot = r;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    void send(const std::string& body) override {
        VxBytes m;
        m.appendString(body);
        engine.sendTCP(slot, m);
    }
    // The message buffer is kept from call to call, as the lobby server
    // keeps its own, so the engine hands its block back for the next read;
    // the bytes go into the caller's string as the TCP partners put theirs.
    bool recv(std::string& body) override {
        // An application that polls in a loop, spinning as the spinning
        // partners do: the engine itself gives its socket threads the
        // processor every few milliseconds. A stream's reader, and any with
        // QF_BENCH_YIELD=1, yields between polls as well.
        Deadline wait;
        for (Turn t; (t = turn(in)) != Turn::MESSAGE;) {
            if (t == Turn::CLOSED || wait.passed()) return false;
            if (yieldBetweenPolls) sched_yield();
        }
        body.assign(reinterpret_cast<const char*>(in.data()), in.size());
        return true;
    }
    // One turn of recv's wait.
    Turn turn(VxBytes& m) {
        if (engine.getMessage(slot, m)) return Turn::MESSAGE;
        return engine.isConnected(slot) ? Turn::NOTHING : Turn::CLOSED;
    }
    void throttle() override {
        while (engine.getUnsentBytes(slot) > 4 * 1024 * 1024) sched_yield();
    }

private:
    static VxEngineOptions options() {
        VxEngineOptions o;
        o.sendCap = 8u << 20; // room for the stream runs' 4 MiB in flight (throttle)
        return o;
    }
    MosuroEngine engine;
    int slot = -1;
    VxBytes in;
};

// ---- raw TCP with the same framing -------------------------------------------

class TcpLink : public Link {
public:
    TcpLink(bool server, int port, bool nodelay, bool spin) : spin(spin) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (server) {
            int l = socket(AF_INET, SOCK_STREAM, 0);
            int one = 1;
            setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
            listen(l, 1);
            fd = accept(l, nullptr, nullptr);
            close(l);
        } else {
            for (;;) {
                fd = socket(AF_INET, SOCK_STREAM, 0);
                if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
                close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        int v = nodelay ? 1 : 0;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
        timeval limit{std::chrono::seconds(RECV_DEADLINE).count(), 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~TcpLink() override { close(fd); }
    void send(const std::string& body) override {
        std::string f = "MOS";
        f.push_back(0);
        f.push_back(char(body.size() >> 8));
        f.push_back(char(body.size() & 0xFF));
        f += body;
        size_t done = 0;
        while (done < f.size()) {
            ssize_t n = ::send(fd, f.data() + done, f.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += size_t(n);
        }
    }
    // One recv takes all that has arrived, up to the buffer's room; frames
    // are then taken from the buffer, so a small frame costs one call.
    bool recv(std::string& body) override {
        Deadline wait;
        for (Turn t; (t = turn(body)) != Turn::MESSAGE;)
            if (t == Turn::CLOSED || wait.passed()) return false;
        return true;
    }
    // One turn of recv's wait: a frame from the buffer, else one read, and
    // the frame it completed.
    Turn turn(std::string& body) {
        if (takeFrame(body)) return Turn::MESSAGE;
        if (held == 0 || at + held == in.size()) {
            std::memmove(in.data(), in.data() + at, held);
            at = 0;
        }
        ssize_t r =
            ::recv(fd, in.data() + at + held, in.size() - at - held, spin ? MSG_DONTWAIT : 0);
        if (r < 0 && spin && (errno == EAGAIN || errno == EWOULDBLOCK)) return Turn::NOTHING;
        if (r <= 0) return Turn::CLOSED;
        held += size_t(r);
        return takeFrame(body) ? Turn::MESSAGE : Turn::NOTHING;
    }

private:
    bool takeFrame(std::string& body) {
        if (held < 6) return false;
        const unsigned char* h = in.data() + at;
        const size_t len = size_t(h[4]) << 8 | h[5];
        if (held < 6 + len) return false;
        body.assign(reinterpret_cast<const char*>(h) + 6, len);
        at += 6 + len;
        held -= 6 + len;
        return true;
    }

    int fd = -1;
    bool spin;
    // Room for two of the largest frames: one whole frame always fits
    // behind a partial one.
    std::vector<unsigned char> in = std::vector<unsigned char>(2 * (6 + 65535));
    size_t at = 0, held = 0;
};

std::unique_ptr<Link> makeLink(Kind k, bool server, int port) {
    switch (k) {
    case Kind::MOSURO:
        return std::make_unique<MosuroLink>(server, port);
    case Kind::RAW_NODELAY:
        return std::make_unique<TcpLink>(server, port, true, false);
    case Kind::RAW_NAGLE:
        return std::make_unique<TcpLink>(server, port, false, false);
    case Kind::RAW_SPIN:
        return std::make_unique<TcpLink>(server, port, true, true);
    }
    return nullptr;
}

// ---- the peer process -----------------------------------------------------------

enum class Role { ECHO, SINK, IDLE };

// Round trips before the timed ones, on both sides.
constexpr int WARM_UP = 200;

// The peer: echoes every message, or counts a stream and answers at its end,
// or holds an idle connection; the echo and the idle peer report the CPU
// they used (percent of a core) through a pipe.
pid_t startPeer(Kind k, Role role, int port, long expected, int reportFd) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    alarm(120); // a peer that lost its client ends anyway
    pin(1);
    std::unique_ptr<Link> link = makeLink(k, true, port);
    std::string m;
    if (role == Role::ECHO) {
        // Measured over the client's timed rounds: from the end of the warm-up.
        std::unique_ptr<CpuMeter> meter;
        for (int n = 0; link->recv(m) && m != "quit";) {
            link->send(m);
            if (++n == WARM_UP) meter = std::make_unique<CpuMeter>();
        }
        const double cpu = meter ? meter->percent() : -1;
        (void)!write(reportFd, &cpu, sizeof cpu);
    } else if (role == Role::SINK) {
        yieldBetweenPolls = true;
        for (long i = 0; i < expected && link->recv(m); ++i) {
        }
        link->send("done");
        link->flush();
        link->recv(m);
    } else {
        CpuMeter meter;
        link->idle(2000);
        const double cpu = meter.percent();
        link->recv(m); // the client's word after its idle time
        (void)!write(reportFd, &cpu, sizeof cpu);
        link->send("ok");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    _exit(0);
}

const char* kindName(Kind k) {
    switch (k) {
    case Kind::MOSURO:
        return "mosuro";
    case Kind::RAW_NODELAY:
        return "tcp_nodelay";
    case Kind::RAW_NAGLE:
        return "tcp_nagle";
    case Kind::RAW_SPIN:
        return "tcp_spin";
    }
    return "";
}

const char* placementName(Placement p) {
    switch (p) {
    case Placement::EACH:
        return "each";
    case Placement::PAIR:
        return "pair";
    case Placement::FREE:
        return "free";
    }
    return "";
}

// Reads the one double a peer reports through its pipe; -1 when it sent none.
double readReport(int fd) {
    double v = -1;
    if (read(fd, &v, sizeof v) != ssize_t(sizeof v)) v = -1;
    return v;
}

// The round trips of every repetition, kept for the table after the runs.
struct RoundTripRuns {
    std::vector<double> p50, clientCpu, peerCpu;
};
std::map<std::tuple<Placement, size_t, Kind>, RoundTripRuns> roundTrips;

void RoundTrip(benchmark::State& state, Kind k, size_t bodySize) {
    const int rounds = int(state.range(0));
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) return;
        int port = freePort();
        pid_t peer = startPeer(k, Role::ECHO, port, 0, fds[1]);
        pin(0);
        std::unique_ptr<Link> link = makeLink(k, false, port);
        std::string body(bodySize, 'r'), back;
        std::vector<double> us;
        us.reserve(size_t(rounds));
        for (int i = 0; i < WARM_UP; ++i) {
            link->send(body);
            link->recv(back);
        }
        CpuMeter meter;
        for (int i = 0; i < rounds; ++i) {
            auto t0 = Clock::now();
            link->send(body);
            if (!link->recv(back) || back.size() != bodySize) {
                state.SkipWithError("lost the peer");
                break;
            }
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        const double clientCpu = meter.percent();
        link->send("quit");
        link->flush();
        link.reset();
        waitpid(peer, nullptr, 0);
        const double peerCpu = readReport(fds[0]);
        close(fds[0]);
        close(fds[1]);
        if (us.empty()) return;
        std::sort(us.begin(), us.end());
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[us.size() * 99 / 100];
        state.counters["max_us"] = us.back();
        state.counters["client_cpu_pct"] = clientCpu;
        state.counters["peer_cpu_pct"] = peerCpu;
        RoundTripRuns& runs = roundTrips[{placement, bodySize, k}];
        runs.p50.push_back(us[us.size() / 2]);
        runs.clientCpu.push_back(clientCpu);
        runs.peerCpu.push_back(peerCpu);
    }
}

void Stream(benchmark::State& state, Kind k, size_t bodySize) {
    const long count = long(state.range(0));
    for (auto _ : state) {
        int port = freePort();
        pid_t peer = startPeer(k, Role::SINK, port, count, -1);
        pin(0);
        std::unique_ptr<Link> link = makeLink(k, false, port);
        std::string body(bodySize, 's'), done;
        auto t0 = Clock::now();
        for (long i = 0; i < count; ++i) {
            link->send(body);
            if ((i & 63) == 0) link->throttle();
        }
        if (!link->recv(done)) state.SkipWithError("lost the peer");
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        link->send("bye");
        link->flush();
        link.reset();
        waitpid(peer, nullptr, 0);
        state.counters["MB_per_s"] = double(count) * double(bodySize) / s / 1e6;
        state.counters["msgs_per_s"] = double(count) / s;
    }
}

void Idle(benchmark::State& state, Kind k) {
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) return;
        int port = freePort();
        pid_t peer = startPeer(k, Role::IDLE, port, 0, fds[1]);
        pin(0);
        std::unique_ptr<Link> link = makeLink(k, false, port);
        CpuMeter meter;
        link->idle(2000);
        const double cpu = meter.percent();
        link->send("wake");
        std::string ok;
        if (!link->recv(ok)) state.SkipWithError("lost the peer");
        const double peerCpu = readReport(fds[0]);
        close(fds[0]);
        close(fds[1]);
        link.reset();
        waitpid(peer, nullptr, 0);
        state.counters["client_cpu_pct"] = cpu;
        state.counters["peer_cpu_pct"] = peerCpu;
    }
}

// A client link and its server in this one process, the server accepting on
// a thread of its own.
template <typename L, typename... A>
std::pair<std::unique_ptr<L>, std::unique_ptr<L>> linkedPair(A... args) {
    const int port = freePort();
    std::unique_ptr<L> server;
    std::thread accepting([&] { server = std::make_unique<L>(true, port, args...); });
    auto client = std::make_unique<L>(false, port, args...);
    accepting.join();
    return {std::move(client), std::move(server)};
}

// Turns of the client's wait while nothing comes.
template <typename L, typename Message, typename... A>
void EmptyPoll(benchmark::State& state, A... args) {
    auto links = linkedPair<L>(args...);
    Message m;
    for (auto _ : state)
        if (links.first->turn(m) != Turn::NOTHING) {
            state.SkipWithError("the wait found something");
            break;
        }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Our round trips against the partners that spin as our reader does, the
// TCP one first: p50 min/median/max over the repetitions, the ratio of the
// medians, and the CPU per side (medians, percent of a core).
void printRoundTripTable() {
    const Kind partners[] = {Kind::RAW_SPIN};
    bool header = false;
    for (auto& [key, ours] : roundTrips) {
        auto [p, size, k] = key;
        if (k != Kind::MOSURO) continue;
        if (!header) {
            std::printf("\nRound trips against partners that spin as ours does: p50 in us "
                        "(min/median/max over the repetitions), CPU %% of a core (client/peer)\n");
            std::printf("%-6s %6s  %-22s %-9s", "place", "size", "mosuro p50", "cpu");
            for (Kind partner : partners)
                std::printf("  %-22s %-9s %-6s", kindName(partner), "cpu", "ratio");
            std::printf("\n");
            header = true;
        }
        auto cell = [](const RoundTripRuns& r) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f/%.2f/%.2f (%zu)",
                          *std::min_element(r.p50.begin(), r.p50.end()), median(r.p50),
                          *std::max_element(r.p50.begin(), r.p50.end()), r.p50.size());
            return std::string(text);
        };
        auto cpu = [](const RoundTripRuns& r) {
            char text[32];
            std::snprintf(text, sizeof text, "%.0f/%.0f", median(r.clientCpu), median(r.peerCpu));
            return std::string(text);
        };
        std::printf("%-6s %6zu  %-22s %-9s", placementName(p), size, cell(ours).c_str(),
                    cpu(ours).c_str());
        for (Kind partner : partners) {
            auto it = roundTrips.find({p, size, partner});
            if (it == roundTrips.end()) {
                std::printf("  %-22s %-9s %-6s", "-", "-", "-");
                continue;
            }
            std::printf("  %-22s %-9s %-6.2f", cell(it->second).c_str(), cpu(it->second).c_str(),
                        median(ours.p50) / median(it->second.p50));
        }
        std::printf("\n");
    }
}

template <typename F> void add(const std::string& name, Placement p, long arg, F run) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [p, run](benchmark::State& s) {
                                     placement = p;
                                     run(s);
                                 })
        ->Arg(arg)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
        });
}

void registerAll() {
    const Placement placements[] = {Placement::EACH, Placement::PAIR, Placement::FREE};
    // The partners that spin as ours does first, then those that sleep.
    const Kind roundTrippers[] = {Kind::MOSURO, Kind::RAW_SPIN, Kind::RAW_NODELAY, Kind::RAW_NAGLE};
    const Kind streamers[] = {Kind::MOSURO, Kind::RAW_NODELAY};
    const std::pair<const char*, size_t> sizes[] = {
        {"16B", 16}, {"256B", 256}, {"4KiB", 4096}, {"60KiB", 60 * 1024}};
    for (Placement p : placements)
        for (Kind k : roundTrippers)
            for (auto [label, size] : sizes)
                add(std::string("RoundTrip/") + placementName(p) + "/" + kindName(k) + "/" + label,
                    p, 5000, [k, size = size](benchmark::State& s) { RoundTrip(s, k, size); });
    for (Placement p : placements)
        for (Kind k : streamers)
            for (auto [label, size] : sizes) {
                // About 250 MB at the large sizes, 500,000 messages at the small.
                long count = size >= 4096 ? long(250000000 / size) : 500000;
                add(std::string("Stream/") + placementName(p) + "/" + kindName(k) + "/" + label, p,
                    count, [k, size = size](benchmark::State& s) { Stream(s, k, size); });
            }
    for (Kind k : {Kind::MOSURO, Kind::RAW_NODELAY})
        add(std::string("IdleCpu/each/") + kindName(k), Placement::EACH, 0,
            [k](benchmark::State& s) { Idle(s, k); });
    benchmark::RegisterBenchmark("EmptyPoll/mosuro",
                                 [](benchmark::State& s) { EmptyPoll<MosuroLink, VxBytes>(s); });
    benchmark::RegisterBenchmark("EmptyPoll/tcp_spin", [](benchmark::State& s) {
        EmptyPoll<TcpLink, std::string>(s, true, true);
    });
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN); // the raw TCP baseline's peers may close first
    sched_getaffinity(0, sizeof startMask, &startMask);
    Varnex::startup();
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printRoundTripTable();
    benchmark::Shutdown();
    return 0;
}
