#include "options.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

const int MAX_CLIENTS_LIMIT = 8192;
const int MAX_GAMES_LIMIT = 1024;
const int TIMEOUT_LIMIT = 86400;
const int RATE_LIMIT = 100000;
// A MOTD goes out as one frame behind its tag.
const size_t MOTD_LIMIT = 60000;

const unsigned long KIB = 1024, MIB = 1024 * 1024;
// What the library holds per connection beyond its store and chunks: its
// socket thread stops reading at 1 MiB received, and the stream parser holds
// at most one whole frame (header and 65,535 bytes) beside it.
const unsigned long RECV_HELD = 1 * MIB + 6 + 65535;
const unsigned long UNSENT_CLOSE = 1 * MIB;
const unsigned long FRAME = 65533;
// A connection thread's touched stack and bookkeeping (measured near 22 KiB).
const unsigned long THREAD_STACK = 24 * KIB;
const unsigned long RECORD = 12 * KIB; // a parsed record and its bytes

bool to_int(const std::string& text, int lo, int hi, int& out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    out = int(v);
    return true;
}

bool ports_from(const std::string& text, std::vector<int>& out) {
    out.clear();
    if (text == "none") return true;
    if (text.empty() || text.back() == ',') return false;
    std::stringstream s(text);
    std::string part;
    while (std::getline(s, part, ',')) {
        int p;
        if (!to_int(part, 1, 65535, p)) return false;
        out.push_back(p);
    }
    return !out.empty() && out.size() <= 8;
}

std::string ports_text(const std::vector<int>& ports) {
    if (ports.empty()) return "none";
    std::string s;
    for (int p : ports) s += (s.empty() ? "" : ",") + std::to_string(p);
    return s;
}

std::string mib(unsigned long long bytes) {
    return std::to_string((bytes + MIB - 1) / MIB) + " MiB";
}

} // namespace

bool parse_lobby_options(int argc, char** argv, lobby_options& o, std::string& err) {
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i], value;
        bool has_value = false;
        size_t eq = flag.find('=');
        if (flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
            has_value = true;
        }
        if (flag == "--help" || flag == "-h") {
            if (has_value) {
                err = "--help takes no value";
                return false;
            }
            o.help = true;
            continue;
        }
        const bool known = flag == "--port" || flag == "--max-clients" || flag == "--max-games" ||
                           flag == "--motd" || flag == "--game-timeout" ||
                           flag == "--probe-ports" || flag == "--rate";
        if (!known) {
            err = "unknown flag " + flag;
            return false;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                err = flag + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        bool ok = true;
        if (flag == "--port") {
            ok = to_int(value, 1, 65535, o.port);
        } else if (flag == "--max-clients") {
            ok = to_int(value, 1, MAX_CLIENTS_LIMIT, o.rules.max_clients);
        } else if (flag == "--max-games") {
            ok = to_int(value, 1, MAX_GAMES_LIMIT, o.rules.max_games);
        } else if (flag == "--game-timeout") {
            ok = to_int(value, 1, TIMEOUT_LIMIT, o.rules.game_timeout);
        } else if (flag == "--rate") {
            ok = to_int(value, 1, RATE_LIMIT, o.rules.rate);
        } else if (flag == "--probe-ports") {
            ok = ports_from(value, o.probe_ports);
        } else if (flag == "--motd") {
            ok = value.size() <= MOTD_LIMIT;
            o.rules.motd = value;
        }
        if (!ok) {
            err = "bad value for " + flag + ": \"" + value + "\"";
            return false;
        }
    }
    o.rules.probe = !o.probe_ports.empty();
    return true;
}

int lobby_slots(const lobby_options& o) {
    return o.rules.max_clients + 1;
}

long lobby_descriptors(const lobby_options& o) {
    const long probes = long(o.rules.max_games) * long(o.probe_ports.size());
    return 2L * lobby_slots(o) + probes + 64;
}

unsigned long lobby_worst_bytes_per_client(const lobby_options& o) {
    const unsigned long store = LOBBY_STORE_KIB * KIB;
    const unsigned long chunk = std::min(store, 65535UL);
    return RECV_HELD + UNSENT_CLOSE + FRAME + store + 2 * chunk + THREAD_STACK + RECORD;
}

std::string lobby_usage(const lobby_options& o) {
    const lobby_options d;
    const unsigned long long per = lobby_worst_bytes_per_client(o);
    const unsigned long long slots = (unsigned long long)lobby_slots(o);
    const unsigned long store = LOBBY_STORE_KIB * KIB;
    const unsigned long chunk = std::min(store, 65535UL);
    const unsigned long long idle = slots * (2 * chunk + THREAD_STACK);
    // Game lists kept between changes: at most 64 of one frame each.
    const unsigned long long lists = 64ULL * FRAME;
    std::ostringstream s;
    s << "Usage: qflobby [flags]\n"
      << "The Quillfront lobby server: players meet, chat and see hosted games.\n\n"
      << "  --port N             TCP port to listen on (default " << d.port << ")\n"
      << "  --max-clients N      connections served at once, 1.." << MAX_CLIENTS_LIMIT
      << " (default " << d.rules.max_clients << ")\n"
      << "  --max-games N        games listed at once, 1.." << MAX_GAMES_LIMIT
      << "; more are ignored (default " << d.rules.max_games << ")\n"
      << "  --motd TEXT          message of the day (default \"" << d.rules.motd << "\")\n"
      << "  --game-timeout S     seconds without an update before a game goes (default "
      << d.rules.game_timeout << ")\n"
      << "  --probe-ports A,B    game ports tested on a new host, or none (default "
      << ports_text(d.probe_ports) << ")\n"
      << "  --rate N             messages a second a client may send; more are dropped\n"
      << "                       (default " << d.rules.rate << ")\n"
      << "  --help               this text\n\n"
      << "Memory with these settings (" << o.rules.max_clients << " clients, " << o.rules.max_games
      << " games):\n"
      << "  idle: about " << mib(idle) << " (" << slots << " connection threads with their "
      << (2 * chunk) / KIB << " KiB of socket chunks)\n"
      << "  worst case: about " << mib(slots * per + lists) << " (" << per / KIB
      << " KiB a client: " << RECV_HELD / KIB << " KiB unread, " << mib(UNSENT_CLOSE)
      << " unsent)\n"
      << "Open files needed: " << lobby_descriptors(o) << " (the soft limit is raised to it).\n\n"
      << "Exit codes: 0 stopped by SIGTERM or SIGINT, 1 could not start (port taken,\n"
      << "too few descriptors), 2 bad flags.\n";
    return s.str();
}
