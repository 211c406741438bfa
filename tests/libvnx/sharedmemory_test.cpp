/*
 * Drives the per-slot state of SharedMemory: claim and new-client flags, send and receive buffers,
 * the read budget and the disconnect flag. Each test builds its own object and calls initialize()
 * before it uses a slot; where it picks the slot count, setMaxConnections() comes first. Outgoing
 * bytes are added, copied out by fillOutputBuffer() and dropped by removeSentBytes(). Incoming
 * bytes come from recvBufferAddData() or, in one test, straight from a loopback socket.
 */
#include "libvnx/mosuro/lowlevel/SharedMemory.h"
#include "libvnx/mosuro/lowlevel/TCPSock.h"

#include "net_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sys/ioctl.h>
#include <thread>

using libvnx::SharedMemory;

namespace {

TEST(SharedMemory, InitializeMakesFreeEmptySlots) {
    SharedMemory m;
    m.setMaxConnections(6);
    m.initialize();
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(m.theClientsNULL(i));
        EXPECT_EQ(m.sendBufferGetSize(i), 0u);
        EXPECT_EQ(m.recvBufferGetSize(i), 0u);
        EXPECT_FALSE(m.checkDisconnect(i));
        EXPECT_FALSE(m.connectionIsOpen(i));
        // Both queries below change the flag they read, so the order of each pair matters: the
        // first call gets true and leaves false for the second.
        EXPECT_TRUE(m.getClientIsNew(i));
        EXPECT_FALSE(m.getClientIsNew(i)); // disarmed by the query
        EXPECT_TRUE(m.isThreadAvailable(i));
        EXPECT_FALSE(m.isThreadAvailable(i)); // claimed
    }
    // Six slots have indexes 0 to 5, so 6 is the first one out of range.
    EXPECT_THROW(m.theClientsNULL(6), std::out_of_range);
    m.setClientIsNew(2, true);
    EXPECT_TRUE(m.getClientIsNew(2));
}

TEST(SharedMemory, ASlotIsClaimedByExactlyOneThread) {
    // A double claim would depend on timing, hence many rounds. Each needs a new object, because
    // the claim from the round before still stands.
    for (int round = 0; round < 200; ++round) {
        SharedMemory m;
        m.setMaxConnections(1);
        m.initialize();
        std::atomic<int> winners{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                // Spinning, not sleeping, lets the threads leave the gate close together, so their
                // claims overlap.
                while (!go) {
                }
                if (m.isThreadAvailable(0)) ++winners;
            });
        go = true;
        // The threads hold references to this round's locals, so they must end before those go out
        // of scope.
        for (auto& t : threads) t.join();
        ASSERT_EQ(winners, 1);
    }
}

TEST(SharedMemory, SendBufferChunksKeepTheStreamOrder) {
    SharedMemory m;
    m.setMaxConnections(1);
    m.initialize();
    VxBytes data;
    // The value wraps every 256 bytes: byte 4095 is 255 and byte 4096 is 0, so a chunk that starts
    // one byte off shows.
    for (int i = 0; i < 10000; ++i) data.appendByte(uint8_t(i));
    ASSERT_TRUE(m.sendBufferAddData(0, &data));
    std::vector<unsigned char> out(4096);
    int n = 0;
    EXPECT_TRUE(m.fillOutputBuffer(0, n, out.data()));
    EXPECT_EQ(n, 4096);
    EXPECT_EQ(out[4095], uint8_t(4095));
    // Filling only copies; the bytes leave the buffer here. 10000 - 4096 = 5904 remain, and the
    // next fill starts at old byte 4096.
    m.removeSentBytes(0, 4096);
    EXPECT_EQ(m.sendBufferGetSize(0), 5904u);
    EXPECT_TRUE(m.fillOutputBuffer(0, n, out.data()));
    EXPECT_EQ(out[0], uint8_t(4096));

    testing::internal::CaptureStdout();
    // Only 5904 bytes are held, so removing 6000 breaks the method's precondition: it prints its
    // name to stdout and throws an int.
    EXPECT_THROW(m.removeSentBytes(0, 6000), int);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SharedMemory::removeSentBytes()"),
              std::string::npos);
    m.sendBufferClearData(0);
    EXPECT_FALSE(m.fillOutputBuffer(0, n, out.data()));
    EXPECT_EQ(n, 0);
}

TEST(SharedMemory, SendBufferIsCapped) {
    SharedMemory m;
    m.setMaxConnections(1);
    m.initialize();
    EXPECT_EQ(m.getSendCap(), SharedMemory::SEND_BUFFER_CAP);
    VxBytes mib;
    std::string block(1024 * 1024, 'x');
    mib.appendString(block);
    VxBytes one;
    one.appendByte(1);
    // The fill counts in MiB: a cap of 16 << 20 takes 16 blocks. The second pass shows that
    // setSendCap() replaces the default.
    for (uint64_t cap : {SharedMemory::SEND_BUFFER_CAP, uint64_t(16) << 20}) {
        m.sendBufferClearData(0);
        m.setSendCap(cap);
        for (uint64_t i = 0; i < cap >> 20; ++i) ASSERT_TRUE(m.sendBufferAddData(0, &mib));
        // The cap is inclusive: a buffer may reach it exactly, but one more byte is refused. A
        // refused add, plain or framed, leaves the size unchanged.
        EXPECT_FALSE(m.sendBufferAddData(0, &one));
        EXPECT_FALSE(m.sendBufferAddFrame(0, one, VxBytes()));
        EXPECT_EQ(m.sendBufferGetSize(0), cap);
    }
}

TEST(SharedMemory, ReceivedBytesMoveToTheCaller) {
    SharedMemory m;
    m.setMaxConnections(1);
    m.initialize();
    const unsigned char bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    m.recvBufferAddData(0, bytes, 10);
    // Zero and negative lengths add nothing, which is why 11 bytes come out below: the 99 already
    // there plus ten received.
    m.recvBufferAddData(0, bytes, 0);
    m.recvBufferAddData(0, bytes, -4);
    VxBytes out;
    out.appendByte(99);
    m.recvBufferGetData(0, &out);
    EXPECT_EQ(out.size(), 11u);
    EXPECT_EQ(out.getByte(1), 1);
    EXPECT_EQ(m.recvBufferGetSize(0), 0u);

    // Taken a part at a time, the count of what is held follows each take,
    // and the caller's poll, which looks at it first, finds the rest.
    m.recvBufferAddData(0, bytes, 10);
    VxBytes part;
    m.recvBufferGetData(0, part, 4);
    EXPECT_EQ(part.size(), 4u);
    EXPECT_EQ(m.recvBufferGetSize(0), 6u);
    // Asking for more than is held gives what there is: the 6 left over go behind the first 4, so
    // index 4 holds the value 5.
    m.recvBufferGetData(0, part, 100);
    ASSERT_EQ(part.size(), 10u);
    EXPECT_EQ(part.getByte(4), 5);
    EXPECT_EQ(part.getByte(9), 10);
    EXPECT_EQ(m.recvBufferGetSize(0), 0u);
    m.recvBufferAddData(0, bytes, 3);
    m.recvBufferClearData(0);
    EXPECT_EQ(m.recvBufferGetSize(0), 0u);
}

// With nothing received, the caller reads the socket itself: into its
// buffer's own block when the buffer is empty and the block's size is in
// range, with what overflows the block taken by the same call; otherwise
// through a chunk. Either way the bytes come whole and in order.
TEST(SharedMemory, ACallersReadTakesEveryByteInOrderInPlaceOrNot) {
    net_test::RawListener server;
    auto sock = std::make_unique<libvnx::TCPSock>();
    ASSERT_TRUE(sock->connectToHost("127.0.0.1", server.port()));
    ASSERT_TRUE(
        net_test::wait_until([&] { return sock->checkConnection() != VX_BUSYUNREACHABLE; }));
    ASSERT_TRUE(sock->connectionOpen());
    net_test::RawPeer peer = server.accept_one();
    ASSERT_TRUE(peer.ok());
    // Read before the socket is moved into the slot, since the pointer is empty afterwards and the
    // wait below needs the descriptor.
    const int fd = sock->getDescriptor();
    SharedMemory m;
    m.setMaxConnections(1);
    m.setTimeoutSeconds(0); // the caller reads only without an idle time-out
    m.initialize();
    m.setTheClients(0, std::move(sock));

    const unsigned long lo = SharedMemory::IN_PLACE_MIN, hi = SharedMemory::IN_PLACE_MAX;
    const struct {
        const char* what;
        unsigned long block; // the empty buffer's block
        std::string held;    // bytes already in the buffer
        // One call takes at most maxBytes; the rest stays queued. With 5 * lo sent and a limit of
        // lo + 1, 4 * lo - 1 bytes are left for later reads.
        unsigned long sent, maxBytes;
    } cases[] = {
        {"fits the block", 2 * lo, "", lo + 7, 65535},
        {"fills the block exactly", 2 * lo, "", 2 * lo, 65535},
        {"overflows the block", 2 * lo, "", 5 * lo + 3, 65535},
        {"is cut to less than the block", 2 * lo, "", 5 * lo, lo + 1},
        {"overflows the largest block", hi, "", 3 * hi, 65535},
        {"meets a block too small", lo - 1, "", 3 * lo, 65535},
        {"meets a block too large", 2 * hi, "", 4 * hi, 65535},
        {"is cut by a large block's limit", 2 * hi, "", 4 * hi, hi},
        {"joins bytes already held", 4 * lo, "ab", lo + 5, 65535},
        {"finds nothing", 2 * lo, "", 0, 65535},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string sent;
        // round grows with each byte, so neighbouring values differ by 8 modulo 251, and lost or
        // swapped bytes change the string.
        for (unsigned long i = 0; i < c.sent; ++i) sent.push_back(char((i * 7 + ++round) % 251));
        if (!sent.empty()) {
            ASSERT_TRUE(peer.send_bytes(sent));
        }
        // All of it waits in the socket, so one read takes what its room allows.
        ASSERT_TRUE(net_test::wait_until([&] {
            int queued = 0;
            // FIONREAD reports how many bytes are queued without taking them.
            return ioctl(fd, FIONREAD, &queued) == 0 &&
                   static_cast<unsigned long>(queued) >= c.sent;
        }));
        VxBytes b;
        b.appendString(std::string(c.block, 'z'));
        // Clearing drops the contents but must keep the block, which the reserved() check
        // confirms; otherwise a case would not test the size it names.
        b.clear();
        b.appendString(c.held);
        ASSERT_GE(b.reserved(), c.block);
        m.recvBufferGetData(0, b, c.maxBytes);
        const unsigned long first = std::min<unsigned long>(c.sent, c.maxBytes);
        EXPECT_EQ(b.getAsString(), c.held + sent.substr(0, first));

        std::string rest;
        ASSERT_TRUE(net_test::wait_until([&] {
            VxBytes more;
            // Drains what the limit left behind, so that the next case starts with an empty
            // socket. With nothing left over, one poll ends the wait and rest must stay empty.
            m.recvBufferGetData(0, more, 65535);
            rest += more.getAsString();
            return rest.size() >= c.sent - first;
        }));
        EXPECT_EQ(rest, sent.substr(first));
    }
    EXPECT_TRUE(m.connectionIsOpen(0));
}

TEST(SharedMemory, ReceiveBudget) {
    // No socket in the slot: a read that is allowed reaches the (missing)
    // socket and reports it; one that is not allowed is never attempted.
    SharedMemory m;
    m.setMaxConnections(1);
    m.initialize();
    unsigned char buf[4096];
    m.setRecvRate(0);
    // A rate of 0 means no limit, so even a count of 1 << 30 does not stop the read.
    EXPECT_EQ(m.recvMessage(0, buf, 1u << 30), VX_NOTOPEN);
    m.setRecvRate(1024);
    EXPECT_EQ(m.recvMessage(0, buf, 1000), 0); // 24 bytes left: below 128
    EXPECT_EQ(m.recvMessage(0, buf, 1024), 0);
    // The boundary is inclusive: 1024 - 896 leaves 128, which is enough to try.
    EXPECT_EQ(m.recvMessage(0, buf, 896), VX_NOTOPEN); // exactly 128 left
}

TEST(SharedMemory, ListenerErrorAndDisconnectFlags) {
    SharedMemory m;
    EXPECT_EQ(m.getListenErr(), "AllOK");
    m.setListenErr("bad");
    EXPECT_EQ(m.getListenErr(), "bad");
    // These are the defaults, readable before initialize(). The 8 default slots make index 3 valid
    // below.
    EXPECT_EQ(m.getTcpListenerStatus(), libvnx::VX_NOT_RUNNING);
    EXPECT_EQ(m.getBufferSize(), 4096);
    EXPECT_EQ(m.getMaxConnections(), 8);
    EXPECT_EQ(m.getTimeoutSeconds(), 60);
    m.initialize();
    m.disconnectThread(3);
    EXPECT_TRUE(m.checkDisconnect(3));
    m.resetDisconnect(3);
    EXPECT_FALSE(m.checkDisconnect(3));
}

} // namespace
