// Stand-ins for what later modules provide: the screens of the game, the
// editor and network play, and the scan of beaches and teleporters. Each keeps the real name and
// fails the way the game allows (a screen that leaves at once), so the module that brings the real
// one deletes its part here.
#pragma once

#include <cstdint>
#include <string>

// Screens: each goes back to the front end (game status 0).
int32_t logic();
int32_t mapedit();
int32_t show_winner();

// The network screens of states NET_FIRST .. NET_CLIENT: each leaves the
// network screens at once (NET_QUIT).
int32_t net_serverconnect();
int32_t net_lobby();
int32_t net_hostgame();
int32_t net_connect_to_host();
int32_t net_joingame();

// The beach and teleporter scan of a game's start: nothing is listed.
void get_connected_beaches();
void get_teleports();
