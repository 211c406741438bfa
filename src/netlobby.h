// The lobby client: the listed games with their map previews and the lobby's
// lists (netlobby_internal.h), the one way to the lobby server's connection,
// and the hosting machine's listing update. Its two screens are in
// lobbyscreens.h.
#pragma once

#include "libvnx/mosuro/lowlevel/VxBytes.h"

#include <string>

extern std::string connectmsg;  // shown once by the lobby when it is next entered
extern std::string connectaddr; // the host of the game chosen in the lobby

// Destroys every listed game and empties the list.
void clear_gamelist();

// The lobby server's connection: `net.lobbyengine` on `net.lobbythread`.
// The connection's next message; false with none, without an engine or
// connection, or for an empty message (consumed).
bool get_lobby_message(VxBytes& msg);
// Nothing is sent without an engine or a connection.
void send_to_lobby(VxBytes& msg);
bool lobby_connected();
// Closes the lobby connection when it is up.
void close_lobby_connection();

// The hosting machine's listing: a full record when mapname (the map list's
// label of the loaded map) differs from the last one sent, else the two
// counts; an empty mapname only forgets the last one. The players are the
// host and its client_slots; the map, its size and player count are
// `worldmap`'s, the tiles the minimap's copies.
void send_lobbydata(const std::string& mapname, unsigned client_slots);
