/*
 * Tests the message readers, the four-byte tags and the TCP engines, first without sockets and
 * then over loopback. The HeldMessages tests swap the host connection for from_wire, where a
 * message is one byte, so the byte read tells which source it came from. The Engines tests work on
 * the global net: networking is prepared first, net.init then makes the engines for the role under
 * test, and net.unload ends them. Connecting, sending and disconnecting finish in the background,
 * so those tests poll with wait_until before they judge a result.
 */
#include "networking.h"

#include "libvnx/net_testutil.h"
#include "settings.h"
#include "testutil.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>

namespace {

std::deque<int> wire; // first bytes of the messages waiting on the connection

// With nothing waiting, m is left as it was. Otherwise it is emptied first, so a buffer used
// before holds exactly the one byte.
bool from_wire(VxBytes& m) {
    if (wire.empty()) return false;
    m.clear();
    m.appendByte(static_cast<unsigned char>(wire.front()));
    wire.pop_front();
    return true;
}

class HeldMessages : public testing::Test {
protected:
    void SetUp() override {
        wire.clear();
        netreceives.from_host = from_wire;
    }
    void TearDown() override {
        // The held messages live outside the fixture; one left here would come ahead of everything
        // in the next test that reads.
        clear_held_host_messages();
        netreceives = _netreceives();
    }
};

// Gives the first byte of the next message, or -1 when there is none.
int next_host_message() {
    VxBytes m;
    return get_host_message(m) ? m.getByte(0) : -1;
}

} // namespace

TEST_F(HeldMessages, HeldMessagesComeFirstInArrivalOrderThenTheConnection) {
    // 30 waits on the connection before anything is held, yet it must come out third: holding puts
    // a message ahead of the wire, whatever arrived first.
    wire = {30};
    VxBytes a, b;
    a.appendByte(33);
    b.appendByte(34);
    hold_host_message(a);
    hold_host_message(b);
    EXPECT_EQ(next_host_message(), 33);
    EXPECT_EQ(next_host_message(), 34);
    EXPECT_EQ(next_host_message(), 30);
    EXPECT_EQ(next_host_message(), -1);
}

TEST_F(HeldMessages, AReaderOfTheConnectionPassesTheHeldOnesBy) {
    wire = {27};
    VxBytes a;
    a.appendByte(33);
    hold_host_message(a);
    VxBytes m;
    ASSERT_TRUE(get_new_host_message(m));
    EXPECT_EQ(m.getByte(0), 27);
    // The wire is now empty, so this is false although 33 is still held. The last check shows that
    // the held message was passed by and not lost.
    EXPECT_FALSE(get_new_host_message(m));
    EXPECT_EQ(next_host_message(), 33);
}

// Runs without the HeldMessages fixture, so the default reader is in place instead of from_wire.
TEST(HostMessages, NothingWithoutAnEngine) {
    VxBytes m;
    EXPECT_FALSE(get_host_message(m));
    EXPECT_FALSE(get_new_host_message(m));
}

// ---- The lobby's tags ----

TEST(LobbyTags, GoInFrontOrBehindAndComeOffTheFront) {
    VxBytes b;
    b.appendByte('X');
    prependID(b, "GUPD");
    EXPECT_EQ(b.getAsString(), "GUPDX");
    // Only the first four characters of the tag are used: LOBDEXTRA adds LOBD. The later getID
    // takes off the four bytes it returns, which leaves XLOBD.
    addID(b, "LOBDEXTRA");
    EXPECT_EQ(b.getAsString(), "GUPDXLOBD");
    EXPECT_EQ(getID(b), "GUPD");
    EXPECT_EQ(b.getAsString(), "XLOBD");

    VxBytes four;
    addID(four, "TEXT");
    EXPECT_EQ(getID(four), "TEXT");
    EXPECT_EQ(four.size(), 0u);
}

TEST(LobbyTags, UnderFourBytesGiveAAAAAndOneLogLine) {
    qf_test::TempDir dir;
    VxBytes three;
    three.appendString("QNA");
    EXPECT_EQ(getID(three), "AAAA");
    EXPECT_EQ(three.getAsString(), "QNA");
    // Comparing the whole file, not searching it, is what proves that a single line was logged.
    EXPECT_EQ(qf_test::read_file("qfdebug.txt"), "Couldn't get message ID: data size is < 4\n");
}

// A slot holding -1 is free, while 0 is a valid connection number, as slot 2 shows. Indexes
// outside 0 to 2 give false.
TEST(ClientSlots, OnlyJoinerSlotsZeroToTwoWithAConnection) {
    net.clientthread[0] = 4;
    net.clientthread[1] = -1;
    net.clientthread[2] = 0;
    EXPECT_TRUE(clientconnected(0));
    EXPECT_FALSE(clientconnected(1));
    EXPECT_TRUE(clientconnected(2));
    EXPECT_FALSE(clientconnected(3));
    EXPECT_FALSE(clientconnected(-1));
    // net outlives the test, so a number left here would make a slot look connected later.
    for (int& t : net.clientthread) t = -1;
}

// ---- The engines over loopback ----

namespace {

class Engines : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(init_networking());
        // Counted before net.init, so that threads started by the engines show up as a difference
        // from this number.
        baseline = net_test::thread_count();
    }
    void TearDown() override {
        net.unload();
        net.thread = -1;
    }
    // The host listens on a free port of the game engine.
    int listen() {
        // Another program can take the port between free_port finding it and the engine listening
        // on it, so a failure is tried again with a new port.
        for (int tries = 0; tries < 5; ++tries) {
            const int p = net_test::free_port();
            if (net.engine->enableTCPListen(p)) return p;
        }
        ADD_FAILURE() << "no port to listen on";
        return -1;
    }
    // A joiner connects and the host accepts it into the slot the listener
    // gave it. The joiner's slot and the host's, -1 each on failure.
    std::pair<int, int> join(MosuroEngine& joiner, int port) {
        int mine = -1, theirs = -1, idx = -1;
        if (!joiner.connectToHost("127.0.0.1", port)) return {mine, theirs};
        net_test::wait_until([&] {
            // Once the joiner has its slot, checkConnection is not asked again. The max keeps a
            // negative answer at -1, so the callers have one failure value to test for.
            if (mine < 0) mine = std::max(mine, joiner.checkConnection(idx));
            for (int t = 0; t < NET_GAME_SLOTS && theirs < 0; ++t)
                if (net.engine->acceptClient(t)) theirs = t;
            return mine >= 0 && theirs >= 0;
        });
        return {mine, theirs};
    }
    int baseline = 0;
};

// Waits for a message on the slot; a timeout gives "(none)", which shows up in a failed comparison
// as a missing message.
std::string next_message(MosuroEngine& e, int slot) {
    VxBytes m;
    if (!net_test::wait_until([&] { return e.getMessage(slot, m); })) return "(none)";
    return m.getAsString();
}

} // namespace

TEST_F(Engines, InitMakesThreeAndASecondInitLeavesOnlyTheSecondThree) {
    ASSERT_TRUE(net.init(false));
    EXPECT_FALSE(net.server);
    ASSERT_NE(net.engine, nullptr);
    EXPECT_EQ(net.engine->getMaxConnections(), 6u);
    EXPECT_EQ(net.chatengine->getMaxConnections(), 6u);
    EXPECT_EQ(net.lobbyengine->getMaxConnections(), 8u);
    EXPECT_TRUE(net.lobbyengine->getIsInitialized());
    const int with_three = net_test::thread_count();
    EXPECT_GT(with_three, baseline);

    ASSERT_TRUE(net.init(true));
    EXPECT_TRUE(net.server);
    EXPECT_TRUE(net.engine->getIsInitialized() && net.chatengine->getIsInitialized());
    // The same count as after the first init shows that the threads of the first three engines
    // ended and did not pile up beside the new ones.
    EXPECT_EQ(net_test::thread_count(), with_three);

    net.unload();
    EXPECT_EQ(net.engine, nullptr);
    EXPECT_EQ(net.chatengine, nullptr);
    EXPECT_EQ(net.lobbyengine, nullptr);
    EXPECT_EQ(net_test::thread_count(), baseline);
    net.unload(); // nothing left to delete
}

TEST_F(Engines, ABroadcastReachesEveryConnectedSlotAndNoOther) {
    ASSERT_TRUE(net.init(true));
    VxBytes nobody;
    nobody.appendString("into the void");
    net.engine->broadcastTCP(nobody); // no slot connected: nothing, and no failure

    // Four joiners take slots 0 to 3; the middle two leave again.
    const int port = listen();
    MosuroEngine joiner[4];
    int slot[4];
    // The joiners connect one at a time, so the host's slot can be checked against i; later steps
    // use i for both the joiner and the host's slot.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(joiner[i].initialize());
        const auto [mine, theirs] = join(joiner[i], port);
        ASSERT_EQ(theirs, i);
        slot[i] = mine;
    }
    // This leaves a gap between slots 0 and 3. A broadcast that stopped at the first unconnected
    // slot would miss joiner 3.
    net.engine->disconnectHost(1);
    net.engine->disconnectHost(2);
    // The broadcasts have to wait for this, or they could still go to the two that are leaving.
    ASSERT_TRUE(net_test::wait_until(
        [] { return !net.engine->isConnected(1) && !net.engine->isConnected(2); }));
    EXPECT_TRUE(net.engine->isConnected(0) && net.engine->isConnected(3));
    for (const char* text : {"first", "second"}) {
        VxBytes m;
        m.appendString(text);
        net.engine->broadcastTCP(m);
    }
    for (int i : {0, 3}) {
        EXPECT_EQ(next_message(joiner[i], slot[i]), "first") << i;
        EXPECT_EQ(next_message(joiner[i], slot[i]), "second") << i;
    }
    VxBytes none;
    EXPECT_FALSE(joiner[1].getMessage(slot[1], none));
}

TEST_F(Engines, TheHostFetchesFromItsSlotsOnlyAndDropsEmptyMessages) {
    ASSERT_TRUE(net.init(true));
    const int port = listen();
    MosuroEngine joiner;
    ASSERT_TRUE(joiner.initialize());
    const auto [mine, theirs] = join(joiner, port);
    ASSERT_GE(mine, 0);
    ASSERT_EQ(theirs, 0);
    VxBytes empty, word;
    word.appendString("next");
    // The empty message goes first, so the host must get past it to reach "next".
    joiner.sendTCP(mine, empty);
    joiner.sendTCP(mine, word);

    VxBytes m;
    EXPECT_FALSE(get_client_message(-1, m));
    EXPECT_FALSE(get_client_message(6, m)) << "past the game engine's slots";
    EXPECT_FALSE(get_client_message(1, m)) << "not connected";
    // The empty message is taken and never reported; the next one is.
    ASSERT_TRUE(net_test::wait_until([&] { return get_client_message(0, m); }));
    EXPECT_EQ(m.getAsString(), "next");
}

TEST_F(Engines, AJoinerWithoutAHostConnectionTakesNothing) {
    ASSERT_TRUE(net.init(false));
    // The roles are turned round here: net.engine is the joiner and this local engine the host.
    MosuroEngine host;
    ASSERT_TRUE(host.initialize());
    int port = -1;
    for (int tries = 0; tries < 5 && port < 0; ++tries) {
        const int p = net_test::free_port();
        if (host.enableTCPListen(p)) port = p;
    }
    ASSERT_GT(port, 0);
    ASSERT_TRUE(net.engine->connectToHost("127.0.0.1", port));
    int mine = -1, idx = -1, theirs = -1;
    ASSERT_TRUE(net_test::wait_until([&] {
        if (mine < 0) mine = std::max(mine, net.engine->checkConnection(idx));
        for (int t = 0; t < 8 && theirs < 0; ++t)
            if (host.acceptClient(t)) theirs = t;
        return mine >= 0 && theirs >= 0;
    }));
    VxBytes empty, word;
    word.appendString("kept");
    host.sendTCP(theirs, empty);
    host.sendTCP(theirs, word);
    // With everything sent before the readings below, their false results come from net.thread and
    // not from a message still queued at the host.
    ASSERT_TRUE(net_test::wait_until([&] { return host.getUnsentBytes(theirs) == 0; }));

    VxBytes m;
    net.thread = -1;
    EXPECT_FALSE(get_host_message(m));
    // The game engine has 6 connections, numbered 0 to 5, so 6 is the first number past them.
    net.thread = 6;
    EXPECT_FALSE(get_host_message(m));
    net.thread = mine;
    ASSERT_TRUE(net_test::wait_until([&] { return get_host_message(m); }));
    EXPECT_EQ(m.getAsString(), "kept") << "nothing was taken before, and the empty one is dropped";
}
