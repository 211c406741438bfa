// The lobby client's two screens: network states NET_FIRST (connecting to
// the lobby server) and NET_LOBBY (the lobby). They reach the server through
// netlobby.h's connection.
#pragma once

#include <cstdint>

// Network state NET_FIRST: makes the engines, connects to `netlobby`, logs in
// and waits for the list and the message of the day; 0 stay, 1 lobby, 6 quit.
int32_t net_serverconnect();
// Network state NET_LOBBY: 1 stay, 2 host, 3 join `connectaddr`, 6 quit.
int32_t net_lobby();
