#include "networking.h"

#include <deque>

_netstuff net;
_netsends netsends;
_netreceives netreceives;

static std::deque<VxBytes> held_from_host;

netengine::~netengine() = default;

void netengine::broadcastTCP(VxBytes& data) {
    const int n = int(getMaxConnections());
    for (int i = 0; i < n; ++i) {
        if (isConnected(i)) sendTCP(i, data);
    }
}

// The library throws on a slot beyond its range, so the range is checked
// here as well as the connection.
static bool slot_connected(int thread) {
    return net.engine != nullptr && thread >= 0 && thread < NET_GAME_SLOTS &&
           thread < int(net.engine->getMaxConnections()) && net.engine->isConnected(thread);
}

static bool take_message(int thread, VxBytes& data) {
    if (!slot_connected(thread)) return false;
    if (!net.engine->getMessage(thread, data)) return false;
    return data.size() > 0;
}

bool get_new_host_message(VxBytes& data) {
    if (netreceives.from_host) return netreceives.from_host(data) && data.size() > 0;
    return take_message(net.thread, data);
}

bool get_host_message(VxBytes& data) {
    if (!held_from_host.empty()) {
        data = std::move(held_from_host.front());
        held_from_host.pop_front();
        return true;
    }
    return get_new_host_message(data);
}

void hold_host_message(const VxBytes& data) {
    held_from_host.push_back(data);
}

void clear_held_host_messages() {
    held_from_host.clear();
}

bool get_client_message(int thread, VxBytes& data) {
    return take_message(thread, data);
}

bool clientconnected(int client) {
    return client >= 0 && client < 3 && net.clientthread[client] != -1;
}

void send_to_all(VxBytes& msg) {
    if (netsends.to_all) {
        netsends.to_all(msg);
        return;
    }
    if (net.engine) net.engine->broadcastTCP(msg);
}

void send_to_host(VxBytes& msg) {
    if (netsends.to_host) {
        netsends.to_host(msg);
        return;
    }
    if (slot_connected(net.thread)) net.engine->sendTCP(net.thread, msg);
}
