#include "stubs.h"

#include "debuglog.h"
#include "netprotocol.h"
#include "settings.h"

int32_t logic() {
    return STATUS_MENU;
}

int32_t mapedit() {
    return STATUS_MENU;
}

int32_t show_winner() {
    return STATUS_MENU;
}

int32_t net_serverconnect() {
    return NET_QUIT;
}

int32_t net_lobby() {
    return NET_QUIT;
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

void get_connected_beaches() {}

void get_teleports() {}
