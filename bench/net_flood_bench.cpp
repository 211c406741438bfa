// Peak memory of a host flooded by fast senders. The host is an echo server
// on the connection engine with its defaults and 8 slots, in a child process
// of its own so that its peak RSS (VmHWM) is only its own. The senders join
// (the library's handshake on raw sockets) and send 60,000-byte application
// frames as fast as TCP takes them, reading everything that comes back; a
// good client pings every 20 ms and must be answered within a second. A host
// that passes 1 GiB is stopped and reported so (counter over_1GiB).
// Counters: peak_rss_MiB, over_1GiB, ping_max_ms, pings_missed, echoed_MiB.
#include "libvnx/mosuro/MosuroEngine.h"
#include "libvnx/net_testutil.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FLOOD_MS = 4000;
constexpr long STOP_KIB = 1024L * 1024;

long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n + 1);
    return 0;
}

struct Report {
    long peakKiB = 0;
    long over = 0;
    long echoedBytes = 0;
};

// The host: accepts on every slot and echoes up to 4 messages per slot and
// pass, as a game's host loop would; runs until the parent closes the pipe.
[[noreturn]] void host(int port, int readyFd, int stopFd) {
    MosuroEngine e;
    e.setMaxConnections(8);
    e.initialize();
    if (!e.enableTCPListen(port)) _exit(2);
    char c = 1;
    if (write(readyFd, &c, 1) != 1) _exit(2);
    Report r;
    auto lastCheck = Clock::now();
    for (;;) {
        bool any = false;
        for (int t = 0; t < 8; ++t) {
            e.acceptClient(t);
            VxBytes m;
            for (int k = 0; k < 4 && e.getMessage(t, m); ++k) {
                r.echoedBytes += long(m.size());
                e.sendTCP(t, m);
                any = true;
            }
        }
        if (Clock::now() - lastCheck > std::chrono::milliseconds(20)) {
            lastCheck = Clock::now();
            pollfd p{stopFd, POLLIN, 0};
            if (poll(&p, 1, 0) > 0) break;
            if (statusKiB("VmRSS:") > STOP_KIB) {
                r.over = 1;
                break;
            }
        }
        if (!any) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    r.peakKiB = statusKiB("VmHWM:");
    if (write(readyFd, &r, sizeof r) != sizeof r) _exit(3);
    _exit(0);
}

int connectTo(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    const std::string join = net_test::frame(1, std::string("1.80\0\0\0", 7));
    if (send(fd, join.data(), join.size(), MSG_NOSIGNAL) != ssize_t(join.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

void flood(int port, const std::atomic<bool>& stop) {
    int fd = connectTo(port);
    if (fd < 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::string f = net_test::frame(0, std::string(60000, 'f'));
    size_t at = 0;
    std::vector<char> sink(65536);
    while (!stop) {
        ssize_t n = send(fd, f.data() + at, f.size() - at, MSG_NOSIGNAL);
        if (n > 0) at = (at + size_t(n)) % f.size();
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        ssize_t got;
        while ((got = recv(fd, sink.data(), sink.size(), 0)) > 0) {
        }
        if (got == 0) break;
        if (n <= 0) {
            pollfd p{fd, POLLIN | POLLOUT, 0};
            poll(&p, 1, 5);
        }
    }
    close(fd);
}

// Reads one frame of exactly the expected bytes, skipping the handshake's
// acknowledgement; false after timeoutMs.
bool awaitEcho(int fd, const std::string& expected, std::string& buffer, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char tmp[4096];
    for (;;) {
        while (buffer.size() >= 6) {
            size_t n = size_t(uint8_t(buffer[4])) << 8 | uint8_t(buffer[5]);
            if (buffer.size() < 6 + n) break;
            std::string f = buffer.substr(0, 6 + n);
            buffer.erase(0, 6 + n);
            if (f == expected) return true;
        }
        int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) return false;
        ssize_t r = recv(fd, tmp, sizeof tmp, 0);
        if (r <= 0) return false;
        buffer.append(tmp, size_t(r));
    }
}

void BM_FloodedHost(benchmark::State& state) {
    const int senders = int(state.range(0));
    Report report;
    double pingMax = 0;
    int missed = 0;
    for (auto _ : state) {
        const int port = net_test::free_port();
        int ready[2], stopPipe[2];
        if (pipe(ready) != 0 || pipe(stopPipe) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            close(stopPipe[1]);
            host(port, ready[1], stopPipe[0]);
        }
        close(ready[1]);
        close(stopPipe[0]);
        char c;
        if (read(ready[0], &c, 1) != 1) {
            state.SkipWithError("the host did not start");
            return;
        }

        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < senders; ++i) threads.emplace_back(flood, port, std::cref(stop));
        int good = connectTo(port);
        std::string buffer;
        auto end = Clock::now() + std::chrono::milliseconds(FLOOD_MS);
        for (int i = 0; good >= 0 && Clock::now() < end; ++i) {
            const std::string f = net_test::frame(0, "ping " + std::to_string(i));
            auto t0 = Clock::now();
            if (send(good, f.data(), f.size(), MSG_NOSIGNAL) != ssize_t(f.size()) ||
                !awaitEcho(good, f, buffer, 1000)) {
                ++missed;
            } else {
                pingMax = std::max(
                    pingMax, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        close(stopPipe[1]); // the host stops (or has stopped at 1 GiB)
        if (read(ready[0], &report, sizeof report) != sizeof report) report = Report();
        stop = true;
        for (auto& t : threads) t.join();
        if (good >= 0) close(good);
        close(ready[0]);
        waitpid(child, nullptr, 0);
    }
    state.counters["peak_rss_MiB"] = double(report.peakKiB) / 1024.0;
    state.counters["over_1GiB"] = double(report.over);
    state.counters["ping_max_ms"] = pingMax;
    state.counters["pings_missed"] = missed;
    state.counters["echoed_MiB"] = double(report.echoedBytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_FloodedHost)
    ->ArgName("senders")
    ->Arg(1)
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
