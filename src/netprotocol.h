// The game protocol: message identifiers, the rules every reader follows,
// and one builder and one checked reader per message. A builder returns the
// whole message, identifier first, so no sender writes a layout by hand. A
// reader takes the body after the identifier and fills its record only when
// the body was checked whole (lengths, counts, ranges), so a refused message
// changes nothing; net_refusal() then says why.
//
// Needs only the networking library and the game's plain table records: no
// Allegro, so the protocol library, the sanitizer builds and the fuzzers
// link it alone.
#pragma once

#include "libvnx/mosuro/lowlevel/VxBytes.h"
#include "names.h"
#include "structs.h"
#include "tables.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Byte 0 of every game message; 0..6 double as the network screens' states.
enum netids {
    NET_FIRST = 0,
    NET_LOBBY = 1,
    NET_HOST = 2,
    NET_HOST_CONNECT = 3,
    NET_CLIENT = 4,
    NET_PLAY = 5,
    NET_QUIT = 6,
    NET_PLAYERTINT = 7,
    NET_PLAYERTEAM = 8,
    NET_ASK_PLAYERDATA = 9,
    NET_FUNDSPERBUILDING = 10,
    NET_SHOWDAMAGE = 11,
    NET_TIMELIMIT = 12,
    NET_MAPCHANGE = 13,
    NET_MAPDATA = 14,
    NET_MAPLOADED = 15,
    NET_CLIENTREADY = 16,
    NET_CHARACTER = 17,
    NET_STARTINGCASH = 18,
    NET_TECHLEVEL = 19,
    NET_CASHTURNS = 20,
    NET_UNREADYALL = 21,
    NET_GO = 22,
    NET_CLIENT_TINTCYCLE = 23,
    NET_DISCONNECT = 24,
    NET_UPDATINGTILES = 25,
    NET_UNITHEALTH = 26,
    NET_FINISHEDSYNC = 27,
    NET_INIDATA = 28,
    NET_PLAYERGONE = 29,
    NET_NEWTURN = 30,
    NET_NEWUNIT = 31,
    NET_PLAYERCASH = 32,
    NET_MOVEUNIT = 33,
    NET_STANDBY = 34,
    NET_DEPLOYPORTAL = 35,
    NET_MECHANIC_CAPTURE = 36,
    NET_UNLOAD = 37,
    NET_TELEPORT = 38,
    NET_BATTLEDATA = 39,
    NET_OHNOYOUDONT = 40,
    NET_CLIENT_ENDTURN = 41,
    NET_CLIENT_NEWUNIT = 42,
    NET_CLIENT_MOVEUNIT = 43,
    NET_CLIENT_STANDBY = 44,
    NET_CLIENT_DEPLOY = 45,
    NET_CLIENT_MECHCAP = 46,
    NET_CLIENT_UNLOAD = 47,
    NET_CLIENT_TELEPORT = 48,
    NET_CLIENT_ATTACK = 49,
    NET_CLIENT_SURRENDER = 50,
    NET_STATS = 51,
    NET_PLAYERDATA = 52,
    NET_MENUDATA = 53,
    NET_PLAYER_UPDATE = 54,
    NET_PLAYER_SURRENDER = 55,
    NET_RESUMEGAME = 56,
    NET_NEWCONTROLLER = 57,
    NET_CHARACTER_R = 58,
    NET_PLAYERTEAM_R = 59,
    NET_CLIENT_TINTCYCLE_R = 60,
    NET_CHATPROOF = 61,
    NET_HOSTBUSY = 62,
    NUM_NETIDS = 63
};

// ---- Rules of every reader ----

// A message's body where it lies: the bytes after the identifier of a whole
// message (after_id), or a buffer that holds a body alone. Readers take it,
// so a dispatcher hands on the message it read without copying it.
class net_body {
public:
    net_body(const VxBytes& body) : bytes_(body), from_(0) {}
    static net_body after_id(const VxBytes& msg) { return net_body(msg, 1); }
    unsigned long size() const { return bytes_.size() > from_ ? bytes_.size() - from_ : 0; }
    // 0 past the end, as the buffer answers.
    int getByte(long pos) const { return bytes_.getByte(long(from_) + pos); }
    // The body's bytes as a buffer of their own.
    VxBytes copy() const;

private:
    net_body(const VxBytes& msg, unsigned long skip) : bytes_(msg), from_(skip) {}
    const VxBytes& bytes_;
    unsigned long from_;
};

// Which way a message travels: 8, 16, 17 and 52 carry other payloads in each
// direction, and each direction has its own minimum lengths.
enum net_direction { FROM_HOST = 0, FROM_JOINER = 1 };

// The shortest message, identifier included, that the reader of `id` takes
// from that direction (1 for the identifier alone); a longer one is taken and
// the extra ignored. A move (33, 43) also needs the n steps it announces.
size_t net_min_length(net_direction dir, int id);
// Whether msg, identifier first, is long enough for its reader: what a
// dispatcher checks before it hands the body on (net_refusal() says why
// not). An empty message is not.
bool net_long_enough(net_direction dir, const VxBytes& msg);

// The most the body of a compressed message may inflate to; past it the
// message is bad data and inflating stops. 0 for the plain messages.
unsigned long net_inflate_cap(int id);

// The identifier's name in log lines: "NET_CLIENT_ENDTURN" to
// "NET_CLIENT_SURRENDER" for 41 to 50, otherwise the number ("30").
std::string netcommand(int id);

// Why the last reader refused its message, for the log line that names it
// (the main thread reads messages; so does each fuzzer).
const std::string& net_refusal();

// What readers of play check tiles and unit types against: the map in play
// and the unit table of this machine.
struct net_bounds {
    int length = 0;
    int height = 0;
    int numunits = 0;
    bool on_map(int x, int y) const { return x >= 0 && x < length && y >= 0 && y < height; }
};

// A string behind a length byte is cut to this before it is written, so the
// length never wraps.
const size_t NET_STRING_MAX = 255;
// Units a map message carries: four players' full rosters.
const int NET_MAX_MAPUNITS = 200;

// ---- Messages that are their identifier alone ----

// 9, 13, 15, 21, 22, 23, 24, 54, 56, 60, and a 40 without the command it
// answers. There is nothing to read in them.
VxBytes msg_signal(netids id);

// ---- Set-up, host to joiners ----

// A value of one player slot: 7 (tint), 8 (team), 16 (ready), 17 (character).
struct net_slotvalue {
    int slot = 0;
    int32_t value = 0;
};
VxBytes msg_playertint(int slot, int32_t tint);
VxBytes msg_playerteam(int slot, int team);
VxBytes msg_slotready(int slot, bool ready);
VxBytes msg_character(int slot, int character); // none (-1) travels as 0xFF
// Refused: short, or a slot outside 0..3; a team outside 1..4. Ready is the
// byte not 0; a character outside -1..2 reads as none (-1).
bool read_playertint(const net_body& body, net_slotvalue& out);
bool read_playerteam(const net_body& body, net_slotvalue& out);
bool read_slotready(const net_body& body, net_slotvalue& out);
bool read_character(const net_body& body, net_slotvalue& out);

// One game setting, 10, 11, 18, 19 or 20, in the game's units: funds per
// building and starting cash travel in thousands (truncated).
VxBytes msg_setting(netids id, int value);
// Refused: short, another identifier, or a value outside its range as sent:
// funds 1..10, starting cash 0..50, tech level 1..3, cash turns 0..30. Show
// damage is 1 when its byte is not 0.
bool read_setting(netids id, const net_body& body, int& value);

// The five settings of 53, in the game's units.
struct net_menudata {
    int cashturns = 0;
    int startingcash = 0;
    int techlevel = 1;
    int funding = 1000;
    bool show_damage = true;
};
VxBytes msg_menudata(const net_menudata& m);
// Refused: more than 5 bytes inflated, fewer than 5, or a value outside the
// ranges of read_setting.
bool read_menudata(const net_body& body, net_menudata& out);

// The player table of 52 from the host, with the receiver's own slot.
struct net_playerslot {
    bool filled = false;
    std::string name;
    int character = -1; // -1 none
    int controller = 0; // as the receiver sees it
    int team = 1;
    int32_t tint = 0;
    std::string address;
};
struct net_playertable {
    int placement = 1;
    net_playerslot slot[4];
};
// A slot not filled, or filled with an empty name, goes as the byte 0; names
// and addresses are cut to 255 bytes.
VxBytes msg_playertable(const net_playertable& t);
// Refused: it doesn't inflate within its cap, it ends early, a placement
// outside 1..3, a name of 50 bytes or more, a controller outside 0..3, a
// team outside 1..4, or an address that is not empty and not a numeric
// unicast one (a host name, a multicast or the broadcast address). A character outside -1..2 reads
// as none.
bool read_playertable(const net_body& body, net_playertable& out);

// The army and unit tables of 28. `healthdrawhack` does not travel.
struct net_inidata {
    _armystats armies[NUM_ARMIES];
    std::vector<unitprops> units; // the host's count of unit types
};
// At most 30 unit types are written.
VxBytes msg_inidata(const net_inidata& t);
// Names and descriptions end at their first zero byte. Refused: it doesn't
// inflate within its cap, it ends early, a text length outside 0..bytes
// left, more than 30 unit types, or an army or unit number outside the range
// the tables' list gives it (tables.h: the settings file's own ranges).
bool read_inidata(const net_body& body, net_inidata& out);

// ---- Set-up, joiners to the host ----

VxBytes msg_clientready(bool ready);
// Refused when short; ready is the byte not 0.
bool read_clientready(const net_body& body, bool& ready);
// A step of the sender's own character (17, back 58), team (8, back 59) or
// colour (23, back 60). The host knows the sender by its connection and
// reads only the identifier; slot and team are information.
VxBytes msg_character_step(bool back, int own_slot);
VxBytes msg_team_step(bool back, int own_slot, int own_team);
VxBytes msg_tint_step(bool back);
// 52 from a joiner: its name, cut to 255 bytes, and after it, when there is
// one, the game's token (msg_go) that shows a new host a player of the game.
VxBytes msg_client_playerdata(const std::string& name, const std::string& token = "");
// Refused: it doesn't inflate within its cap, or a name outside 1..49 bytes
// or longer than what follows it. Bytes after the name are ignored.
bool read_client_playerdata(const net_body& body, std::string& name);
// The same, and the token after the name, empty without one; refused too
// when the token runs past the message or is longer than a token.
bool read_client_playerdata(const net_body& body, std::string& name, std::string& token);

// ---- Tokens the host hands out ----

// Random letters and digits (random_token) that nobody else has seen.
const size_t NET_TOKEN_LENGTH = 16;
// 61 to one joiner on its game connection: the token its chat connection
// then sends as its first message, which pairs the two.
VxBytes msg_chatproof(const std::string& token);
// 22 to all: the game starts, with the game's token, which every machine
// keeps to show a new host after a migration.
VxBytes msg_go(const std::string& token);
// The token of 61 or 22: its first NET_TOKEN_LENGTH bytes; refused when
// shorter (a 22 from a host that sends none).
bool read_token(const net_body& body, std::string& token);

// ---- The map data message, 14 (13 is msg_signal) ----

struct net_maptile {
    int set = 0;
    int number = 0;
    int owner = -1; // -1 neutral
};
struct net_mapunit {
    int type = 0;
    int x = 0;
    int y = 0;
    int player = 0;
};
struct net_mapdata {
    int length = 0;
    int height = 0;
    int numplayers = 0;             // written; a joiner counts the HQs instead
    std::vector<net_maptile> tiles; // length * height, row by row
    std::vector<net_mapunit> units;
    std::vector<int32_t> weight; // of the production profile, per unit type
    std::vector<int32_t> limit;
    std::string name; // raw bytes to the end, zero bytes kept
};
// Missing tiles go as land 0 with no owner; at most 200 units are written.
VxBytes msg_mapdata(const net_mapdata& m);
// numunits: this machine's unit types, the profile's length. The name is cut
// to 255 bytes. Refused: it doesn't inflate within its cap, a length or
// height outside 1..50, missing tile bytes, a tile outside the picture sets
// (`valid_tile`), more than 200 units or more than
// the bytes left hold, a unit's player outside 0..3, its type outside the
// table or its tile off the map, or a profile shorter than numunits pairs.
// An owner outside 0..3 reads as neutral.
bool read_mapdata(const net_body& body, int numunits, net_mapdata& out);

// ---- The turn start's synchronisation, the battle result and the winner
// screen's statistics ----

// One tile of NET_UPDATINGTILES.
struct net_tilerecord {
    bool burning = false;
    int16_t burnedfor = -1; // -1 unless burning
    int16_t set = 0;
    int16_t number = 0;
    int16_t owner = -1; // -1 for none
};
// Every tile of the map, row by row.
VxBytes msg_updatingtiles(const std::vector<net_tilerecord>& tiles);
// Refused unless the body inflates to exactly `count` records (within the
// cap of a 50 by 50 map), or when a tile lies outside the picture sets.
bool read_updatingtiles(const net_body& body, size_t count, std::vector<net_tilerecord>& out);

struct net_unithealth {
    int x = 0; // tile
    int y = 0;
    float health = 0;
};
VxBytes msg_unithealth(const net_unithealth& h);
// Refused when short, when the tile is off the map or when the health lies
// outside 0..10.
bool read_unithealth(const net_body& body, const net_bounds& b, net_unithealth& out);

VxBytes msg_finishedsync();

struct net_tile {
    int x = 0;
    int y = 0;
};
struct net_healthentry {
    int x = 0; // tile
    int y = 0;
    float health = 0;
};
struct net_battledata {
    net_tile attacker;
    net_tile defender;
    bool counter = false;
    int a_attackdelay = 0;
    int d_attackdelay = 0;
    std::vector<net_healthentry> healths[2]; // after the volley, after the counter-attack
    std::vector<net_tile> ignite;
};
// Counts go as one byte: a list is cut at 255 entries, so the message stays
// readable.
VxBytes msg_battledata(const net_battledata& b);
// Refused when it doesn't inflate within its cap, when it is shorter than
// its counts say, when a tile is off the map or when a health lies outside
// 0..10. A health below 0 (a hit takes one there) is written as 0.
bool read_battledata(const net_body& body, const net_bounds& b, net_battledata& out);

// Raised, spent, produced, killed and lost of players 0..3.
struct net_stats {
    int32_t values[4][5] = {};
};
VxBytes msg_stats(const net_stats& s);
// Refused unless it inflates to the 20 values, within its cap of 80 bytes,
// none of them below 0.
bool read_stats(const net_body& body, net_stats& out);

// ---- Play, host to joiners ----
// Readers of play refuse a message that is short, or that names a player
// outside 0..3, a roster slot outside 0..49, a unit type outside the table or
// a tile off the map (of b), besides what each one says.

VxBytes msg_playergone(int player);
VxBytes msg_newturn(int pturn); // the new player in turn
// 29 and 30: refused when short or the player is outside 0..3.
bool read_playergone(const net_body& body, int& player);
bool read_newturn(const net_body& body, int& player);

struct net_newunit {
    int player = 0;
    int type = 0;
    int x = 0;
    int y = 0;
    int32_t cash = 0; // the player's cash after the purchase
};
VxBytes msg_newunit(const net_newunit& u);
// Also refused: cash outside 0..MAX_CASH.
bool read_newunit(const net_body& body, const net_bounds& b, net_newunit& out);

// A move: the unit's tile before it, then the steps (DIR_RIGHT .. DIR_LEFT).
struct net_move {
    int x = 0;
    int y = 0;
    path steps;
};
// 33 from the host and 43 from a joiner; at most 255 steps are written.
VxBytes msg_moveunit(const net_move& m);
VxBytes msg_client_moveunit(const net_move& m);
// Both: refused when short of the steps it announces, the tile is off the
// map or a step lies outside 1..4. n = 0 is a move of nothing.
bool read_moveunit(const net_body& body, const net_bounds& b, net_move& out);
bool read_client_moveunit(const net_body& body, const net_bounds& b, net_move& out);

// A unit by its owner and roster slot: 34 (done for this turn) and 35 (the
// portal became a teleporter). Refused: short, a player outside 0..3, a slot
// outside 0..49.
struct net_unitref {
    int player = 0;
    int slot = 0;
};
VxBytes msg_standby(int pturn, int unit);
VxBytes msg_deployportal(int pturn, int unit);
bool read_standby(const net_body& body, net_unitref& out);
bool read_deployportal(const net_body& body, net_unitref& out);

// A unit and a tile: 36 (the mechanic, the tile of the unit it captures) and
// 38 (the unit, the destination teleporter).
struct net_unittile {
    int player = 0;
    int slot = 0;
    int x = 0;
    int y = 0;
};
VxBytes msg_mechanic_capture(const net_unittile& c);
VxBytes msg_teleport(const net_unittile& t);
bool read_mechanic_capture(const net_body& body, const net_bounds& b, net_unittile& out);
bool read_teleport(const net_body& body, const net_bounds& b, net_unittile& out);

// 37 from the host and 47 from a joiner: the transport's tile, its load slot
// (0 or 1), the tile to unload to.
struct net_unload {
    int x = 0;
    int y = 0;
    int loadslot = 0;
    int tx = 0;
    int ty = 0;
};
VxBytes msg_unload(const net_unload& u);
VxBytes msg_client_unload(const net_unload& u);
bool read_unload(const net_body& body, const net_bounds& b, net_unload& out);
bool read_client_unload(const net_body& body, const net_bounds& b, net_unload& out);

// The longest command a joiner sends: a move of 255 steps.
const unsigned long NET_COMMAND_MAX = 4 + 255;
// 40 with the whole rejected command (msg_signal for one without), cut to
// NET_COMMAND_MAX bytes.
VxBytes msg_ohnoyoudont(const VxBytes& rejected);
// Whatever follows the identifier is the copy, maybe none; refused when it
// is longer than any command.
bool read_ohnoyoudont(const net_body& body, VxBytes& rejected);

// 55: who surrenders, and to whom (-1 nobody).
struct net_surrender {
    int player = 0;
    int target = -1;
};
VxBytes msg_player_surrender(const net_surrender& s);
// Refused: short, a player outside 0..3 or a target outside -1..3.
bool read_player_surrender(const net_body& body, net_surrender& out);

// 57: a player's controller as the receiver must see it.
struct net_newcontroller {
    int player = 0;
    int controller = 0;
};
VxBytes msg_newcontroller(const net_newcontroller& c);
// Refused: short, a player or a controller outside 0..3.
bool read_newcontroller(const net_body& body, net_newcontroller& out);

// ---- Play, joiners to the host ----

VxBytes msg_client_endturn();

struct net_client_newunit {
    int type = 0;
    int x = 0;
    int y = 0;
};
VxBytes msg_client_newunit(const net_client_newunit& u);
bool read_client_newunit(const net_body& body, const net_bounds& b, net_client_newunit& out);

// 44 (put the unit on standby; the player in turn as the sender sees it is
// not read) and 45 (deploy the portal): the unit's roster slot, refused
// outside 0..49.
VxBytes msg_client_standby(int pturn, int unit);
VxBytes msg_client_deploy(int unit);
bool read_client_standby(const net_body& body, int& slot);
bool read_client_deploy(const net_body& body, int& slot);

// A roster slot of the sender's player and a tile: 46 (the mechanic, the
// unit to capture) and 48 (the unit, the destination teleporter).
struct net_slottile {
    int slot = 0;
    int x = 0;
    int y = 0;
};
VxBytes msg_client_mechcap(const net_slottile& c);
VxBytes msg_client_teleport(const net_slottile& t);
bool read_client_mechcap(const net_body& body, const net_bounds& b, net_slottile& out);
bool read_client_teleport(const net_body& body, const net_bounds& b, net_slottile& out);

// 49: the attacker's tile (where its path ends when it moves first) and the
// defender's.
struct net_attack {
    int ax = 0;
    int ay = 0;
    int dx = 0;
    int dy = 0;
};
VxBytes msg_client_attack(const net_attack& a);
bool read_client_attack(const net_body& body, const net_bounds& b, net_attack& out);

// 50: the player surrendered to, -1 nobody (0xFF on the wire).
VxBytes msg_client_surrender(int target);
// Refused: short, or a target outside -1..3.
bool read_client_surrender(const net_body& body, int& target);
