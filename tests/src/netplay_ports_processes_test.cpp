// Network games played to their turns as players would: our lobby server, a
// host and two joiners, each game its own process under its own display,
// driven with xdotool. Every machine must hold the same world (the debug
// dumps) at each start of the host's turn, and a game must outlive its host.
#include <gtest/gtest.h>

#include "game_machines.h"

#include <csignal>

using namespace std::chrono_literals;
using qf_test::machine;

namespace {

class NetGame : public qf_test::NetworkRoom {
protected:
    void SetUp() override {
        NetworkRoom::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        for (machine* m : {&ann, &bob}) {
            std::this_thread::sleep_for(300ms);
            m->click(740, 577); // "Ready?"
        }
        ASSERT_TRUE(until([&] { return host.count("  NET_CLIENTREADY") >= 2; }));
        start_game({&ann, &bob});
        for (machine* m : all()) ASSERT_TRUE(m->wait_for("New turn", 30s)) << m->name;
    }
    std::vector<machine*> all() { return {&host, &ann, &bob}; }
    // Space twice on m, until every machine in `ms` saw turn number n begin.
    void end_turn(machine& m, size_t n, std::vector<machine*> ms) {
        for (int tries = 0; tries < 6; ++tries) {
            m.hold("space");
            std::this_thread::sleep_for(100ms);
            m.hold("space");
            const auto seen = [&] {
                for (machine* o : ms)
                    if (o->count("New turn") < n) return false;
                return true;
            };
            for (int i = 0; i < 60 && !seen(); ++i) std::this_thread::sleep_for(50ms);
            if (seen()) return;
        }
        ADD_FAILURE() << m.name << "'s turn didn't pass";
    }
};

TEST_F(NetGame, EveryMachineHoldsTheSameWorldAtEachStartOfTheHostsTurn) {
    size_t turn = 1;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::this_thread::sleep_for(500ms);
        const std::string dumps = host.dumps();
        EXPECT_EQ(ann.dumps(), dumps);
        EXPECT_EQ(bob.dumps(), dumps);
        for (machine* m : all()) end_turn(*m, ++turn, all());
    }
    std::this_thread::sleep_for(500ms);
    const std::string dumps = host.dumps();
    EXPECT_EQ(ann.dumps(), dumps);
    EXPECT_EQ(bob.dumps(), dumps);
    EXPECT_EQ(host.log().find("ERROR: Client"), std::string::npos) << "no order was refused";
}

TEST_F(NetGame, AKilledHostsGameGoesOnUnderTheNextPlayer) {
    end_turn(host, 2, all());
    end_turn(ann, 3, all()); // Bodil's turn
    std::this_thread::sleep_for(500ms);
    const std::string before = ann.dumps();
    EXPECT_EQ(bob.dumps(), before);
    kill(host.pid, SIGKILL);
    waitpid(host.pid, nullptr, 0);
    host.pid = -1;
    ASSERT_TRUE(ann.wait_for("Lost connection to host, and now the new host")) << ann.log();
    ASSERT_TRUE(bob.wait_for("Lost connection to host, trying to connect to the new host"));
    ASSERT_TRUE(ann.wait_for("Reconnected with player 2 on network thread 0") ||
                ann.log().find("Reconnected with player 2") != std::string::npos)
        << ann.log();
    for (int tries = 0; tries < 10 && !bob.logged("Received message from new host, ID = 56");
         ++tries) {
        ann.click(400, 470); // "Continue Game"
        bob.wait_for("Received message from new host, ID = 56", 2s);
    }
    ASSERT_TRUE(bob.logged("Received message from new host, ID = 56")) << bob.log();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ann.dumps(), before) << "nothing lost";
    EXPECT_EQ(bob.dumps(), before);
    // Two more rounds; Annika's machine plays the old host's player.
    size_t turn = ann.count("New turn");
    for (int round = 0; round < 2; ++round) {
        end_turn(bob, ++turn, {&ann, &bob});
        for (int i = 0; i < 600 && ann.count("New turn") < turn + 1; ++i)
            std::this_thread::sleep_for(50ms); // the computer player's turn
        ++turn;
        end_turn(ann, ++turn, {&ann, &bob});
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(ann.dumps(), bob.dumps()) << "round " << round;
    }
}

TEST_F(NetGame, JoinersComputerPlayersOrderThroughTheHostAndNoOrderIsRefused) {
    // The host's chat commands make both joiners' players computer players,
    // which then run on the joiners and send their orders to the host.
    for (const char* line : {"/AIify 1", "/AIify 2"}) {
        host.hold("Return");
        std::this_thread::sleep_for(200ms);
        host.x(std::string("type --delay 80 '") + line + "'");
        host.hold("Return");
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(ann.wait_for("Received new controller message for player", 10s)) << host.log();
    size_t turn = 1;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::this_thread::sleep_for(500ms);
        const std::string dumps = host.dumps();
        EXPECT_EQ(ann.dumps(), dumps);
        EXPECT_EQ(bob.dumps(), dumps);
        end_turn(host, ++turn, all());
        turn += 2; // both computer players' turns
        ASSERT_TRUE(until([&] {
            for (machine* m : all())
                if (m->count("New turn") < turn) return false;
            return true;
        })) << "the computer players' turns end";
    }
    EXPECT_GT(host.count("Host received data"), 3u * 4) << "the joiners gave orders";
    EXPECT_EQ(host.log().find("ERROR: Client"), std::string::npos) << "no order was refused";
    EXPECT_EQ(host.log().find("isn't that client's turn"), std::string::npos);
}

} // namespace
