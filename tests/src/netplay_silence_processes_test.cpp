// Machines of a network game that vanish (their cable pulled) or hang (the
// process stopped, its kernel still answering) while their player isn't
// even in turn: the others notice by the silence alone and go on. A cable
// out for less than the silence limit goes by unnoticed; a machine whose own
// cable is out knows it, and leaves the game the others play on. Each game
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
    // Machine n (process pid) passes only handshakes (SYN, RST) on its way
    // in, or out: its links go silent while a try to reach anyone is
    // answered, as when its cable comes back in the moment it asks. A pulled
    // cable can't be timed to that moment: a connect sent while it is out is
    // sent again a second later.
    static bool pass_only_handshakes(pid_t pid, int n, bool in) {
        const std::string nft = "nsenter -t " + std::to_string(pid) + " -n nft ";
        const std::string dev = "qfp" + std::to_string(n);
        const std::string chain = in ? "in" : "out";
        return sh(nft + "add table inet qfhandshakes") &&
               sh(nft + "'add chain inet qfhandshakes " + chain + " { type filter hook " +
                  (in ? "input" : "output") + " priority 0; }'") &&
               sh(nft + "'add rule inet qfhandshakes " + chain + (in ? " iifname " : " oifname ") +
                  dev + " tcp flags & (syn | rst) == 0 drop'");
    }
    static bool pass_everything(pid_t pid) {
        return sh("nsenter -t " + std::to_string(pid) + " -n nft delete table inet qfhandshakes");
    }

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
    // Nobody was dropped, nobody migrated and nobody left the game.
    void nobody_noticed() {
        EXPECT_EQ(host.count("is no longer connected."), 0u) << host.log();
        for (machine* m : all()) {
            EXPECT_EQ(m->log().find("Lost the host's link"), std::string::npos) << m->name;
            EXPECT_EQ(m->log().find("the game went on without it"), std::string::npos) << m->name;
        }
    }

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
    EXPECT_LT(back, 15.0);
    resume_with_nothing_lost(ann, bob, before);
    // Hedda out of reach, Annika's "Continue Game" doesn't wait for her word.
    EXPECT_FALSE(ann.logged("The game goes on once the old host had the time to answer"))
        << ann.log();
    // Bodil's turn goes on under the new host.
    pass_turn(bob, bob.count("New turn") + 1, {&ann, &bob});
    // Hedda knows her own cable is out: she takes nobody out of the game, so
    // she is no last one standing, and leaves it.
    EXPECT_TRUE(host.wait_for("This machine's link failed; the game went on without it"))
        << host.log();
    EXPECT_EQ(host.count("is no longer connected."), 0u) << host.log();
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

TEST_F(SilentMachines, AJoinerCutOffInHisOwnTurnIsDroppedAndTheGameGoesOnWithoutHim) {
    // Back after 14 s: the host has given him up by then, and he knows the
    // game went on without him rather than hosting one of his own.
    const size_t turns = host.count("New turn");
    const steady::time_point cut = steady::now();
    ASSERT_TRUE(bridged_network::cut(4));
    ASSERT_TRUE(host.wait_for("is no longer connected.", 20s)) << host.log();
    const double dropped = seconds_since(cut);
    std::this_thread::sleep_until(cut + 14s);
    ASSERT_TRUE(bridged_network::plug_in(4));
    ASSERT_TRUE(until([&] {
        return host.count("New turn") > turns && ann.count("New turn") > turns;
    })) << host.log();
    std::printf("joiner cut off: dropped after %.1f s, the next turn began after %.1f s\n", dropped,
                seconds_since(cut));
    EXPECT_LT(dropped, 15.0);
    EXPECT_TRUE(bob.wait_for("This machine's link failed; the game went on without it"))
        << bob.log();
    for (const char* line : {"Lost connection to host, trying to connect to the new host",
                             "Lost connection to host, and now the new host"})
        EXPECT_FALSE(bob.logged(line)) << bob.log();
    EXPECT_FALSE(ann.logged("Lost connection to host, and now the new host"));
    agreed_world({&host, &ann});
    // Hedda's turn, then Annika's: Bodil's player is out.
    pass_turn(host, turns + 2, {&host, &ann});
    agreed_world({&host, &ann});
    // His "Exit to Netplay Menu" takes him back to the lobby.
    const size_t lobbies = server.count("Bodil");
    bob.click(400, 470);
    EXPECT_TRUE(until([&] { return server.count("Bodil") > lobbies; })) << bob.log();
}

TEST_F(SilentMachines, TheNextHostCutOffAndBackAtOnceEndsHerGameAndTheOthersPlayOn) {
    // Annika hosts next. Her link fails past the silence limit and is back
    // as she asks whether it works: the others answer, yet Hedda still plays
    // and took her out. She learns that from Hedda rather than going on as a
    // game of her own, though her player hits "Stop Waiting" as soon as it
    // shows. She stops hearing the others two seconds before they stop
    // hearing her: Hedda judges the silence a moment after Annika did, and
    // her player's click comes in that moment.
    const size_t turns = host.count("New turn");
    ASSERT_TRUE(bridged_network::pass_only_handshakes(ann.pid, 3, true));
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(bridged_network::pass_only_handshakes(ann.pid, 3, false));
    const bool probing =
        until([&] { return ann.log().find("A link went silent") != std::string::npos; }, 30s);
    ASSERT_TRUE(bridged_network::pass_everything(ann.pid));
    ASSERT_TRUE(probing) << ann.log();
    ASSERT_TRUE(ann.wait_for("The others answer: this machine's link works")) << ann.log();
    // Her migration screen is up once she tries Hedda.
    ASSERT_TRUE(ann.wait_for("Attempting to connect to 10.49.0.2")) << ann.log();
    const steady::time_point asked = steady::now();
    const bool ended = until(
        [&] {
            ann.click(400, 550); // "Stop Waiting"
            const std::string log = ann.log();
            return log.find("The old host went on without this machine") != std::string::npos ||
                   log.find("The migration is over, the game goes on") != std::string::npos;
        },
        30s);
    EXPECT_TRUE(ended) << ann.log();
    std::printf("the next host back at once: Hedda's word came %.1f s after she first asked\n",
                seconds_since(asked));
    EXPECT_TRUE(ann.logged("The game goes on once the old host had the time to answer"))
        << ann.log();
    ASSERT_TRUE(host.wait_for("is no longer connected.", 20s)) << host.log();
    EXPECT_TRUE(ann.logged("The old host went on without this machine")) << ann.log();
    EXPECT_TRUE(ann.wait_for("This machine's link failed; the game went on without it"))
        << ann.log();
    for (const char* line : {"All Players Connected", "The migration is over, the game goes on"})
        EXPECT_EQ(ann.log().find(line), std::string::npos) << ann.log();
    EXPECT_EQ(bob.log().find("Lost the host's link"), std::string::npos) << bob.log();
    // Bodil's turn, then Hedda's: Annika's player is out.
    pass_turn(bob, turns + 1, {&host, &bob});
    agreed_world({&host, &bob});
    pass_turn(host, turns + 2, {&host, &bob});
    agreed_world({&host, &bob});
}

// Outages of one machine's cable shorter than the silence limit, one after
// another in one game: nobody is dropped, nobody migrates, play goes on and
// every machine holds the same world after each.
class Outages : public SilentMachines, public testing::WithParamInterface<int> {};

TEST_P(Outages, ShorterThanTheSilenceLimitGoByUnnoticed) {
    const int n = GetParam(); // 2 the host, 4 a joiner
    const std::vector<machine*> order = {&host, &ann, &bob};
    size_t in_turn = 2, turns = host.count("New turn");
    for (const int seconds : {2, 4, 6, 8, 10}) {
        SCOPED_TRACE(std::to_string(seconds) + " s");
        ASSERT_TRUE(bridged_network::cut(n));
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const steady::time_point back = steady::now();
        ASSERT_TRUE(bridged_network::plug_in(n));
        pass_turn(*order[in_turn], ++turns, all());
        std::printf("cable of %s out for %d s: the next turn began %.1f s after it was back\n",
                    order[size_t(n - 2)]->name.c_str(), seconds, seconds_since(back));
        in_turn = (in_turn + 1) % order.size();
        agreed_world(all());
        nobody_noticed();
    }
}

INSTANTIATE_TEST_SUITE_P(Cable, Outages, testing::Values(2, 4), [](const auto& info) {
    return std::string(info.param == 2 ? "OfTheHost" : "OfAJoiner");
});

} // namespace
