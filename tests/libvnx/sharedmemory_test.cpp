#include "libvnx/mosuro/lowlevel/SharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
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
        EXPECT_TRUE(m.getClientIsNew(i));
        EXPECT_FALSE(m.getClientIsNew(i)); // disarmed by the query
        EXPECT_TRUE(m.isThreadAvailable(i));
        EXPECT_FALSE(m.isThreadAvailable(i)); // claimed
    }
    EXPECT_THROW(m.theClientsNULL(6), std::out_of_range);
    m.setClientIsNew(2, true);
    EXPECT_TRUE(m.getClientIsNew(2));
}

TEST(SharedMemory, ASlotIsClaimedByExactlyOneThread) {
    for (int round = 0; round < 200; ++round) {
        SharedMemory m;
        m.setMaxConnections(1);
        m.initialize();
        std::atomic<int> winners{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                while (!go) {
                }
                if (m.isThreadAvailable(0)) ++winners;
            });
        go = true;
        for (auto& t : threads) t.join();
        ASSERT_EQ(winners, 1);
    }
}

TEST(SharedMemory, SendBufferChunksKeepTheStreamOrder) {
    SharedMemory m;
    m.setMaxConnections(1);
    m.initialize();
    VxBytes data;
    for (int i = 0; i < 10000; ++i) data.appendByte(uint8_t(i));
    ASSERT_TRUE(m.sendBufferAddData(0, &data));
    std::vector<unsigned char> out(4096);
    int n = 0;
    EXPECT_TRUE(m.fillOutputBuffer(0, n, out.data()));
    EXPECT_EQ(n, 4096);
    EXPECT_EQ(out[4095], uint8_t(4095));
    m.removeSentBytes(0, 4096);
    EXPECT_EQ(m.sendBufferGetSize(0), 5904u);
    EXPECT_TRUE(m.fillOutputBuffer(0, n, out.data()));
    EXPECT_EQ(out[0], uint8_t(4096));

    testing::internal::CaptureStdout();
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
    for (uint64_t cap : {SharedMemory::SEND_BUFFER_CAP, uint64_t(16) << 20}) {
        m.sendBufferClearData(0);
        m.setSendCap(cap);
        for (uint64_t i = 0; i < cap >> 20; ++i) ASSERT_TRUE(m.sendBufferAddData(0, &mib));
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
    m.recvBufferGetData(0, part, 100);
    ASSERT_EQ(part.size(), 10u);
    EXPECT_EQ(part.getByte(4), 5);
    EXPECT_EQ(part.getByte(9), 10);
    EXPECT_EQ(m.recvBufferGetSize(0), 0u);
    m.recvBufferAddData(0, bytes, 3);
    m.recvBufferClearData(0);
    EXPECT_EQ(m.recvBufferGetSize(0), 0u);
}

TEST(SharedMemory, ReceiveBudget) {
    // No socket in the slot: a read that is allowed reaches the (missing)
    // socket and reports it; one that is not allowed is never attempted.
    SharedMemory m;
    m.setMaxConnections(1);
    m.initialize();
    unsigned char buf[4096];
    m.setRecvRate(0);
    EXPECT_EQ(m.recvMessage(0, buf, 1u << 30), VX_NOTOPEN);
    m.setRecvRate(1024);
    EXPECT_EQ(m.recvMessage(0, buf, 1000), 0); // 24 bytes left: below 128
    EXPECT_EQ(m.recvMessage(0, buf, 1024), 0);
    EXPECT_EQ(m.recvMessage(0, buf, 896), VX_NOTOPEN); // exactly 128 left
}

TEST(SharedMemory, ListenerErrorAndDisconnectFlags) {
    SharedMemory m;
    EXPECT_EQ(m.getListenErr(), "AllOK");
    m.setListenErr("bad");
    EXPECT_EQ(m.getListenErr(), "bad");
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
