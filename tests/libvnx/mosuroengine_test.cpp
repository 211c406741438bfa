#include "libvnx/mosuro/MosuroEngine.h"

#include "net_testutil.h"
#include "testutil.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>

using net_test::FakeClock;
using net_test::frame;
using net_test::RawListener;
using net_test::RawPeer;
using net_test::wait_until;

namespace {

// One frame from a raw peer: module and body, or module -1 on time-out.
std::pair<int, std::string> readFrame(RawPeer& p, int timeout_ms = 3000) {
    std::string h = p.recv_exact(6, timeout_ms);
    if (h.size() != 6 || h.compare(0, 3, "MOS") != 0) return {-1, h};
    size_t n = size_t(uint8_t(h[4])) << 8 | uint8_t(h[5]);
    return {uint8_t(h[3]), p.recv_exact(n, timeout_ms)};
}

const std::string JOIN = std::string("1.80\x00\x00\x00", 7);

// Collects a raw peer's frames while the test keeps polling an engine: the
// engine moves only when it is called.
struct FrameReader {
    RawPeer& peer;
    std::string buffer;
    bool next(std::pair<int, std::string>& f) {
        char tmp[65536];
        for (;;) {
            pollfd p{peer.fd(), POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            ssize_t n = recv(peer.fd(), tmp, sizeof tmp, 0);
            if (n <= 0) break;
            buffer.append(tmp, size_t(n));
        }
        if (buffer.size() < 6) return false;
        size_t n = size_t(uint8_t(buffer[4])) << 8 | uint8_t(buffer[5]);
        if (buffer.size() < 6 + n) return false;
        f = {uint8_t(buffer[3]), buffer.substr(6, n)};
        buffer.erase(0, 6 + n);
        return true;
    }
    // Polls step() until a frame has arrived.
    std::pair<int, std::string> await(const std::function<void()>& step, int timeout_ms = 3000) {
        std::pair<int, std::string> f{-1, ""};
        wait_until(
            [&] {
                step();
                return next(f);
            },
            timeout_ms);
        return f;
    }
};

VxBytes text(const std::string& s) {
    VxBytes b;
    b.appendString(s);
    return b;
}

struct Host {
    MosuroEngine e;
    int port = -1;
    explicit Host(int slots = 6, unsigned kb = 0,
                  const VxEngineOptions& options = VxEngineOptions())
        : e(options) {
        EXPECT_TRUE(e.setMaxConnections(slots));
        if (kb) {
            EXPECT_TRUE(e.setBufferSize(kb));
        }
        EXPECT_TRUE(e.initialize());
        for (int tries = 0; tries < 5 && port < 0; ++tries) {
            int p = net_test::free_port();
            if (e.enableTCPListen(p)) port = p;
        }
        EXPECT_GT(port, 0);
    }
    // What a host does every tick: offer every slot to acceptClient.
    int acceptAny() {
        for (unsigned t = 0; t < e.getMaxConnections(); ++t)
            if (e.acceptClient(int(t))) return int(t);
        return -1;
    }
    // The same, every slot offered whatever it gives.
    void offerAll() {
        for (unsigned t = 0; t < e.getMaxConnections(); ++t) e.acceptClient(int(t));
    }
};

// A host whose joiners have 1 s to join, at most perAddress of them from one
// address waiting at once.
struct JoinLimitedHost : Host {
    JoinLimitedHost(int slots, int perAddress) : Host(slots, 0, options(perAddress)) {}
    static VxEngineOptions options(int perAddress) {
        VxEngineOptions o;
        o.acceptTimeoutMs = 1000;
        o.maxPendingPerAddress = perAddress;
        return o;
    }
};

struct Joiner {
    MosuroEngine e;
    explicit Joiner(int slots = 6, unsigned kb = 0) {
        EXPECT_TRUE(e.setMaxConnections(slots));
        if (kb) {
            EXPECT_TRUE(e.setBufferSize(kb));
        }
        EXPECT_TRUE(e.initialize());
    }
};

// Drives both engines from this thread until the handshake is done.
bool connect(Joiner& j, Host& h, int& joinerSlot, int& hostSlot, int* serverIndex = nullptr,
             int* polls = nullptr) {
    if (!j.e.connectToHost("127.0.0.1", h.port)) return false;
    joinerSlot = hostSlot = -1;
    int idx = -1, n = 0;
    bool ok = wait_until([&] {
        if (joinerSlot < 0) {
            int r = j.e.checkConnection(idx);
            ++n;
            if (r == VX_NOTOPEN) return true;
            if (r >= 0) joinerSlot = r;
        }
        if (hostSlot < 0) hostSlot = h.acceptAny();
        return joinerSlot >= 0 && hostSlot >= 0;
    });
    if (serverIndex) *serverIndex = idx;
    if (polls) *polls = n;
    return ok && joinerSlot >= 0 && hostSlot >= 0;
}

bool receive(MosuroEngine& e, int slot, VxBytes& out, int timeout_ms = 3000) {
    return wait_until([&] { return e.getMessage(slot, out); }, timeout_ms);
}

TEST(MosuroEngine, NewEngineAnswersWithNothing) {
    MosuroEngine e;
    VxBytes b = text("keep");
    EXPECT_EQ(e.getMaxConnections(), 0u);
    EXPECT_EQ(e.getRemoteAddr(0), "0.0.0.0");
    EXPECT_FALSE(e.isConnected(0));
    EXPECT_FALSE(e.getMessage(0, b));
    EXPECT_EQ(b.getAsString(), "keep");
    EXPECT_FALSE(e.acceptClient(0));
    EXPECT_EQ(e.getUnsentBytes(0), 0);
    EXPECT_EQ(e.getErrMsg(), "AllOK");
    int idx = 0;
    EXPECT_EQ(e.checkConnection(idx), VX_NOTOPEN);
    EXPECT_EQ(e.getErrMsg(), "checkConnection must be called after initialize.");
    EXPECT_FALSE(e.connectToHost("127.0.0.1", 1));
    EXPECT_EQ(e.getErrMsg(), "connectToHost must be called after initialize.");
    EXPECT_FALSE(e.enableTCPListen(1));
    EXPECT_EQ(e.getErrMsg(), "enableTCPListen must be called after initialize");
}

TEST(MosuroEngine, SettingsBeforeInitializeOnly) {
    MosuroEngine e;
    EXPECT_FALSE(e.setMaxConnections(0));
    EXPECT_EQ(e.getErrMsg(), "Invalid number of connections specified");
    EXPECT_FALSE(e.setBufferSize(0));
    EXPECT_EQ(e.getErrMsg(), "The buffer size should be non-zero");
    EXPECT_FALSE(e.setBufferSize(2097152));
    EXPECT_EQ(e.getErrMsg(), "Maximum buffer size is 2097151 kilobytes.");
    EXPECT_TRUE(e.setBufferSize(2097151));
    EXPECT_TRUE(e.setBufferSize(64));
    ASSERT_TRUE(e.initialize());
    EXPECT_EQ(e.getMaxConnections(), 8u); // the refused 0 changed nothing
    EXPECT_FALSE(e.initialize());
    EXPECT_EQ(e.getErrMsg(), "initialize was already called");
    EXPECT_FALSE(e.setMaxConnections(2));
    EXPECT_EQ(e.getErrMsg(), "setMaxConnections must be called before initialize.");
    EXPECT_FALSE(e.setBufferSize(2));
    EXPECT_EQ(e.getErrMsg(), "setBufferSize must be called before initialize.");
    EXPECT_FALSE(e.enableUDP(1));
    EXPECT_EQ(e.getErrMsg(), "enableUDP must be called before initialize.");
    int idx;
    EXPECT_EQ(e.checkConnection(idx), VX_NOTOPEN);
    EXPECT_EQ(e.getErrMsg(), "No connection is in progress");
    // Slot checks after initialize.
    EXPECT_THROW(e.isConnected(8), std::out_of_range);
    EXPECT_THROW(e.getConnectionNum(8), std::out_of_range);
    EXPECT_EQ(e.getRemoteAddr(8), "0.0.0.0");
    EXPECT_EQ(e.getUnsentBytes(8), -1);
    EXPECT_EQ(e.getConnectionNum(0), 0);
}

// One refused option makes initialize fail with the reason rather than run
// on a default.
TEST(MosuroEngine, RefusedOptionsFailInitialize) {
    struct Case {
        void (*set)(VxEngineOptions&);
        const char* err; // nullptr: accepted
    } cases[] = {
        {[](VxEngineOptions& o) { o.sendCap = 65540; },
         "The send cap must be at least 65541 bytes: 65540"},
        {[](VxEngineOptions& o) { o.listenBacklog = 0; },
         "The listen backlog must be at least 1: 0"},
        {[](VxEngineOptions& o) { o.acceptTimeoutMs = 0; },
         "The accept time-out must be at least 1 ms"},
        {[](VxEngineOptions& o) { o.maxPendingPerAddress = -1; },
         "The pending connections per address can't be negative: -1"},
        {[](VxEngineOptions& o) {
             o.sendCap = 4u << 20;
             o.listenBacklog = 64;
             o.acceptTimeoutMs = 5000;
         },
         nullptr},
        {[](VxEngineOptions& o) {
             o.sendCap = 65541;
             o.listenBacklog = 1;
             o.acceptTimeoutMs = 1;
             o.maxPendingPerAddress = 0;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        VxEngineOptions options;
        c.set(options);
        MosuroEngine e(options);
        ASSERT_TRUE(e.setMaxConnections(1));
        EXPECT_EQ(e.initialize(), c.err == nullptr) << (c.err ? c.err : "accepted");
        if (c.err) {
            EXPECT_EQ(e.getErrMsg(), c.err);
            EXPECT_FALSE(e.getIsInitialized());
        }
    }
}

TEST(MosuroEngine, TwoEnginesHandshakeAndExchangeMessages) {
    Host h;
    Joiner j;
    int js, hs, serverIndex, polls;
    ASSERT_TRUE(connect(j, h, js, hs, &serverIndex, &polls));
    EXPECT_EQ(js, 0);
    EXPECT_EQ(hs, 0);
    EXPECT_EQ(serverIndex, hs);
    EXPECT_GE(polls, 3); // TCP connect, then the handshake, then the slot
    EXPECT_TRUE(j.e.isConnected(js));
    EXPECT_TRUE(h.e.isConnected(hs));
    EXPECT_FALSE(h.e.acceptClient(hs)); // once per connection
    EXPECT_EQ(h.e.getConnectionNum(hs), 1);
    EXPECT_EQ(j.e.getConnectionNum(js), 1);
    EXPECT_EQ(h.e.getRemoteAddr(hs), "127.0.0.1");
    EXPECT_FALSE(j.e.udpEnabled(js));

    for (int i = 0; i < 50; ++i) {
        VxBytes m = text("move " + std::to_string(i));
        j.e.sendTCP(js, m);
    }
    for (int i = 0; i < 50; ++i) {
        VxBytes got;
        ASSERT_TRUE(receive(h.e, hs, got));
        EXPECT_EQ(got.getAsString(), "move " + std::to_string(i));
    }
    VxBytes empty, got = text("x");
    h.e.sendTCP(hs, empty);
    ASSERT_TRUE(receive(j.e, js, got));
    EXPECT_EQ(got.size(), 0u);

    // A second joiner takes the host's lowest free slot.
    Joiner j2;
    int js2, hs2;
    ASSERT_TRUE(connect(j2, h, js2, hs2));
    EXPECT_EQ(hs2, 1);
}

TEST(MosuroEngine, GoldenBytesOfTheConnectingSide) {
    RawListener server;
    Joiner j;
    ASSERT_TRUE(j.e.connectToHost("127.0.0.1", server.port()));
    int idx = -1, r = VX_BUSYUNREACHABLE;
    RawPeer peer;
    ASSERT_TRUE(wait_until([&] {
        r = j.e.checkConnection(idx);
        if (!peer.ok()) peer = server.accept_one(1);
        return peer.ok();
    }));
    FrameReader reader{peer, {}};
    auto join = reader.await([&] { r = j.e.checkConnection(idx); });
    EXPECT_EQ(join.first, 1);
    EXPECT_EQ(join.second, JOIN);
    // The acknowledgement carries the acceptor's port even with flag 0.
    peer.send_bytes(frame(2, net_test::bytes({0, 0x9C, 0x40, 0, 0, 0, 0, 0, 5})));
    ASSERT_TRUE(wait_until([&] { return (r = j.e.checkConnection(idx)) != VX_BUSYUNREACHABLE; }));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(idx, 5);
    VxBytes m = text("hi");
    j.e.sendTCP(r, m);
    EXPECT_EQ(peer.recv_exact(8), "MOS" + net_test::bytes({0, 0, 2}) + "hi");
    peer.send_bytes(frame(0, "yo"));
    VxBytes got;
    ASSERT_TRUE(receive(j.e, r, got));
    EXPECT_EQ(got.getAsString(), "yo");
}

TEST(MosuroEngine, GoldenBytesOfTheAcceptingSide) {
    Host h;
    // Occupy slot 0 so the acknowledgement's slot field is visibly 1.
    Joiner j;
    int js, hs;
    ASSERT_TRUE(connect(j, h, js, hs));
    RawPeer peer = RawPeer::connect_to(h.port);
    peer.send_bytes(frame(1, JOIN));
    int slot = -1;
    ASSERT_TRUE(wait_until([&] { return (slot = h.acceptAny()) >= 0; }));
    EXPECT_EQ(slot, 1);
    auto ack = readFrame(peer);
    EXPECT_EQ(ack.first, 2);
    EXPECT_EQ(ack.second, net_test::bytes({0, 0, 0, 0, 0, 0, 0, 0, 1}));
    VxBytes big = text(std::string(65527, 'B'));
    h.e.sendTCP(slot, big);
    auto f = readFrame(peer);
    EXPECT_EQ(f.first, 0);
    EXPECT_EQ(f.second.size(), 65527u);
    VxBytes tooBig = text(std::string(65528, 'B'));
    h.e.sendTCP(slot, tooBig);
    EXPECT_EQ(h.e.getErrMsg(),
              "NetworkTools::sendTCP(): got a message with size 65528. Max allowed is 65527");
    EXPECT_EQ(readFrame(peer, 200).first, -1); // nothing was sent
}

TEST(MosuroEngine, BadJoinsAreLoggedAndNotAnswered) {
    qf_test::TempDir dir;
    struct Case {
        std::string join;
        const char* log;
    } cases[] = {
        {JOIN.substr(0, 6), "Received a JOIN message with an invalid length"},
        {JOIN + "x", "Received a JOIN message with an invalid length"},
        {std::string("1.81\x00\x00\x00", 7), "Client's Mosuro version doesn't match ours."},
        {std::string("1.80\x02\x00\x00", 7), "Client sent a malformed UDP byte"},
        {std::string("1.80\x01\x00\x00", 7), "Client activated UDP, but sent 0 for the port."},
        {std::string("1.80\x00\x13\x88", 7), "Client hasn't activated UDP, but sent a UDP port."},
    };
    Host h(1);
    h.e.enableLogging();
    RawPeer peer = RawPeer::connect_to(h.port);
    for (const auto& c : cases) {
        peer.send_bytes(frame(1, c.join));
        ASSERT_TRUE(wait_until([&] {
            h.acceptAny();
            return net_test::read_library_logs().find(c.log) != std::string::npos;
        })) << c.log;
        EXPECT_EQ(readFrame(peer, 50).first, -1) << c.log;
        net_test::clear_library_logs();
    }
    // The machine still waits for a valid join within its time.
    peer.send_bytes(frame(1, JOIN));
    ASSERT_TRUE(wait_until([&] { return h.acceptAny() == 0; }));
    EXPECT_EQ(readFrame(peer).first, 2);
}

TEST(MosuroEngine, BadAcknowledgementsWaitForTheResend) {
    qf_test::TempDir dir;
    FakeClock clock;
    const std::pair<std::string, const char*> bad[] = {
        {net_test::bytes({0, 0, 0, 0, 0, 0, 0, 0}), "Invalid handshake ack size: 8"},
        {net_test::bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "Invalid handshake ack size: 10"},
        {net_test::bytes({2, 0, 0, 0, 0, 0, 0, 0, 0}), "We got an invalid UDP byte"},
    };
    for (size_t i = 0; i < 3; ++i) {
        const std::string& ack = bad[i].first;
        const char* log = bad[i].second;
        RawListener server;
        Joiner j;
        j.e.enableLogging();
        ASSERT_TRUE(j.e.connectToHost("127.0.0.1", server.port()));
        int idx, r = VX_BUSYUNREACHABLE;
        RawPeer peer;
        ASSERT_TRUE(wait_until([&] {
            r = j.e.checkConnection(idx);
            if (!peer.ok()) peer = server.accept_one(1);
            return peer.ok();
        }));
        FrameReader reader{peer, {}};
        auto poll = [&] { EXPECT_EQ(j.e.checkConnection(idx), VX_BUSYUNREACHABLE); };
        ASSERT_EQ(reader.await(poll).second, JOIN);
        peer.send_bytes(frame(2, ack));
        ASSERT_TRUE(wait_until([&] {
            EXPECT_EQ(j.e.checkConnection(idx), VX_BUSYUNREACHABLE);
            return net_test::read_library_logs().find(log) != std::string::npos;
        })) << log;
        clock.advance(5000);
        EXPECT_EQ(reader.await(poll).second, JOIN) << "resent after 5 s";
        peer.send_bytes(frame(2, net_test::bytes({0, 0, 0, 0, 0, 0, 0, 0, 3})));
        ASSERT_TRUE(
            wait_until([&] { return (r = j.e.checkConnection(idx)) != VX_BUSYUNREACHABLE; }));
        EXPECT_EQ(r, 0) << log;
        EXPECT_EQ(idx, 3);
    }
}

TEST(MosuroEngine, HandshakeTimeOutsRunOnTheLibraryClock) {
    FakeClock clock;
    // Connecting side: three joins, 5 s apart, then the failure.
    RawListener server;
    Joiner j;
    ASSERT_TRUE(j.e.connectToHost("127.0.0.1", server.port()));
    int idx, r = VX_BUSYUNREACHABLE;
    RawPeer peer;
    ASSERT_TRUE(wait_until([&] {
        r = j.e.checkConnection(idx);
        if (!peer.ok()) peer = server.accept_one(1);
        return peer.ok();
    }));
    int joins = 0;
    FrameReader reader{peer, {}};
    ASSERT_TRUE(wait_until([&] {
        r = j.e.checkConnection(idx);
        if (r != VX_BUSYUNREACHABLE) return true;
        std::pair<int, std::string> f;
        if (reader.next(f) && f.second == JOIN) {
            ++joins;
            clock.advance(5000);
        }
        return false;
    }));
    EXPECT_EQ(r, VX_NOTOPEN);
    EXPECT_EQ(joins, 3);
    EXPECT_EQ(j.e.getErrMsg(), "Connected, but handshaking timed out.");

    // Accepting side: a peer that never joins is closed after 20 s, whether
    // or not the host offers the slot to acceptClient.
    for (bool offered : {true, false}) {
        Host h(2);
        RawPeer silent = RawPeer::connect_to(h.port);
        // The connection must have been noticed before the clock moves.
        ASSERT_TRUE(wait_until([&] { return h.e.getRemoteAddr(0) != "0.0.0.0"; }));
        if (offered) h.acceptAny();
        EXPECT_FALSE(h.e.isConnected(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(silent.wait_closed(50));
        clock.advance(20000);
        EXPECT_TRUE(wait_until([&] {
            if (offered) h.acceptAny();
            h.e.isConnected(0);
            return silent.wait_closed(5);
        })) << offered;
    }
}

TEST(MosuroEngine, OneAddressKeepsOnlyItsShareOfSlotsWaitingAndForItsOwnTimeOnly) {
    FakeClock clock;
    JoinLimitedHost h(6, 2);
    MosuroEngine& host = h.e;
    const int port = h.port;
    const auto poll_all = [&] { h.offerAll(); };
    // Three that never join, one after the other: the third is closed as
    // it arrives, the first two are kept.
    RawPeer silent[3];
    for (RawPeer& p : silent) {
        p = RawPeer::connect_to(port);
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(wait_until([&] {
            poll_all();
            int seen = 0;
            for (int t = 0; t < 6; ++t) seen += host.getRemoteAddr(t) != "0.0.0.0";
            return seen >= int(&p - silent) + 1;
        }));
    }
    EXPECT_TRUE(wait_until([&] {
        poll_all();
        return silent[2].wait_closed(5);
    }));
    for (int i = 0; i < 50; ++i) poll_all();
    EXPECT_FALSE(silent[0].wait_closed(20));
    EXPECT_FALSE(silent[1].wait_closed(20));

    // Their own time, not the library's 20 s, closes them.
    clock.advance(1000);
    EXPECT_TRUE(wait_until([&] {
        poll_all();
        return silent[0].wait_closed(5) && silent[1].wait_closed(5);
    }));
    // A joiner that sends its join message at once is taken.
    Joiner j;
    int js = -1, hs = -1;
    ASSERT_TRUE(j.e.connectToHost("127.0.0.1", port));
    int idx = -1;
    EXPECT_TRUE(wait_until([&] {
        if (js < 0) js = std::max(js, j.e.checkConnection(idx));
        for (int t = 0; t < 6 && hs < 0; ++t)
            if (host.acceptClient(t)) hs = t;
        return js >= 0 && hs >= 0;
    }));
}

// Connections turned away before their join leave no pause behind: with the
// library's clock standing still, a slot's ordinary close would hold it for
// ever, so a joiner gets in only if the refused ones freed their slots.
TEST(MosuroEngine, ConnectionsRefusedBeforeTheirJoinFreeTheirSlotsAtOnce) {
    FakeClock clock;
    JoinLimitedHost h(2, 1);
    MosuroEngine& host = h.e;
    const auto poll_all = [&] { h.offerAll(); };
    // One waits to join; the second from its address is refused as it comes.
    RawPeer waiting = RawPeer::connect_to(h.port), second;
    ASSERT_TRUE(waiting.ok());
    ASSERT_TRUE(wait_until([&] {
        poll_all();
        return host.getRemoteAddr(0) != "0.0.0.0" || host.getRemoteAddr(1) != "0.0.0.0";
    }));
    second = RawPeer::connect_to(h.port);
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(wait_until([&] {
        poll_all();
        return second.wait_closed(5);
    }));
    // The first one's own time runs out.
    clock.advance(1000);
    EXPECT_TRUE(wait_until([&] {
        poll_all();
        return waiting.wait_closed(5);
    }));

    // (A connect that comes before the slot's thread has put it back is
    // turned away; the next one gets in.)
    std::unique_ptr<Joiner> j;
    int js = -1, hs = -1;
    EXPECT_TRUE(wait_until([&] {
        j = std::make_unique<Joiner>();
        return connect(*j, h, js, hs);
    })) << j->e.getErrMsg();
}

TEST(MosuroEngine, APeerThatClosesDuringTheHandshakeFailsTheConnectAtOnce) {
    RawListener server;
    Joiner j;
    ASSERT_TRUE(j.e.connectToHost("127.0.0.1", server.port()));
    int idx, r = VX_BUSYUNREACHABLE;
    RawPeer peer;
    ASSERT_TRUE(wait_until([&] {
        r = j.e.checkConnection(idx);
        if (!peer.ok()) peer = server.accept_one(1);
        return peer.ok();
    }));
    FrameReader reader{peer, {}};
    reader.await([&] { r = j.e.checkConnection(idx); });
    peer.close_now();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return (r = j.e.checkConnection(idx)) != VX_BUSYUNREACHABLE; }));
    EXPECT_EQ(r, VX_NOTOPEN);
    EXPECT_EQ(j.e.getErrMsg(), "Connected, but handshaking timed out.");
    // Well before the handshake's first resend, 5 s on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(MosuroEngine, AllSlotsBusy) {
    Host h(1);
    Joiner a, b;
    int as, hs;
    ASSERT_TRUE(connect(a, h, as, hs));
    int bs, hs2;
    EXPECT_FALSE(connect(b, h, bs, hs2));
    EXPECT_EQ(b.e.getErrMsg(), "Connected, but handshaking timed out.");
    EXPECT_TRUE(a.e.isConnected(as));
}

TEST(MosuroEngine, ASlotReusedAfterACloseInMidFrameStartsClean) {
    FakeClock clock;
    Host h(1);
    {
        RawPeer first = RawPeer::connect_to(h.port);
        first.send_bytes(frame(1, JOIN));
        ASSERT_TRUE(wait_until([&] { return h.acceptAny() == 0; }));
        ASSERT_EQ(readFrame(first).first, 2);
        first.send_bytes(frame(0, "0123456789").substr(0, 9)); // cut off
        VxBytes none;
        EXPECT_FALSE(wait_until([&] { return h.e.getMessage(0, none); }, 50));
    }
    ASSERT_TRUE(wait_until([&] { return !h.e.isConnected(0); }));
    // The slot's thread may start its pause after any one step of the
    // clock, so the clock goes on while the joiner tries.
    Joiner j;
    int js, hs;
    ASSERT_TRUE(wait_until([&] {
        clock.advance(500);
        return connect(j, h, js, hs);
    }));
    EXPECT_EQ(hs, 0);
    VxBytes m = text("fresh");
    j.e.sendTCP(js, m);
    VxBytes got;
    ASSERT_TRUE(receive(h.e, hs, got));
    EXPECT_EQ(got.getAsString(), "fresh");
    EXPECT_EQ(h.e.getConnectionNum(0), 2);
}

TEST(MosuroEngine, GarbageAndOddSplitsFromARawPeer) {
    Host h(1);
    RawPeer peer = RawPeer::connect_to(h.port);
    peer.send_bytes(frame(1, JOIN));
    ASSERT_TRUE(wait_until([&] { return h.acceptAny() == 0; }));
    const std::string stream = "garbage MOMO" + frame(0, "one") + frame(9, "other module") +
                               frame(0, "") + "MO" + frame(0, "two");
    for (char c : stream) {
        peer.send_bytes(std::string(1, c));
        if (c == 'M') std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::string> got;
    ASSERT_TRUE(wait_until([&] {
        VxBytes m;
        while (h.e.getMessage(0, m)) got.push_back(m.getAsString());
        return got.size() == 3;
    }));
    EXPECT_EQ(got, (std::vector<std::string>{"one", "", "two"}));
    VxBytes other;
    EXPECT_TRUE(h.e.modGetMessage(libvnx::ModuleTypes(9), 0, other));
    EXPECT_EQ(other.getAsString(), "other module");
}

// Whatever one read brings (a whole frame, several, another module's, a frame
// and part of the next), the messages come in order into the one buffer the
// caller keeps, without the error text it had; a call that finds nothing
// leaves the caller's message as it was.
TEST(MosuroEngine, WhatEachReadBringsComesInOrderIntoTheCallersBuffer) {
    Host h(1);
    RawPeer peer = RawPeer::connect_to(h.port);
    peer.send_bytes(frame(1, JOIN));
    ASSERT_TRUE(wait_until([&] { return h.acceptAny() == 0; }));
    ASSERT_EQ(readFrame(peer).first, 2);
    const std::string page(4096, 'p'), big(60000, 'b');
    const struct {
        std::string bytes;
        std::vector<std::string> messages;
    } writes[] = {
        {frame(0, "one"), {"one"}},
        {frame(0, page), {page}},
        {frame(0, "two") + frame(0, "three"), {"two", "three"}},
        {frame(0, big), {big}},
        {frame(0, "four"), {"four"}},
        {frame(9, "other") + frame(0, "five"), {"five"}},
        {frame(0, "six") + frame(0, "seven").substr(0, 4), {"six"}},
        {frame(0, "seven").substr(4), {"seven"}},
        {frame(0, ""), {""}},
        {frame(0, page) + frame(0, "eight"), {page, "eight"}},
    };
    VxBytes m;
    uint32_t unused;
    EXPECT_FALSE(m.extractVariable(0, unused));
    ASSERT_TRUE(m.hasError());
    for (const auto& w : writes) {
        ASSERT_TRUE(peer.send_bytes(w.bytes));
        std::vector<std::string> got;
        ASSERT_TRUE(wait_until([&] {
            while (h.e.getMessage(0, m)) got.push_back(m.getAsString());
            return got.size() >= w.messages.size();
        })) << w.messages.front().size();
        EXPECT_EQ(got, w.messages);
        EXPECT_FALSE(m.hasError());
        EXPECT_FALSE(h.e.getMessage(0, m));
        EXPECT_EQ(m.getAsString(), w.messages.back());
    }
    VxBytes other;
    EXPECT_TRUE(h.e.modGetMessage(libvnx::ModuleTypes(9), 0, other));
    EXPECT_EQ(other.getAsString(), "other");
}

// Every body sendTCP takes arrives, with the default store and with one
// smaller than the frame; the store's per-message overhead must not push the
// largest frames past its limit.
TEST(MosuroEngine, EveryFrameSendTCPAcceptsIsDelivered) {
    for (unsigned kb : {0u, 1u}) {
        Host h(1, kb);
        Joiner j;
        int js, hs;
        ASSERT_TRUE(connect(j, h, js, hs));
        for (size_t n : {size_t(65504), size_t(65505), size_t(65520), size_t(65527)}) {
            std::string body(n, char('a' + n % 26));
            body[0] = 'x';
            VxBytes m = text(body);
            j.e.sendTCP(js, m);
            VxBytes got;
            ASSERT_TRUE(receive(h.e, hs, got)) << "store " << kb << " KiB, body " << n;
            EXPECT_TRUE(got.getAsString() == body) << n;
        }
    }
}

TEST(MosuroEngine, AFullStoreHoldsMessagesInsteadOfDroppingThem) {
    Host h(1, 1); // a 1 KiB store
    Joiner j;
    int js, hs;
    ASSERT_TRUE(connect(j, h, js, hs));
    const int count = 400;
    for (int i = 0; i < count; ++i) {
        VxBytes m = text(std::to_string(i) + std::string(400, '.'));
        j.e.sendTCP(js, m);
    }
    for (int i = 0; i < count; ++i) {
        VxBytes got;
        ASSERT_TRUE(receive(h.e, hs, got)) << i;
        ASSERT_EQ(got.getAsString(), std::to_string(i) + std::string(400, '.'));
    }
}

// Frames for a module the host never reads can't stop the frames it does:
// one larger than the store, or several that fill it.
TEST(MosuroEngine, FramesNobodyReadsNeverStopTheApplicationsFrames) {
    struct Case {
        const char* what;
        std::vector<size_t> unread;
    } cases[] = {
        {"one frame larger than the store", {10 * 1024}},
        {"frames that fill it", {4000, 4000}},
    };
    for (const Case& c : cases) {
        Host h(1, 8);
        Joiner j;
        int js, hs;
        ASSERT_TRUE(connect(j, h, js, hs)) << c.what;
        for (size_t n : c.unread) {
            VxBytes m = text(std::string(n, 'u'));
            j.e.modSendTCP(libvnx::ModuleTypes(5), js, m);
        }
        VxBytes read = text(std::string(6000, 'r'));
        j.e.sendTCP(js, read);
        VxBytes got;
        ASSERT_TRUE(receive(h.e, hs, got)) << c.what;
        EXPECT_TRUE(got.getAsString() == read.getAsString()) << c.what;
    }
}

TEST(MosuroEngine, ALastMessageReachesThePeerBeforeTheClose) {
    Host h;
    Joiner j;
    int js, hs;
    ASSERT_TRUE(connect(j, h, js, hs));
    VxBytes bye = text("you were kicked");
    h.e.sendTCP(hs, bye);
    h.e.disconnectHost(hs);
    VxBytes got;
    ASSERT_TRUE(receive(j.e, js, got));
    EXPECT_EQ(got.getAsString(), "you were kicked");
    ASSERT_TRUE(wait_until([&] { return !j.e.isConnected(js); }));
    VxBytes after = text("lost");
    j.e.sendTCP(js, after); // dropped silently
    EXPECT_EQ(j.e.getUnsentBytes(js), 0);
    EXPECT_TRUE(wait_until([&] { return !h.e.isConnected(hs); }));
}

TEST(MosuroEngine, IsOpenTellsAnEndedConnectionWhileWhatItDeliveredStillWaits) {
    Host h;
    Joiner j;
    int js, hs;
    ASSERT_TRUE(connect(j, h, js, hs));
    EXPECT_TRUE(j.e.isOpen(js));
    EXPECT_FALSE(j.e.isOpen(-1));
    EXPECT_FALSE(j.e.isOpen(6));
    VxBytes bye = text("last words");
    h.e.sendTCP(hs, bye);
    h.e.disconnectHost(hs);
    // The host's close is done once what it queued went out and the joiner's
    // end answered it.
    ASSERT_TRUE(wait_until([&] { return !h.e.isOpen(hs); }));
    ASSERT_TRUE(wait_until([&] { return !j.e.isOpen(js); }));
    EXPECT_TRUE(j.e.isConnected(js)) << "readable until the message is read";
    VxBytes got;
    ASSERT_TRUE(j.e.getMessage(js, got));
    EXPECT_EQ(got.getAsString(), "last words");
    EXPECT_FALSE(j.e.isConnected(js));
}

// A peer that stops sending (a machine gone, or a process stopped while its
// kernel still acknowledges) is noticed by the silence it leaves, on either
// end of the connection; one that shows it is alive keeps its connection for
// as long as it likes, and its signs of life are never messages.
TEST(MosuroEngine, APeerThatFallsSilentIsClosedWithinTheSilenceLimit) {
    const uint32_t LIMIT_MS = 1000;
    for (bool hostFallsSilent : {false, true}) {
        SCOPED_TRACE(hostFallsSilent ? "the host falls silent" : "the joiner falls silent");
        Host h;
        Joiner j;
        int js, hs;
        ASSERT_TRUE(connect(j, h, js, hs));
        h.e.setSilenceLimit(LIMIT_MS);
        j.e.setSilenceLimit(LIMIT_MS);
        MosuroEngine& watcher = hostFallsSilent ? j.e : h.e;
        MosuroEngine& silent = hostFallsSilent ? h.e : j.e;
        const int ws = hostFallsSilent ? js : hs, ss = hostFallsSilent ? hs : js;

        // Twice the limit, both alive every 200 ms and one message between.
        VxBytes hello = text("still thinking");
        silent.sendTCP(ss, hello);
        std::vector<std::string> got;
        using std::chrono::milliseconds;
        using std::chrono::steady_clock;
        auto lastAlive = steady_clock::now() - milliseconds(200);
        for (auto start = steady_clock::now();
             steady_clock::now() - start < milliseconds(2 * LIMIT_MS);) {
            if (steady_clock::now() - lastAlive >= milliseconds(200)) {
                // Taken before the sends: none of them can arrive earlier, so
                // the silence is measured from no later than this.
                lastAlive = steady_clock::now();
                h.e.sendAlive(hs);
                j.e.sendAlive(js);
            }
            VxBytes m;
            while (watcher.getMessage(ws, m)) got.push_back(m.getAsString());
            ASSERT_TRUE(watcher.isOpen(ws));
            ASSERT_TRUE(silent.isOpen(ss));
            EXPECT_LT(watcher.getSilentMs(ws), LIMIT_MS);
            std::this_thread::sleep_for(milliseconds(1));
        }
        EXPECT_EQ(got, std::vector<std::string>{"still thinking"});

        // Now only the watcher shows signs of life.
        ASSERT_TRUE(wait_until(
            [&] {
                watcher.sendAlive(ws);
                return !watcher.isOpen(ws);
            },
            int(LIMIT_MS) + 5000));
        // The library stamps arrivals in whole milliseconds, so its close may
        // come up to one short of the limit measured to the nanosecond here.
        EXPECT_GE(steady_clock::now() - lastAlive, milliseconds(LIMIT_MS - 1));
        EXPECT_FALSE(watcher.isConnected(ws));
        EXPECT_EQ(watcher.getSilentMs(ws), 0u);
        // The silent side sees the close as a peer's.
        EXPECT_TRUE(wait_until([&] { return !silent.isOpen(ss); }));
    }
}

// Packets that stop coming (a cable pulled) are silence too, whatever each
// side goes on sending. The packet filter needs a network namespace of the
// test's own.
TEST(MosuroEngine, ALinkWhosePacketsAreDroppedIsClosedAtBothEnds) {
    if (geteuid() != 0 || std::system("nft --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and nft";
    const int original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(original, 0);
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    ASSERT_EQ(std::system("ip link set lo up"), 0);
    {
        Host h;
        Joiner j;
        int js, hs;
        ASSERT_TRUE(connect(j, h, js, hs));
        h.e.setSilenceLimit(1000);
        j.e.setSilenceLimit(1000);
        ASSERT_EQ(std::system("nft add table inet cut && nft add chain inet cut in "
                              "'{ type filter hook input priority 0 ; policy drop ; }'"),
                  0);
        EXPECT_TRUE(wait_until(
            [&] {
                h.e.sendAlive(hs);
                j.e.sendAlive(js);
                return !h.e.isOpen(hs) && !j.e.isOpen(js);
            },
            6000));
    }
    EXPECT_EQ(setns(original, CLONE_NEWNET), 0);
    close(original);
}

TEST(MosuroEngine, WithoutASilenceLimitAQuietConnectionStays) {
    Host h;
    Joiner j;
    int js, hs;
    ASSERT_TRUE(connect(j, h, js, hs));
    h.e.setSilenceLimit(300);
    h.e.setSilenceLimit(0); // a limit taken back watches nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_TRUE(h.e.isOpen(hs));
    EXPECT_TRUE(j.e.isOpen(js));
    EXPECT_EQ(h.e.getSilentMs(hs), 0u);
}

TEST(MosuroEngine, DatagramsBetweenHandshakenPeers) {
    MosuroEngine host, joiner;
    int hostUdp = -1, joinUdp = -1;
    for (int tries = 0; tries < 5 && hostUdp < 0; ++tries) {
        int p = net_test::free_port(SOCK_DGRAM);
        if (host.enableUDP(uint16_t(p))) hostUdp = p;
    }
    for (int tries = 0; tries < 5 && joinUdp < 0; ++tries) {
        int p = net_test::free_port(SOCK_DGRAM);
        if (joiner.enableUDP(uint16_t(p))) joinUdp = p;
    }
    ASSERT_TRUE(host.initialize());
    ASSERT_TRUE(joiner.initialize());
    int port = net_test::free_port();
    ASSERT_TRUE(host.enableTCPListen(port));
    ASSERT_TRUE(joiner.connectToHost("127.0.0.1", port));
    int js = -1, hs = -1, idx;
    ASSERT_TRUE(wait_until([&] {
        if (js < 0) js = std::max(js, joiner.checkConnection(idx));
        for (int t = 0; t < 8 && hs < 0; ++t)
            if (host.acceptClient(t)) hs = t;
        return js >= 0 && hs >= 0;
    }));
    EXPECT_TRUE(host.udpEnabled(hs));
    EXPECT_TRUE(joiner.udpEnabled(js));
    VxBytes d = text("datagram");
    joiner.sendUDP(js, d);
    VxBytes got;
    ASSERT_TRUE(receive(host, hs, got));
    EXPECT_EQ(got.getAsString(), "datagram");
    VxBytes back = text("reply");
    host.sendUDP(hs, back);
    ASSERT_TRUE(receive(joiner, js, got));
    EXPECT_EQ(got.getAsString(), "reply");
}

TEST(MosuroEngine, DestroyingEnginesLeaksNothing) {
    {
        MosuroEngine warmUp;
        ASSERT_TRUE(warmUp.initialize());
    }
    const int fds = net_test::open_fds(), threads = net_test::thread_count();
    {
        Host h(3);
        Joiner j(2);
        int js, hs;
        ASSERT_TRUE(connect(j, h, js, hs));
        RawPeer unjoined = RawPeer::connect_to(h.port);
        VxBytes m = text("queued");
        j.e.sendTCP(js, m);
        h.acceptAny();
    }
    EXPECT_EQ(net_test::thread_count(), threads);
    EXPECT_EQ(net_test::open_fds(), fds);
}

} // namespace
