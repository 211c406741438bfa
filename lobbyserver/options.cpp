/*
 * Turns qflobby's command line into settings, and those settings into the slot, descriptor and
 * memory figures the server needs. Parsing goes argument by argument over options the caller has
 * already filled with defaults, so a flag that is absent leaves its default and a repeated one
 * takes its last value. Values pass through small strict parsers that report only success or
 * failure, and the parse loop turns a failure into the error text. The help text is built from the
 * same limits and sizing functions, so its ranges and memory estimate follow any change to the
 * constants.
 */
#include "options.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

// Also the highest value --max-per-address and --max-per-prefix take.
const int MAX_CLIENTS_LIMIT = 8192;
const int MAX_GAMES_LIMIT = 1024;
const int TIMEOUT_LIMIT = 86400;
const int RATE_LIMIT = 100000;
const int KEEPALIVE_LIMIT = 3600;
// In KiB. Multiplied by 1024 this is 2^30 bytes, which still fits a 32-bit long, so the conversion
// in the parse loop cannot overflow.
const int CHAT_KIB_LIMIT = 1024 * 1024;
// Slots beside the clients', for connections on their way in.
const int SPARE_SLOTS = 16;
// A MOTD goes out as one frame behind its tag.
const size_t MOTD_LIMIT = 60000;

const unsigned long KIB = 1024, MIB = 1024 * 1024;
// Measured, not worked out: what the server grows by a client while 100
// clients stream the largest frames at it as fast as loopback carries them,
// which is all received data waiting for the loop (the engine's receive
// cap, the stream parser's frame, the store and a frame held for it) with
// the allocator's own: 216 to 253 KiB here, stated with a quarter more. The
// lobby server's memory test holds the server to it.
const unsigned long RECEIVED_WORST = 320 * KIB;
// A client that stops reading is closed once this much waits to be sent to
// it, checked after each send of at most one frame.
const unsigned long UNSENT_CLOSE = 1 * MIB;
const unsigned long FRAME = 65533;
const unsigned long RECORD = 12 * KIB; // a listed game's record, its bytes and its piece
// Measured too: the server with nobody connected, and a connection thread
// with its stack and socket chunk.
const unsigned long IDLE_BASE = 4 * MIB;
const unsigned long IDLE_SLOT = 22 * KIB;

// Accepts plain decimal digits only: no sign, space or suffix, though leading zeros pass ("0080"
// is 80). out is written only on success.
bool to_int(const std::string& text, int lo, int hi, int& out) {
    // Nine digits are at most 999999999, below the limit of a 32-bit long, so strtol cannot
    // overflow and needs no errno check.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    out = int(v);
    return true;
}

// Reads "none" as an empty list, otherwise one to eight ports separated by commas. out is cleared
// first and may hold the leading ports when a later one is bad, so callers must not use it after
// false.
bool ports_from(const std::string& text, std::vector<int>& out) {
    out.clear();
    if (text == "none") return true;
    // getline yields no empty last part after a trailing comma, so "80," would pass as one port
    // without this test. An empty part elsewhere, as in "80,,81", is refused by to_int.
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

// IDLE,INTERVAL,PROBES within what the system takes.
bool keepalive_from(const std::string& text, lobby_options& o) {
    // A trailing comma needs its own test here too: in "60,10,5," nothing follows the last comma,
    // so the read into rest fails just as it does for a correct value.
    if (text.empty() || text.back() == ',') return false;
    std::stringstream s(text);
    std::string idle, interval, probes, rest;
    // The read into rest must fail: "60,10,5,7" leaves "7" for it and is refused. The numbers are
    // stored one by one, so a bad third one leaves the first two changed in o.
    return std::getline(s, idle, ',') && std::getline(s, interval, ',') &&
           std::getline(s, probes, ',') && !std::getline(s, rest) &&
           to_int(idle, 1, KEEPALIVE_LIMIT, o.keepalive_idle) &&
           to_int(interval, 1, KEEPALIVE_LIMIT, o.keepalive_interval) &&
           to_int(probes, 1, 127, o.keepalive_probes);
}

// The reverse of ports_from, with "none" for an empty list, so the default shown in the help can
// be typed back as a value.
std::string ports_text(const std::vector<int>& ports) {
    if (ports.empty()) return "none";
    std::string s;
    for (int p : ports) s += (s.empty() ? "" : ",") + std::to_string(p);
    return s;
}

// Rounds up, so an estimate is never understated: 1 byte gives 1 MiB and 1048577 bytes give 2 MiB.
std::string mib(unsigned long long bytes) {
    return std::to_string((bytes + MIB - 1) / MIB) + " MiB";
}

} // namespace

// On false, err holds the message and o keeps whatever was set before the bad argument. main then
// prints the usage from that same o.
bool parse_lobby_options(int argc, char** argv, lobby_options& o, std::string& err) {
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i], value;
        bool has_value = false;
        size_t eq = flag.find('=');
        // Splits at the first "=" only, so --motd=a=b keeps "a=b" as its text, and --motd= gives
        // an empty value rather than taking the next argument.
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
            // Parsing goes on after --help, so a bad flag later on the line still makes the whole
            // parse fail.
            o.help = true;
            continue;
        }
        // Tested before a value is fetched, so an unknown flag at the end is reported as unknown
        // and not as lacking a value. A new flag goes both here and in the chain below; if only
        // listed here, it would be accepted and ignored.
        const bool known = flag == "--port" || flag == "--max-clients" || flag == "--max-games" ||
                           flag == "--motd" || flag == "--game-timeout" ||
                           flag == "--probe-ports" || flag == "--rate" ||
                           flag == "--max-per-address" || flag == "--max-per-prefix" ||
                           flag == "--chat-rate" || flag == "--chat-total" || flag == "--keepalive";
        if (!known) {
            err = "unknown flag " + flag;
            return false;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                err = flag + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: "--port --rate" fails with
            // "--rate" as a bad port.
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
        } else if (flag == "--max-per-address") {
            // "none" is stored as 0. A typed 0 is refused, since the range starts at 1.
            o.max_per_address = 0;
            ok = value == "none" || to_int(value, 1, MAX_CLIENTS_LIMIT, o.max_per_address);
        } else if (flag == "--max-per-prefix") {
            o.max_per_prefix = 0;
            ok = value == "none" || to_int(value, 1, MAX_CLIENTS_LIMIT, o.max_per_prefix);
        } else if (flag == "--chat-rate" || flag == "--chat-total") {
            int kib = 0;
            ok = to_int(value, 1, CHAT_KIB_LIMIT, kib);
            (flag == "--chat-rate" ? o.rules.chat_rate : o.rules.chat_total) = long(kib) * 1024;
        } else if (flag == "--keepalive") {
            ok = keepalive_from(value, o);
        } else if (flag == "--motd") {
            ok = value.size() <= MOTD_LIMIT;
            o.rules.motd = value;
        }
        if (!ok) {
            err = "bad value for " + flag + ": \"" + value + "\"";
            return false;
        }
    }
    // Worked out after the loop, so it matches the final port list whether that came from the
    // default or a flag; "--probe-ports none" turns probing off.
    o.rules.probe = !o.probe_ports.empty();
    return true;
}

int lobby_slots(const lobby_options& o) {
    return o.rules.max_clients + SPARE_SLOTS;
}

// With 1024 clients, 256 games and two probe ports: 2 * 1040 + 512 + 64 = 2656.
long lobby_descriptors(const lobby_options& o) {
    const long probes = long(o.rules.max_games) * long(o.probe_ports.size());
    return 2L * lobby_slots(o) + probes + 64;
}

// FRAME is added to UNSENT_CLOSE because the unsent amount is checked only after a send, so it can
// pass the mark by one frame. RECORD is counted for every client, as if each hosted a game.
unsigned long lobby_worst_bytes_per_client(const lobby_options&) {
    return RECEIVED_WORST + UNSENT_CLOSE + FRAME + RECORD;
}

std::string lobby_usage(const lobby_options& o) {
    // Defaults are printed from a fresh object because o may already carry the user's flags; the
    // memory and open files lines use o.
    const lobby_options d;
    const unsigned long long per = lobby_worst_bytes_per_client(o);
    // 64-bit on purpose: 8208 slots at about 1.4 MiB each come to more than 32 bits hold.
    const unsigned long long slots = (unsigned long long)lobby_slots(o);
    // For 1024 clients: 4 MiB + 1040 * 22 KiB is 26976 KiB, shown as 27 MiB.
    const unsigned long long idle = IDLE_BASE + slots * IDLE_SLOT;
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
      << "  --max-per-address N  connections one address may hold, or none (default "
      << d.max_per_address << ")\n"
      << "  --max-per-prefix N   connections one IPv4 /24 network may hold, or none\n"
      << "                       (default " << d.max_per_prefix << ")\n"
      << "  --chat-rate KIB      chat a client may have relayed, in KiB a second: a line\n"
      << "                       costs its bytes (and " << CHAT_SEND_COST
      << " a send) times the clients it\n"
      << "                       goes to; past it lines are dropped (default "
      << d.rules.chat_rate / 1024 << ")\n"
      << "  --chat-total KIB     chat the server relays in all, in KiB a second (default "
      << d.rules.chat_total / 1024 << ")\n"
      << "  --help               this text\n\n"
      << "Memory with these settings (" << o.rules.max_clients << " clients, " << o.rules.max_games
      << " games), as measured:\n"
      << "  idle: about " << mib(idle) << " (" << slots << " connection threads)\n"
      << "  worst case: about " << mib(idle + slots * per + lists) << ": " << per / KIB
      << " KiB a client, of which " << RECEIVED_WORST / KIB << " KiB received at most\n"
      << "  (streaming the largest frames) and " << UNSENT_CLOSE / MIB
      << " MiB unsent (then a client that stops reading\n"
      << "  is closed)\n"
      << "Open files needed: " << lobby_descriptors(o) << " (the soft limit is raised to it).\n\n"
      << "Exit codes: 0 stopped by SIGTERM or SIGINT, 1 could not start (port taken,\n"
      << "too few descriptors), 2 bad flags.\n";
    return s.str();
}
