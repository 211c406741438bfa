// A network game set up as players would: our lobby server on a free port,
// a host and two joiners, each game its own process under its own virtual
// display at 800 by 600, driven with xdotool and checked through their logs.
// The host listens on the game's fixed ports.
#include <gtest/gtest.h>

#include "game_machines.h"

using lobby_test::lobby_process;
using namespace std::chrono_literals;
using qf_test::machine;

namespace {

class RoomsOnScreen : public qf_test::NetworkRoom {};

TEST_F(RoomsOnScreen, ASettingReachesTheJoinersAndStartTakesEveryoneIntoOneGame) {
    host.click(500, 400); // "Starting Cash"
    for (machine* m : {&ann, &bob})
        EXPECT_TRUE(m->wait_for("  NET_STARTINGCASH")) << m->name << "\n" << host.log();

    for (machine* m : {&ann, &bob}) m->click(740, 577); // "Ready?"
    ASSERT_TRUE(until([&] { return host.count("  NET_CLIENTREADY") >= 2; }));

    start_game({&ann, &bob});
    for (machine* m : {&host, &ann, &bob})
        ASSERT_TRUE(m->wait_for("New turn")) << m->name << "\n" << m->log();

    // The same map and units on every machine.
    const std::string dumps = host.dumps();
    EXPECT_NE(dumps.find("ownermap.txt"), std::string::npos);
    EXPECT_EQ(ann.dumps(), dumps);
    EXPECT_EQ(bob.dumps(), dumps);
}

TEST_F(RoomsOnScreen, JoinersLeavingByBackAndByAKilledProcessMakeRoomForComputerPlayers) {
    const size_t tables = ann.count("  NET_PLAYERDATA");
    bob.click(60, 575); // "Back"
    ASSERT_TRUE(host.wait_for("Client 1 on thread 1 is no longer connected"));
    EXPECT_TRUE(until([&] { return ann.count("  NET_PLAYERDATA") > tables; }))
        << "the other joiner gets the new table";
    host.click(300, 326); // "Toggle AI" in the freed slot
    ann.click(740, 577);
    ASSERT_TRUE(until([&] { return host.count("  NET_CLIENTREADY") >= 1; }));

    qf_test::end_process(ann.pid);
    ann.pid = -1;
    ASSERT_TRUE(host.wait_for("Client 0 on thread 0 is no longer connected"));
    // The computer player moved down; the new free slot is client slot 1.
    host.click(300, 326);
    start_game({});
    EXPECT_TRUE(host.wait_for("New turn")) << host.log();
}

} // namespace
