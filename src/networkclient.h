// A joining machine's network screens: connecting to the chosen host
// (NET_HOST_CONNECT) and the pre-game room (NET_CLIENT).
#pragma once

#include <cstdint>

// Opens the game connection to `connectaddr` and, once it is made, the chat
// connection: NET_HOST_CONNECT to stay, NET_CLIENT with both made, NET_LOBBY
// or NET_FIRST after Cancel.
int32_t net_connect_to_host();

// The pre-game room: NET_CLIENT to stay, NET_PLAY when the host starts,
// NET_LOBBY when the host stops or the connection is lost, NET_FIRST on Back.
int32_t net_joingame();

// The box of the game's settings, w wide, with its top left corner at (x, y).
void list_gamestats(int x, int y, int w = 200);
