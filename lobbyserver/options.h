// The lobby server's command line: flags, their defaults and checks, the
// usage text with the memory the settings can take at worst, and the sizes
// derived from them (the library's per-connection store, descriptors).
#pragma once

#include "lobby.h"

#include <string>
#include <vector>

// TCP keep-alive on every client's connection: a peer whose machine
// vanished (no close, no reset) is dropped about 45 s after it fell silent.
const int KEEPALIVE_IDLE_S = 30;
const int KEEPALIVE_INTERVAL_S = 5;
const int KEEPALIVE_PROBES = 3;

// Received bytes the engine holds per connection before it stops reading
// it, so a client streaming faster than the server reads meets TCP's flow
// control instead of taking our memory: one frame's worth.
const unsigned long LOBBY_RECEIVE_CAP = 64 * 1024;

struct lobby_options {
    int port = LOBBY_PORT;
    std::vector<int> probe_ports = {LOBBY_GAME_PORT, LOBBY_CHAT_PORT}; // empty: none
    int max_per_address = 16; // connections one address may hold; 0: no limit
    int max_per_prefix = 64;  // connections one IPv4 /24 network may hold; 0: no limit
    // Settable for tests only (--keepalive IDLE,INTERVAL,PROBES, not in the
    // usage), so that a vanished peer is seen in seconds.
    int keepalive_idle = KEEPALIVE_IDLE_S;
    int keepalive_interval = KEEPALIVE_INTERVAL_S;
    int keepalive_probes = KEEPALIVE_PROBES;
    lobby_config rules;
    bool help = false;
};

// False with the reason in err (the caller prints it with the usage).
bool parse_lobby_options(int argc, char** argv, lobby_options& o, std::string& err);
std::string lobby_usage(const lobby_options& o);

// Connection slots of the engine: the clients' and a few more for
// connections on their way in, so that a full server still takes a fresh
// one, and makes room for it or says why it closes it.
int lobby_slots(const lobby_options& o);
// Descriptors the server may hold at once: per slot its socket and the
// library's wake-up descriptor, probes, the listener and standard files.
long lobby_descriptors(const lobby_options& o);
// Bytes a client's connection may take at worst beside its idle slot: its
// received data as measured, unsent bytes (we close past 1 MiB, checked
// after each send of at most one frame) and its game.
unsigned long lobby_worst_bytes_per_client(const lobby_options& o);
