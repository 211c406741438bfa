/*
 * Does nothing for network play and reports every reconnection as failed.
 */
#include "stubs.h"

void netplayer() {}

void logic_netchat(const std::string&) {}

int32_t reconnect() {
    return -1;
}
