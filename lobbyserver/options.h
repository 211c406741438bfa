// The lobby server's command line: flags, their defaults and checks, the
// usage text with the memory the settings can take at worst, and the sizes
// derived from them (the library's per-connection store, descriptors).
#pragma once

#include "lobby.h"

#include <string>
#include <vector>

struct lobby_options {
    int port = LOBBY_PORT;
    std::vector<int> probe_ports = {LOBBY_GAME_PORT, LOBBY_CHAT_PORT}; // empty: none
    lobby_config rules;
    bool help = false;
};

// False with the reason in err (the caller prints it with the usage).
bool parse_lobby_options(int argc, char** argv, lobby_options& o, std::string& err);
std::string lobby_usage(const lobby_options& o);

// Connection slots of the engine: one more than the clients, so that the
// server sees a client too many and can say why it closes it.
int lobby_slots(const lobby_options& o);
// Descriptors the server may hold at once: per slot its socket and the
// library's wake-up descriptor, probes, the listener and standard files.
long lobby_descriptors(const lobby_options& o);
// Bytes a connection may hold at worst: unread received bytes (2 MiB in the
// library), unsent bytes (we close past 1 MiB, checked after each send of at
// most one frame), the store, the socket thread's two chunks and its stack,
// and the game record.
unsigned long lobby_worst_bytes_per_client(const lobby_options& o);
