/*
 * Stores the client slots and derives their computer-player flags in order.
 */
#include "clientslots.h"

std::vector<hostclient> clients;

std::vector<bool> clients_ai() {
    std::vector<bool> ai;
    for (const hostclient& c : clients) ai.push_back(c.isai);
    return ai;
}
