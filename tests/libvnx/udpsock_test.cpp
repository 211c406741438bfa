/*
 * Runs UDPSock over the loopback and checks return codes, error texts and the data handed back,
 * from refusals on a closed socket to truncated datagrams and failed opens. Tests get their
 * sockets through openOnFreePort. They receive through recvWithin, which polls because recvData
 * reports VX_BUSYUNREACHABLE while nothing has arrived.
 */
#include "libvnx/mosuro/lowlevel/UDPSock.h"

#include "net_testutil.h"

#include <gtest/gtest.h>

namespace {

int openOnFreePort(UDPSock& s) {
    // Another process can take the port between the moment it was found free and the bind, so a
    // failed open tries a new port. After five failures the test is marked failed and -1 returned.
    for (int tries = 0; tries < 5; ++tries) {
        int port = net_test::free_port(SOCK_DGRAM);
        if (s.openSocket(port)) return port;
    }
    ADD_FAILURE() << s.getErrMsg();
    return -1;
}

int recvWithin(UDPSock& s, std::string& ip, int& port, VxBytes& data) {
    // The lambda leaves its last result in r, so a timeout returns VX_BUSYUNREACHABLE, while any
    // other code, errors included, ends the wait at once.
    int r = VX_BUSYUNREACHABLE;
    net_test::wait_until([&] { return (r = s.recvData(ip, port, data)) != VX_BUSYUNREACHABLE; },
                         2000);
    return r;
}

TEST(UDPSock, ClosedSocketRefuses) {
    UDPSock s;
    VxBytes b;
    // This byte must be gone after the refused receive, which shows that recvData empties its
    // output even when it fails.
    b.appendByte(1);
    std::string ip = "x";
    int port = 7;
    EXPECT_EQ(s.sendData("127.0.0.1", 1, b), VX_NOTOPEN);
    EXPECT_EQ(s.getErrMsg(), "The socket isn't open");
    EXPECT_EQ(s.recvData(ip, port, b), VX_NOTOPEN);
    EXPECT_EQ(b.size(), 0u);
}

TEST(UDPSock, DatagramsTravelWholeAndCut) {
    UDPSock a, b;
    int portA = openOnFreePort(a);
    int portB = openOnFreePort(b);
    std::string ip;
    int port = 0;
    VxBytes got;
    got.appendByte(9);
    EXPECT_EQ(b.recvData(ip, port, got), VX_BUSYUNREACHABLE);
    EXPECT_EQ(got.size(), 0u);

    VxBytes msg;
    msg.appendString("datagram");
    EXPECT_EQ(a.sendData("127.0.0.1", portB, msg), 8);
    EXPECT_EQ(recvWithin(b, ip, port, got), 8);
    EXPECT_EQ(got.getAsString(), "datagram");
    EXPECT_EQ(ip, "127.0.0.1");
    EXPECT_EQ(port, portA);

    // An empty datagram: 0, nothing, sender untouched, socket still open.
    ip = "unchanged";
    EXPECT_EQ(a.sendData("127.0.0.1", portB, VxBytes()), 0);
    EXPECT_EQ(recvWithin(b, ip, port, got), 0);
    EXPECT_EQ(ip, "unchanged");
    EXPECT_EQ(a.sendData("127.0.0.1", portB, msg), 8);
    EXPECT_EQ(recvWithin(b, ip, port, got), 8);

    VxBytes big;
    big.appendString(std::string(5000, 'u'));
    // The 5000 bytes are cut to 4096, the default buffer size, and sendData returns the count
    // after the cut.
    EXPECT_EQ(a.sendData("127.0.0.1", portB, big), 4096);
    EXPECT_EQ(recvWithin(b, ip, port, got), 4096);
}

TEST(UDPSock, OpeningFailures) {
    UDPSock a, b;
    int port = openOnFreePort(a);
    EXPECT_FALSE(b.openSocket(port));
    EXPECT_EQ(b.getErrMsg(), "bind() failed on port " + std::to_string(port));
    EXPECT_FALSE(b.isOpen());
    // Opening an open socket fails and also closes it, which frees the port for the last open
    // below.
    EXPECT_FALSE(a.openSocket(port));
    EXPECT_EQ(a.getErrMsg(), "This UDPSock is already open");
    EXPECT_FALSE(a.isOpen());
    // Closed again, it can be opened again.
    EXPECT_TRUE(a.openSocket(port)) << a.getErrMsg();
}

TEST(UDPSock, AddressesAndBroadcast) {
    UDPSock a;
    openOnFreePort(a);
    VxBytes msg;
    msg.appendString("hi");
    EXPECT_EQ(a.sendData("no-such-host.invalid", 5, msg), VX_INVALIDADDR);
    // Only the start is compared, because the resolver's own text follows it.
    EXPECT_EQ(a.getErrMsg().rfind("getaddrinfo() failed! ", 0), 0u);
    EXPECT_TRUE(a.isOpen());
    // Broadcasting is enabled; a missing route only loses the datagram.
    int r = a.sendData("255.255.255.255", net_test::free_port(SOCK_DGRAM), msg);
    EXPECT_TRUE(r == 2 || r == VX_BUSYUNREACHABLE) << r;
    EXPECT_TRUE(a.isOpen());
}

TEST(UDPSock, BufferSizeIsClamped) {
    UDPSock s;
    EXPECT_EQ(s.getBufferSize(), 4096);
    s.setBufferSize(70000);
    EXPECT_EQ(s.getBufferSize(), 65535);
    s.setBufferSize(1000);
    EXPECT_EQ(s.getBufferSize(), 1000);
}

} // namespace
