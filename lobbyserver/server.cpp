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
#include <deque>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// The loop sleeps until a slot has news, and at most this long: the
// handshakes' time-outs run in the engine's steps, which need a call.
const uint64_t SWEEP_MS = 250;
// While a port probe runs, its sockets are looked at this often.
const uint64_t PROBE_POLL_MS = 10;
// Messages taken from one slot in a turn; the rest wait for the next turn.
const int DRAIN_MAX = 1000;
// Memory a connection that went leaves is given back to the system this long
// after it went: past the engine's pause of 2 s before it frees the slot's
// buffers.
const uint64_t TRIM_DELAY_MS = 3000;
const int MALLOC_ARENAS = 2;
const long UNSENT_MAX = 1024 * 1024;
const uint64_t PROBE_MS = 3000;
const char* const EMPTY_SLOT_ADDRESS = "0.0.0.0";
// Slots kept free for connections on their way in: fewer, and the oldest
// connection that has not named itself goes.
const int SLOTS_KEPT_FREE = 4;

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
        engine_.sendTCP(slot, msg);
        if (engine_.getUnsentBytes(slot) > UNSENT_MAX) overfull.push_back(slot);
    }
    void probe(int slot, uint64_t id, const std::string& address) override {
        if (!probes_.start(slot, id, address, now_ms()))
            event("probe #" + std::to_string(id) + " skipped: too many probes running");
    }
    void event(const std::string& line) override { log_line(line); }
    void close(int slot) override { closed.push_back(slot); }

    port_probes& probes() { return probes_; }
    std::vector<int> overfull; // slots past the unsent limit, closed by the loop
    std::vector<int> closed;   // slots the rules let go, closed by the loop

private:
    MosuroEngine& engine_;
    port_probes probes_;
};

// SL_RELEASING: turned away with nothing kept, the slot free again as soon
// as its thread has closed the socket (no pause).
enum slot_state { SL_FREE, SL_HANDSHAKE, SL_ACTIVE, SL_CLOSING, SL_RELEASING };

struct slot_info {
    slot_state state = SL_FREE;
    std::string address;
    uint64_t since = 0;
    uint64_t serial = 0;  // of this connection, unique for the run
    bool counted = false; // in its address's and its network's counts
};

// Connections per address (or /24 network), and the refusals of one not
// yet written down.
struct address_info {
    int connections = 0;
    uint64_t noted_at = 0;
    uint64_t unnoted = 0;
};

// The /24 network of an IPv4 address ("10.1.2" for 10.1.2.3, also written
// as ::ffff:10.1.2.3); empty for any other.
std::string prefix_of(const std::string& address) {
    std::string a = address;
    if (a.rfind("::ffff:", 0) == 0) a = a.substr(7);
    int dots = 0;
    for (char c : a) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return std::string();
    }
    return dots == 3 ? a.substr(0, a.rfind('.')) : std::string();
}

// The server's loop: it sleeps until a slot has news (the engine's socket
// threads signal it), a stop signal comes or a timer is due, and then
// serves only the slots with news.
class lobby_loop {
public:
    lobby_loop(const lobby_options& o, MosuroEngine& engine, libvnx::SlotEvents& events, int slots)
        : o_(o), engine_(engine), events_(events), transport_(engine, o),
          lobby_(o.rules, transport_, slots), info_(size_t(slots)), queued_(size_t(slots), 0),
          free_slots_(slots) {}

    // Until SIGTERM or SIGINT (read from stops, a signal descriptor);
    // returns the signal.
    int run(int stops) {
        std::vector<int> ready, carried;
        uint64_t sweep_at = 0;
        for (;;) {
            const uint64_t start = now_ms();
            long wait = start >= sweep_at ? 0 : long(sweep_at - start);
            if (!carried.empty()) wait = 0;
            if (transport_.probes().running() > 0) wait = std::min(wait, long(PROBE_POLL_MS));
            pollfd fds[2] = {{events_.descriptor(), POLLIN, 0}, {stops, POLLIN, 0}};
            poll(fds, 2, int(wait));
            if (fds[1].revents & POLLIN) {
                signalfd_siginfo si{};
                if (read(stops, &si, sizeof si) == ssize_t(sizeof si)) return int(si.ssi_signo);
            }

            const uint64_t now = now_ms();
            events_.take(ready);
            ready.insert(ready.end(), carried.begin(), carried.end());
            carried.clear();
            for (int s : ready) {
                if (queued_[size_t(s)]) continue;
                queued_[size_t(s)] = 1;
                if (serve(s, now)) carried.push_back(s);
            }
            for (int s : ready) queued_[size_t(s)] = 0;
            if (now >= sweep_at) {
                sweep_at = now + SWEEP_MS;
                sweep(now);
            }
            transport_.probes().poll_all(now,
                                         [&](int s, uint64_t id, bool ok, const std::string& d) {
                                             lobby_.probe_done(s, id, ok, d);
                                         });
            lobby_.end_pass(now);
            close_requested();
            std::fflush(stdout);
        }
    }

    const lobby_server& lobby() const { return lobby_; }

private:
    void set_state(int s, slot_state st) {
        slot_info& si = info_[size_t(s)];
        free_slots_ += (st == SL_FREE) - (si.state == SL_FREE);
        si.state = st;
    }

    // Serves one slot; true when it has more messages than one turn takes.
    bool serve(int s, uint64_t now) {
        slot_info& si = info_[size_t(s)];
        if (si.state == SL_RELEASING && !released(s, now)) return false;
        if (si.state == SL_FREE && !arrived(s, now)) return false;
        if (si.state == SL_HANDSHAKE && !handshake(s, now)) return false;
        if (si.state == SL_CLOSING) {
            if (engine_.getRemoteAddr(s) == EMPTY_SLOT_ADDRESS) release(s);
            return false;
        }
        if (si.state != SL_ACTIVE) return false;
        // Active. Seen gone before its messages are read, it has delivered
        // them all: they are read first, then it goes.
        const bool gone = engine_.getRemoteAddr(s) == EMPTY_SLOT_ADDRESS;
        int taken = 0;
        while (taken < DRAIN_MAX && engine_.getMessage(s, msg_)) {
            ++taken;
            lobby_.message(s, msg_, now);
            close_requested();
            if (si.state != SL_ACTIVE) return false;
        }
        if (taken == DRAIN_MAX) return true;
        if (gone) {
            lobby_.disconnected(s, "connection closed");
            release(s);
        }
        return false;
    }

    // A slot turned away: free once its socket is closed. The listener may
    // have put the next connection on it already; that one is told by its
    // handshake (the one turned away makes none), and then served as one
    // that just arrived. True when the slot is to be served on.
    bool released(int s, uint64_t now) {
        if (!engine_.isOpen(s)) {
            release(s);
            return true;
        }
        bool accepted = false;
        for (int step = 0; step < 3 && !accepted; ++step) accepted = engine_.acceptClient(s);
        if (!accepted) return false;
        forget(s); // what it has sent is the next one's
        return arrived(s, now) && admit(s, now);
    }

    // A connection the listener put on a free slot: counted for its address
    // and its network, or refused past either's limit. When few slots are
    // left, the oldest connection that has not named itself makes room.
    bool arrived(int s, uint64_t now) {
        const std::string address = engine_.getRemoteAddr(s);
        if (address == EMPTY_SLOT_ADDRESS) return false;
        slot_info& si = info_[size_t(s)];
        si = slot_info();
        si.address = address;
        si.since = now;
        si.serial = next_serial_++;
        set_state(s, SL_HANDSHAKE);
        auto a = addresses_.find(address);
        if (o_.max_per_address > 0 && a != addresses_.end() &&
            a->second.connections >= o_.max_per_address) {
            refuse_note(a->second,
                        "refused " + address + ": " + std::to_string(a->second.connections) +
                            " connections from that address already",
                        "--max-per-address", now);
            turn_away(s);
            return false;
        }
        const std::string prefix = prefix_of(address);
        auto p = prefixes_.find(prefix);
        if (o_.max_per_prefix > 0 && !prefix.empty() && p != prefixes_.end() &&
            p->second.connections >= o_.max_per_prefix) {
            refuse_note(p->second,
                        "refused " + address + ": " + std::to_string(p->second.connections) +
                            " connections from " + prefix + ".0/24 already",
                        "--max-per-prefix", now);
            turn_away(s);
            return false;
        }
        ++addresses_[address].connections;
        if (!prefix.empty()) ++prefixes_[prefix].connections;
        si.counted = true;
        unnamed_.push_back({s, si.serial});
        if (free_slots_ < SLOTS_KEPT_FREE) make_room(s);
        return true;
    }

    // Turned away as it came: nothing of it is kept, its slot is free again
    // at once.
    void turn_away(int s) {
        engine_.isConnected(s); // the engine takes it as new first
        engine_.refuseClient(s);
        set_state(s, SL_RELEASING);
    }

    // The oldest connection that has not named itself (in its handshake or
    // after it), other than except; -1 when there is none.
    int oldest_unnamed(int except, bool handshaken_only) {
        // Entries of connections gone or named are dropped from the front,
        // and from the rest once they would outnumber the slots.
        auto pending = [&](const held& h) {
            const slot_info& si = info_[size_t(h.slot)];
            if (si.serial != h.serial) return false;
            if (si.state == SL_HANDSHAKE) return true;
            return si.state == SL_ACTIVE && !lobby_.named(h.slot);
        };
        while (!unnamed_.empty() && !pending(unnamed_.front())) unnamed_.pop_front();
        if (unnamed_.size() > 4 * info_.size())
            unnamed_.erase(std::remove_if(unnamed_.begin(), unnamed_.end(),
                                          [&](const held& h) { return !pending(h); }),
                           unnamed_.end());
        for (const held& h : unnamed_)
            if (h.slot != except && pending(h) &&
                (!handshaken_only || info_[size_t(h.slot)].state == SL_ACTIVE))
                return h.slot;
        return -1;
    }

    // Closes a connection that has not named itself, to make room for a
    // newer one.
    void evict(int victim, const std::string& why) {
        slot_info& vi = info_[size_t(victim)];
        if (vi.state == SL_ACTIVE)
            lobby_.disconnected(victim, "closed: " + why);
        else
            log_line("closed a connection from " + vi.address + " in its handshake: " + why);
        uncount(victim);
        engine_.refuseClient(victim);
        set_state(victim, SL_RELEASING);
    }

    // Few slots left for connections on their way in: the oldest that has
    // not named itself goes.
    void make_room(int s) {
        const int victim = oldest_unnamed(s, false);
        if (victim >= 0) evict(victim, "unnamed, and the server's slots are nearly all taken");
    }

    // A refusal is written down at once, those after it within a second as
    // their count (by the sweep, or when the last connection goes), so a
    // flood of connects does not flood the log.
    void refuse_note(address_info& a, const std::string& line, const char* flag, uint64_t now) {
        if (a.noted_at != 0 && now - a.noted_at < 1000) {
            ++a.unnoted;
            return;
        }
        log_line(line + " (" + flag + ")");
        a.noted_at = now;
    }
    void note_refusals(address_info& a, const std::string& from, const char* flag, uint64_t now) {
        if (a.unnoted == 0) return;
        log_line("refused " + std::to_string(a.unnoted) + " more from " + from + " (" + flag + ")");
        a.unnoted = 0;
        a.noted_at = now;
    }

    // Advances the handshake; true once the connection is served.
    bool handshake(int s, uint64_t now) {
        slot_info& si = info_[size_t(s)];
        // A join that has arrived is answered at once: the handshake takes a
        // step per call.
        bool accepted = false;
        for (int step = 0; step < 3 && !accepted; ++step) accepted = engine_.acceptClient(s);
        if (!accepted) {
            if (engine_.getRemoteAddr(s) == EMPTY_SLOT_ADDRESS) {
                log_line("no handshake from " + si.address + " in " +
                         std::to_string((now - si.since) / 1000) + " s");
                release(s);
            }
            return false;
        }
        return admit(s, now);
    }

    // A handshaken connection becomes a client. On a full server the oldest
    // client that has not named itself makes room for it; a server full of
    // named clients turns it away.
    bool admit(int s, uint64_t now) {
        slot_info& si = info_[size_t(s)];
        if (lobby_.clients() >= o_.rules.max_clients) {
            const int victim = oldest_unnamed(s, true);
            if (victim < 0) {
                log_line("refused " + si.address + ": the server is full (" +
                         std::to_string(o_.rules.max_clients) + " clients)");
                uncount(s);
                engine_.refuseClient(s);
                set_state(s, SL_RELEASING);
                return false;
            }
            evict(victim, "unnamed, and the server is full");
        }
        set_state(s, SL_ACTIVE);
        si.since = now;
        lobby_.connected(s, si.address, now);
        return true;
    }

    // Takes the slot's connection out of its address's and network's counts.
    void uncount(int s) {
        slot_info& si = info_[size_t(s)];
        if (!si.counted) return;
        si.counted = false;
        const uint64_t now = now_ms();
        auto it = addresses_.find(si.address);
        if (it != addresses_.end() && --it->second.connections <= 0) {
            note_refusals(it->second, it->first, "--max-per-address", now);
            addresses_.erase(it);
        }
        const std::string prefix = prefix_of(si.address);
        auto p = prefixes_.find(prefix);
        if (p != prefixes_.end() && --p->second.connections <= 0) {
            note_refusals(p->second, prefix + ".0/24", "--max-per-prefix", now);
            prefixes_.erase(p);
        }
    }

    // The slot's connection is gone: what the engine still holds of it is
    // read and dropped, which also readies the slot for its next one.
    void release(int s) {
        while (engine_.getMessage(s, msg_)) {
        }
        engine_.isConnected(s);
        forget(s);
    }
    // The slot's bookkeeping goes; the slot is free.
    void forget(int s) {
        slot_info& si = info_[size_t(s)];
        uncount(s);
        const slot_state was = si.state;
        si = slot_info();
        si.state = was;
        set_state(s, SL_FREE);
        if (trim_at_ == 0) trim_at_ = now_ms() + TRIM_DELAY_MS;
    }

    // Slots whose timers only the engine's steps run: handshakes that time
    // out, closes that were missed; refusals counted and not yet written;
    // and memory freed by leavers given back, which the allocator keeps
    // otherwise.
    void sweep(uint64_t now) {
        for (int s = 0; s < int(info_.size()); ++s) {
            const slot_state st = info_[size_t(s)].state;
            if (st == SL_HANDSHAKE || st == SL_CLOSING || st == SL_RELEASING) serve(s, now);
        }
        for (auto& [address, a] : addresses_)
            if (now - a.noted_at >= 1000) note_refusals(a, address, "--max-per-address", now);
        for (auto& [prefix, a] : prefixes_)
            if (now - a.noted_at >= 1000)
                note_refusals(a, prefix + ".0/24", "--max-per-prefix", now);
        if (trim_at_ != 0 && now >= trim_at_) {
            malloc_trim(0);
            trim_at_ = 0;
        }
    }

    void close_requested() {
        for (int s : transport_.overfull) {
            if (info_[size_t(s)].state != SL_ACTIVE) continue;
            engine_.disconnectHost(s);
            lobby_.disconnected(s, "closed: over 1 MiB unsent (not reading)");
            set_state(s, SL_CLOSING);
        }
        transport_.overfull.clear();
        for (int s : transport_.closed) {
            if (info_[size_t(s)].state != SL_ACTIVE) continue;
            engine_.disconnectHost(s);
            set_state(s, SL_CLOSING);
        }
        transport_.closed.clear();
    }

    struct held {
        int slot;
        uint64_t serial;
    };

    const lobby_options& o_;
    MosuroEngine& engine_;
    libvnx::SlotEvents& events_;
    engine_transport transport_;
    lobby_server lobby_;
    std::vector<slot_info> info_;
    std::vector<char> queued_; // served in this turn already
    std::unordered_map<std::string, address_info> addresses_;
    std::unordered_map<std::string, address_info> prefixes_; // by /24 network
    std::deque<held> unnamed_; // connections in the order they came, not yet named
    int free_slots_;           // slots in state free
    uint64_t next_serial_ = 1;
    VxBytes msg_;
    uint64_t trim_at_ = 0; // when memory freed by leavers is given back; 0: none
};

} // namespace

int lobby_run(const lobby_options& o) {
    if (!raise_descriptors(o)) return 1;
    // The engine's threads inherit this mask: the stop signals come only to
    // the loop, through a descriptor it waits on beside the engine's news.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int stop_fd = signalfd(-1, &stops, SFD_CLOEXEC);
    if (stop_fd < 0) {
        std::fprintf(stderr, "qflobby: can't wait for stop signals: %s\n", std::strerror(errno));
        return 1;
    }
    // Blocks of a burst that came from every socket thread's own arena would
    // stay resident after it: few arenas, and released memory trimmed.
    mallopt(M_ARENA_MAX, MALLOC_ARENAS);

    if (!Varnex::startup()) {
        std::fprintf(stderr, "qflobby: the networking library can't start: %s\n",
                     Varnex::getErrMsg().c_str());
        return 1;
    }
    const int slots = lobby_slots(o);
    libvnx::SlotEvents events(slots);
    if (!events.ok()) {
        std::fprintf(stderr, "qflobby: can't make the engine's wake-up descriptor: %s\n",
                     std::strerror(errno));
        return 1;
    }
    VxEngineOptions options;
    options.server.keepAliveIdleS = o.keepalive_idle;
    options.server.keepAliveIntervalS = o.keepalive_interval;
    options.server.keepAliveCount = o.keepalive_probes;
    options.server.receiveCap = LOBBY_RECEIVE_CAP;
    options.server.events = &events;
    auto engine = std::make_unique<MosuroEngine>(options);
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

    auto loop = std::make_unique<lobby_loop>(o, *engine, events, slots);
    std::string ports;
    for (int p : o.probe_ports) ports += (ports.empty() ? "" : ",") + std::to_string(p);
    log_line("listening on port " + std::to_string(o.port) + ": up to " +
             std::to_string(o.rules.max_clients) + " clients and " +
             std::to_string(o.rules.max_games) + " games, games go after " +
             std::to_string(o.rules.game_timeout) + " s without an update, " +
             std::to_string(o.rules.rate) + " messages/s a client, " +
             (o.max_per_address > 0 ? std::to_string(o.max_per_address) : std::string("any")) +
             " connections an address, " +
             (o.max_per_prefix > 0 ? std::to_string(o.max_per_prefix) : std::string("any")) +
             " a /24 network, chat " + std::to_string(o.rules.chat_rate / 1024) +
             " KiB/s a client and " + std::to_string(o.rules.chat_total / 1024) +
             " KiB/s in all, probe ports " + (ports.empty() ? "none" : ports));
    std::fflush(stdout);

    const int stop_signal = loop->run(stop_fd);
    const lobby_server& lobby = loop->lobby();
    log_line(std::string("stopping on ") + (stop_signal == SIGTERM ? "SIGTERM" : "SIGINT") +
             " (clients: " + std::to_string(lobby.clients()) +
             ", games: " + std::to_string(lobby.games()) +
             ", game lists built: " + std::to_string(lobby.lobd_builds()) + ")");
    std::fflush(stdout);
    engine.reset();
    loop.reset();
    close(stop_fd);
    return 0;
}
