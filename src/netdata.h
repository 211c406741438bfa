// The data messages of a network game's set-up on the model: the map with
// its units and production profile (14), the player table (52), the game
// settings (53) and the army and unit tables (28), as the host builds them
// and a joiner takes them over, and a joiner's name (52) both ways.
//
// A loader takes the message without its identifier. It applies nothing
// unless the whole message was read and checked; a refused one is logged
// with its identifier and reason, and the caller counts it as bad data.
#pragma once

#include "libvnx/mosuro/lowlevel/VxBytes.h"

#include <vector>

// Set by load_inidata when the host's unit table has another number of unit
// types than ours: the joiner can't play with that host.
extern bool error_different_numunits;

// The map in play with the playing players' units in play and `theai`.
VxBytes mapdata();
// NET_MAPCHANGE, then mapdata(), to one joiner's connection.
void send_mapdata(int thread);
// NET_MAPCHANGE, then mapdata(), to every joiner.
void broadcast_mapdata();
// Replaces the map in play, every roster and `theai` with the host's. The
// players are the map's HQs; those below their count play. The camera
// centres on the map. A refused message (the reader's refusals, and two units
// on one tile as the map reader refuses them) leaves the old map and rosters.
bool load_mapdata(const VxBytes& data);

// The player table for the joiner in slot `placement`, on its connection
// (nothing for a negative one). client_is_ai lists the client slots in order,
// true for a computer player: a slot past them is empty, and so is a joiner's
// whose name hasn't come yet. Our HUMAN goes as NET, AI as NETAI.
void send_playerdata(int thread, int placement, const std::vector<bool>& client_is_ai);
// A joiner's name message into player p's name; false, name kept, when it is
// refused.
bool load_client_playerdata(int p, const VxBytes& data);
// The game settings: cash turns, slot 0's cash, tech level, funds per
// building and show damage.
VxBytes menudata();
void send_menudata(int thread);
void broadcast_menudata();
// The army and unit tables in use, on one connection.
void send_inidata(int thread);

// A joiner takes over the host's army records, and its unit table when the
// counts of unit types agree (else error_different_numunits is set);
// `healthdrawhack` stays ours.
bool load_inidata(const VxBytes& msg);
// The five settings; the starting cash goes to all four players.
bool load_menudata(const VxBytes& msg);
// The four slots and this machine's own slot (`net.client_pnum`). An empty
// address for the host's slot keeps the one we connected to.
bool load_playerdata(const VxBytes& msg);
// Our network name to the host, and in a game its token (a new host asks
// for it after a migration).
void send_client_playerdata();
