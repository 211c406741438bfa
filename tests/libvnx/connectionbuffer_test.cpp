#include "libvnx/mosuro/ConnectionBuffer.h"
#include "libvnx/mosuro/lowlevel/LogWriter.h"

#include "net_testutil.h"

#include <gtest/gtest.h>

using libvnx::ConnectionBuffer;
using libvnx::LogWriter;

namespace {

std::unique_ptr<VxBytes> msg(size_t n, char fill = 'm') {
    auto b = std::make_unique<VxBytes>();
    b->appendString(std::string(n, fill));
    return b;
}

TEST(ConnectionBuffer, LimitCountsBodiesAndAPerMessageOverhead) {
    LogWriter log;
    log.displayLogEvents();
    ConnectionBuffer store(&log, 1);
    const size_t exact = 1024 - ConnectionBuffer::MESSAGE_OVERHEAD;
    EXPECT_TRUE(store.storeMessage(msg(exact), 0)); // an exact fit is stored
    EXPECT_EQ(store.getBufferSize(), 1024);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.storeMessage(msg(0), 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Discarding a received message because of insufficient buffer space.\n"
              "Max buffer size is 1024 bytes. Stored messages are 1024 bytes.\n");
    EXPECT_EQ(store.getMessage(0)->size(), exact);
    EXPECT_EQ(store.getMessage(0), nullptr);
    EXPECT_EQ(store.getBufferSize(), 0);

    // Empty messages are stored and returned, and cannot grow it without bound.
    int stored = 0;
    while (store.storeMessage(msg(0), 5) && stored < 1000) ++stored;
    EXPECT_EQ(stored, 1024 / ConnectionBuffer::MESSAGE_OVERHEAD);
    EXPECT_EQ(store.getMessage(5)->size(), 0u);
}

TEST(ConnectionBuffer, AnEmptyStoreTakesAnApplicationMessageLargerThanItsLimit) {
    ConnectionBuffer store(nullptr, 64);
    EXPECT_TRUE(store.fits(65535));
    EXPECT_TRUE(store.storeMessage(msg(65535), 0));
    EXPECT_FALSE(store.fits(0)); // not while it holds anything
    EXPECT_FALSE(store.storeMessage(msg(1), 0));
    EXPECT_EQ(store.getMessage(0)->size(), 65535u);
}

// Messages of a module nobody reads must never take the room the
// application's next message waits for: that connection would stop for good.
TEST(ConnectionBuffer, OtherModulesKeepToALimitOfTheirOwn) {
    LogWriter log;
    log.displayLogEvents();
    ConnectionBuffer store(&log, 1);
    // Larger than the limit: refused and logged, even by an empty store.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.fits(5000, 4));
    EXPECT_FALSE(store.storeMessage(msg(5000), 4));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Discarding a received message because of insufficient buffer space.\n"
              "Max buffer size is 1024 bytes. Stored messages are 0 bytes.\n");
    EXPECT_EQ(store.getBufferSize(), 0);
    EXPECT_EQ(store.getMessage(4), nullptr);

    // Other modules filled to the limit leave the application's share whole.
    const size_t exact = 1024 - ConnectionBuffer::MESSAGE_OVERHEAD;
    EXPECT_TRUE(store.storeMessage(msg(exact), 3));
    EXPECT_FALSE(store.storeMessage(msg(0), 5));
    EXPECT_TRUE(store.fits(exact));
    EXPECT_TRUE(store.storeMessage(msg(exact, 'a'), 0));
    EXPECT_FALSE(store.fits(0));
    EXPECT_EQ(store.getBufferSize(), 2048);
    EXPECT_EQ(store.getMessage(0)->getAsString(), std::string(exact, 'a'));
    EXPECT_EQ(store.getMessage(3)->size(), exact);
    EXPECT_EQ(store.getBufferSize(), 0);
}

TEST(ConnectionBuffer, ModulesAreSeparateQueuesInArrivalOrder) {
    ConnectionBuffer store(nullptr, 64);
    store.storeMessage(msg(1, 'a'), 0);
    store.storeMessage(msg(1, 'b'), 2);
    store.storeMessage(msg(1, 'c'), 0);
    EXPECT_EQ(store.getMessage(2)->getAsString(), "b");
    EXPECT_EQ(store.getMessage(0)->getAsString(), "a");
    EXPECT_EQ(store.getMessage(0)->getAsString(), "c");
    EXPECT_EQ(store.getMessage(9), nullptr);
}

TEST(ConnectionBuffer, UnreadModulesArePurgedAndBlockedButNeverTheApplications) {
    net_test::FakeClock clock;
    LogWriter log;
    log.displayLogEvents();
    ConnectionBuffer store(nullptr, 64);
    ConnectionBuffer logged(&log, 64);
    for (ConnectionBuffer* s : {&store, &logged}) {
        s->storeMessage(msg(3), 3);
        s->storeMessage(msg(4), 0);
    }
    clock.advance(60000);
    // First purge: the queue was created in this window, so it stays.
    testing::internal::CaptureStdout();
    logged.storeMessage(msg(1), 0);
    clock.advance(60000);
    logged.storeMessage(msg(1), 0); // second purge: module 3 goes
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Discarding future messages from module type 3 as no module has read them "
                       "after 60 seconds"),
              std::string::npos);
    EXPECT_EQ(out.find("module type 0"), std::string::npos);
    EXPECT_TRUE(logged.isBlocked(3));
    logged.storeMessage(msg(3), 3);           // dropped silently
    EXPECT_EQ(logged.getMessage(3), nullptr); // reading lifts the block
    EXPECT_FALSE(logged.isBlocked(3));
    logged.storeMessage(msg(3, 'n'), 3);
    EXPECT_EQ(logged.getMessage(3)->getAsString(), "nnn");
    EXPECT_EQ(logged.getMessage(0)->size(), 4u); // module 0 waits

    // A purge runs only from a store; a long gap restarts the window.
    clock.advance(10 * 60000);
    store.clear();
    EXPECT_FALSE(store.isBlocked(3));
    EXPECT_EQ(store.getMessage(0), nullptr);
}

TEST(ConnectionBuffer, ClearFreesTheLimitButKeepsBlocks) {
    net_test::FakeClock clock;
    ConnectionBuffer store(nullptr, 1);
    store.storeMessage(msg(500), 7);
    clock.advance(60000);
    store.storeMessage(msg(1), 0);
    clock.advance(60000);
    store.storeMessage(msg(1), 0);
    EXPECT_TRUE(store.isBlocked(7));
    store.storeMessage(msg(900), 0);
    store.clear();
    EXPECT_EQ(store.getBufferSize(), 0);
    EXPECT_EQ(store.getMessage(0), nullptr);
    EXPECT_TRUE(store.isBlocked(7));
    EXPECT_TRUE(store.storeMessage(msg(900), 0));
    store.liftBlocks();
    EXPECT_FALSE(store.isBlocked(7));
}

} // namespace
