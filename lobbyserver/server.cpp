#include "server.h"

#include "Varnex/Varnex.h"
#include "libvnx/mosuro/MosuroEngine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A pass runs every FAST_PASS_MS while a connection is busy (it sent
// something lately, or is handshaking) or a probe runs, else every
// QUIET_PASS_MS.
const uint64_t FAST_PASS_MS = 10;
const uint64_t QUIET_PASS_MS = 50;
// After a message a connection is polled every pass for a few passes (the
// rest of a burst, an answer to what we sent); then every poll that finds
// nothing doubles the wait, up to IDLE_POLL_MS: the longest a message from a
// quiet client waits. The library tells nothing of arriving data, so this
// keeps a thousand quiet clients from costing a poll each every pass. A new
// connection is polled every pass until its opening burst (or BURST_WAIT_MS).
const uint64_t IDLE_POLL_MS = 250;
const int FAST_POLLS = 3;
const uint64_t BURST_WAIT_MS = 2000;
// The listener fills the lowest free slots first: these are looked at every
// pass, all free slots every IDLE_POLL_MS.
const int FREE_EVERY_PASS = 16;
// Messages taken from one slot in a pass; the rest wait for the next pass.
const int DRAIN_MAX = 1000;
const long UNSENT_MAX = 1024 * 1024;
const uint64_t PROBE_MS = 3000;
const char* const EMPTY_SLOT_ADDRESS = "0.0.0.0";

uint64_t now_ms() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void log_line(const std::string& text) {
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::printf("%s %s\n", stamp, text.c_str());
}

bool raise_descriptors(const lobby_options& o) {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) {
        std::fprintf(stderr, "qflobby: can't read the open-file limit: %s\n", std::strerror(errno));
        return false;
    }
    const rlim_t need = rlim_t(lobby_descriptors(o));
    if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur >= need) return true;
    if (r.rlim_cur == RLIM_INFINITY) return true;
    if (r.rlim_max != RLIM_INFINITY && r.rlim_max < need) {
        std::fprintf(stderr,
                     "qflobby: %d clients need %llu open files, but this process may open at "
                     "most %llu (ulimit -Hn); lower --max-clients or raise the limit\n",
                     o.rules.max_clients, (unsigned long long)need, (unsigned long long)r.rlim_max);
        return false;
    }
    r.rlim_cur = need;
    if (setrlimit(RLIMIT_NOFILE, &r) != 0) {
        std::fprintf(stderr, "qflobby: can't raise the open-file limit to %llu: %s\n",
                     (unsigned long long)need, std::strerror(errno));
        return false;
    }
    return true;
}

// A plain connect to each game port of a new host, closed at once: a
// handshake would take one of the host's joiner slots.
class port_probes {
public:
    port_probes(const std::vector<int>& ports, size_t max_running)
        : ports_(ports), max_running_(max_running) {}
    ~port_probes() {
        for (probe& p : running_)
            for (int fd : p.fds)
                if (fd >= 0) close(fd);
    }

    // False when too many probes are running already.
    bool start(int slot, uint64_t id, const std::string& address, uint64_t now) {
        if (running_.size() >= max_running_) return false;
        probe p{slot, id, address, now, {}, {}};
        for (int port : ports_) {
            p.fds.push_back(-1);
            p.results.push_back(connect_to(address, port, p.fds.back()));
        }
        running_.push_back(std::move(p));
        return true;
    }

    size_t running() const { return running_.size(); }

    // Finished probes: (slot, id, reachable, detail).
    template <typename F> void poll_all(uint64_t now, F&& done) {
        std::vector<pollfd> fds;
        for (const probe& p : running_)
            for (int fd : p.fds)
                if (fd >= 0) fds.push_back({fd, POLLOUT, 0});
        if (!fds.empty()) poll(fds.data(), nfds_t(fds.size()), 0);
        size_t k = 0;
        for (probe& p : running_) {
            for (size_t i = 0; i < p.fds.size(); ++i) {
                if (p.fds[i] < 0) continue;
                const pollfd& f = fds[k++];
                if (f.revents) {
                    int err = 0;
                    socklen_t len = sizeof err;
                    getsockopt(p.fds[i], SOL_SOCKET, SO_ERROR, &err, &len);
                    p.results[i] =
                        err == 0 ? "open" : std::string("closed (") + std::strerror(err) + ")";
                } else if (now - p.started >= PROBE_MS) {
                    p.results[i] = "no answer in 3 s";
                } else {
                    continue;
                }
                close(p.fds[i]);
                p.fds[i] = -1;
            }
        }
        for (size_t j = 0; j < running_.size();) {
            probe& p = running_[j];
            bool finished = true, reachable = true;
            std::string detail = p.address + ":";
            for (size_t i = 0; i < p.fds.size(); ++i) {
                finished = finished && p.fds[i] < 0;
                reachable = reachable && p.results[i] == "open";
                detail += " " + std::to_string(ports_[i]) + " " + p.results[i] +
                          (i + 1 < p.fds.size() ? "," : "");
            }
            if (!finished) {
                ++j;
                continue;
            }
            probe ended = std::move(p);
            running_.erase(running_.begin() + long(j));
            done(ended.slot, ended.id, reachable, detail);
        }
    }

private:
    struct probe {
        int slot;
        uint64_t id;
        std::string address;
        uint64_t started;
        std::vector<int> fds;             // -1 once answered
        std::vector<std::string> results; // per port
    };

    // Starts a non-blocking connect; the result so far ("" while under way).
    static std::string connect_to(const std::string& address, int port, int& fd) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        addrinfo* ai = nullptr;
        if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &ai) != 0 || !ai)
            return "closed (not a numeric address)";
        std::string result;
        fd = socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            result = std::string("not tested (") + std::strerror(errno) + ")";
        } else if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
            result = "open";
        } else if (errno != EINPROGRESS) {
            result = std::string("closed (") + std::strerror(errno) + ")";
        }
        freeaddrinfo(ai);
        if (!result.empty() && fd >= 0) {
            close(fd);
            fd = -1;
        }
        return result;
    }

    std::vector<int> ports_;
    size_t max_running_;
    std::vector<probe> running_;
};

class engine_transport : public lobby_transport {
public:
    engine_transport(MosuroEngine& engine, const lobby_options& o)
        : engine_(engine), probes_(o.probe_ports, size_t(o.rules.max_games)) {}

    void send(int slot, const VxBytes& msg) override {
        VxBytes copy = msg; // the engine takes a reference it may use
        engine_.sendTCP(slot, copy);
        if (engine_.getUnsentBytes(slot) > UNSENT_MAX) overfull.push_back(slot);
    }
    void probe(int slot, uint64_t id, const std::string& address) override {
        if (!probes_.start(slot, id, address, now_ms()))
            event("probe #" + std::to_string(id) + " skipped: too many probes running");
    }
    void event(const std::string& line) override { log_line(line); }

    port_probes& probes() { return probes_; }
    std::vector<int> overfull; // slots past the unsent limit, closed by the loop

private:
    MosuroEngine& engine_;
    port_probes probes_;
};

enum slot_state { SL_FREE, SL_HANDSHAKE, SL_ACTIVE, SL_CLOSING };

struct slot_info {
    slot_state state = SL_FREE;
    std::string address;
    uint64_t since = 0;
    uint64_t next_poll = 0;
    uint64_t wait = 0;  // until the next poll
    int misses = 0;     // polls that found nothing since the last message
    bool heard = false; // a message came since the connection was accepted
};

} // namespace

int lobby_run(const lobby_options& o) {
    if (!raise_descriptors(o)) return 1;
    // The engine's threads inherit this mask: the stop signals come only to
    // the loop, which waits for them between passes.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (!Varnex::startup()) {
        std::fprintf(stderr, "qflobby: the networking library can't start: %s\n",
                     Varnex::getErrMsg().c_str());
        return 1;
    }
    const int slots = lobby_slots(o);
    auto engine = std::make_unique<MosuroEngine>();
    if (!engine->setMaxConnections(slots) || !engine->setBufferSize(LOBBY_STORE_KIB) ||
        !engine->initialize()) {
        std::fprintf(stderr, "qflobby: the connection engine can't start: %s\n",
                     engine->getErrMsg().c_str());
        return 1;
    }
    if (!engine->enableTCPListen(o.port)) {
        std::fprintf(stderr, "qflobby: can't listen on port %d (%s): is another server using it?\n",
                     o.port, engine->getErrMsg().c_str());
        return 1;
    }

    engine_transport transport(*engine, o);
    lobby_server lobby(o.rules, transport, slots);
    std::vector<slot_info> info(static_cast<size_t>(slots));
    std::string ports;
    for (int p : o.probe_ports) ports += (ports.empty() ? "" : ",") + std::to_string(p);
    log_line("listening on port " + std::to_string(o.port) + ": up to " +
             std::to_string(o.rules.max_clients) + " clients and " +
             std::to_string(o.rules.max_games) + " games, games go after " +
             std::to_string(o.rules.game_timeout) + " s without an update, " +
             std::to_string(o.rules.rate) + " messages/s a client, probe ports " +
             (ports.empty() ? "none" : ports));

    auto close_overfull = [&] {
        for (int s : transport.overfull) {
            slot_info& si = info[size_t(s)];
            if (si.state != SL_ACTIVE) continue;
            engine->disconnectHost(s);
            lobby.disconnected(s, "closed: over 1 MiB unsent (not reading)");
            si.state = SL_CLOSING;
        }
        transport.overfull.clear();
    };

    VxBytes msg;
    int stop_signal = 0;
    uint64_t free_sweep_at = 0;
    while (stop_signal == 0) {
        const uint64_t start = now_ms();
        const bool sweep = start >= free_sweep_at;
        if (sweep) free_sweep_at = start + IDLE_POLL_MS;
        bool fast = transport.probes().running() > 0;
        int free_seen = 0;
        for (int s = 0; s < slots; ++s) {
            slot_info& si = info[size_t(s)];
            if (si.state == SL_FREE) {
                if (free_seen++ >= FREE_EVERY_PASS && !sweep) continue;
                std::string address = engine->getRemoteAddr(s);
                if (address == EMPTY_SLOT_ADDRESS) continue;
                si = slot_info();
                si.state = SL_HANDSHAKE;
                si.address = address;
                si.since = start;
            }
            if (si.state == SL_HANDSHAKE) {
                fast = true;
                // A join that has arrived is answered in this pass: the
                // handshake takes a step per call.
                bool accepted = false;
                for (int step = 0; step < 3 && !accepted; ++step)
                    accepted = engine->acceptClient(s);
                if (!accepted) {
                    if (engine->getRemoteAddr(s) == EMPTY_SLOT_ADDRESS) {
                        log_line("no handshake from " + si.address + " in " +
                                 std::to_string((start - si.since) / 1000) + " s");
                        si = slot_info();
                    }
                    continue;
                }
                if (lobby.clients() >= o.rules.max_clients) {
                    log_line("refused " + si.address + ": the server is full (" +
                             std::to_string(o.rules.max_clients) + " clients)");
                    engine->disconnectHost(s);
                    si.state = SL_CLOSING;
                    continue;
                }
                si.state = SL_ACTIVE;
                si.since = start;
                lobby.connected(s, si.address, start);
            }
            if (si.state == SL_CLOSING) {
                if (sweep && engine->getRemoteAddr(s) == EMPTY_SLOT_ADDRESS) si = slot_info();
                continue;
            }
            // Active.
            if (start < si.next_poll) {
                fast = fast || si.wait < QUIET_PASS_MS;
                continue;
            }
            int taken = 0;
            while (taken < DRAIN_MAX && engine->getMessage(s, msg)) {
                ++taken;
                lobby.message(s, msg, start);
                close_overfull();
                if (si.state != SL_ACTIVE) break;
            }
            if (si.state != SL_ACTIVE) continue;
            if (taken > 0) {
                si.heard = true;
                si.misses = 0;
                si.wait = 0;
            } else if (engine->getRemoteAddr(s) == EMPTY_SLOT_ADDRESS) {
                // The socket is gone, and its last messages were read: the
                // engine keeps a closed connection ready until then.
                lobby.disconnected(s, "connection closed");
                si = slot_info();
                continue;
            } else if (!si.heard && start - si.since < BURST_WAIT_MS) {
                si.wait = 0;
            } else if (++si.misses <= FAST_POLLS) {
                si.wait = 0;
            } else {
                si.wait = std::min(std::max(si.wait * 2, FAST_PASS_MS), IDLE_POLL_MS);
            }
            si.next_poll = start + si.wait;
            fast = fast || si.wait < QUIET_PASS_MS;
        }

        const uint64_t now = now_ms();
        transport.probes().poll_all(now, [&](int s, uint64_t id, bool ok, const std::string& d) {
            lobby.probe_done(s, id, ok, d);
        });
        lobby.end_pass(now);
        close_overfull();
        std::fflush(stdout);

        const uint64_t spent = now_ms() - start, pass = fast ? FAST_PASS_MS : QUIET_PASS_MS;
        const long wait = spent >= pass ? 0 : long(pass - spent);
        timespec ts{0, wait * 1000000L};
        siginfo_t si;
        int sig = sigtimedwait(&stops, &si, &ts);
        if (sig == SIGTERM || sig == SIGINT) stop_signal = sig;
    }

    log_line(std::string("stopping on ") + (stop_signal == SIGTERM ? "SIGTERM" : "SIGINT") +
             " (clients: " + std::to_string(lobby.clients()) +
             ", games: " + std::to_string(lobby.games()) +
             ", game lists built: " + std::to_string(lobby.lobd_builds()) + ")");
    std::fflush(stdout);
    engine.reset();
    return 0;
}
