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

struct seat {
    int controller;
    bool playing;
    const char* name = "";
};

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

TEST(MigrationCandidate, EveryMachinePicksTheSameNextPlayer) {
    const struct {
        const char* what;
        std::vector<seat> seats; // as the machine `own` sees them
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

TEST(ReconnectingPlayer, ANameTakesTheFirstFreeHumanSlotAfterTheNewHost) {
    // The new host is player 1; players 2 and 3 were humans elsewhere.
    const std::vector<seat> seats = {
        {AI, true, "Old"}, {HUMAN, true, "Anna"}, {NET, true, "Bert"}, {NET, true, "Bert"}};
    const struct {
        const char* what;
        const char* name;
        int connected2; // clientthread of player 2 before
        int want;
    } cases[] = {
        {"a name that matches", "Bert", -1, 2},
        {"a duplicate takes the next slot", "Bert", 4, 3},
        {"the new host's own name", "Anna", -1, -1},
        {"the old host's name", "Old", -1, -1},
        {"a name nobody has", "Carl", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seat_players(seats);
        net.clientthread[1] = c.connected2;
        EXPECT_EQ(reconnecting_player(c.name, 1), c.want);
    }
    seat_players(seats);
    player[3].controller = AI; // "/AIify" on its machine, run here now
    net.clientthread[1] = 4;
    EXPECT_EQ(reconnecting_player("Bert", 1), -1) << "a computer player's slot is not taken";
    seat_players(seats);
    player[2].playing = false;
    EXPECT_EQ(reconnecting_player("Bert", 1), 3) << "a player gone is skipped";
    seat_players(seats);
    player[2].name = "AI";
    player[2].controller = AI;
    EXPECT_EQ(reconnecting_player("AI", 1), -1) << "\"AI\" steals nothing";
    for (int& t : net.clientthread) t = -1;
}
