/*
 * Tests the host's side of chat: the commands it obeys, the name put on a joiner's line, and who
 * gets to hear it. The command tests record sends instead of using a network, so messages can be
 * compared byte by byte. The later tests run real engines over loopback, where an arrival takes
 * time and has to be waited for. Joiners are known by their entries in clients and
 * net.clientthread, which outlive a test and are therefore reset after it.
 */
#include "netchat.h"

#include "allegro_env.h"
#include "libvnx/net_testutil.h"
#include "map.h"
#include "net_fixture.h"
#include "netprotocol.h"
#include "room_fixture.h"
#include "room_peers.h"
#include "textline.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace qf_test;

namespace {

// Runs commands against a list box that takes the replies, while the messages meant for other
// machines end up in sent().
class HostCommands : public testing::Test {
protected:
    void SetUp() override {
        start_allegro_headless();
        host_alone();
        record_sends();
        box.init(0, 0, 300, 200);
    }
    void TearDown() override {
        netsends = _netsends();
        clients.clear();
        for (int& t : net.clientthread) t = -1;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        for (int i = 0; i < box.size(); ++i) v.push_back(box.getitem(i));
        return v;
    }
    _listbox box;
};

// The reply to a bad number. Its range is fixed text and doesn't follow the number of players on
// the map.
const char* const FORMAT =
    "Can't AIify slot, number given was bad.  The format is \"/AIify <player (0-3)>\"";

TEST(ChatRelay, AJoinersLineCarriesItsOwnNameAndIsBounded) {
    const std::string long_text(400, 'x');
    const struct {
        const char* what;
        std::string sender, line, relayed;
    } cases[] = {
        {"right prefix", "Ann", "Ann: hello", "Ann: hello"},
        {"forged", "Ann", "Host: give me your cash", "Ann: Host: give me your cash"},
        {"none", "Ann", "hello", "Ann: hello"},
        {"nameless connection", "", "Ann: hello", ""},
        {"400 bytes", "Ann", "Ann: " + long_text, "Ann: " + std::string(300, 'x')},
        {"400 bytes unprefixed", "Ann", long_text, "Ann: " + std::string(300, 'x')},
        {"empty", "Ann", "", "Ann: "},
    };
    // The sender's name comes from the connection, not from the line. A matching prefix isn't
    // doubled, a different one stays as part of the text, and the limit of 300 bytes counts the
    // text after the name. A connection without a name gives an empty result, so nothing is passed
    // on.
    for (const auto& c : cases) EXPECT_EQ(relayed_chat_line(c.sender, c.line), c.relayed) << c.what;
}

TEST_F(HostCommands, ListNamesTheJoinersInGame) {
    add_joiner("Ann", 0);
    add_joiner("Bob", 3);
    net.clientthread[0] = 0;
    net.clientthread[1] = 3;
    EXPECT_TRUE(hostcommand(&box, "/list"));
    // The slot shown is the index in net.clientthread, not the thread stored there: Bob is on
    // thread 3 but listed as slot 1.
    EXPECT_EQ(lines(), (std::vector<std::string>{"Network slot 0: Ann", "Network slot 1: Bob"}));
    EXPECT_TRUE(sent().empty());
    // The command must match as a whole word. False tells the caller that the text is no command.
    EXPECT_FALSE(hostcommand(&box, "/listing"));
    EXPECT_FALSE(hostcommand(&box, "hello"));
}

TEST_F(HostCommands, AIifyChecksItsNumberFirstThenTellsEachMachineItsView) {
    worldmap = _map(4, 4);
    worldmap.force_numplayers(2);
    add_joiner("Ann", 0);
    net.clientthread[0] = 0;
    // The map has two players, so 2 is already too high. "1x" has a rest after the number and the
    // last one doesn't fit an int. They still count as commands, so the result is true and the
    // reply is the format line.
    for (const char* bad :
         {"/AIify", "/AIify 2", "/AIify -1", "/AIify x", "/AIify 1x", "/AIify 99999999999"}) {
        box.clear();
        EXPECT_TRUE(hostcommand(&box, bad)) << bad;
        EXPECT_EQ(lines(), std::vector<std::string>{FORMAT}) << bad;
    }
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(player[1].controller, NET);

    EXPECT_TRUE(hostcommand(&box, "/AIify 1"));
    EXPECT_EQ(player[1].controller, NETAI) << "run on its own machine";
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].thread, 0);
    // The two machines hold different values for the same player: NETAI on the host, and AI on
    // Ann's, which does the computing.
    EXPECT_EQ(bytes_of(sent()[0].msg), (std::vector<int>{NET_NEWCONTROLLER, 1, AI}));
    // Without this the earlier message would still be there, and the repeated command could not be
    // seen to send nothing.
    sent().clear();
    EXPECT_TRUE(hostcommand(&box, "/AIify 1"));
    EXPECT_TRUE(sent().empty()) << "already a computer player";

    EXPECT_TRUE(hostcommand(&box, "/AIify 0"));
    EXPECT_EQ(player[0].controller, AI);
    ASSERT_EQ(sent().size(), 1u);
    // For the host's own player the roles are swapped: AI here, NETAI for the joiner.
    EXPECT_EQ(bytes_of(sent()[0].msg), (std::vector<int>{NET_NEWCONTROLLER, 0, NETAI}));
}

// A player whose machine has stopped answering, or whose connection has
// ended, can't run his own computer player: the host runs him and lets his
// machine go. One still answering runs his as before.
TEST(HostAIifyOverLoopback, APlayerWhoseMachineIsGoneIsRunByTheHost) {
    start_allegro_headless();
    host_alone();
    ASSERT_TRUE(init_networking());
    ASSERT_TRUE(net.init(true));
    int port = -1;
    // A port that was free when asked for can be taken before the engine listens on it, so a few
    // are tried.
    for (int tries = 0; tries < 5 && port < 0; ++tries) {
        const int p = net_test::free_port();
        if (net.engine->enableTCPListen(p)) port = p;
    }
    ASSERT_GT(port, 0);
    worldmap = _map(4, 4);
    worldmap.force_numplayers(4);
    MosuroEngine ann, bob, cid;
    // One connection has two numbers: mine is the slot on the joiner's engine, theirs the slot on
    // the host's. Calls on net.engine need theirs.
    int mine[3], theirs[3];
    int k = 0;
    for (MosuroEngine* e : {&ann, &bob, &cid}) {
        ASSERT_TRUE(e->initialize());
        std::tie(mine[k], theirs[k]) = connect_engines(*e, *net.engine, port);
        ASSERT_GE(theirs[k], 0);
        // Joiner k plays as player k + 1, since player 0 is the host.
        net.clientthread[k] = theirs[k];
        player[k + 1].controller = NET;
        ++k;
    }
    net_test::FakeClock clock;
    clock.advance(1); // past every arrival so far
    const uint64_t watched_from = VxTime::currentMs();
    keep_links_alive(); // the host watches its connections from now on
    // Each connection's silence counts once its thread has seen the watch,
    // which moves its last arrival up to then: a thread yet to see it would
    // restart the count after the clock jumps below.
    ASSERT_TRUE(net_test::wait_until([&] {
        clock.advance(1);
        // The current time minus the silence is the moment of the last arrival, which must not lie
        // before the watch began. The clock moves by 1 on each try, so that a silence of 0 can
        // grow into one that counts.
        const uint64_t now = VxTime::currentMs();
        for (int t : theirs) {
            const uint64_t silent = net.engine->getSilentMs(t);
            if (silent == 0 || now - silent < watched_from) return false;
        }
        return true;
    }));
    // This jump makes all three connections look quiet at once. Bob's message has to be sent after
    // it to count as a fresh sign of life.
    clock.advance(QUIET_MACHINE_MS);
    // Bodil's machine answers, Annika's is quiet, Cid's has closed.
    bob.sendAlive(mine[1]);
    ASSERT_TRUE(net_test::wait_until(
        [&] { return net.engine->getSilentMs(theirs[1]) < QUIET_MACHINE_MS; }));
    cid.disconnectHost(mine[2]);
    ASSERT_TRUE(net_test::wait_until([&] { return !net.engine->isOpen(theirs[2]); }));
    EXPECT_TRUE(machine_gone_quiet(theirs[0]));
    EXPECT_FALSE(machine_gone_quiet(theirs[1]));
    EXPECT_TRUE(machine_gone_quiet(theirs[2]));

    _listbox box;
    box.init(0, 0, 300, 200);
    // Players 1 and 3 are Ann, who is silent, and Cid, who has closed. Both are taken over, and
    // their entry in net.clientthread, one below the player number, is freed.
    for (int p : {1, 3}) {
        EXPECT_TRUE(hostcommand(&box, "/AIify " + std::to_string(p)));
        EXPECT_EQ(player[p].controller, AI) << p << " runs on the host";
        EXPECT_EQ(net.clientthread[p - 1], -1) << p;
    }
    EXPECT_TRUE(hostcommand(&box, "/AIify 2"));
    EXPECT_EQ(player[2].controller, NETAI) << "run on its own machine";
    // Bob still answers, so he keeps his connection and computes his own player.
    EXPECT_EQ(net.clientthread[1], theirs[1]);
    // Bodil hears of each: the others' players from the host, his own to run.
    std::vector<std::vector<int>> heard;
    ASSERT_TRUE(net_test::wait_until([&] {
        VxBytes m;
        while (bob.getMessage(mine[1], m)) heard.push_back(bytes_of(m));
        return heard.size() >= 3;
    }));
    // The messages come in the order of the commands: players 1 and 3 run elsewhere from Bob's
    // view, player 2 runs on his machine.
    EXPECT_EQ(heard, (std::vector<std::vector<int>>{{NET_NEWCONTROLLER, 1, NETAI},
                                                    {NET_NEWCONTROLLER, 3, NETAI},
                                                    {NET_NEWCONTROLLER, 2, AI}}));
    // Annika's machine is let go.
    EXPECT_TRUE(net_test::wait_until([&] { return !ann.isOpen(mine[0]); }));
    stop_watching_links();
    for (int& t : net.clientthread) t = -1;
    net.unload();
}

// ---- Over loopback: the host's chat engine and raw joiners ----

class ChatWire : public testing::Test {
protected:
    // Listens on the chat engine, which is separate from the one carrying the game's messages.
    void SetUp() override {
        start_allegro_headless();
        host_alone();
        ASSERT_TRUE(init_networking());
        ASSERT_TRUE(net.init(true));
        for (int tries = 0; tries < 5 && port < 0; ++tries) {
            const int p = net_test::free_port();
            if (net.chatengine->enableTCPListen(p)) port = p;
        }
        ASSERT_GT(port, 0);
        box.init(0, 0, 300, 200);
        global.netname = "Host";
    }
    void TearDown() override {
        clients.clear();
        net.unload();
    }
    // A joiner's chat connection: its slot on its own engine and the host's.
    std::pair<int, int> join(MosuroEngine& e) {
        // A fatal assertion can't be used in a function that returns a value, so the tests check
        // the returned slots themselves.
        EXPECT_TRUE(e.initialize());
        return connect_engines(e, *net.chatengine, port);
    }
    static void say(MosuroEngine& e, int slot, const std::string& text) {
        VxBytes m;
        m.appendString(text);
        e.sendTCP(slot, m);
    }
    // Takes the next line off the connection's queue, so lines must be read in the order they were
    // sent. When the wait runs out it returns "(none)", which then shows in the failed comparison.
    static std::string heard(MosuroEngine& e, int slot) {
        VxBytes m;
        if (!net_test::wait_until([&] { return e.getMessage(slot, m); })) return "(none)";
        return m.getAsString();
    }
    // Host ticks until a line arrived.
    bool host_ticks() {
        return net_test::wait_until([&] { return do_hostchat(&box, NOTHING_YET, true); });
    }
    int port = -1;
    _listbox box;
};

TEST_F(ChatWire, ALineGoesBackToItsSenderAndToEveryOtherJoinerOnceWithItsName) {
    MosuroEngine ann, bob, stray;
    const auto [smine, stheirs] = join(stray); // a chat connection of no joiner
    const auto [amine, atheirs] = join(ann);
    const auto [bmine, btheirs] = join(bob);
    ASSERT_TRUE(smine >= 0 && amine >= 0 && bmine >= 0);
    add_joiner("Ann", 0);
    // This links the joiner to its chat connection, and the host finds the sender's name through
    // it. The stray connection gets no such entry.
    clients.back().chatthread = atheirs;
    add_joiner("Bob", 1);
    clients.back().chatthread = btheirs;

    say(ann, amine, "Ann: hi all");
    ASSERT_TRUE(host_ticks());
    EXPECT_EQ(heard(ann, amine), "Ann: hi all");
    EXPECT_EQ(heard(bob, bmine), "Ann: hi all");
    // The stray may listen: lines go out to its connection too, though it is no joiner.
    EXPECT_EQ(heard(stray, smine), "Ann: hi all");

    say(stray, smine, "Ann: I am not Ann");
    // The tick reports an arrival even for a line that is then dropped, so waiting for it works
    // here as well.
    ASSERT_TRUE(host_ticks());
    say(bob, bmine, "Ann: I am Bob");
    ASSERT_TRUE(host_ticks());
    // Had the stray's line been passed on, it would be first in Ann's queue.
    EXPECT_EQ(heard(ann, amine), "Bob: Ann: I am Bob") << "the stray's line was dropped";
    EXPECT_EQ(heard(bob, bmine), "Bob: Ann: I am Bob");

    // Control bytes travel as sent and show as "?".
    say(ann, amine, "Annika: bell\a");
    ASSERT_TRUE(host_ticks());
    EXPECT_EQ(heard(bob, bmine), "Ann: Annika: bell\a");
    EXPECT_EQ(box.getitem(box.size() - 1), "Ann: Annika: bell?");
    heard(ann, amine);
    heard(stray, smine);

    // The host's own typed line, shown here and sent to all.
    do_hostchat(&box, "welcome", true);
    EXPECT_EQ(heard(bob, bmine), "Host: welcome");
    EXPECT_EQ(box.getitem(box.size() - 1), "Host: welcome");
    // On the hosting screen a command is plain chat.
    do_hostchat(&box, "/list", true);
    EXPECT_EQ(heard(bob, bmine), "Host: /list");
    EXPECT_EQ(box.getitem(box.size() - 1), "Host: /list");
}

} // namespace
