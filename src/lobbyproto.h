// The lobby protocol, shared by the game and the lobby server: the tags, the
// listed-game record, and the builders and readers of every structured
// message (LOBD, GUPD, QLOB). A message is one module-0 frame: a four-letter
// tag, then the payload. Texts run to the end of the message; numbers are
// unsigned big-endian; strings inside structures are a length byte and the
// bytes. LOBD and GUPD carry a zlib stream behind their plain tag.
//
// Needs only the networking library's byte buffer and zlib: no Allegro.
#pragma once

#include "libvnx/mosuro/lowlevel/VxBytes.h"

#include <cstdint>
#include <string>
#include <vector>

// The lobby server's port, and the game ports a hosting machine must open.
const int LOBBY_PORT = 41135;
const int LOBBY_GAME_PORT = 41136;
const int LOBBY_CHAT_PORT = 41137;
// What the game sends with CVER.
extern const char* const LOBBY_VERSION;

// Game to server.
extern const char* const TAG_NAME; // text: the chosen name; the server's answer: the given one
extern const char* const TAG_CVER; // text: the game's version
extern const char* const TAG_MOTD; // empty: asks for the message of the day; answer: its text
extern const char* const TAG_QLOB; // empty, or the cached games (lobby_qlob)
extern const char* const TAG_CHAT; // text: "name: line"
extern const char* const TAG_JOIN; // empty: about to join a listed game
extern const char* const TAG_INLB; // empty: back in the lobby
extern const char* const TAG_GUPD; // compressed: a record, or players and maxplayers
// Server to game.
extern const char* const TAG_LOBD; // compressed: games and players (lobby_read_lobd)
extern const char* const TAG_TEXT; // text: a chat line to show
extern const char* const TAG_QNAM; // empty: send NAME
extern const char* const TAG_QVER; // empty: send CVER
extern const char* const TAG_EPRT; // empty: your game ports can't be reached

const unsigned LOBBY_MAX_PLAYERS = 4;  // players and maxplayers of a record
const unsigned LOBBY_MAX_MAPSIZE = 50; // mapw and maph run 1..50
const unsigned LOBBY_MAX_STRING = 255; // strings are cut to this before their length byte
const unsigned LOBBY_NAME_MAX = 49;    // hosts refuse names of 50 bytes
const unsigned LOBBY_CHAT_MAX = 300;   // bytes of a chat line after "name: "
// The server keeps an uncompressed LOBD within this, so that the compressed
// stream and its tag always fit one frame.
const unsigned long LOBD_PAYLOAD_MAX = 65000;
// Inflating stops with a failure past these sizes: a small stream must not
// make either side allocate without bound.
const unsigned long LOBD_INFLATE_MAX = LOBD_PAYLOAD_MAX;
const unsigned long GUPD_INFLATE_MAX = 6UL * 1024;
// The most games and players a LOBD may list: the games a server lists at
// most (1024, its --max-games ceiling) and the lines of the lobby's player
// box (LISTBOX_MAX_ITEMS).
const unsigned LOBBY_MAX_GAMES = 1024;
const unsigned LOBBY_MAX_LISTED_PLAYERS = 32767;

// One hosted game as the lobby lists it. The tile arrays hold mapw * maph
// terrain sets and numbers, row by row (index y * mapw + x).
struct lobby_record {
    uint8_t players = 0;
    uint8_t maxplayers = 0;
    uint8_t mapw = 0;
    uint8_t maph = 0;
    std::vector<int8_t> data_set;
    std::vector<int8_t> data_num;
    std::string name;
    std::string mapname;
    std::string address;
};

// Appends the record's wire form. The tile arrays must hold mapw * maph
// entries each (missing ones go out as 0); strings are cut to 255 bytes.
void lobby_append_record(VxBytes& data, const lobby_record& r);
// Reads one record from the front of data, removing what it reads. Refused
// (false): fewer than 4 bytes (nothing removed); a count over 4 or a size
// outside 1..50 (the 4 header bytes removed); too few tile bytes; a string
// whose length byte or bytes are missing. A refusal leaves data at the
// point where reading stopped.
bool lobby_read_record(VxBytes& data, lobby_record& r);
// CRC-32 (zlib's) of the record's wire form: what a QLOB entry carries.
uint32_t lobby_record_crc(const lobby_record& r);
// CRC-32 (zlib's) of a buffer's bytes.
uint32_t lobby_crc(const VxBytes& data);

// A plain message: the tag's four letters, then the text.
VxBytes lobby_message(const char* tag, const std::string& text = std::string());
// A compressed message: the tag, then payload deflated at level 9. False for
// an empty payload or a failing deflate (out is then untouched).
bool lobby_compressed(const char* tag, const VxBytes& payload, VxBytes& out);
// Takes the tag off the front of msg. False, msg untouched, under 4 bytes.
bool lobby_take_tag(VxBytes& msg, std::string& tag);
// Inflates data (a zlib stream; bytes after its end are ignored) in place.
// False, data unchanged, for anything that is not a whole stream or whose
// output would pass max_bytes.
bool lobby_inflate(VxBytes& data, unsigned long max_bytes);

// Cuts text to at most max_bytes bytes.
std::string lobby_cut(const std::string& text, size_t max_bytes);

// The hosting machine's updates.
bool lobby_gupd_full(const lobby_record& r, VxBytes& out);
bool lobby_gupd_minimal(uint8_t players, uint8_t maxplayers, VxBytes& out);

// A GUPD as the server reads it (tag removed): inflated to at most 6 KiB,
// either the two counts (each at most 4) or exactly one valid record.
struct lobby_update {
    bool full = false; // a whole record; else only the two counts
    uint8_t players = 0;
    uint8_t maxplayers = 0;
    lobby_record record;
};
// False with the reason in why.
bool lobby_read_gupd(const VxBytes& payload, lobby_update& u, std::string& why);

// A game a client holds: its name and the CRC of its record.
struct lobby_cached {
    std::string name;
    uint32_t crc = 0;
};
// "QLOB" with the cached games in list order (an empty list gives the two
// bytes of the count 0, which differs from the empty QLOB of a new client).
VxBytes lobby_qlob(const std::vector<lobby_cached>& games);
// The entries of a QLOB payload (tag removed), read leniently: up to the
// first entry that doesn't fit; an empty payload or a short count holds none.
std::vector<lobby_cached> lobby_read_qlob(const VxBytes& payload);

// A LOBD as the client reads it (tag removed, inflated).
struct lobby_list {
    struct game {
        bool unchanged = false; // keep the cached game of this name
        std::string name;       // unchanged entries only
        lobby_record record;    // changed entries only
    };
    std::vector<game> games;    // in message order; refused records left out
    bool players_given = false; // else the player list stays as it was
    std::vector<std::string> players;
    std::string refused; // why a list was refused; empty otherwise
};
// False, nothing to change, for a payload of 1 byte or none, and for a list
// that counts more than LOBBY_MAX_GAMES games or LOBBY_MAX_LISTED_PLAYERS
// players (refused, before anything is read). Otherwise entries are read
// while bytes last: a refused record is left out and reading goes on from
// where it stopped; an unchanged entry whose length or name is cut short
// ends the entries. The players follow only when more than 1 byte is left; a
// cut-short name ends them.
bool lobby_read_lobd(VxBytes& payload, lobby_list& out);
// For each game of the list, the index in cached (the client's game names
// in list order) of the game it keeps, or -1: a record, or an unchanged
// entry naming no cached game. Of cached games with the same name, each
// unchanged entry takes the first one not taken yet.
std::vector<int> lobby_match_cached(const lobby_list& list, const std::vector<std::string>& cached);

// A listed game as the server sends it: its name and its record's bytes.
struct lobby_listing {
    std::string name;
    VxBytes record;
};
// The uncompressed LOBD payload: games in order, the short form where
// unchanged[i] is set, then the player names. Within LOBD_PAYLOAD_MAX:
// unchanged entries always, records and then names while they fit (one that
// doesn't is left out and the next is tried). A client's next QLOB names
// every game of this list; qlob_max bounds that payload too (the server can
// take no bigger request), so a game that would push it past is left out.
VxBytes lobby_lobd_payload(const std::vector<const lobby_listing*>& games,
                           const std::vector<bool>& unchanged,
                           const std::vector<const std::string*>& players,
                           unsigned long qlob_max = 65527);
// Bytes a game adds to a QLOB payload: its name's length byte, the name and the CRC.
unsigned long lobby_qlob_entry_size(const std::string& name);
