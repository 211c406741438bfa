// The game's side of networking: the engine class, the one network record
// `net` with the three engines it owns, the start and stop of the library,
// the per-tick fetch of one message from one connection, the sends and the
// lobby's four-letter tags.
#pragma once

#include "libvnx/mosuro/MosuroEngine.h"
#include "netprotocol.h"

#include <cstdint>
#include <memory>
#include <string>

// A game engine: the library's engine plus a send to every connected slot.
class netengine : public MosuroEngine {
public:
    using MosuroEngine::MosuroEngine;
    ~netengine() override;
    // Slot order, lowest first; unconnected slots are skipped.
    void broadcastTCP(const VxBytes& data);
};

struct _netstuff {
    bool server = false;
    int lobbythread = -1;
    int thread = -1;                    // a joiner's connection to the host on `engine`
    int chatthread = -1;                // a joiner's connection to the host on `chatengine`
    int clientthread[3] = {-1, -1, -1}; // the host's connection of joiner slot k (player k + 1)
    int client_pnum = -1;
    int hostnum = -1;
    std::string err;
    std::string address[4];
    // The lobby server as the lobby link reached it (a numeric address), so
    // that a machine in a game can tell whether its own link still reaches
    // anyone; empty before the first link.
    std::string lobby_address;
    int lobby_port = 0;
    // The game's token from the host that started it (msg_go); a new host
    // takes back only players who show it. Empty outside a game.
    std::string gametoken;
    std::unique_ptr<netengine> engine;      // game messages
    std::unique_ptr<netengine> chatengine;  // chat lines
    std::unique_ptr<netengine> lobbyengine; // the lobby server

    _netstuff() = default;
    _netstuff(const _netstuff&) = delete;
    _netstuff& operator=(const _netstuff&) = delete;
    ~_netstuff();

    // Deletes any engines, then makes the game, chat and lobby engines and
    // initialises them in that order. False at the first that fails; the
    // engines made stay until the next init or unload.
    bool init(bool is_server);
    // Deletes the engines there are; each one's threads stop and are joined.
    void unload();
};

extern _netstuff net;

// This machine's part in a network game: the host, or a joiner; neither in a
// game of one machine.
bool is_host();
bool is_joiner();

// Game-engine connections are slots 0..5.
const int NET_GAME_SLOTS = 6;

// A connection to a room that hasn't joined within this time is closed:
// the library's join message first, then on a game connection the player's
// name and on a chat connection its proof of pairing. At most this many
// connections of one address may be on their way in at once, so that
// nobody keeps every slot of the room waiting.
const uint32_t JOIN_TIMEOUT_MS = 5000;
const int MAX_UNJOINED_PER_ADDRESS = 2;

// Signs of life in a running game. Every machine sends one on each of its
// game and chat connections every ALIVE_INTERVAL_MS, whatever its player is
// doing, so a player thinking for minutes is never taken for a machine gone.
// A connection on which nothing has arrived for SILENCE_LIMIT_MS is closed
// (its peer vanished or hung, or this machine's own link failed) and handled
// as a closed one once netwatch has told which of them it was. An outage of
// a link shorter than the limit less ALIVE_INTERVAL_MS and RETRANSMIT_CAP_MS
// goes by unnoticed: the game's connections retransmit at most
// RETRANSMIT_CAP_MS apart, so once the link is back what waited arrives
// within that long, instead of after TCP's doubling back-off.
const uint32_t ALIVE_INTERVAL_MS = 500;
const uint32_t SILENCE_LIMIT_MS = 12500;
const uint32_t RETRANSMIT_CAP_MS = 1000;
// A joiner's machine silent this long is not answering now: "/AIify" then
// gives his player to a computer player on the host.
const uint32_t QUIET_MACHINE_MS = 3000;
// A machine that itself stopped this long between two ticks (a stopped or
// hung process) may have been given up by the others: it leaves the game.
const uint32_t LEFT_BEHIND_MS = SILENCE_LIMIT_MS - ALIVE_INTERVAL_MS;

// Once a tick of a running network game: watches the game and chat
// connections for silence and, when due, sends each of them a sign of life.
// Gives the time since its last call in this game (0 on the first).
uint64_t keep_links_alive();
// Outside a running game (it is over or left): no watch, no signs of life.
void stop_watching_links();
// Whether this machine has been stopped for LEFT_BEHIND_MS or more since the
// last keep_links_alive: what its links show then is the others giving it
// up, which the next keep_links_alive turns into leaving the game.
bool stalled_since_last_tick();
// The joiner's machine on this game connection of the host is gone: the
// connection has ended, or has been silent for QUIET_MACHINE_MS or longer.
bool machine_gone_quiet(int thread);

// NET_TOKEN_LENGTH random letters and digits from the system's source of
// randomness: nobody can guess one he wasn't sent.
std::string random_token();

// Starts the networking library; false when it can't run here.
bool init_networking();
// Deletes the engines and shuts the library down (a 2-second pause).
void stop_networking();

// A joiner takes the next message from the host: first those held back
// (below), then the connection's. From the connection: false without an
// engine, with `net.thread` outside the slots or not connected, with nothing
// waiting, or for an empty message (which is consumed).
bool get_host_message(VxBytes& data);
// The connection's next message only, passing the held ones by: for a
// reader that holds back what it doesn't take.
bool get_new_host_message(VxBytes& data);
// Keeps a message of the host for the next get_host_message, in arrival
// order: the turn start's synchronisation takes only its own messages. Past
// a turn's worth (256 messages or 256 KB held) the host's link is closed
// instead, with a log line, and what was held is dropped.
void hold_host_message(const VxBytes& data);
// Drops the held and the kept messages (a game ends or its host changes).
void clear_held_host_messages();
// A joiner's link to the host has ended (the host left or the link failed),
// though what it delivered may still wait to be read; also true with no
// link (`net.thread` outside the slots).
bool host_link_ended();
// Takes every message an ended link of `e` still holds, in order, into
// `keep`, and lets the link go (thread -1) once nothing is left: the
// library frees a closed link's bytes a while after its end, and a new
// connection may then take the slot. An open link is left alone.
void take_ended_link(netengine* e, int& thread, void (*keep)(const VxBytes&));
// take_ended_link for the host's game link: get_new_host_message hands its
// messages out in their order before anything else.
void keep_host_leftovers();
// A message of the host is still to be read: held, kept, or on its link.
bool host_messages_left();
// The host takes the next message of a joiner's connection; as above.
bool get_client_message(int thread, VxBytes& data);
// Joiner slot 0..2 has a connection.
bool clientconnected(int client);

// Where messages go: the host's to every joiner or to one joiner's
// connection, a joiner's to the host. Tests install a recorder; unset, they go
// to `net.engine` (nothing happens without an engine or a connection).
struct _netsends {
    void (*to_all)(VxBytes& msg) = nullptr;
    void (*to_host)(VxBytes& msg) = nullptr;
    void (*to_one)(int thread, VxBytes& msg) = nullptr;
};
extern _netsends netsends;

// Where a joiner's messages from the host come from: tests install a
// script; unset, the host's connection on `net.engine`.
struct _netreceives {
    bool (*from_host)(VxBytes& msg) = nullptr;
};
extern _netreceives netreceives;

void send_to_all(VxBytes& msg);
void send_to_host(VxBytes& msg);
// To one joiner's game-engine connection; nothing is sent without an engine
// or to a slot outside 0..5 (the library would throw).
void send_to(int thread, VxBytes& msg);

// What the readers check this machine's messages against: `worldmap` and the
// unit table.
net_bounds world_bounds();
// The one log line of a refused message: its identifier and the reason,
// by default the last reader's.
void log_bad_message(int id, const std::string& why = net_refusal());

// The lobby protocol's four-letter tags. addID appends the first four
// characters of id, prependID puts them in front. getID takes the tag off the
// front; under 4 bytes it logs, leaves data alone and gives "AAAA", which no
// tag is.
void addID(VxBytes& data, const char* id);
void prependID(VxBytes& data, const char* id);
std::string getID(VxBytes& data);
