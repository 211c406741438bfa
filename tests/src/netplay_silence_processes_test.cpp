// Machines of a network game that vanish (their cable pulled) or hang (the
// process stopped, its kernel still answering) while their player isn't
// even in turn: the others notice by the silence alone and go on. Each game
// runs in a network namespace of its own at an address of its own, on a
// bridge in this test's own namespace where our lobby server runs; each
// under its own display, driven with xdotool and checked through its log and
// its debug dumps.
#include <gtest/gtest.h>

#include "game_machines.h"
#include "networking.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;
using qf_test::agreed_world;
using qf_test::continue_game;
using qf_test::machine;
using qf_test::pass_turn;
using qf_test::resume_with_nothing_lost;

namespace {

using steady = std::chrono::steady_clock;

bool sh(const std::string& cmd) {
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// A bridge at 10.49.0.1 in a network namespace of this process's own, made
// before anything else of the test (the lobby server listens there); each
// machine joins it at an address of its own.
class bridged_network {
public:
    bridged_network() {
        if (!own.ok()) {
            why_ = own.why();
            return;
        }
        ok_ = sh("ip link add qfbr type bridge && ip addr add 10.49.0.1/24 dev qfbr && "
                 "ip link set qfbr up");
        if (!ok_) why_ = "no bridge in a network namespace";
    }
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    // Wires the namespace of process pid to the bridge as 10.49.0.n.
    static bool attach(pid_t pid, int n) {
        const std::string v = "qfv" + std::to_string(n), p = "qfp" + std::to_string(n);
        const std::string id = std::to_string(pid);
        return sh("ip link add " + v + " type veth peer name " + p + " netns " + id) &&
               sh("ip link set " + v + " master qfbr up") &&
               sh("nsenter -t " + id + " -n sh -c 'ip link set lo up && ip addr add 10.49.0." +
                  std::to_string(n) + "/24 dev " + p + " && ip link set " + p + " up'");
    }
    // The machine's cable is pulled: nothing reaches it or leaves it, while
    // its process runs on.
    static bool cut(int n) { return sh("ip link set qfv" + std::to_string(n) + " down"); }
    static bool plug_in(int n) { return sh("ip link set qfv" + std::to_string(n) + " up"); }

private:
    lobby_test::private_network own;
    bool ok_ = false;
    std::string why_;
};

struct bridge_first {
    bridged_network bridge;
};

double seconds_since(steady::time_point t) {
    return std::chrono::duration<double>(steady::now() - t).count();
}

// Hedda hosts at 10.49.0.2; Annika (player 1, the next host) at .3 and
// Bodil (player 2) at .4 join. The game starts in Hedda's turn, and each
// test moves it on to Bodil's.
class SilentMachines : public bridge_first, public qf_test::NetworkRoom {
protected:
    SilentMachines() {
        lobby_host = "10.49.0.1";
        int n = 2;
        for (machine* m : all()) {
            const int at = n++;
            m->own_network = [at](pid_t pid) { return bridged_network::attach(pid, at); };
        }
    }
    void SetUp() override {
        if (!bridge.ok()) GTEST_SKIP() << bridge.why();
        NetworkRoom::SetUp();
        if (HasFatalFailure())
            for (machine* m : all())
                ADD_FAILURE() << m->name << ":\n"
                              << m->log() << qf_test::read_file(m->dir + "/program_stderr.txt");
        if (HasFatalFailure() || IsSkipped()) return;
        for (machine* m : {&ann, &bob})
            ASSERT_TRUE(until([&] { return m->count("  NET_PLAYERDATA") >= 1; })) << m->name;
        for (machine* m : {&ann, &bob}) m->click(740, 577); // "Ready?"
        ASSERT_TRUE(until([&] { return host.count("  NET_CLIENTREADY") >= 2; }));
        start_game({&ann, &bob});
        for (machine* m : all()) ASSERT_TRUE(m->wait_for("New turn")) << m->name;
        pass_turn(host, 2, all());
        pass_turn(ann, 3, all()); // Bodil's turn
    }
    std::vector<machine*> all() { return {&host, &ann, &bob}; }

    // Annika becomes the new host and Bodil comes back to her; the seconds
    // from `since` until she offers to continue with him back.
    double migrated(steady::time_point since) {
        EXPECT_TRUE(ann.wait_for("Lost connection to host, and now the new host")) << ann.log();
        EXPECT_TRUE(bob.wait_for("Lost connection to host, trying to connect to the new host"))
            << bob.log();
        EXPECT_TRUE(until([&] {
            return ann.log().find("Reconnected with player 2 on network thread ") !=
                   std::string::npos;
        })) << ann.log();
        return seconds_since(since);
    }
};

TEST_F(SilentMachines, AHostCutOffInAJoinersTurnIsReplacedAndNothingIsLost) {
    const std::string before = agreed_world({&ann, &bob});
    const steady::time_point cut = steady::now();
    ASSERT_TRUE(bridged_network::cut(2));
    const double back = migrated(cut);
    std::printf("host cut off: \"Continue Game\" with Bodil back after %.1f s\n", back);
    resume_with_nothing_lost(ann, bob, before);
    // Bodil's turn goes on under the new host.
    pass_turn(bob, bob.count("New turn") + 1, {&ann, &bob});
}

TEST_F(SilentMachines, AHostStoppedInAJoinersTurnIsReplacedAndToldOnItsReturn) {
    const std::string before = agreed_world({&ann, &bob});
    const steady::time_point stopped = steady::now();
    ASSERT_EQ(kill(host.pid, SIGSTOP), 0);
    const double back = migrated(stopped);
    std::printf("host stopped: \"Continue Game\" with Bodil back after %.1f s\n", back);
    resume_with_nothing_lost(ann, bob, before);
    ASSERT_EQ(kill(host.pid, SIGCONT), 0);
    ASSERT_TRUE(until([&] {
        return host.log().find("ms; the game went on without it") != std::string::npos;
    })) << host.log();
    // It takes nobody out of the game it left, and the game goes on.
    EXPECT_EQ(host.count("is no longer connected."), 0u) << host.log();
    pass_turn(bob, bob.count("New turn") + 1, {&ann, &bob});
}

TEST_F(SilentMachines, AJoinerCutOffInHisOwnTurnIsDroppedAndTheGameGoesOn) {
    // A cable out for a few seconds goes by unnoticed, for longer than the
    // limit after it.
    ASSERT_TRUE(bridged_network::cut(4));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(bridged_network::plug_in(4));
    std::this_thread::sleep_for(std::chrono::milliseconds(SILENCE_LIMIT_MS) + 2s);
    EXPECT_FALSE(host.logged("is no longer connected.")) << host.log();
    EXPECT_EQ(bob.log().find("Lost the host's link"), std::string::npos) << bob.log();

    const size_t turns = host.count("New turn");
    const steady::time_point cut = steady::now();
    ASSERT_TRUE(bridged_network::cut(4));
    ASSERT_TRUE(host.wait_for("is no longer connected.")) << host.log();
    ASSERT_TRUE(until([&] {
        return host.count("New turn") > turns && ann.count("New turn") > turns;
    })) << host.log();
    std::printf("joiner cut off: the next turn began after %.1f s\n", seconds_since(cut));
    EXPECT_FALSE(ann.logged("Lost connection to host, and now the new host"));
    agreed_world({&host, &ann});
    // Hedda's turn, then Annika's: Bodil's player is out.
    pass_turn(host, turns + 2, {&host, &ann});
    agreed_world({&host, &ann});
}

} // namespace
