// The lobby server's rules: what each connection is (new, in the lobby,
// joining a game, hosting one), its names and its game, and the answer to
// every message of the lobby protocol. It never touches a socket: sends,
// port probes and event lines go through a lobby_transport, and the caller
// passes the time, so the same rules run on the network and in the fuzzer.
#pragma once

#include "gamelist.h"
#include "lobbyproto.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// The connection engine's store of received messages per connection, in
// KiB. A message bigger than the store is discarded by the engine, so it
// bounds what a client can send: a 6 KiB GUPD fits, and the game lists are
// kept so that the QLOB naming them fits too. The engine also makes it the
// socket threads' chunk, two per slot, which is why it is no bigger.
const unsigned LOBBY_STORE_KIB = 8;

struct lobby_config {
    int max_clients = 1024;
    int max_games = 256; // further games are ignored
    std::string motd = "Welcome to the Quillfront lobby.";
    int game_timeout = 30; // seconds without GUPD before a game goes
    int name_timeout = 20; // seconds a new connection has to send NAME
    int rate = 20;         // messages a second a client may send; the rest are dropped
    bool probe = true;     // test a new host's game ports
    // Relayed chat, in bytes a second: each line costs its frame times the
    // clients it goes to, each send counted CHAT_SEND_COST bytes more. One
    // budget a client, one for the whole server; lines past either are
    // dropped and their sender is told.
    long chat_rate = 64 * 1024;
    long chat_total = 1024 * 1024;
    // The largest QLOB payload the store takes (the tag and the engine's
    // own bookkeeping of a stored message off).
    unsigned long qlob_max = LOBBY_STORE_KIB * 1024 - 64;
};

// What a send costs the server beside its bytes (the framing, the copy into
// the connection's queue and the wake-up of its thread), in bytes of chat.
const long CHAT_SEND_COST = 64;
// A client's chat budget holds this many seconds of its rate, and at least
// one longest line to every client.
const long CHAT_BURST_S = 4;

// What the rules ask of the world around them.
class lobby_transport {
public:
    virtual ~lobby_transport() = default;
    virtual void send(int slot, const VxBytes& msg) = 0;
    // Test whether address's game ports take a connection; answer with
    // lobby_server::probe_done, naming the connection by id.
    virtual void probe(int slot, uint64_t id, const std::string& address) = 0;
    // One line of the server's log.
    virtual void event(const std::string& line) = 0;
    // Closes the slot's connection, which the rules have let go already.
    virtual void close(int slot) = 0;
};

enum lobby_state { LS_FREE, LS_NEW, LS_LOBBY, LS_JOINING, LS_HOSTING };

class lobby_server {
public:
    lobby_server(const lobby_config& config, lobby_transport& transport, int slots);

    // A handshaken connection on a free slot; its id is unique for the run.
    uint64_t connected(int slot, const std::string& address, uint64_t now_ms);
    void disconnected(int slot, const std::string& why);
    // One module-0 message of the slot's connection.
    void message(int slot, VxBytes& msg, uint64_t now_ms);
    void probe_done(int slot, uint64_t id, bool reachable, const std::string& detail);
    // Once at the end of every pass: connections without NAME in time are
    // closed, games age out and games kept for a full list take the room,
    // the rate notes are written, and the list requests of the pass are
    // answered, each distinct game list built once.
    void end_pass(uint64_t now_ms);

    int clients() const { return clients_; }
    // Whether the slot's connection has sent NAME (false for a free slot).
    bool named(int slot) const { return conns_.at(size_t(slot)).named; }
    int games() const { return int(listed_.size()); }
    lobby_state state(int slot) const { return conns_.at(size_t(slot)).state; }
    uint64_t lobd_builds() const { return lobd_builds_; }

private:
    struct connection {
        lobby_state state = LS_FREE;
        uint64_t id = 0;
        std::string address;
        uint64_t connected_at = 0;
        bool named = false;
        std::string chosen, given, version;
        // Its game: the record as the host sent it with our name and
        // address, the bytes we list and a serial that changes with them.
        bool has_game = false;
        bool listed = false;
        bool waiting = false; // refused for a full list, listed once there is room
        lobby_record record;
        lobby_listing listing;
        lobby_piece piece; // of the listing's entry as a record, deflated when asked for
        bool piece_stale = true;
        uint32_t crc = 0;
        uint64_t serial = 0;
        uint64_t last_gupd = 0;
        bool probed = false;
        // Rate budget in thousandths of a message.
        int64_t budget = 0;
        uint64_t budget_at = 0;
        uint64_t over_budget = 0; // dropped since the last report
        uint64_t noted_at = 0;    // when that report was written
        // Chat budget in thousandths of a byte relayed, its lines dropped since the last
        // report, and when the client was last told.
        int64_t chat_budget = 0;
        int64_t standing = 0; // earned by saying little, in the same measure
        uint64_t chat_at = 0;
        uint64_t chat_dropped = 0;
        uint64_t chat_told_at = 0;
    };
    // A slot's connection as it was when noted: a later one there has another id.
    struct held_slot {
        int slot;
        uint64_t id;
    };
    // The games' part of the lists of one request's kind, and how often
    // that part was asked for since the games last changed.
    struct games_entry {
        lobby_games_part part;
        int asks = 0;
        bool whole = false; // deflated whole
    };
    struct pending_lobd {
        int slot;
        uint64_t id;
        std::vector<uint64_t> kept; // serials of the games it holds as they are, sorted
    };

    connection& conn(int slot) { return conns_.at(size_t(slot)); }
    std::string who(const connection& c) const;
    void drop(const connection& c, const std::string& tag, const std::string& why);
    void send_text(int slot, const char* tag, const std::string& text);
    bool take_budget(connection& c, uint64_t now);
    bool take_chat_budget(connection& c, int64_t bytes, uint64_t now);
    void note_drop(connection& c);
    void set_state(connection& c, lobby_state s);
    void games_changed();
    void players_changed(int slot);

    void on_name(int slot, const std::string& text);
    void on_cver(int slot, const std::string& text);
    void on_qlob(int slot, const VxBytes& payload);
    void on_chat(int slot, const std::string& text, uint64_t now);
    void on_gupd(int slot, const VxBytes& payload, uint64_t now);

    std::string unique_name(const std::string& base, int self) const;
    void stamp_game(connection& c);
    bool list_game(int slot);
    void unlist_game(int slot, const std::string& why);
    void forget_game(int slot);
    const VxBytes& lobd_for(const std::vector<uint64_t>& kept, uint64_t now);

    lobby_config config_;
    lobby_transport& out_;
    std::vector<connection> conns_;
    std::unordered_map<std::string, int> given_; // given name -> slot
    std::vector<int> listed_;                    // hosts' slots, in listing order
    std::deque<held_slot> waiting_;              // games kept while the list was full
    std::deque<held_slot> unnamed_;              // connections without NAME, oldest first
    std::vector<pending_lobd> pending_;
    std::vector<int> over_budget_;                            // slots with drops to report
    std::unordered_map<std::string, VxBytes> memo_;           // game lists since the last change
    std::unordered_map<std::string, games_entry> games_memo_; // since the games last changed
    int64_t whole_budget_ = 0;                                // whole deflates, in thousandths
    uint64_t whole_at_ = 0;
    // Chat budgets, in thousandths of a byte: a client's when full, a
    // client's standing at most, the server's when full and as it is.
    int64_t chat_capacity_ = 0;
    int64_t standing_capacity_ = 0;
    int64_t chat_total_cap_ = 0;
    int64_t chat_total_ = 0;
    uint64_t chat_total_at_ = 0;
    int in_lobby_ = 0;                     // connections in state lobby: chat's recipients
    std::vector<lobby_lobd_players> runs_; // the lobby's players by runs of slots
    std::vector<char> run_stale_;          // runs whose piece is to be made again
    uint64_t next_id_ = 1;
    uint64_t next_serial_ = 1;
    uint64_t lobd_builds_ = 0;
    int clients_ = 0;
};

// The name rule: control bytes become "?", at most 49 bytes, never empty.
std::string lobby_clean_name(const std::string& chosen);
// Outside text as an event line shows it, on that one line and harmless to
// a terminal: control bytes (C0, DEL and C1), the backslash, the double
// quote and bytes that are not UTF-8 are written as \xNN.
std::string lobby_escaped(const std::string& text);
