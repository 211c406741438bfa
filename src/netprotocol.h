// The game protocol's message identifiers and its builders: one function per
// message that returns the bytes to send, so no sender writes a layout by
// hand. Needs only the networking library's byte buffer.
#pragma once

#include "libvnx/mosuro/lowlevel/VxBytes.h"

#include <cstddef>
#include <cstdint>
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
    NUM_NETIDS = 61
};

// In-game commands of the sidebar. Players and roster slots go as one byte
// each.
VxBytes msg_newturn(int pturn);                  // host: the new player in turn
VxBytes msg_client_endturn();                    // joiner: end my turn
VxBytes msg_standby(int pturn, int unit);        // host: the unit is done for this turn
VxBytes msg_client_standby(int pturn, int unit); // joiner: put the unit on standby
VxBytes msg_deployportal(int pturn, int unit);   // host: the portal became a teleporter
VxBytes msg_client_deploy(int unit);             // joiner: deploy the portal

// The turn start's synchronisation, the battle result and the winner
// screen's statistics. Builders return the whole message, identifier first;
// readers take the body after the identifier and fill their record only
// when the body was checked whole, so a refused message changes nothing.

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
// Refused unless the body inflates to exactly `count` records.
bool read_updatingtiles(const VxBytes& body, size_t count, std::vector<net_tilerecord>& out);

struct net_unithealth {
    int x = 0; // tile
    int y = 0;
    float health = 0;
};
VxBytes msg_unithealth(const net_unithealth& h);
// Refused when short or when the health lies outside 0..10.
bool read_unithealth(const VxBytes& body, net_unithealth& out);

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
// Refused when it doesn't inflate, when it is shorter than its counts say,
// or when a health is not a number.
bool read_battledata(const VxBytes& body, net_battledata& out);

// Raised, spent, produced, killed and lost of players 0..3.
struct net_stats {
    int32_t values[4][5] = {};
};
VxBytes msg_stats(const net_stats& s);
// Refused unless it inflates to at least the 20 values.
bool read_stats(const VxBytes& body, net_stats& out);
