// Stand-ins for what later modules provide: the screens of the game and
// network play. Each keeps the real name and
// fails the way the game allows (a screen that leaves at once), so the
// module that brings the real one deletes its part here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Network play in a game: no messages are handled, no chat is shown or
// sent, and a lost host is never replaced (-1).
void netplayer();
void logic_netchat(const std::string& text);
void broadcast_chat_message(const std::string& text);
int32_t reconnect();

// The network screens of states NET_HOST .. NET_CLIENT: each leaves the
// network screens at once (NET_QUIT).
int32_t net_hostgame();
int32_t net_connect_to_host();
int32_t net_joingame();
