// Shared set-up of the pre-game rooms' tests: sends recorded, small maps
// written into a temporary folder, and player slots as a host has them.
#pragma once

#include "gamestate.h"
#include "hostslots.h"
#include "networking.h"
#include "player.h"
#include "settings.h"
#include "tables.h"
#include "testutil.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qf_test {

struct sent_message {
    int thread; // -1: to all, -2: to the host
    VxBytes msg;
};
inline std::vector<sent_message>& sent() {
    static std::vector<sent_message> s;
    return s;
}

inline void record_sends() {
    sent().clear();
    netsends.to_all = [](VxBytes& m) { sent().push_back({-1, m}); };
    netsends.to_host = [](VxBytes& m) { sent().push_back({-2, m}); };
    netsends.to_one = [](int t, VxBytes& m) { sent().push_back({t, m}); };
}

// The identifiers sent, in order, with the receiver: "-1:21" to all.
inline std::vector<std::string> sent_ids() {
    std::vector<std::string> v;
    for (const sent_message& s : sent())
        v.push_back(std::to_string(s.thread) + ":" + std::to_string(s.msg.getByte(0)));
    return v;
}

// maps/<name>.map: a land map, 6 by 4, with one HQ for each player.
inline void write_room_map(const std::string& name, int players) {
    mkdir("maps", 0755);
    std::string s = "6\n4\n" + std::to_string(players) + "\n";
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool hq = y == 0 && x < players;
            s += hq ? "400 " + std::to_string(x) + " " : std::string("3 -1 ");
        }
        s += "\n";
    }
    s += "-1\n";
    write_file("maps/" + name + ".map", s);
}

// The host alone in slot 0, slots 1..3 free, as the hosting screen enters.
inline void host_alone() {
    setup_tables();
    clients.clear();
    for (int k = 0; k < NUM_PLAYERS; ++k) {
        player[k] = _player();
        player[k].number = 0;
        player[k].team = k + 1;
        player[k].tintcolor = player_color(0, k);
        net.address[k].clear();
        currentcharacter[k] = nullptr;
    }
    player[0].name = "Host";
    player[0].playing = player[0].everplaying = true;
    for (int& t : net.clientthread) t = -1;
    game = gamestate::getinstance();
}

// A joiner in the next client slot on game connection `thread`.
inline int add_joiner(const std::string& name, int thread, int army = 0) {
    hostclient c;
    c.thread = thread;
    c.chatthread = thread;
    clients.push_back(c);
    const int p = int(clients.size());
    player[p].name = name;
    player[p].number = army;
    player[p].controller = NET;
    player[p].team = p + 1;
    player[p].playing = player[p].everplaying = true;
    net.address[p] = "10.0.0." + std::to_string(p);
    return p;
}

} // namespace qf_test
