#include "stubs.h"

#include "debuglog.h"
#include "netprotocol.h"
#include "settings.h"

void netplayer() {}

void logic_netchat(const std::string&) {}

void broadcast_chat_message(const std::string&) {}

int32_t reconnect() {
    return -1;
}

int32_t net_hostgame() {
    return NET_QUIT;
}

int32_t net_connect_to_host() {
    return NET_QUIT;
}

int32_t net_joingame() {
    return NET_QUIT;
}
