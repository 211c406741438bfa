// The connection engine against raw TCP with the same 6-byte framing and
// against ENet (reliable packets on one channel). Partners that wait as
// their users wait (blocking TCP with TCP_NODELAY on and off, ENet serviced
// with a 1 ms time-out) and partners that busy-poll as our reader does (TCP
// non-blocking in a spin, ENet serviced with time-out 0). Streams compare
// with ENet written as its users write one: packets queued, the host
// serviced every 64 (which sends what its window allows), waiting only
// while very many commands are queued.
// Each run forks a peer process. Placement, the name's second part: "each"
// pins the two processes with all their threads to one CPU each, "pair"
// lets both share two CPUs, "free" leaves them unpinned, as the game runs
// (QF_BENCH_CPUS="a,b", default "0,1", names the CPUs).
// Counters: round-trip p50/p99/max in microseconds, stream rates, and the CPU
// that idle connections use (percent of a core). Every wait has a deadline
// and the peer an alarm, so a run always finishes.
#include "Varnex/Varnex.h"
#include "libvnx/mosuro/MosuroEngine.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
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
    // Holds the connection without traffic, as an idle application would.
    virtual void idle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

enum class Kind { MOSURO, RAW_NODELAY, RAW_NAGLE, RAW_SPIN, ENET, ENET_SPIN, ENET_FAIR };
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

// ---- this library's engine pair ---------------------------------------------

class MosuroLink : public Link {
public:
    MosuroLink(bool server, int port) {
        engine.setMaxConnections(6);
        engine.setBufferSize(2000); // the game engine's store
        // Room for the stream runs' 4 MiB in flight (throttle).
        engine.setSendCap(8u << 20);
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
    bool recv(std::string& body) override {
        VxBytes m;
        // An application that polls in a loop; on one CPU with the engine's
        // socket threads, it gives them the processor between polls.
        Deadline wait;
        while (!engine.getMessage(slot, m)) {
            if (!engine.isConnected(slot) || wait.passed()) return false;
            sched_yield();
        }
        body = m.getAsString();
        return true;
    }
    void throttle() override {
        while (engine.getUnsentBytes(slot) > 4 * 1024 * 1024) sched_yield();
    }

private:
    MosuroEngine engine;
    int slot = -1;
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
    bool recv(std::string& body) override {
        char h[6];
        if (!exact(h, 6)) return false;
        body.resize(size_t(uint8_t(h[4])) << 8 | uint8_t(h[5]));
        return exact(&body[0], body.size());
    }

private:
    bool exact(char* p, size_t n) {
        Deadline wait;
        while (n > 0) {
            ssize_t r = ::recv(fd, p, n, spin ? MSG_DONTWAIT : 0);
            if (r < 0 && spin && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (wait.passed()) return false;
                continue;
            }
            if (r <= 0) return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }
    int fd = -1;
    bool spin;
};

// ---- ENet ---------------------------------------------------------------------

class EnetLink : public Link {
public:
    // serviceMs: the time-out of each enet_host_service while waiting (0:
    // busy-poll). queued: sends are queued and go out when the host is
    // serviced, instead of a flush after each.
    EnetLink(bool server, int port, int serviceMs, bool queued)
        : serviceMs(serviceMs), queued(queued) {
        enet_initialize();
        ENetAddress a;
        enet_address_set_host(&a, "127.0.0.1");
        a.port = uint16_t(port);
        if (server) {
            host = enet_host_create(&a, 1, 1, 0, 0);
            ENetEvent e;
            while (!peer)
                if (enet_host_service(host, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_CONNECT)
                    peer = e.peer;
        } else {
            host = enet_host_create(nullptr, 1, 1, 0, 0);
            for (bool connected = false; !connected;) {
                peer = enet_host_connect(host, &a, 1, 0);
                ENetEvent e;
                auto end = Clock::now() + std::chrono::milliseconds(500);
                while (!connected && Clock::now() < end)
                    if (enet_host_service(host, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_CONNECT)
                        connected = true;
                if (!connected) enet_peer_reset(peer);
            }
        }
    }
    ~EnetLink() override {
        enet_host_destroy(host);
        enet_deinitialize();
    }
    void send(const std::string& body) override {
        enet_peer_send(peer, 0,
                       enet_packet_create(body.data(), body.size(), ENET_PACKET_FLAG_RELIABLE));
        if (!queued) enet_host_flush(host);
    }
    bool recv(std::string& body) override {
        Deadline wait;
        while (pending.empty()) {
            if (closed || wait.passed()) return false;
            service(serviceMs);
        }
        body = std::move(pending.front());
        pending.pop_front();
        return true;
    }
    void idle(int ms) override {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) service(1);
    }
    void throttle() override {
        while (service(0)) {
        }
        // An acknowledgement is no event, so a waiting service call would
        // sleep through it: the queued sender polls while its queue is long.
        const size_t most = queued ? 8192 : 256;
        while (enet_peer_get_queue_size(peer) > most && !closed) service(queued ? 0 : 1);
    }

private:
    // One service call; what it receives waits in pending, so no message
    // is lost to a call that was only meant to keep the connection going.
    bool service(int ms) {
        ENetEvent e;
        if (enet_host_service(host, &e, enet_uint32(ms)) <= 0) return false;
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) closed = true;
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
            pending.emplace_back(reinterpret_cast<char*>(e.packet->data), e.packet->dataLength);
            enet_packet_destroy(e.packet);
        }
        return true;
    }
    std::deque<std::string> pending;
    int serviceMs;
    bool queued;
    bool closed = false;

    static size_t enet_peer_get_queue_size(ENetPeer* p) {
        return enet_list_size(&p->outgoingCommands) + enet_list_size(&p->sentReliableCommands);
    }
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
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
    case Kind::ENET:
        return std::make_unique<EnetLink>(server, port, 1, false);
    case Kind::ENET_SPIN:
        return std::make_unique<EnetLink>(server, port, 0, false);
    case Kind::ENET_FAIR:
        return std::make_unique<EnetLink>(server, port, 1, true);
    }
    return nullptr;
}

// ---- the peer process -----------------------------------------------------------

enum class Role { ECHO, SINK, IDLE };

// The peer: echoes every message, or counts a stream and answers at its end,
// or holds an idle connection and reports its CPU time through a pipe.
pid_t startPeer(Kind k, Role role, int port, long expected, int reportFd) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    alarm(120); // a peer that lost its client ends anyway
    pin(1);
    std::unique_ptr<Link> link = makeLink(k, true, port);
    std::string m;
    if (role == Role::ECHO) {
        while (link->recv(m)) {
            if (m == "quit") break;
            link->send(m);
        }
    } else if (role == Role::SINK) {
        for (long i = 0; i < expected && link->recv(m); ++i) {
        }
        link->send("done");
        link->recv(m);
    } else {
        rusage a, b;
        getrusage(RUSAGE_SELF, &a);
        link->idle(2000);
        getrusage(RUSAGE_SELF, &b);
        link->recv(m); // the client's word after its idle time
        double cpu = (b.ru_utime.tv_sec - a.ru_utime.tv_sec) +
                     (b.ru_stime.tv_sec - a.ru_stime.tv_sec) +
                     ((b.ru_utime.tv_usec - a.ru_utime.tv_usec) +
                      (b.ru_stime.tv_usec - a.ru_stime.tv_usec)) /
                         1e6;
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
    case Kind::ENET:
        return "enet";
    case Kind::ENET_SPIN:
        return "enet_spin";
    case Kind::ENET_FAIR:
        return "enet_fair";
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

void RoundTrip(benchmark::State& state, Kind k, size_t bodySize) {
    const int rounds = int(state.range(0));
    for (auto _ : state) {
        int port = freePort();
        pid_t peer = startPeer(k, Role::ECHO, port, 0, -1);
        pin(0);
        std::unique_ptr<Link> link = makeLink(k, false, port);
        std::string body(bodySize, 'r'), back;
        std::vector<double> us;
        us.reserve(size_t(rounds));
        for (int i = 0; i < 200; ++i) { // warm up
            link->send(body);
            link->recv(back);
        }
        for (int i = 0; i < rounds; ++i) {
            auto t0 = Clock::now();
            link->send(body);
            if (!link->recv(back) || back.size() != bodySize) {
                state.SkipWithError("lost the peer");
                break;
            }
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        link->send("quit");
        link.reset();
        waitpid(peer, nullptr, 0);
        if (us.empty()) return;
        std::sort(us.begin(), us.end());
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[us.size() * 99 / 100];
        state.counters["max_us"] = us.back();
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
        rusage a, b;
        getrusage(RUSAGE_SELF, &a);
        auto t0 = Clock::now();
        link->idle(2000);
        getrusage(RUSAGE_SELF, &b);
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        link->send("wake");
        std::string ok;
        if (!link->recv(ok)) state.SkipWithError("lost the peer");
        double peerCpu = 0;
        (void)!read(fds[0], &peerCpu, sizeof peerCpu);
        close(fds[0]);
        close(fds[1]);
        link.reset();
        waitpid(peer, nullptr, 0);
        double cpu = (b.ru_utime.tv_sec - a.ru_utime.tv_sec) +
                     (b.ru_stime.tv_sec - a.ru_stime.tv_sec) +
                     ((b.ru_utime.tv_usec - a.ru_utime.tv_usec) +
                      (b.ru_stime.tv_usec - a.ru_stime.tv_usec)) /
                         1e6;
        state.counters["client_cpu_pct"] = 100.0 * cpu / wall;
        state.counters["peer_cpu_pct"] = 100.0 * peerCpu / wall;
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
        ->Unit(benchmark::kMillisecond);
}

void registerAll() {
    const Placement placements[] = {Placement::EACH, Placement::PAIR, Placement::FREE};
    const Kind roundTrippers[] = {Kind::MOSURO,   Kind::RAW_NODELAY, Kind::RAW_NAGLE,
                                  Kind::RAW_SPIN, Kind::ENET,        Kind::ENET_SPIN};
    const Kind streamers[] = {Kind::MOSURO, Kind::RAW_NODELAY, Kind::ENET_FAIR};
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
    for (Kind k : {Kind::MOSURO, Kind::RAW_NODELAY, Kind::ENET})
        add(std::string("IdleCpu/each/") + kindName(k), Placement::EACH, 0,
            [k](benchmark::State& s) { Idle(s, k); });
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN); // the raw TCP baseline's peers may close first
    sched_getaffinity(0, sizeof startMask, &startMask);
    Varnex::startup();
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
