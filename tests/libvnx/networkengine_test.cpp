#include "libvnx/mosuro/lowlevel/NetworkEngine.h"

#include "net_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

using net_test::FakeClock;
using net_test::RawListener;
using net_test::RawPeer;
using net_test::wait_until;

namespace {

// Listens on a probed free port, probing again if another process took it.
int listenOnFreePort(NetworkEngine& e) {
    for (int tries = 0; tries < 5; ++tries) {
        int port = net_test::free_port();
        if (e.enableTCPListen(port)) return port;
    }
    ADD_FAILURE() << "no free port: " << e.getErrMsg();
    return -1;
}

std::string take(NetworkEngine& e, int slot) {
    VxBytes b;
    e.getData(slot, b);
    return b.getAsString();
}

// Collects what the slot receives until it holds n bytes or time runs out.
std::string takeExact(NetworkEngine& e, int slot, size_t n) {
    std::string got;
    wait_until([&] {
        got += take(e, slot);
        return got.size() >= n;
    });
    return got;
}

VxBytes bytesOf(const std::string& s) {
    VxBytes b;
    b.appendString(s);
    return b;
}

TEST(NetworkEngine, SettingsAreCheckedAndOnlyBeforeInitialize) {
    NetworkEngine e;
    struct Case {
        bool (*apply)(NetworkEngine&);
        bool ok;
    } cases[] = {
        {[](NetworkEngine& n) { return n.setBufferSize(127); }, false},
        {[](NetworkEngine& n) { return n.setBufferSize(65536); }, false},
        {[](NetworkEngine& n) { return n.setBufferSize(128); }, true},
        {[](NetworkEngine& n) { return n.setBufferSize(65535); }, true},
        {[](NetworkEngine& n) { return n.setTimeout(601); }, false},
        {[](NetworkEngine& n) { return n.setTimeout(600); }, true},
        {[](NetworkEngine& n) { return n.setTimeout(-5); }, true},
        {[](NetworkEngine& n) { return n.setMaxConnections(0); }, false},
        {[](NetworkEngine& n) { return n.setMaxConnections(3); }, true},
        {[](NetworkEngine& n) { return n.limitReceiveRate(-1); }, false},
        {[](NetworkEngine& n) { return n.limitReceiveRate(2097153); }, false},
        {[](NetworkEngine& n) { return n.limitReceiveRate(2097152); }, true},
        {[](NetworkEngine& n) { return n.limitReceiveRate(0); }, true},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].apply(e), cases[i].ok) << "case " << i;
    EXPECT_FALSE(e.setMaxConnections(-2));
    EXPECT_EQ(e.getErrMsg(), "Invalid number of connections: -2");
    EXPECT_FALSE(e.setTimeout(601));
    EXPECT_EQ(e.getErrMsg(), "timeout value must be <= 600 seconds");
    EXPECT_FALSE(e.limitReceiveRate(-1));
    EXPECT_EQ(e.getErrMsg(), "kBps should be between 0 and 2097152");

    ASSERT_TRUE(e.initialize());
    EXPECT_EQ(e.getMaxConnections(), 3);
    EXPECT_FALSE(e.initialize());
    EXPECT_EQ(e.getErrMsg(), "This NetworkEngine was already initialized!");
    EXPECT_FALSE(e.setMaxConnections(2));
    EXPECT_EQ(e.getErrMsg(), "setMaxConnections must be called before initialize()");
    EXPECT_FALSE(e.setBufferSize(4096));
    EXPECT_EQ(e.getErrMsg(), "setBufferSize() must be called before initialize()");
    EXPECT_FALSE(e.setTimeout(1));
    EXPECT_EQ(e.getErrMsg(), "setTimeout must be called before initialize()");
    EXPECT_FALSE(e.limitReceiveRate(1));
    EXPECT_EQ(e.getErrMsg(), "limitBandwidth must be called before initialize()");
}

TEST(NetworkEngine, BeforeInitializeNothingHappens) {
    NetworkEngine e;
    VxBytes b = bytesOf("x");
    EXPECT_FALSE(e.sendData(0, b));
    e.getData(0, b);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_FALSE(e.isConnected(0));
    EXPECT_FALSE(e.isNewClient(0));
    EXPECT_EQ(e.getRemoteAddr(0), "0.0.0.0");
    EXPECT_EQ(e.getRemotePort(0), 0);
    EXPECT_EQ(e.getUnsentBytes(0), -1);
    EXPECT_EQ(e.connectToHost("127.0.0.1", 1), -1);
    EXPECT_FALSE(e.enableTCPListen(1));
    EXPECT_EQ(e.getErrMsg(), "enableTCPListen must be called after initialize");
    EXPECT_FALSE(e.joinListenerThread());
    e.disableTCPListen();
}

TEST(NetworkEngine, OutOfRangeSlotsAnswerWithNothing) {
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(2));
    ASSERT_TRUE(e.initialize());
    for (int slot : {-1, 2, 1000}) {
        EXPECT_FALSE(e.isConnected(slot));
        EXPECT_EQ(e.getRemoteAddr(slot), "0.0.0.0");
        EXPECT_EQ(e.getUnsentBytes(slot), -1);
        EXPECT_FALSE(e.sendData(slot, bytesOf("x")));
    }
    EXPECT_EQ(e.getUnsentBytes(1), 0);
}

TEST(NetworkEngine, AcceptedConnectionCarriesExactBytesBothWays) {
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(2));
    ASSERT_TRUE(e.initialize());
    int port = listenOnFreePort(e);
    EXPECT_FALSE(e.enableTCPListen(port));
    EXPECT_EQ(e.getErrMsg(), "The listener thread is already running.");

    RawPeer peer = RawPeer::connect_to(port);
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(wait_until([&] { return e.isConnected(0); }));
    EXPECT_FALSE(e.isConnected(1));
    EXPECT_TRUE(e.isNewClient(0));
    EXPECT_FALSE(e.isNewClient(0));
    EXPECT_EQ(e.getRemoteAddr(0), "127.0.0.1");
    sockaddr_in local{};
    socklen_t len = sizeof local;
    getsockname(peer.fd(), reinterpret_cast<sockaddr*>(&local), &len);
    EXPECT_EQ(e.getRemotePort(0), ntohs(local.sin_port));

    std::string big;
    for (int i = 0; i < 300000; ++i) big.push_back(char(i * 7));
    ASSERT_TRUE(e.sendData(0, bytesOf(big)));
    EXPECT_EQ(peer.recv_exact(big.size()), big);
    EXPECT_TRUE(wait_until([&] { return e.getUnsentBytes(0) == 0; }));

    ASSERT_TRUE(peer.send_bytes(std::string("in\0bound", 8)));
    EXPECT_EQ(takeExact(e, 0, 8), std::string("in\0bound", 8));
}

// A server waits for news instead of polling its slots: a connection that
// comes, bytes that arrive and a connection that goes each signal the slot,
// and the socket thread holds at most the receive cap (and a chunk).
TEST(NetworkEngine, ServerSettingsSignalNewsAndCapWhatASlotHolds) {
    libvnx::SlotEvents events(2);
    VxEngineOptions options;
    options.server.events = &events;
    options.server.receiveCap = 8192;
    NetworkEngine e(options);
    ASSERT_TRUE(e.setMaxConnections(2));
    ASSERT_TRUE(e.initialize());
    const int port = listenOnFreePort(e);
    std::vector<int> news;
    auto news_of = [&](int slot) {
        return wait_until([&] {
            pollfd p{events.descriptor(), POLLIN, 0};
            poll(&p, 1, 10);
            events.take(news);
            return std::find(news.begin(), news.end(), slot) != news.end();
        });
    };

    RawPeer peer = RawPeer::connect_to(port);
    ASSERT_TRUE(peer.ok());
    EXPECT_TRUE(news_of(0)); // it came
    ASSERT_TRUE(e.isConnected(0));
    std::string big;
    for (int i = 0; i < 60000; ++i) big.push_back(char(i * 13)); // within the kernel's buffers
    ASSERT_TRUE(peer.send_bytes(big));
    EXPECT_TRUE(news_of(0)); // bytes arrived
    ASSERT_TRUE(wait_until([&] { return e.getUnreadBytes(0) >= 8192; }));
    // Held there, though the kernel has more: the cap and one chunk, watched
    // for a while the socket thread could read on.
    uint64_t most = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(1)))
        most = std::max(most, e.getUnreadBytes(0));
    EXPECT_LE(most, 8192u + 4096u);
    // Taking makes room, and the rest comes with further news.
    std::string got;
    ASSERT_TRUE(wait_until([&] {
        got += take(e, 0);
        events.take(news);
        return got.size() >= big.size();
    }));
    EXPECT_TRUE(got == big);
    // What the last bytes signalled, until the slot has been quiet for 50 ms.
    ASSERT_TRUE(wait_until([&] {
        pollfd p{events.descriptor(), POLLIN, 0};
        if (poll(&p, 1, 50) == 0) return true;
        events.take(news);
        return false;
    }));
    peer.close_now();
    EXPECT_TRUE(news_of(0)); // it went
    EXPECT_FALSE(e.isConnected(0));
}

TEST(NetworkEngine, ClosedSlotKeepsItsLastBytesThenServesTheNextConnection) {
    FakeClock clock;
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(1));
    ASSERT_TRUE(e.initialize());
    int port = listenOnFreePort(e);
    {
        RawPeer peer = RawPeer::connect_to(port);
        ASSERT_TRUE(wait_until([&] { return e.isConnected(0); }));
        EXPECT_TRUE(e.isNewClient(0));
        peer.send_bytes("last words");
        peer.close_now();
    }
    ASSERT_TRUE(wait_until([&] { return !e.isConnected(0); }));
    EXPECT_FALSE(e.isNewClient(0));
    // During the pause the last bytes can still be taken; what is queued now
    // is dropped with the connection.
    EXPECT_EQ(takeExact(e, 0, 10), "last words");
    e.sendData(0, bytesOf("stale"));

    RawPeer next = RawPeer::connect_to(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(e.isConnected(0)); // still pausing: the listener found no free slot
    EXPECT_TRUE(next.wait_closed(30000));

    clock.advance(2000);
    RawPeer third;
    ASSERT_TRUE(wait_until([&] {
        if (!third.ok()) third = RawPeer::connect_to(port);
        if (e.isConnected(0)) return true;
        if (third.wait_closed(5)) third.close_now(); // came too early; try again
        return false;
    }));
    EXPECT_TRUE(e.isNewClient(0));
    EXPECT_FALSE(e.isNewClient(0));
    third.send_bytes("hello");
    EXPECT_EQ(takeExact(e, 0, 5), "hello");
    std::string early;
    EXPECT_FALSE(third.wait_closed(50, &early));
    EXPECT_EQ(early, ""); // "stale" was not sent to the new peer
}

TEST(NetworkEngine, BusySlotsRefuseAndTheListenerGoesOn) {
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(1));
    ASSERT_TRUE(e.initialize());
    int port = listenOnFreePort(e);
    RawPeer first = RawPeer::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return e.isConnected(0); }));
    for (int i = 0; i < 3; ++i) {
        RawPeer extra = RawPeer::connect_to(port);
        EXPECT_TRUE(extra.wait_closed(30000));
    }
    first.send_bytes("still here");
    EXPECT_EQ(takeExact(e, 0, 10), "still here");
}

TEST(NetworkEngine, PeersThatResetAtOnceDoNotStopTheListener) {
    FakeClock clock; // lets the test skip the pauses of the slots they took
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(2));
    ASSERT_TRUE(e.initialize());
    int port = listenOnFreePort(e);
    // Spaced out: the backlog is 3, and a full backlog stalls a connect for
    // a SYN retransmission.
    for (int i = 0; i < 10; ++i) {
        RawPeer p = RawPeer::connect_to(port);
        p.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A well-behaved peer is still served afterwards, on one of the slots.
    ASSERT_TRUE(wait_until([&] {
        clock.advance(2000);
        RawPeer good = RawPeer::connect_to(port);
        good.send_bytes("ping");
        std::string got;
        return wait_until(
            [&] {
                got += take(e, 0) + take(e, 1);
                return got == "ping";
            },
            200);
    }));
}

TEST(NetworkEngine, ListenOnAPortInUseFailsAndAFreeOneWorks) {
    NetworkEngine e;
    ASSERT_TRUE(e.initialize());
    RawListener taken;
    EXPECT_FALSE(e.enableTCPListen(taken.port()));
    EXPECT_EQ(e.getErrMsg(), "Couldn't bind socket to port " + std::to_string(taken.port()));
    int port = listenOnFreePort(e);
    EXPECT_GT(port, 0);
    e.disableTCPListen();
    EXPECT_EQ(RawPeer::connect_to(port).ok(), false);
    EXPECT_TRUE(e.enableTCPListen(port));
}

TEST(NetworkEngine, ConnectionPlacedRightAfterInitializeIsNeverClaimedTwice) {
    RawListener server;
    for (int round = 0; round < 200; ++round) {
        NetworkEngine e;
        ASSERT_TRUE(e.setMaxConnections(2));
        ASSERT_TRUE(e.initialize());
        std::string err;
        ASSERT_EQ(e.connectToHost("127.0.0.1", server.port(), err), 0) << err;
        ASSERT_EQ(e.connectToHost("127.0.0.1", server.port(), err), 1) << "round " << round;
        EXPECT_EQ(e.connectToHost("127.0.0.1", server.port(), err), VX_NOTOPEN);
        EXPECT_EQ(err, "Would exceed the maximum number of connections.");
        for (int i = 0; i < 3; ++i) server.accept_one(1000);
    }
}

TEST(NetworkEngine, BlockingConnectReportsFailure) {
    NetworkEngine e;
    ASSERT_TRUE(e.initialize());
    int port = net_test::free_port();
    EXPECT_EQ(e.connectToHost("127.0.0.1", port), VX_NOTOPEN);
    EXPECT_EQ(e.getErrMsg(),
              "Could not connect to server 127.0.0.1 on port " + std::to_string(port));
}

TEST(NetworkEngine, DestroyingAnEngineClosesEverythingAndLeaksNothing) {
    RawListener server;
    {
        // A sanitizer starts a helper thread with the first thread: start it now.
        NetworkEngine warmUp;
        ASSERT_TRUE(warmUp.initialize());
    }
    const int fdsBefore = net_test::open_fds();
    const int threadsBefore = net_test::thread_count();
    std::vector<RawPeer> peers;
    RawPeer outPeer;
    auto start = std::chrono::steady_clock::now();
    {
        NetworkEngine e;
        ASSERT_TRUE(e.setMaxConnections(4));
        ASSERT_TRUE(e.initialize());
        int port = listenOnFreePort(e);
        for (int i = 0; i < 3; ++i) peers.push_back(RawPeer::connect_to(port));
        ASSERT_TRUE(
            wait_until([&] { return e.isConnected(0) && e.isConnected(1) && e.isConnected(2); }));
        ASSERT_EQ(e.connectToHost("127.0.0.1", server.port()), 3);
        outPeer = server.accept_one();
        EXPECT_EQ(net_test::thread_count(), threadsBefore + 5);
        start = std::chrono::steady_clock::now();
    }
    // No wait for a time-out: a hang would take far longer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    for (auto& p : peers) EXPECT_TRUE(p.wait_closed(30000));
    EXPECT_TRUE(outPeer.wait_closed(30000));
    for (auto& p : peers) p.close_now();
    outPeer.close_now();
    EXPECT_EQ(net_test::thread_count(), threadsBefore);
    EXPECT_EQ(net_test::open_fds(), fdsBefore);
}

TEST(NetworkEngine, SendingToAPeerThatResetLeavesTheProcessAlive) {
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(1));
    ASSERT_TRUE(e.initialize());
    int port = listenOnFreePort(e);
    RawPeer peer = RawPeer::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return e.isConnected(0); }));
    peer.reset();
    VxBytes chunk = bytesOf(std::string(8192, 'z'));
    EXPECT_TRUE(wait_until([&] {
        e.sendData(0, chunk);
        return !e.isConnected(0);
    }));
}

TEST(NetworkEngine, AFloodNobodyReadsStaysBounded) {
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(1));
    ASSERT_TRUE(e.setBufferSize(65535));
    ASSERT_TRUE(e.initialize());
    int port = listenOnFreePort(e);
    RawPeer peer = RawPeer::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return e.isConnected(0); }));
    fcntl(peer.fd(), F_SETFL, fcntl(peer.fd(), F_GETFL) | O_NONBLOCK);

    // Push until the engine holds its cap and TCP stops taking bytes for a
    // while: the engine stopped reading (on a loaded machine it may just be
    // slow to read, so the pause alone tells nothing).
    std::string block(65536, 'f');
    uint64_t sent = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (e.getUnreadBytes(0) < libvnx::SharedMemory::RECV_BUFFER_CAP ||
           std::chrono::steady_clock::now() - lastProgress < std::chrono::milliseconds(200)) {
        ssize_t n = send(peer.fd(), block.data(), block.size(), MSG_NOSIGNAL);
        if (n > 0) {
            sent += uint64_t(n);
            lastProgress = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_LT(sent, 64ull * 1024 * 1024) << "the engine kept reading";
    }
    VxBytes held;
    e.getData(0, held);
    EXPECT_GE(held.size(), libvnx::SharedMemory::RECV_BUFFER_CAP);
    EXPECT_LE(held.size(), libvnx::SharedMemory::RECV_BUFFER_CAP + 65535);
    // Reading resumes once the caller took the bytes: nothing was lost.
    uint64_t total = held.size();
    ASSERT_TRUE(wait_until([&] {
        VxBytes more;
        e.getData(0, more);
        total += more.size();
        return total == sent;
    }));
}

// The default cap bounds a host with every slot full; a larger one is set.
TEST(NetworkEngine, APeerThatNeverReadsHitsTheSendCap) {
    for (uint64_t cap : {uint64_t(0), uint64_t(16) << 20}) {
        VxEngineOptions options;
        if (cap) options.sendCap = cap;
        NetworkEngine e(options);
        ASSERT_TRUE(e.setMaxConnections(1));
        ASSERT_TRUE(e.initialize());
        const uint64_t limit = cap ? cap : libvnx::SharedMemory::SEND_BUFFER_CAP;
        EXPECT_LE(libvnx::SharedMemory::SEND_BUFFER_CAP, 2u << 20);
        int port = listenOnFreePort(e);
        RawPeer peer = RawPeer::connect_to(port);
        ASSERT_TRUE(wait_until([&] { return e.isConnected(0); }));
        VxBytes mib = bytesOf(std::string(1024 * 1024, 'q'));
        int accepted = 0;
        while (e.sendData(0, mib) && accepted < 64) ++accepted;
        EXPECT_LT(accepted, 64);
        EXPECT_GE(accepted, int(limit >> 20));
        EXPECT_NE(e.getErrMsg().find("has more than " + std::to_string(limit) +
                                     " bytes waiting to be sent; closing it"),
                  std::string::npos);
        EXPECT_LE(e.getUnsentBytes(0), long(limit));
        FakeClock clock; // skip the drain time
        EXPECT_TRUE(wait_until([&] {
            clock.advance(100);
            return !e.isConnected(0);
        }));
    }
}

TEST(NetworkEngine, RequestedDisconnectDeliversWhatWasQueued) {
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(1));
    ASSERT_TRUE(e.initialize());
    int port = listenOnFreePort(e);
    RawPeer peer = RawPeer::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return e.isConnected(0); }));
    std::string farewell(200000, 'k');
    e.sendData(0, bytesOf(farewell));
    e.disconnectThread(0);
    std::string got;
    EXPECT_TRUE(peer.wait_closed(3000, &got));
    EXPECT_EQ(got, farewell);
    EXPECT_TRUE(wait_until([&] { return !e.isConnected(0); }));
}

// While the caller reads the socket itself the socket thread leaves it the
// reading; once the caller stops, the socket thread takes in what arrives
// and notices the peer's close, and a caller that reads sees the close too.
TEST(NetworkEngine, ReadingPassesBetweenTheCallerAndTheSocketThread) {
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(2));
    ASSERT_TRUE(e.initialize());
    int port = listenOnFreePort(e);
    RawPeer quiet = RawPeer::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return e.isConnected(0); }));
    RawPeer reading = RawPeer::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return e.isConnected(1); }));

    auto readAll = [&](int slot, size_t n) {
        std::string got;
        wait_until([&] {
            VxBytes b;
            e.getData(slot, b, 1000);
            got += b.getAsString();
            return got.size() >= n;
        });
        return got;
    };
    for (int slot : {0, 1}) {
        RawPeer& peer = slot == 0 ? quiet : reading;
        ASSERT_TRUE(peer.send_bytes("one"));
        EXPECT_EQ(readAll(slot, 3), "one");
    }

    // Slot 0's caller stops reading.
    ASSERT_TRUE(quiet.send_bytes("two"));
    EXPECT_TRUE(wait_until([&] { return e.getUnreadBytes(0) == 3; }));
    quiet.close_now();
    EXPECT_TRUE(wait_until([&] { return !e.isConnected(0); }));
    EXPECT_EQ(readAll(0, 3), "two");

    // Slot 1's caller goes on reading through the close.
    ASSERT_TRUE(reading.send_bytes("last"));
    reading.close_now();
    std::string got;
    EXPECT_TRUE(wait_until([&] {
        VxBytes b;
        e.getData(1, b, 1000);
        got += b.getAsString();
        return !e.isConnected(1);
    }));
    // The close may be seen in the same pass that stored the bytes: a closed
    // connection stays readable until it is drained.
    for (VxBytes b; e.getData(1, b, 1000), b.size() > 0; b = VxBytes()) got += b.getAsString();
    EXPECT_EQ(got, "last");
}

// Small frames sent in a row by a caller that doesn't poll in between are queued for the
// socket thread; after a poll, or when large, a frame goes straight to the socket. Either
// way the peer gets every byte in order.
TEST(NetworkEngine, StreamedSmallFramesAreQueuedAndEveryFrameArrivesInOrder) {
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(1));
    ASSERT_TRUE(e.setTimeout(0)); // the socket thread keeps an idle time-out's sending
    ASSERT_TRUE(e.initialize());
    int port = listenOnFreePort(e);
    RawPeer peer = RawPeer::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return e.isConnected(0); }));

    std::string expected;
    auto send = [&](const std::string& body) {
        VxBytes header, b;
        header.appendString("H");
        b.appendString(body);
        expected += "H" + body;
        return e.sendFrame(0, header, b);
    };
    auto poll_and_drain = [&] {
        VxBytes ignored;
        e.getData(0, ignored, 1000);
        return wait_until([&] { return e.getUnsentBytes(0) == 0; });
    };
    // A frame right after a poll goes out at once; the next ones, unpolled, wait in the
    // queue (seen before the socket thread takes them in some try: how soon it takes them
    // depends on the machine, so the tries go on until one is seen).
    int tries = 0, polled_direct = 0, queued_seen = 0;
    for (; tries < 500 && queued_seen == 0; ++tries) {
        ASSERT_TRUE(poll_and_drain());
        ASSERT_TRUE(send("first" + std::to_string(tries)));
        polled_direct += e.getUnsentBytes(0) == 0;
        for (int k = 0; k < 10; ++k) {
            ASSERT_TRUE(send("next" + std::to_string(tries) + "." + std::to_string(k)));
            queued_seen += e.getUnsentBytes(0) > 0;
        }
    }
    EXPECT_EQ(polled_direct, tries);
    EXPECT_GT(queued_seen, 0) << "in " << tries << " tries";
    // Large frames each go straight out, polled or not.
    const std::string large(5000, 'L');
    int large_direct = 0;
    ASSERT_TRUE(poll_and_drain());
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(send(large));
        large_direct += e.getUnsentBytes(0) == 0;
    }
    EXPECT_EQ(large_direct, 20);
    // A stream mixing both ways, with polls and pauses.
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(send(std::to_string(i) + (i % 11 == 0 ? large : std::string(i % 50, 'x'))));
        if (i % 7 == 0) {
            VxBytes ignored;
            e.getData(0, ignored, 1000);
        }
        if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(peer.recv_exact(expected.size(), 10000), expected);
}

TEST(NetworkEngine, IdleTimeoutClosesOnlyWhenSet) {
    FakeClock clock;
    for (int timeout : {0, 3}) {
        NetworkEngine e;
        ASSERT_TRUE(e.setMaxConnections(1));
        ASSERT_TRUE(e.setTimeout(timeout));
        ASSERT_TRUE(e.initialize());
        int port = listenOnFreePort(e);
        RawPeer peer = RawPeer::connect_to(port);
        ASSERT_TRUE(wait_until([&] { return e.isConnected(0); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        clock.advance(2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(e.isConnected(0)) << timeout;
        clock.advance(timeout ? 1000 : 3600 * 1000);
        if (timeout) {
            // The slot's thread starts counting at its first idle pass, which
            // a loaded machine may run after the first step of the clock: the
            // clock goes on a second at a time until the close.
            EXPECT_TRUE(wait_until([&] {
                if (peer.wait_closed(200)) return true;
                clock.advance(1000);
                return false;
            }));
        } else {
            EXPECT_FALSE(peer.wait_closed(100));
            EXPECT_TRUE(e.isConnected(0));
        }
    }
}

// Voluntary context switches of every thread of this process.
long wakeUps() {
    long total = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::string status =
                qf_test::read_file(std::string("/proc/self/task/") + e->d_name + "/status");
            size_t at = status.find("voluntary_ctxt_switches:");
            if (at != std::string::npos && (at == 0 || status[at - 1] == '\n'))
                total += std::atol(status.c_str() + at + 24);
        }
        closedir(d);
    }
    return total;
}

// Free slots and connected ones without traffic sleep until an event wakes
// them: a host with many slots costs nothing while nothing happens.
TEST(NetworkEngine, IdleSlotsDoNotWakeUp) {
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(32));
    ASSERT_TRUE(e.setTimeout(0));
    ASSERT_TRUE(e.initialize());
    int port = listenOnFreePort(e);
    std::vector<RawPeer> peers;
    for (int i = 0; i < 4; ++i) peers.push_back(RawPeer::connect_to(port));
    ASSERT_TRUE(wait_until([&] { return e.isConnected(3); }));
    // Settled once a fifth of a second passes with hardly a wake-up (the
    // slots' threads reach their waits late on a loaded machine).
    for (long last = wakeUps(), now, round = 0; round < 50; last = now, ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        now = wakeUps();
        if (now - last < 8) break;
    }
    const long before = wakeUps();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The listener's own wait and this thread's sleep remain.
    EXPECT_LT(wakeUps() - before, 32);
    // Still served at once when something happens.
    ASSERT_TRUE(peers[2].send_bytes("now"));
    EXPECT_EQ(takeExact(e, 2, 3), "now");
}

// Two descriptors per slot: the soft limit is raised when the hard one
// allows, else initialize refuses with the reason (in a child process, which
// may lower its own hard limit).
TEST(NetworkEngine, TooFewDescriptorsAreRaisedOrRefusedClearly) {
    pid_t child = fork();
    if (child == 0) {
        rlimit l{};
        getrlimit(RLIMIT_NOFILE, &l);
        l.rlim_cur = 100;
        if (setrlimit(RLIMIT_NOFILE, &l) != 0) _exit(10);
        {
            NetworkEngine e;
            e.setMaxConnections(200);
            if (!e.initialize()) _exit(11);
            getrlimit(RLIMIT_NOFILE, &l);
            if (l.rlim_cur < 2 * 200 + NetworkEngine::DESCRIPTOR_HEADROOM) _exit(12);
        }
        l.rlim_cur = l.rlim_max = 300;
        if (setrlimit(RLIMIT_NOFILE, &l) != 0) _exit(13);
        NetworkEngine e;
        e.setMaxConnections(200);
        if (e.initialize()) _exit(14);
        if (e.getErrMsg() != "Too few file descriptors for 200 connections: 464 are needed, "
                             "the limit is 300")
            _exit(15);
        if (e.getIsInitialized()) _exit(16);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
