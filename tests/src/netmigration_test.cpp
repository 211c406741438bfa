// Host migration: which machine becomes the new host, and which player a
// reconnecting joiner takes there.
#include "netmigration.h"

#include "networking.h"
#include "player.h"
#include "world_fixture.h"

#include <gtest/gtest.h>
#include <vector>

using namespace qf_test;

namespace {

// One player's starting position. A list of these is indexed by player number, so an entry's place
// decides whose it is. The candidate cases give no name, as only the reconnect cases match on one.
struct seat {
    int controller;
    bool playing;
    const char* name = "";
};

// Rebuilds the global player table and marks every client thread unconnected, so no case sees what
// the one before changed there. The list needs an entry for each of NUM_PLAYERS, since the index
// isn't checked. Addresses and the game token are left as they were.
void seat_players(const std::vector<seat>& seats) {
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        player[p] = _player();
        player[p].controller = seats[size_t(p)].controller;
        player[p].playing = seats[size_t(p)].playing;
        player[p].name = seats[size_t(p)].name;
    }
    for (int& t : net.clientthread) t = -1;
}

} // namespace

// Machines describe one game differently: the seat that is HUMAN on machine 2 is NET on machine 3.
// Both must still get 2, or the survivors would turn to different hosts.
TEST(MigrationCandidate, EveryMachinePicksTheSameNextPlayer) {
    const struct {
        const char* what;
        std::vector<seat> seats; // as the machine `own` sees them
        // A want of 4, one past the last seat, means nobody can take over. The search goes up from
        // oldhost without wrapping: after host 3 the answer is 4, although players 0 to 2 still
        // play.
        int oldhost, own, want;
    } cases[] = {
        {"a NETAI is skipped (seen from 2)",
         {{NET, true}, {NETAI, true}, {HUMAN, true}, {NET, true}},
         0,
         2,
         2},
        {"a NETAI is skipped (seen from 3)",
         {{NET, true}, {NETAI, true}, {NET, true}, {HUMAN, true}},
         0,
         3,
         2},
        {"the next player gone", {{NET, true}, {NET, false}, {NET, true}, {HUMAN, true}}, 0, 3, 2},
        {"an own computer player counts as NETAI",
         {{NET, true}, {AI, true}, {NET, true}, {NET, true}},
         0,
         1,
         2},
        {"as the others see it", {{NET, true}, {NETAI, true}, {HUMAN, true}, {NET, true}}, 0, 2, 2},
        {"a second migration starts after the last host",
         {{AI, true}, {NET, true}, {NET, true}, {HUMAN, true}},
         1,
         3,
         2},
        {"none left but computer players",
         {{NET, true}, {NETAI, true}, {NETAI, true}, {HUMAN, false}},
         0,
         3,
         4},
        {"the last player was host",
         {{HUMAN, true}, {NET, true}, {NET, true}, {NET, true}},
         3,
         0,
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seat_players(c.seats);
        EXPECT_EQ(migration_candidate(c.oldhost, c.own), c.want);
    }
}

TEST(ReconnectingPlayer, ANameTakesTheFirstFreeHumanSlotAfterTheNewHostFromItsAddress) {
    // The new host is player 1; players 2 and 3 were humans elsewhere, both
    // behind one address as the old host saw them.
    const std::vector<seat> seats = {
        {AI, true, "Old"}, {HUMAN, true, "Anna"}, {NET, true, "Bert"}, {NET, true, "Bert"}};
    const std::string game = "k3v9q0x2m7w1r8t5", shared = "10.0.0.2";
    const struct {
        const char* what;
        const char* name;
        const char* address;
        std::string token;
        int connected2; // clientthread of player 2 before
        int want;
    } cases[] = {
        {"a name that matches", "Bert", "10.0.0.2", game, -1, 2},
        {"a duplicate takes the next slot", "Bert", "10.0.0.2", game, 4, 3},
        {"the new host's own name", "Anna", "10.0.0.2", game, -1, -1},
        {"the old host's name", "Old", "10.0.0.2", game, -1, -1},
        {"a name nobody has", "Carl", "10.0.0.2", game, -1, -1},
        {"the name from another address", "Bert", "10.0.0.9", game, -1, -1},
        {"the name and address without the token", "Bert", "10.0.0.2", "", -1, -1},
        {"the name and address with another token", "Bert", "10.0.0.2", "aaaaaaaaaaaaaaaa", -1, -1},
    };
    net.gametoken = game;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seat_players(seats);
        net.address[2] = net.address[3] = shared;
        // Client threads are indexed by player number less one, addresses by the player number
        // itself, so entry 1 here is player 2. With 4 in it he counts as connected and a second
        // Bert gets 3; with -1 Bert gets 2.
        net.clientthread[1] = c.connected2;
        EXPECT_EQ(reconnecting_player(c.name, c.address, c.token, 1), c.want);
    }
    seat_players(seats);
    net.address[2] = "10.0.0.9";
    net.address[3] = shared;
    EXPECT_EQ(reconnecting_player("Bert", shared, game, 1), 3)
        << "the first of the name from that address";
    seat_players(seats);
    // Reseating doesn't touch addresses, so player 2's must be put back after the block above
    // changed it.
    net.address[2] = net.address[3] = shared;
    player[3].controller = AI; // "/AIify" on its machine, run here now
    // With player 2 connected the search has to reach player 3; otherwise it would stop at 2 and
    // never test the computer player's slot.
    net.clientthread[1] = 4;
    EXPECT_EQ(reconnecting_player("Bert", shared, game, 1), -1)
        << "a computer player's slot is not taken";
    seat_players(seats);
    net.address[2] = net.address[3] = shared;
    player[2].playing = false;
    EXPECT_EQ(reconnecting_player("Bert", shared, game, 1), 3) << "a player gone is skipped";
    seat_players(seats);
    net.address[2] = net.address[3] = shared;
    player[2].name = "AI";
    // Name, address and token all match here, so the controller alone must rule the seat out.
    player[2].controller = AI;
    EXPECT_EQ(reconnecting_player("AI", shared, game, 1), -1) << "\"AI\" steals nothing";
    // The net state is global and outlives this test, so it is cleared for whichever test runs
    // next in the process.
    for (int& t : net.clientthread) t = -1;
    for (std::string& a : net.address) a.clear();
    net.gametoken.clear();
}
