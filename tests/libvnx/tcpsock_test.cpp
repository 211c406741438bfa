/*
 * Exercises outgoing connects, byte exchange and listening over real sockets, mostly on loopback.
 * connectToHost() only starts a connect; the caller then polls checkConnection() until it gives
 * something other than VX_BUSYUNREACHABLE. A TCPSock ends with 0 and a PollingConnect with the
 * slot its engine gave the connection, while VX_NOTOPEN means failure, with the reason in
 * getErrMsg(). The tests that need a silent name server or dropped packets run in a child and
 * return their findings as text, where an empty string means success.
 */
#include "libvnx/mosuro/MosuroEngine.h"
#include "libvnx/mosuro/lowlevel/NetworkEngine.h"
#include "libvnx/mosuro/lowlevel/PollingConnect.h"
#include "libvnx/mosuro/lowlevel/TCPListen.h"
#include "libvnx/mosuro/lowlevel/TCPSock.h"

#include "net_testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>

using libvnx::TCPListen;
using libvnx::TCPSock;
using net_test::RawListener;
using net_test::RawPeer;

namespace {

// Polls an outgoing connect to its end; -1 only if it never ends.
int pollConnect(TCPSock& s, int* polls = nullptr) {
    // Starting as busy makes a wait that runs out look like a connect that never ended.
    int r = VX_BUSYUNREACHABLE;
    int n = 0;
    net_test::wait_until([&] {
        r = s.checkConnection();
        ++n;
        return r != VX_BUSYUNREACHABLE;
    });
    if (polls) *polls = n;
    return r;
}

TEST(TCPSock, FreshSocket) {
    TCPSock s;
    // With no connect started, the poll gives the same code as a failed connect; only the text
    // tells the two apart.
    EXPECT_EQ(s.checkConnection(), VX_NOTOPEN);
    EXPECT_EQ(s.getErrMsg(), "No connect operation is in progress");
    EXPECT_EQ(s.getRemoteIP(), "0.0.0.0");
    EXPECT_FALSE(s.connectionOpen());
    unsigned char b[16];
    EXPECT_EQ(s.recvMessage(b, sizeof b), VX_NOTOPEN);
}

TEST(TCPSock, ConnectToNothingFails) {
    int port = net_test::free_port();
    TCPSock s;
    // Starting succeeds even though nothing listens on the port; the refusal is reported by a
    // later poll.
    ASSERT_TRUE(s.connectToHost("127.0.0.1", port));
    EXPECT_EQ(pollConnect(s), VX_NOTOPEN);
    EXPECT_EQ(s.getErrMsg(),
              "Could not connect to server 127.0.0.1 on port " + std::to_string(port));
    // A failed connect does not make the object fresh again, so another attempt needs a new
    // TCPSock.
    EXPECT_FALSE(s.connectToHost("127.0.0.1", port));
    EXPECT_EQ(s.getErrMsg(), "Socket already opened!");
}

// A name is looked up beside the caller: the connect starts, and the poll
// that finds the lookup failed fails.
TEST(TCPSock, NameThatDoesNotResolve) {
    TCPSock s;
    // The .invalid top-level domain is reserved and never resolves.
    ASSERT_TRUE(s.connectToHost("no-such-host.invalid", 80)) << s.getErrMsg();
    EXPECT_EQ(pollConnect(s), VX_NOTOPEN);
    // Only the prefix is compared, because the rest is the resolver's own wording and differs
    // between systems.
    EXPECT_EQ(s.getErrMsg().rfind("getaddrinfo() failed! ", 0), 0u) << s.getErrMsg();
    // A failure is reported once. After that the socket has no connect in progress, and its text
    // says so.
    EXPECT_EQ(s.checkConnection(), VX_NOTOPEN);
    EXPECT_EQ(s.getErrMsg(), "No connect operation is in progress");
}

using clock_type = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot distort a measured limit.
double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

// Polls every 5 ms until the connect ends or 30 s pass; the longest call
// into the socket in longest_s.
int pollTimed(TCPSock& s, double& longest_s) {
    int r = VX_BUSYUNREACHABLE;
    longest_s = 0;
    for (auto start = clock_type::now(); r == VX_BUSYUNREACHABLE && seconds_since(start) < 30;) {
        const auto call = clock_type::now();
        r = s.checkConnection();
        // Only the call itself is timed; the pause after it would otherwise hide whether a poll
        // blocks.
        longest_s = std::max(longest_s, seconds_since(call));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return r;
}

// A name server that takes the question and never answers holds no call:
// the lookup ends at its bound, in words.
TEST(TCPSock, ANameServerThatNeverAnswersHoldsNoCallAndEndsAtTheBound) {
    // The findings are collected in a string and judged by the parent, so one run can report
    // several deviations. A "SKIP " prefix marks a machine where the silent resolver could not be
    // set up.
    const std::string said = net_test::in_child([]() -> std::string {
        std::string why;
        const int dns = net_test::enter_silent_resolver(why);
        if (dns < 0) return "SKIP " + why;
        TCPSock s;
        // The first limit is for the lookup and the second for the connect, both in milliseconds.
        s.setTimeLimits(1500, 5000);
        const auto start = clock_type::now();
        if (!s.connectToHost("lobby.quillfront.test", 41135))
            return "connectToHost refused: " + s.getErrMsg();
        // Measured apart from the polls, because a lookup done inside connectToHost() would block
        // here and leave the polls fast.
        const double started = seconds_since(start);
        double longest = 0;
        const int r = pollTimed(s, longest);
        const double took = seconds_since(start);
        std::string out;
        if (r != VX_NOTOPEN) out += "the poll gave " + std::to_string(r) + "; ";
        if (s.getErrMsg() != "Name lookup of lobby.quillfront.test gave no answer within 1500 ms")
            out += "its text: " + s.getErrMsg() + "; ";
        if (started > 0.1) out += "connectToHost took " + std::to_string(started) + " s; ";
        if (longest > 0.1) out += "a poll took " + std::to_string(longest) + " s; ";
        // The lower bound allows 50 ms of clock error below 1.5 s. The upper one is generous for a
        // busy machine, yet below the 5 s connect limit, so the lookup limit must have ended it.
        if (took < 1.45 || took > 4) out += "it ended after " + std::to_string(took) + " s; ";
        char question[512];
        // Shows that the question reached this server, so the lookup ended for want of an answer
        // and not for some other reason. MSG_DONTWAIT keeps the check from hanging if nothing
        // came.
        if (recv(dns, question, sizeof question, MSG_DONTWAIT) <= 0)
            out += "the name server was never asked; ";
        // Its thread still waits for the name server; so may seven more,
        // and a ninth lookup is refused rather than piled up.
        std::vector<std::unique_ptr<TCPSock>> more;
        // The first lookup still counts although its socket has given up, so seven more make
        // eight. Here i = 0 is lookup 2 and i = 6 is lookup 8.
        for (int i = 0; i < 7; ++i) {
            more.push_back(std::make_unique<TCPSock>());
            if (!more.back()->connectToHost("lobby.quillfront.test", 41135))
                out += "lookup " + std::to_string(i + 2) + " refused; ";
        }
        TCPSock ninth;
        // Unlike a failed lookup, this refusal comes from connectToHost() itself, with no poll
        // needed.
        if (ninth.connectToHost("lobby.quillfront.test", 41135) ||
            ninth.getErrMsg() != "Name lookup of lobby.quillfront.test not started: 8 earlier "
                                 "ones still wait for the name server")
            out += "the ninth: " + ninth.getErrMsg() + "; ";
        return out;
    });
    if (said.rfind("SKIP ", 0) == 0) GTEST_SKIP() << said;
    EXPECT_EQ(said, "");
}

// A peer whose packets vanish (a cable out): the kernel would try for two
// minutes; the connect ends at its bound, through the engine's options too.
TEST(TCPSock, AConnectWhosePacketsAreDroppedEndsAtItsBound) {
    // Creating a network namespace and adding a packet filter rule both need root.
    if (geteuid() != 0 || std::system("nft --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and nft";
    const std::string said = net_test::in_child([]() -> std::string {
        // A new network namespace starts with its loopback interface down, so nothing could
        // connect until it is brought up.
        if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0)
            return "no network namespace";
        // Opened after unshare(), so that the listener lives in the new namespace, where the rule
        // applies.
        RawListener server;
        const std::string port = std::to_string(server.port());
        // Only the listener's port: the namespace is the test's own.
        if (std::system(("nft add table inet qfcut && nft add chain inet qfcut in "
                         "'{ type filter hook input priority 0 ; }' && "
                         "nft add rule inet qfcut in tcp dport " +
                         port + " drop")
                            .c_str()) != 0)
            return "nft refused the rule";
        std::string out;
        // No limits are set here, so this measures the default of 5 seconds. A dropped packet gets
        // no answer at all, unlike a refused connect, and the polls stay busy until that limit.
        TCPSock s;
        const auto start = clock_type::now();
        if (!s.connectToHost("127.0.0.1", server.port())) return s.getErrMsg();
        double longest = 0;
        const int r = pollTimed(s, longest);
        const double took = seconds_since(start);
        if (r != VX_NOTOPEN) out += "the poll gave " + std::to_string(r) + "; ";
        if (s.getErrMsg() != "Could not connect to server 127.0.0.1 on port " + port +
                                 ": no answer within 5 seconds")
            out += "its text: " + s.getErrMsg() + "; ";
        if (took < 4.95 || took > 7) out += "it ended after " + std::to_string(took) + " s; ";
        if (longest > 0.1) out += "a poll took " + std::to_string(longest) + " s; ";

        VxEngineOptions options;
        // One second instead of the default five: an end before 3 s, as required below, shows that
        // the engine passed the option on to its socket.
        options.connectLimitMs = 1000;
        MosuroEngine e(options);
        if (!e.initialize()) return out + e.getErrMsg();
        const auto again = clock_type::now();
        if (!e.connectToHost("127.0.0.1", server.port())) return out + e.getErrMsg();
        int idx = 0, er = VX_BUSYUNREACHABLE;
        net_test::wait_until([&] { return (er = e.checkConnection(idx)) != VX_BUSYUNREACHABLE; });
        const double engine_took = seconds_since(again);
        // The library's clock reads to the millisecond.
        if (er != VX_NOTOPEN || engine_took < 0.95 || engine_took > 3)
            out += "the engine gave " + std::to_string(er) + " after " +
                   std::to_string(engine_took) + " s: " + e.getErrMsg();
        return out;
    });
    EXPECT_EQ(said, "");
}

TEST(TCPSock, OnlyANumericAddressOfOneMachineIsUnicast) {
    const struct {
        const char* text;
        bool unicast;
    } cases[] = {
        {"127.0.0.1", true},      {"192.168.1.255", true},     {"::1", true},
        {"2001:db8::7", true},    {"::ffff:10.0.0.2", true},   {"", false},
        {"localhost", false},     {"host.example", false},     {"10.0.0", false},
        {"224.0.0.1", false},     {"239.255.255.250", false},  {"255.255.255.255", false},
        {"ff02::1", false},       {"::ffff:224.0.0.9", false}, {"1.2.3.4 ", false},
        {"1.2.3.4:41136", false},
    };
    for (const auto& c : cases) EXPECT_EQ(TCPSock::isUnicastAddress(c.text), c.unicast) << c.text;
    EXPECT_FALSE(TCPSock::isUnicastAddress(std::string("1.2.3.4\0x", 9)));
}

TEST(TCPSock, ConnectsByNameExchangesBytesAndSeesTheClose) {
    RawListener server;
    TCPSock s;
    ASSERT_TRUE(s.connectToHost("localhost", server.port()));
    // Until the connect is done this returns the host as given; afterwards it is the numeric
    // address of the peer.
    EXPECT_EQ(s.getRemoteIP(), "localhost");
    // The connect itself is issued by the first poll.
    ASSERT_EQ(pollConnect(s), 0) << s.getErrMsg();
    RawPeer peer = server.accept_one();
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(s.getRemoteIP(), "127.0.0.1");
    EXPECT_EQ(s.getRemotePort(), server.port());
    EXPECT_TRUE(s.connectionOpen());
    EXPECT_TRUE(fcntl(s.getDescriptor(), F_GETFL) & O_NONBLOCK);

    // The zero byte and 255 show that the length alone decides what is sent, not a terminator or
    // the sign of a char.
    const unsigned char msg[] = {'h', 'i', 0, 255};
    EXPECT_EQ(s.sendMessage(msg, 4), 4);
    EXPECT_EQ(peer.recv_exact(4), std::string("hi\0\xff", 4));

    unsigned char buf[64];
    // An open connection with nothing to read gives the busy code, which a caller must keep apart
    // from VX_NOTOPEN, the sign of a closed one.
    EXPECT_EQ(s.recvMessage(buf, sizeof buf), VX_BUSYUNREACHABLE);
    peer.send_bytes("pong");
    int n = 0;
    net_test::wait_until([&] { return (n = s.recvMessage(buf, sizeof buf)) > 0; });
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size_t(n)), "pong");

    peer.close_now();
    // The peer's close is noticed by a receive. From then on the socket counts as closed: sends
    // fail too and the descriptor is -1.
    net_test::wait_until([&] { return s.recvMessage(buf, sizeof buf) == VX_NOTOPEN; });
    EXPECT_FALSE(s.connectionOpen());
    EXPECT_EQ(s.recvMessage(buf, sizeof buf), VX_NOTOPEN);
    EXPECT_EQ(s.sendMessage(msg, 4), VX_NOTOPEN);
    EXPECT_EQ(s.getDescriptor(), -1);
}

TEST(TCPSock, SendToAPeerThatResetLeavesTheProcessAlive) {
    RawListener server;
    TCPSock s;
    ASSERT_TRUE(s.connectToHost("127.0.0.1", server.port()));
    ASSERT_EQ(pollConnect(s), 0);
    RawPeer peer = server.accept_one();
    peer.reset();
    std::vector<unsigned char> chunk(4096, 'x');
    int r = 0;
    // Without MSG_NOSIGNAL the second send would raise SIGPIPE and end us.
    ASSERT_TRUE(net_test::wait_until([&] {
        // Sends can still be accepted until the reset has arrived, so the test repeats until one
        // fails. That failure also closes the connection on this side.
        r = s.sendMessage(chunk.data(), int(chunk.size()));
        return r == VX_NOTOPEN;
    }));
    EXPECT_FALSE(s.connectionOpen());
}

TEST(TCPSock, KeepAliveSetsItsProbesAndTheTimeForUnacknowledgedBytes) {
    RawListener server;
    TCPSock s;
    ASSERT_TRUE(s.connectToHost("127.0.0.1", server.port()));
    ASSERT_EQ(pollConnect(s), 0);
    ASSERT_TRUE(s.setKeepAlive(30, 5, 3));
    // The last value is derived from the three arguments: 30 s idle plus 3 probes 5 s apart is 45
    // s, given to the kernel as 45000 ms. Unacknowledged data thus fails after the same time as a
    // silent idle peer.
    const struct {
        int level, name, value;
    } expected[] = {{SOL_SOCKET, SO_KEEPALIVE, 1},
                    {IPPROTO_TCP, TCP_KEEPIDLE, 30},
                    {IPPROTO_TCP, TCP_KEEPINTVL, 5},
                    {IPPROTO_TCP, TCP_KEEPCNT, 3},
                    {IPPROTO_TCP, TCP_USER_TIMEOUT, 45000}};
    for (const auto& e : expected) {
        int v = -1;
        socklen_t len = sizeof v;
        ASSERT_EQ(getsockopt(s.getDescriptor(), e.level, e.name, &v, &len), 0);
        EXPECT_EQ(v, e.value) << e.name;
    }
    EXPECT_FALSE(s.setKeepAlive(0, 5, 3)); // the system takes no idle time of 0
    EXPECT_NE(s.getErrMsg().find("TCP_KEEPIDLE"), std::string::npos) << s.getErrMsg();
}

TEST(TCPSock, UseExistingOnlyOnAFreshSocket) {
    TCPSock closed;
    // Closing a socket that was never opened still ends its fresh state, so it cannot adopt a
    // descriptor afterwards.
    closed.closeSocket();
    EXPECT_FALSE(closed.useExisting("127.0.0.1", 1, 99));
    EXPECT_EQ(closed.getErrMsg(), "socket already open!");
}

TEST(TCPSock, BadChunkSizeIsAnInternalFailure) {
    TCPSock s;
    unsigned char b[1];
    testing::internal::CaptureStdout();
    // Sizes are checked before the state of the socket: this one was never opened, yet the calls
    // throw instead of returning VX_NOTOPEN. That is also why the one-byte buffer is never
    // overrun.
    EXPECT_THROW(s.sendMessage(b, 0), int);
    EXPECT_THROW(s.recvMessage(b, 65536), int);
    // With two buffers the sum counts: 1 + 65535 is 65536, one more than a call may take. A second
    // buffer of size 0 is refused as well.
    EXPECT_THROW(s.recvMessage(b, 1, b, 65535), int);
    EXPECT_THROW(s.recvMessage(b, 1, b, 0), int);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("TCPSock::sendMessage(): invalid bufferSize"), std::string::npos);
    EXPECT_NE(out.find("TCPSock::recvMessage() invalid bufferSize"), std::string::npos);
}

TEST(TCPListen, AcceptsAndRefusesASecondBind) {
    int port = net_test::free_port();
    TCPListen l;
    ASSERT_TRUE(l.initServer(port)) << l.getErrMsg();
    EXPECT_FALSE(l.initServer(port));
    EXPECT_EQ(l.getErrMsg(), "Listen socket already opened!");

    TCPListen other;
    // The port is still held by the first listener, so binding it from a second object must fail.
    EXPECT_FALSE(other.initServer(port));
    EXPECT_EQ(other.getErrMsg(), "Couldn't bind socket to port " + std::to_string(port));

    bool ok = false;
    // A null socket with ok true means that nobody is waiting, which is not an error.
    EXPECT_EQ(l.acceptConnection(ok), nullptr);
    EXPECT_TRUE(ok);

    RawPeer client = RawPeer::connect_to(port);
    ASSERT_TRUE(client.ok());
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // The kernel chose the client's port, so it is read back here to compare with what the
    // accepting side reports. It is stored in network byte order, hence ntohs() below.
    getsockname(client.fd(), reinterpret_cast<sockaddr*>(&local), &len);
    std::unique_ptr<TCPSock> s;
    net_test::wait_until([&] { return (s = l.acceptConnection(ok)) != nullptr; });
    ASSERT_TRUE(s);
    EXPECT_TRUE(ok);
    EXPECT_EQ(s->getRemoteIP(), "127.0.0.1");
    EXPECT_EQ(s->getRemotePort(), ntohs(local.sin_port));
    EXPECT_TRUE(fcntl(s->getDescriptor(), F_GETFL) & O_NONBLOCK);
}

// Nagle would hold a second write until the first is acknowledged, up to
// the peer's delayed acknowledgement: off on both kinds of socket.
TEST(TCPSock, MadeAndAcceptedSocketsSendWithoutNagle) {
    int port = net_test::free_port();
    TCPListen l;
    ASSERT_TRUE(l.initServer(port)) << l.getErrMsg();
    TCPSock made;
    ASSERT_TRUE(made.connectToHost("127.0.0.1", port));
    ASSERT_EQ(pollConnect(made), 0);
    bool ok = false;
    std::unique_ptr<TCPSock> accepted;
    ASSERT_TRUE(
        net_test::wait_until([&] { return (accepted = l.acceptConnection(ok)) != nullptr; }));
    // TCP_NODELAY affects only what its own end sends, so both ends of the connection are checked.
    for (int fd : {made.getDescriptor(), accepted->getDescriptor()}) {
        int v = 0;
        socklen_t len = sizeof v;
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, &len), 0);
        EXPECT_NE(v, 0) << fd;
    }
}

TEST(TCPListen, PortCanBeListenedOnAgainAtOnce) {
    int port = net_test::free_port();
    {
        TCPListen l;
        ASSERT_TRUE(l.initServer(port));
        RawPeer c = RawPeer::connect_to(port);
        bool ok;
        // Declared last and so destroyed first: the accepted end closes before the client, which
        // leaves the listening port in TIME_WAIT. Without address reuse, the second bind would
        // then fail.
        std::unique_ptr<TCPSock> s;
        net_test::wait_until([&] { return (s = l.acceptConnection(ok)) != nullptr; });
    }
    TCPListen again;
    EXPECT_TRUE(again.initServer(port)) << again.getErrMsg();
}

TEST(PollingConnect, HandsTheConnectionToAFreeSlot) {
    NetworkEngine engine;
    // A single slot makes the second connection below run out of room.
    ASSERT_TRUE(engine.setMaxConnections(1));
    ASSERT_TRUE(engine.initialize());
    RawListener server;

    PollingConnect pc;
    EXPECT_EQ(pc.checkConnection(), VX_NOTOPEN);
    EXPECT_EQ(pc.getErrMsg(),
              "This PollingConnect isn't handling a connection - use connectToHost()");

    ASSERT_TRUE(pc.connectToHost("127.0.0.1", server.port(), engine));
    // One object handles one connect at a time. It must finish or be cancelled before the next can
    // start.
    EXPECT_FALSE(pc.connectToHost("127.0.0.1", server.port(), engine));
    EXPECT_EQ(pc.getErrMsg(), "This object is already handling a connect");
    int slot = VX_BUSYUNREACHABLE;
    net_test::wait_until([&] { return (slot = pc.checkConnection()) != VX_BUSYUNREACHABLE; });
    // Here 0 is the slot index, not a success code; with one slot it is the only index possible.
    EXPECT_EQ(slot, 0);
    EXPECT_TRUE(engine.isConnected(0));
    // Kept in scope so that this peer stays connected and the slot stays occupied for the next
    // step.
    RawPeer first = server.accept_one();

    // The one slot is busy: the next connection is closed and refused.
    ASSERT_TRUE(pc.connectToHost("127.0.0.1", server.port(), engine));
    net_test::wait_until([&] { return (slot = pc.checkConnection()) != VX_BUSYUNREACHABLE; });
    EXPECT_EQ(slot, VX_NOTOPEN);
    EXPECT_EQ(pc.getErrMsg(), "Would exceed the maximum number of connections.");
    // The TCP connect itself succeeded, so the listener has a connection to accept. The refusal
    // came only when no slot was free, and the peer sees it as a close.
    RawPeer second = server.accept_one();
    EXPECT_TRUE(second.wait_closed());
    EXPECT_TRUE(pc.getIsIdle());

    ASSERT_TRUE(pc.connectToHost("127.0.0.1", server.port(), engine));
    // Cancelling before any poll makes the object idle at once.
    pc.cancel();
    EXPECT_TRUE(pc.getIsIdle());
}

TEST(PollingConnect, FailedConnectIsReportedAndIdle) {
    NetworkEngine engine;
    ASSERT_TRUE(engine.initialize());
    int port = net_test::free_port();
    PollingConnect pc;
    ASSERT_TRUE(pc.connectToHost("127.0.0.1", port, engine));
    int r = VX_BUSYUNREACHABLE;
    net_test::wait_until([&] { return (r = pc.checkConnection()) != VX_BUSYUNREACHABLE; });
    EXPECT_EQ(r, VX_NOTOPEN);
    EXPECT_EQ(pc.getErrMsg(),
              "Could not connect to server 127.0.0.1 on port " + std::to_string(port));
    // Unlike a TCPSock, this object can be used again after a failure, as the next connect shows.
    EXPECT_TRUE(pc.getIsIdle());
    // A name fails when its lookup does, in a poll.
    ASSERT_TRUE(pc.connectToHost("no-such-host.invalid", 1, engine));
    net_test::wait_until([&] { return (r = pc.checkConnection()) != VX_BUSYUNREACHABLE; });
    EXPECT_EQ(r, VX_NOTOPEN);
    EXPECT_EQ(pc.getErrMsg().rfind("getaddrinfo() failed! ", 0), 0u) << pc.getErrMsg();
    EXPECT_TRUE(pc.getIsIdle());
}

// Connections that arrive faster than the listener takes them wait in the
// kernel's queue; a short queue drops their SYNs and costs each a one-second
// retry. A burst of 64 completes at once with the default backlog.
TEST(TCPListen, ABurstOfConnectsWaitsInTheBacklog) {
    int port = net_test::free_port();
    TCPListen l;
    ASSERT_TRUE(l.initServer(port)) << l.getErrMsg();
    std::vector<int> fds;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    for (int i = 0; i < 64; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // The socket is non-blocking, so this normally returns before the connect is done; its
        // outcome is checked below.
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fds.push_back(fd);
    }
    // Nobody accepts: every connect must still complete from the queue.
    int connected = 0;
    net_test::wait_until(
        [&] {
            // Counted afresh on each poll, or sockets already connected would be added again.
            connected = 0;
            for (int fd : fds) {
                pollfd p{fd, POLLOUT, 0};
                int err = 0;
                socklen_t len = sizeof err;
                // A failed connect also makes a socket writable, so SO_ERROR must be 0 as well
                // before it counts as connected.
                if (poll(&p, 1, 0) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
                    err == 0)
                    ++connected;
            }
            return connected == 64;
        },
        500);
    EXPECT_EQ(connected, 64);
    for (int fd : fds) close(fd);
}

} // namespace
