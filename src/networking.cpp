/*
 * Makes and ends the game, chat and lobby engines and puts range checks between the rest of the
 * program and their slots. Sends and reads go to the functions in `netsends` and `netreceives`
 * where these are set, and to the engines otherwise. What the host sent is read in the order of
 * its age: first messages held back during a turn's synchronisation, then those rescued from an
 * ended link, then the live link. keep_links_alive expects to be called regularly, since the
 * silence checks measure from its last call.
 */
#include "networking.h"

#include "Varnex/Varnex.h"
#include "debuglog.h"
#include "map.h"
#include "settings.h"
#include "tables.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <random>

_netstuff net;
_netsends netsends;
_netreceives netreceives;

static std::deque<VxBytes> held_from_host;
static size_t held_bytes = 0;              // of held_from_host
static bool host_dropped = false;          // for holding too much
static std::deque<VxBytes> kept_from_host; // read off an ended host link

// An honest host sends nothing but the synchronisation between a new turn
// and its end, so what is held is the odd order's result from before it: a
// turn's worth at the very most. More is a host that never ends its
// synchronisation and would fill our memory.
static const size_t HELD_FROM_HOST_MESSAGES = 256;
static const size_t HELD_FROM_HOST_BYTES = 256 * 1024;

netengine::~netengine() = default;

_netstuff::~_netstuff() {
    unload();
}

// slots 0: the library's own count, for a connection out only.
static std::unique_ptr<netengine> made_engine(unsigned buffer_kb, int slots) {
    // The join limits and the retransmit cap go just to engines with a slot count given, which are
    // the ones that take connections in.
    VxEngineOptions options;
    if (slots > 0) {
        options.acceptTimeoutMs = JOIN_TIMEOUT_MS;
        options.maxPendingPerAddress = MAX_UNJOINED_PER_ADDRESS;
        options.retransmitCapMs = RETRANSMIT_CAP_MS;
    }
    auto e = std::make_unique<netengine>(options);
    e->setBufferSize(buffer_kb);
    if (slots > 0) e->setMaxConnections(slots);
    return e;
}

// Any earlier engines are destroyed first. The first engine that fails stops the rest from being
// initialized, yet all three pointers stay set, so a non-null engine is no sign of success.
bool _netstuff::init(bool is_server) {
    unload();
    engine = made_engine(2000, NET_GAME_SLOTS);
    chatengine = made_engine(250, NET_GAME_SLOTS);
    lobbyengine = made_engine(5000, 0); // the library's 8 slots
    server = is_server;
    return engine->initialize() && chatengine->initialize() && lobbyengine->initialize();
}

namespace {
// Milliseconds that go on while the process is stopped and while the machine
// sleeps: the others' silence limit runs through both.
uint64_t alive_clock_ms() {
    // 12 s and 345678901 ns give 12345 ms.
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}
// The engines now watched for silence: new engines start unwatched.
bool watching = false;
// When keep_links_alive last ran, and when it last sent its signs of life; 0 in last_alive means
// none sent yet.
uint64_t last_tick = 0, last_alive = 0;
} // namespace

static bool game_slot(int thread);

void _netstuff::unload() {
    for (std::unique_ptr<netengine>* e : {&engine, &chatengine, &lobbyengine}) e->reset();
    watching = false;
}

static void set_silence_limit(uint32_t ms) {
    for (netengine* e : {net.engine.get(), net.chatengine.get()})
        if (e) e->setSilenceLimit(ms);
}

// Returns the milliseconds since the last call, 0 when watching has just begun: a tick at 10000
// followed by one at 13000 gives 3000. The gap is returned on every call, while signs of life go
// out once per ALIVE_INTERVAL_MS.
uint64_t keep_links_alive() {
    if (!net.engine && !net.chatengine) return 0;
    const uint64_t now = alive_clock_ms();
    uint64_t gap = 0;
    if (!watching) {
        set_silence_limit(SILENCE_LIMIT_MS);
        watching = true;
        // Makes the first round of signs of life go out in this very call.
        last_alive = 0;
    } else {
        gap = now - last_tick;
    }
    last_tick = now;
    if (last_alive != 0 && now - last_alive < ALIVE_INTERVAL_MS) return gap;
    last_alive = now;
    for (netengine* e : {net.engine.get(), net.chatengine.get()}) {
        if (!e) continue;
        const int n = int(e->getMaxConnections());
        for (int i = 0; i < n; ++i)
            if (e->isConnected(i)) e->sendAlive(i);
    }
    return gap;
}

bool stalled_since_last_tick() {
    // Reads last_tick without moving it, so asking doesn't hide the gap from keep_links_alive.
    // Unwatched links have no meaningful last tick and count as not stalled.
    return watching && alive_clock_ms() - last_tick >= LEFT_BEHIND_MS;
}

void stop_watching_links() {
    if (!watching) return;
    set_silence_limit(0);
    watching = false;
}

bool machine_gone_quiet(int thread) {
    // A number outside the slots is not called quiet. A closed link is, at once and whatever its
    // silence.
    return game_slot(thread) &&
           (!net.engine->isOpen(thread) || net.engine->getSilentMs(thread) >= QUIET_MACHINE_MS);
}

std::string random_token() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device source;
    // The distribution includes both ends. The array has 37 chars with its closing null, so 37 - 2
    // = 35 is the index of 'z', and the null can't be picked.
    std::uniform_int_distribution<int> pick(0, int(sizeof digits) - 2);
    std::string t;
    for (size_t i = 0; i < NET_TOKEN_LENGTH; ++i) t.push_back(digits[pick(source)]);
    return t;
}

bool init_networking() {
    return Varnex::startup();
}

void stop_networking() {
    net.unload();
    Varnex::shutdown();
}

void netengine::broadcastTCP(const VxBytes& data) {
    const int n = int(getMaxConnections());
    for (int i = 0; i < n; ++i) {
        if (isConnected(i)) sendTCP(i, data);
    }
}

// The library throws on a slot beyond its range, so the range is checked
// here as well as the connection.
static bool game_slot(int thread) {
    return net.engine != nullptr && thread >= 0 && thread < NET_GAME_SLOTS &&
           thread < int(net.engine->getMaxConnections());
}

static bool slot_connected(int thread) {
    return game_slot(thread) && net.engine->isConnected(thread);
}

static bool take_message(int thread, VxBytes& data) {
    if (!slot_connected(thread)) return false;
    if (!net.engine->getMessage(thread, data)) return false;
    // An empty message is taken off the queue but reported as none, so callers can rely on a first
    // byte.
    return data.size() > 0;
}

bool get_new_host_message(VxBytes& data) {
    // These were read off the link earlier, so they come before anything new.
    if (!kept_from_host.empty()) {
        data = std::move(kept_from_host.front());
        kept_from_host.pop_front();
        return true;
    }
    if (netreceives.from_host) return netreceives.from_host(data) && data.size() > 0;
    return take_message(net.thread, data);
}

bool get_host_message(VxBytes& data) {
    if (!held_from_host.empty()) {
        data = std::move(held_from_host.front());
        held_from_host.pop_front();
        // The min keeps the unsigned total from wrapping below zero.
        held_bytes -= std::min(held_bytes, size_t(data.size()));
        return true;
    }
    return get_new_host_message(data);
}

void hold_host_message(const VxBytes& data) {
    if (host_dropped) return; // what its link still delivers is dropped too
    // A message that fills the limit exactly still fits: with 262000 bytes held, 144 more are kept
    // and 145 drop the link.
    if (held_from_host.size() < HELD_FROM_HOST_MESSAGES &&
        held_bytes + data.size() <= HELD_FROM_HOST_BYTES) {
        held_from_host.push_back(data);
        held_bytes += data.size();
        return;
    }
    qfdebug("NET ERROR: The host sent more than " + std::to_string(HELD_FROM_HOST_MESSAGES) +
            " messages or " + std::to_string(HELD_FROM_HOST_BYTES / 1024) +
            " KB without ending its turn's synchronisation; dropping its link");
    held_from_host.clear();
    held_bytes = 0;
    // Stays set until clear_held_host_messages, so later messages are ignored instead of starting
    // a new queue.
    host_dropped = true;
    if (slot_connected(net.thread)) net.engine->disconnectHost(net.thread);
}

void clear_held_host_messages() {
    held_from_host.clear();
    held_bytes = 0;
    host_dropped = false;
    kept_from_host.clear();
}

bool host_link_ended() {
    // Having no valid slot counts as ended too.
    return !game_slot(net.thread) || !net.engine->isOpen(net.thread);
}

void take_ended_link(netengine* e, int& thread, void (*keep)(const VxBytes&)) {
    // Works on links that are closed but may still have messages to read. `thread` becomes -1 once
    // the engine no longer reports the slot connected; until then a later call can try again.
    if (!e || thread < 0 || thread >= int(e->getMaxConnections()) || e->isOpen(thread)) return;
    VxBytes m;
    while (e->isConnected(thread) && e->getMessage(thread, m))
        if (m.size() > 0) keep(m);
    if (!e->isConnected(thread)) thread = -1;
}

void keep_host_leftovers() {
    if (game_slot(net.thread))
        take_ended_link(net.engine.get(), net.thread,
                        [](const VxBytes& m) { kept_from_host.push_back(m); });
}

bool host_messages_left() {
    if (!held_from_host.empty() || !kept_from_host.empty()) return true;
    if (!netreceives.from_host) return slot_connected(net.thread);
    // A script can't be looked into: its next message is kept for the readers.
    VxBytes m;
    if (!netreceives.from_host(m) || m.size() == 0) return false;
    kept_from_host.push_back(m);
    return true;
}

bool get_client_message(int thread, VxBytes& data) {
    return take_message(thread, data);
}

bool clientconnected(int client) {
    // Tells whether a slot was given a connection at the start, not whether that link still lives;
    // computer players have -1.
    return client >= 0 && client < 3 && net.clientthread[client] != -1;
}

bool is_host() {
    return global.netgame && net.server;
}

bool is_joiner() {
    return global.netgame && !net.server;
}

void send_to_all(VxBytes& msg) {
    if (netsends.to_all) {
        netsends.to_all(msg);
        return;
    }
    if (net.engine) net.engine->broadcastTCP(msg);
}

void send_to_host(VxBytes& msg) {
    if (netsends.to_host) {
        netsends.to_host(msg);
        return;
    }
    // Without a connection to the host the message is dropped silently.
    if (slot_connected(net.thread)) net.engine->sendTCP(net.thread, msg);
}

void send_to(int thread, VxBytes& msg) {
    if (netsends.to_one) {
        netsends.to_one(thread, msg);
        return;
    }
    if (game_slot(thread)) net.engine->sendTCP(thread, msg);
}

net_bounds world_bounds() {
    return {worldmap.get_length(), worldmap.get_height(), NUM_UNITS};
}

void log_bad_message(int id, const std::string& why) {
    qfdebug("NET ERROR: Refused " + netcommand(id) + ": " + why);
}

void addID(VxBytes& data, const char* id) {
    for (int i = 0; i < 4; ++i) data.appendByte(static_cast<unsigned char>(id[i]));
}

void prependID(VxBytes& data, const char* id) {
    // Goes backwards because each byte is put in front of those before it: for "ABCD" it inserts
    // D, C, B, then A.
    for (int i = 3; i >= 0; --i) data.insertByte(static_cast<unsigned char>(id[i]));
}

std::string getID(VxBytes& data) {
    // Data too short for an ID is left untouched and answered with "AAAA"; otherwise the four
    // bytes are removed, so a second call would read what follows them.
    if (data.size() < 4) {
        qfdebug("Couldn't get message ID: data size is < 4");
        return "AAAA";
    }
    std::string id;
    for (int i = 0; i < 4; ++i) id.push_back(char(data.getByte(i)));
    data.removeFront(4);
    return id;
}
