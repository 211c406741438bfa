// The lobby server under load: build/qflobby as a real process with its
// default limits (any number of connections from this one address), 1,000
// clients from this one process on raw non-blocking sockets that speak the
// library's frames and handshake themselves (not 1,000 library engines with
// a thread each). 50 of them host a game first, on maps of the shipped
// sizes (maps/*.map, their real terrain, in turn); then, in phases:
//   burst:  the other 950 connect at once and log in as the game does (NAME,
//           CVER, MOTD, an empty QLOB). Target: every one has its MOTD and
//           its list within 1 s.
//   idle:   everyone connected, nobody asking: under 1% of a core.
//   flood:  8 clients ask for the list at their full rate (19 a second,
//           within the budget of 20) for 10 s, each time naming another part
//           of their caches, while a player renames himself about 5 times a second
//           and a fresh client logs in every 2 s. Targets: the server under
//           20% of a core; each fresh client served within 1 s.
//   login:  before the burst, 10 fresh clients log in one at a time on the
//           quiet server with its 50 games: each one's time from its connect
//           to its game list (what a player waits for after "Network Game").
//   chat:   750 of the joiners leave for a game (JOIN), 200 stay in the
//           lobby and chat: 10 lines a second, each by the next of them in
//           turn. Target: a line reaches all 200 in p99 <= 20 ms.
//   chat flood: 100 of those who left for a game go (their games started),
//           100 more clients come to the lobby and each says a 300-byte
//           line 19 times a second (within the budget of 20 messages), while
//           the 200 chat on as before. Target: a chatter's line reaches all
//           200 in p99 within 2x of its value without the flood.
// The server's peak RSS is printed with them. Pass --server=PATH to measure
// another build of qflobby (one without --max-per-address too) the same way.
#include "lobbyserver/lobby_testutil.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <random>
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
const int FLOODERS = 8;
const int FLOOD_RATE = 19; // requests a second each
const int FLOOD_S = 10;
const int LISTENERS = 200;
const int CHAT_LINES = 100;
const int CHAT_FLOODERS = 100;
const int CHAT_FLOOD_RATE = 19; // lines a second each
const size_t CHAT_FLOOD_LINE = 300;
const int MEASURE_S = 10;
const int BURST_LIMIT_MS = 10000;
const int JOIN_LIMIT_MS = 60000;
const char* const MAPS[] = {"Continent", "Crossroads", "Duel",   "Highlands",
                            "Islands",   "Portals",    "Sandbox"};

std::string server_binary;

struct figures {
    bool ran = false;
    int first_lobd_games = 0;    // games in a fresh client's first list
    size_t first_lobd_bytes = 0; // and its size
    int served_1s = 0;           // joined and listed within 1 s of the burst
    int served_burst = 0;
    double burst_s = 0;
    std::string burst_states;
    std::vector<double> acked_ms, listed_ms; // each joiner's handshake and list, from the start
    int served = 0;
    double peak_rss_mib = 0;
    double burst_core_pct = 0, burst_main_pct = 0; // the server's during the burst
    double bench_burst_cpu_s = 0;                  // this client's own
    double idle_core_pct = 0;
    double flood_core_pct = 0;
    double flood_main_pct = 0;
    long flood_answers = 0;
    std::vector<double> fresh_ms;    // fresh clients' log-in during the flood
    std::vector<double> login_ms;    // a fresh client's connect to list, on a quiet server
    std::vector<double> chat_ms;     // each line at each listener
    std::vector<double> chat_all_ms; // each line at the last listener
    // The same beside the chat flood.
    std::vector<double> flood_chat_ms, flood_chat_all_ms;
    double chat_flood_core_pct = 0, chat_flood_main_pct = 0;
    long flood_lines_sent = 0;  // by the flooders while the chatters' lines were measured
    long flood_lines_heard = 0; // of those, at the first chatter
    long flood_told = 0;        // notices from the server to the flooders
    int flooders_in = 0;        // logged in
    double flood_measure_s = 0;
} result;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The nearest-rank percentile: the smallest value at least p% of them reach.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(v.size())));
    return v[std::min(v.size() - 1, rank > 0 ? rank - 1 : 0)];
}

// The shipped maps' sizes and terrain, in the record's form.
std::vector<lobby_record> shipped_maps() {
    std::vector<lobby_record> out;
    for (const char* name : MAPS) {
        std::ifstream in(std::string(QF_SOURCE_DIR) + "/maps/" + name + ".map");
        int w = 0, h = 0, players = 0;
        if (!(in >> w >> h >> players) || w < 1 || w > 50 || h < 1 || h > 50) continue;
        lobby_record r;
        r.players = 1;
        r.maxplayers = uint8_t(players);
        r.mapw = uint8_t(w);
        r.maph = uint8_t(h);
        for (int i = 0; i < w * h; ++i) {
            int code = 0, owner = 0;
            in >> code >> owner;
            r.data_set.push_back(int8_t(code / 100));
            r.data_num.push_back(int8_t(code % 100));
        }
        r.mapname = "(" + std::to_string(players) + "P) " + name;
        r.address = "127.0.0.1";
        out.push_back(std::move(r));
    }
    return out;
}

struct client {
    int fd = -1;
    enum { CONNECTING, HANDSHAKE, WAITING, DONE, FAILED } state = CONNECTING;
    std::string in, out;
    std::string name;
    bool motd = false, lobd = false;
    Clock::time_point started, acked_at, served_at;
    timespec arrived{};     // when its last read's bytes reached the socket (CLOCK_REALTIME)
    std::string first_list; // its first LOBD payload, read later
    std::vector<lobby_cached> cache; // the games of its last list
    long answers = 0;                // lists since it was served
};

// Clients in one epoll loop.
class crowd {
public:
    crowd(int port, int n, const std::string& stem) : port_(port), ep_(epoll_create1(0)) {
        clients_.resize(size_t(n));
        for (int i = 0; i < n; ++i) clients_[size_t(i)].name = stem + std::to_string(i);
    }
    ~crowd() {
        for (client& c : clients_)
            if (c.fd >= 0) close(c.fd);
        close(ep_);
    }

    client& at(size_t i) { return clients_[i]; }
    size_t size() const { return clients_.size(); }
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

    void give_up_pending() {
        for (client& c : clients_) {
            if (c.state == client::DONE || c.state == client::FAILED) continue;
            epoll_ctl(ep_, EPOLL_CTL_DEL, c.fd, nullptr);
            close(c.fd);
            c.fd = -1;
            c.state = client::FAILED;
        }
    }
    // The client closes its connection, as the game does when a joined game starts.
    void leave(size_t i) {
        client& c = clients_[i];
        if (c.fd < 0) return;
        epoll_ctl(ep_, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
        c.fd = -1;
        c.state = client::FAILED;
    }
    void connect_all() {
        for (size_t i = 0; i < clients_.size(); ++i) open(i);
    }
    void connect_one(size_t i) { open(i); }
    // Until every client is served, none is under way, or timeout_ms pass;
    // with in_flight > 0 closed clients connect again, that many at a time.
    void run(int timeout_ms, int in_flight = 0) {
        const auto start = Clock::now();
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
            poll_once(10);
        }
    }
    // One wait for readable sockets and their frames.
    void poll_once(int timeout_ms) {
        epoll_event ev[256];
        int n = epoll_wait(ep_, ev, 256, timeout_ms);
        for (int k = 0; k < n; ++k) step(clients_[ev[k].data.u32], ev[k].events);
    }
    void send_to(client& c, const std::string& bytes) {
        c.out += bytes;
        flush(c);
    }
    // Called with each chat line's text as it arrives.
    std::function<void(client&, const std::string&)> on_text;

private:
    void open(size_t i) {
        client& c = clients_[i];
        if (c.fd >= 0) close(c.fd);
        const std::string name = c.name;
        c = client();
        c.name = name;
        c.started = Clock::now();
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
        // With SO_TIMESTAMPNS on, each read says when its first bytes
        // arrived at the socket: the time this one loop came to read it is
        // not counted.
        char control[64];
        iovec io{buf, sizeof buf};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        while ((r = recvmsg(c.fd, &m, 0)) > 0) {
            c.in.append(buf, size_t(r));
            for (cmsghdr* h = CMSG_FIRSTHDR(&m); h; h = CMSG_NXTHDR(&m, h))
                if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_TIMESTAMPNS)
                    std::memcpy(&c.arrived, CMSG_DATA(h), sizeof c.arrived);
            m.msg_controllen = sizeof control;
        }
        size_t at = 0;
        while (c.in.size() - at >= 6) {
            size_t len = size_t(uint8_t(c.in[at + 4])) << 8 | uint8_t(c.in[at + 5]);
            if (c.in.size() - at < 6 + len) break;
            on_frame(c, uint8_t(c.in[at + 3]), c.in.substr(at + 6, len));
            at += 6 + len;
        }
        c.in.erase(0, at);
    }

    void on_frame(client& c, int module, const std::string& body) {
        if (c.state == client::HANDSHAKE && module == 2) {
            c.acked_at = Clock::now();
            c.state = client::WAITING;
            send_to(c, message_frame(TAG_NAME, c.name) + message_frame(TAG_CVER, LOBBY_VERSION) +
                           message_frame(TAG_MOTD) + message_frame(TAG_QLOB));
            return;
        }
        if (module != 0 || body.size() < 4) return;
        const std::string tag = body.substr(0, 4);
        if (tag == TAG_MOTD) c.motd = true;
        if (tag == TAG_TEXT && on_text) on_text(c, body.substr(4));
        if (tag == TAG_LOBD && !c.lobd) {
            // Only kept while the clients arrive: it is read once they are
            // all in (read_first_lists), so that reading does not slow this
            // one client down in the measure.
            c.lobd = true;
            c.first_list = body.substr(4);
        } else if (tag == TAG_LOBD) {
            ++c.answers;
            take_list(c, body.substr(4));
        }
        if (c.state == client::WAITING && c.motd && c.lobd) {
            c.state = client::DONE;
            c.served_at = Clock::now();
        }
    }

public:
    // Reads every first list kept: false when one is no list.
    bool read_first_lists() {
        for (client& c : clients_) {
            if (c.first_list.empty()) continue;
            if (!take_list(c, c.first_list)) return false;
            result.first_lobd_games = int(c.cache.size());
            result.first_lobd_bytes = c.first_list.size() + 4;
            c.first_list.clear();
        }
        return true;
    }

private:
    // A list's games become the client's cache, as the lobby screen keeps
    // them; false when it is no list.
    static bool take_list(client& c, const std::string& payload) {
        lobby_list l;
        if (!read_lobd(payload, l)) return false;
        {
            std::vector<std::string> names;
            for (const lobby_cached& k : c.cache) names.push_back(k.name);
            const std::vector<lobby_cached> old = c.cache;
            const std::vector<int> kept = lobby_match_cached(l, names);
            c.cache.clear();
            for (size_t i = 0; i < l.games.size(); ++i) {
                if (!l.games[i].unchanged)
                    c.cache.push_back(
                        {l.games[i].record.name, lobby_record_crc(l.games[i].record)});
                else if (kept[i] >= 0)
                    c.cache.push_back(old[size_t(kept[i])]);
            }
        }
        return true;
    }

    int port_;
    int ep_;
    std::vector<client> clients_;
};

// The server's CPU while during() runs, in percent of a core, in all and
// in its main thread (its own loop).
double core_pct(const lobby_process& p, const std::function<void()>& during, double& main_pct) {
    const long t0 = p.cpu_ticks(), m0 = p.cpu_ticks(true);
    const auto start = Clock::now();
    during();
    const double s = ms_since(start) / 1000.0 * double(sysconf(_SC_CLK_TCK));
    main_pct = 100.0 * double(p.cpu_ticks(true) - m0) / s;
    return 100.0 * double(p.cpu_ticks() - t0) / s;
}

double thread_cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void raise_own_limit() {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
}

bool server_knows(const std::string& flag) {
    FILE* f = popen((server_binary + " --help").c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (f && (n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    if (f) pclose(f);
    return out.find(flag) != std::string::npos;
}

// Hosts one game each: the record sent, the game listed.
bool host_games(int port, std::vector<lobby_peer>& hosts) {
    const std::vector<lobby_record> maps = shipped_maps();
    if (maps.empty()) return false;
    for (int i = 0; i < HOSTS; ++i) {
        std::string motd;
        VxBytes gupd;
        lobby_peer& h = hosts[size_t(i)];
        if (!h.connect(port) || !h.log_in("Host" + std::to_string(i)) ||
            !h.wait_for(TAG_MOTD, motd) || !lobby_gupd_full(maps[size_t(i) % maps.size()], gupd) ||
            !h.send(gupd))
            return false;
    }
    return true;
}

void flood(crowd& joiners, const lobby_process& server, int port) {
    crowd fresh(port, FLOOD_S / 2, "Fresh");
    std::mt19937 rng(1);
    const auto start = Clock::now();
    const double period_ms = 1000.0 / FLOOD_RATE;
    long asked = 0;
    size_t next_fresh = 0;
    while (ms_since(start) < FLOOD_S * 1000.0) {
        const long due = long(ms_since(start) / period_ms) + 1;
        for (; asked < due; ++asked) {
            for (int f = 0; f < FLOODERS; ++f) {
                client& c = joiners.at(size_t(f));
                // Each request names another part of the cache, so that no
                // two lists are alike.
                std::vector<lobby_cached> some;
                for (const lobby_cached& k : c.cache)
                    if (rng() & 1) some.push_back(k);
                joiners.send_to(c, frame(0, to_string(lobby_qlob(some))));
            }
            // Players come and go meanwhile: one renames itself about 5 times a second.
            if (asked % 4 == 0) {
                client& c = joiners.at(FLOODERS);
                joiners.send_to(c, message_frame(TAG_NAME, "Churn" + std::to_string(asked)));
            }
        }
        if (next_fresh < fresh.size() && ms_since(start) >= 1000.0 + 2000.0 * double(next_fresh))
            fresh.connect_one(next_fresh++);
        joiners.poll_once(1);
        fresh.poll_once(0);
    }
    for (size_t i = 0; i < fresh.size(); ++i) {
        // One still waiting is waited for, up to 10 s.
        const auto t = Clock::now();
        while (fresh.at(i).state != client::DONE && ms_since(t) < 10000) fresh.poll_once(10);
        const client& c = fresh.at(i);
        result.fresh_ms.push_back(
            c.state == client::DONE
                ? std::chrono::duration<double, std::milli>(c.served_at - c.started).count()
                : 1e9);
    }
    for (int f = 0; f < FLOODERS; ++f) result.flood_answers += joiners.at(size_t(f)).answers;
    (void)server;
}

void quiet_logins(int port) {
    const int n = 10;
    crowd quiet(port, n, "Quiet");
    for (int i = 0; i < n; ++i) {
        quiet.connect_one(size_t(i));
        const auto t = Clock::now();
        while (quiet.at(size_t(i)).state != client::DONE &&
               quiet.at(size_t(i)).state != client::FAILED && ms_since(t) < 5000)
            quiet.poll_once(1);
        const client& c = quiet.at(size_t(i));
        result.login_ms.push_back(
            c.state == client::DONE
                ? std::chrono::duration<double, std::milli>(c.served_at - c.started).count()
                : 1e9);
    }
}

// The 200 chatters say CHAT_LINES lines, 10 a second, each by the next of
// them in turn; each line's time to every chatter goes to at and its time to
// the last of them to at_all. meanwhile() runs between the polls; the
// flooders' lines that reach the first chatter are counted in flood_heard.
void chatter_lines(crowd& joiners, std::vector<double>& at, std::vector<double>& at_all,
                   const std::function<void()>& meanwhile, long* flood_heard = nullptr) {
    // Arrival is stamped by the kernel, in real time as the sending is.
    auto real_ms = [](const timespec& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    auto real_now_ms = [&] {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return real_ms(t);
    };
    std::vector<double> said(CHAT_LINES);
    std::vector<int> heard(CHAT_LINES, 0);
    std::vector<double> worst(CHAT_LINES, 0); // a line's time to its last listener
    joiners.on_text = [&](client& c, const std::string& text) {
        if (flood_heard && &c == &joiners.at(0) && text.rfind("Flooder", 0) == 0) ++*flood_heard;
        const size_t at_line = text.rfind(": line ");
        if (at_line == std::string::npos) return;
        const int line = std::atoi(text.c_str() + at_line + 7);
        if (line < 0 || line >= CHAT_LINES) return;
        const double ms = real_ms(c.arrived) - said[size_t(line)];
        at.push_back(ms);
        worst[size_t(line)] = std::max(worst[size_t(line)], ms);
        ++heard[size_t(line)];
    };
    for (int line = 0; line < CHAT_LINES; ++line) {
        client& speaker = joiners.at(size_t(line % LISTENERS));
        said[size_t(line)] = real_now_ms();
        joiners.send_to(speaker,
                        message_frame(TAG_CHAT, speaker.name + ": line " + std::to_string(line)));
        const auto t = Clock::now();
        while (ms_since(t) < 100) {
            joiners.poll_once(1);
            if (meanwhile) meanwhile();
        }
    }
    const auto tail = Clock::now();
    while (ms_since(tail) < 1000) {
        joiners.poll_once(1);
        if (meanwhile) meanwhile();
    }
    joiners.on_text = nullptr;
    // A line that did not reach everyone counts as never arriving.
    for (int line = 0; line < CHAT_LINES; ++line)
        at_all.push_back(heard[size_t(line)] == LISTENERS ? worst[size_t(line)] : 1e9);
}

void chat(crowd& joiners) {
    // The first LISTENERS joiners stay in the lobby; the rest leave for a game.
    for (size_t i = LISTENERS; i < joiners.size(); ++i)
        joiners.send_to(joiners.at(i), message_frame(TAG_JOIN));
    const auto settle = Clock::now();
    while (ms_since(settle) < 2000) joiners.poll_once(10);
    const int on = 1;
    for (size_t i = 0; i < LISTENERS; ++i)
        setsockopt(joiners.at(i).fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    chatter_lines(joiners, result.chat_ms, result.chat_all_ms, nullptr);
}

// 100 clients come to the lobby and say long lines at the edge of their
// message budget while the 200 chat on; they read all that comes to them.
void chat_flood(crowd& joiners, const lobby_process& server, int port) {
    // The games of 100 who joined one start: they leave the server, and
    // make room for the flooders.
    for (size_t i = LISTENERS; i < size_t(LISTENERS + CHAT_FLOODERS); ++i) joiners.leave(i);
    // Past the library's pause of 2 s before a closed slot takes another.
    const auto settle = Clock::now();
    while (ms_since(settle) < 3000) joiners.poll_once(10);
    crowd flooders(port, CHAT_FLOODERS, "Flooder");
    flooders.connect_all();
    flooders.run(10000, 10);
    result.flooders_in = flooders.done();
    const std::string words(CHAT_FLOOD_LINE, 'f');
    std::vector<long> said(flooders.size(), 0);
    const auto start = Clock::now();
    bool counting = false;
    long heard_at_first = 0, sent_while = 0;
    joiners.on_text = nullptr;
    flooders.on_text = [&](client&, const std::string& text) {
        if (text.rfind("Server: ", 0) == 0) ++result.flood_told;
    };
    auto flood_step = [&] {
        const long due = long(ms_since(start) * CHAT_FLOOD_RATE / 1000.0) + 1;
        for (size_t i = 0; i < flooders.size(); ++i) {
            client& c = flooders.at(i);
            if (c.state != client::DONE) continue;
            for (; said[i] < due; ++said[i]) {
                flooders.send_to(c, message_frame(TAG_CHAT, c.name + ": " + words));
                if (counting) ++sent_while;
            }
        }
        flooders.poll_once(0);
    };
    // A second of flood before the measure: the message budgets are spent.
    while (ms_since(start) < 1000) {
        joiners.poll_once(1);
        flood_step();
    }
    counting = true;
    const auto measured = Clock::now();
    double main_pct = 0;
    result.chat_flood_core_pct = core_pct(
        server,
        [&] {
            chatter_lines(joiners, result.flood_chat_ms, result.flood_chat_all_ms, flood_step,
                          &heard_at_first);
        },
        main_pct);
    result.chat_flood_main_pct = main_pct;
    result.flood_measure_s = ms_since(measured) / 1000.0;
    result.flood_lines_sent = sent_while;
    result.flood_lines_heard = heard_at_first;
}

void BM_LobbyLoad(benchmark::State& state) {
    raise_own_limit();
    for (auto _ : state) {
        std::vector<std::string> args = {"--probe-ports", "none", "--game-timeout", "600"};
        for (const char* flag : {"--max-per-address", "--max-per-prefix"})
            if (server_knows(flag)) {
                args.push_back(flag);
                args.push_back("none");
            }
        lobby_process server(args);
        if (!server.ready()) {
            state.SkipWithError(("qflobby did not start: " + server.errors()).c_str());
            return;
        }
        std::vector<lobby_peer> hosts(HOSTS);
        if (!host_games(server.port(), hosts)) {
            state.SkipWithError("a host was not served");
            return;
        }
        if (!server.wait_log("(games: 50)", 10000)) {
            state.SkipWithError("the 50 games were not listed");
            return;
        }

        quiet_logins(server.port());

        // The burst, as 950 players would arrive at once.
        const auto start = Clock::now();
        crowd joiners(server.port(), JOINERS, "Joiner");
        result.burst_core_pct = core_pct(
            server,
            [&] {
                const double own = thread_cpu_s();
                joiners.connect_all();
                joiners.run(1000);
                result.served_1s = joiners.done();
                joiners.run(BURST_LIMIT_MS);
                result.bench_burst_cpu_s = thread_cpu_s() - own;
            },
            result.burst_main_pct);
        result.served_burst = joiners.done();
        result.burst_s = ms_since(start) / 1000.0;
        result.burst_states = joiners.states();
        state.SetIterationTime(result.burst_s);
        if (result.served_burst < JOINERS) {
            joiners.give_up_pending();
            joiners.run(JOIN_LIMIT_MS, 4);
        }
        result.served = joiners.done();
        for (size_t i = 0; i < joiners.size(); ++i) {
            const client& c = joiners.at(i);
            auto since = [&](Clock::time_point t) {
                return std::chrono::duration<double, std::milli>(t - start).count();
            };
            result.acked_ms.push_back(since(c.acked_at));
            result.listed_ms.push_back(since(c.served_at));
        }
        if (!joiners.read_first_lists()) {
            state.SkipWithError("a client's first list was no list");
            return;
        }
        if (result.served < JOINERS) {
            state.SkipWithError((std::to_string(JOINERS - result.served) +
                                 " clients were not served (" + joiners.states() + ")")
                                    .c_str());
            return;
        }
        const auto quiet = Clock::now();
        while (ms_since(quiet) < 3000) joiners.poll_once(10); // past the busy window
        double main_pct = 0;
        result.idle_core_pct = core_pct(
            server,
            [&] {
                const auto t = Clock::now();
                while (ms_since(t) < MEASURE_S * 1000.0) joiners.poll_once(10);
            },
            main_pct);
        result.flood_core_pct = core_pct(
            server, [&] { flood(joiners, server, server.port()); }, result.flood_main_pct);
        chat(joiners);
        chat_flood(joiners, server, server.port());
        result.peak_rss_mib = double(server.status_kib("VmHWM")) / 1024.0;
        result.ran = true;
    }
    state.counters["served_in_1s"] = result.served_1s;
    state.counters["burst_s"] = result.burst_s;
    state.counters["peak_rss_MiB"] = result.peak_rss_mib;
    state.counters["idle_core_pct"] = result.idle_core_pct;
    state.counters["flood_core_pct"] = result.flood_core_pct;
    state.counters["chat_p99_ms"] = percentile(result.chat_all_ms, 99);
    state.counters["flood_chat_p99_ms"] = percentile(result.flood_chat_all_ms, 99);
    state.counters["login_to_list_ms"] = percentile(result.login_ms, 50);
}
BENCHMARK(BM_LobbyLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    server_binary = lobby_process::binary();
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--server=", 9) == 0) {
            server_binary = argv[i] + 9;
            lobby_process::use_binary(server_binary);
            for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
            --argc;
            --i;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!result.ran) return 1;
    auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
    const double fresh_max =
        result.fresh_ms.empty() ? -1
                                : *std::max_element(result.fresh_ms.begin(), result.fresh_ms.end());
    const double chat_p99 = percentile(result.chat_all_ms, 99);
    std::printf("\nlobby load, %s: %d clients (%d hosting games of the shipped map sizes):\n",
                server_binary.c_str(), CLIENTS, HOSTS);
    std::printf("  burst: %d of %d joined and listed within 1 s, all %d in %.2f s "
                "(target 1 s: %s); a first list holds %d games in %zu bytes\n",
                result.served_1s, JOINERS, result.served_burst, result.burst_s,
                verdict(result.served_1s == JOINERS), result.first_lobd_games,
                result.first_lobd_bytes);
    std::printf("         handshaken: half by %.0f ms, all by %.0f ms; listed: half by %.0f ms, "
                "all by %.0f ms\n",
                percentile(result.acked_ms, 50), percentile(result.acked_ms, 100),
                percentile(result.listed_ms, 50), percentile(result.listed_ms, 100));
    std::printf("         the server meanwhile %.0f%% of a core (its loop %.0f%%), this client "
                "%.2f s of CPU\n",
                result.burst_core_pct, result.burst_main_pct, result.bench_burst_cpu_s);
    if (result.served_burst < JOINERS)
        std::printf("  the burst left %s\n", result.burst_states.c_str());
    std::printf("  a fresh login on the quiet server, connect to game list: p50 %.1f ms, max "
                "%.1f ms (of %zu)\n",
                percentile(result.login_ms, 50), percentile(result.login_ms, 100),
                result.login_ms.size());
    std::printf("  idle: %.2f%% of a core (target 1%%: %s)\n", result.idle_core_pct,
                verdict(result.idle_core_pct < 1.0));
    std::printf("  %d clients asking %d times a second: %.1f%% of a core, its loop %.1f%% "
                "(target 20%%: %s); %ld lists answered of %d asked\n",
                FLOODERS, FLOOD_RATE, result.flood_core_pct, result.flood_main_pct,
                verdict(result.flood_core_pct < 20.0), result.flood_answers,
                FLOODERS * FLOOD_RATE * FLOOD_S);
    std::printf("  fresh clients during it served in:");
    for (double ms : result.fresh_ms) std::printf(" %.0f ms", ms);
    std::printf(" (target 1 s: %s)\n", verdict(fresh_max >= 0 && fresh_max <= 1000));
    std::printf("  chat to %d in the lobby: at each p50 %.1f ms, p99 %.1f ms; at all of them "
                "p50 %.1f ms, p99 %.1f ms, max %.1f ms (target p99 20 ms: %s)\n",
                LISTENERS, percentile(result.chat_ms, 50), percentile(result.chat_ms, 99),
                percentile(result.chat_all_ms, 50), chat_p99, percentile(result.chat_all_ms, 100),
                verdict(chat_p99 >= 0 && chat_p99 <= 20));
    const double flood_p99 = percentile(result.flood_chat_all_ms, 99);
    std::printf("  beside %d of %d clients saying %zu-byte lines %d times a second: at each "
                "p50 %.1f ms, p99 %.1f ms; at all of them p50 %.1f ms, p99 %.1f ms, max %.1f ms "
                "(target p99 within 2x of %.1f ms: %s)\n",
                result.flooders_in, CHAT_FLOODERS, CHAT_FLOOD_LINE, CHAT_FLOOD_RATE,
                percentile(result.flood_chat_ms, 50), percentile(result.flood_chat_ms, 99),
                percentile(result.flood_chat_all_ms, 50), flood_p99,
                percentile(result.flood_chat_all_ms, 100), chat_p99,
                verdict(flood_p99 >= 0 && chat_p99 >= 0 && flood_p99 <= 2 * chat_p99));
    std::printf("         the server meanwhile %.0f%% of a core (its loop %.0f%%); %ld flood lines "
                "said in %.1f s, %ld of them reached the first chatter; %ld notices to the "
                "flooders\n",
                result.chat_flood_core_pct, result.chat_flood_main_pct, result.flood_lines_sent,
                result.flood_measure_s, result.flood_lines_heard, result.flood_told);
    std::printf("  server peak RSS: %.1f MiB\n", result.peak_rss_mib);
    return 0;
}
