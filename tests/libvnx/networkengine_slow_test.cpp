// Real-time runs of the socket threads' own pauses (label "slow").
#include "libvnx/mosuro/lowlevel/NetworkEngine.h"

#include "net_testutil.h"

#include <gtest/gtest.h>

using net_test::RawPeer;
using net_test::wait_until;

namespace {

TEST(NetworkEngineRealTime, ClosedSlotTakesANewConnectionAfterAboutTwoSeconds) {
    NetworkEngine e;
    ASSERT_TRUE(e.setMaxConnections(1));
    ASSERT_TRUE(e.initialize());
    int port = net_test::free_port();
    ASSERT_TRUE(e.enableTCPListen(port)) << e.getErrMsg();
    RawPeer first = RawPeer::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return e.isConnected(0); }));
    first.close_now();
    ASSERT_TRUE(wait_until([&] { return !e.isConnected(0); }));
    auto closed = std::chrono::steady_clock::now();
    RawPeer next;
    ASSERT_TRUE(wait_until(
        [&] {
            next = RawPeer::connect_to(port);
            return wait_until([&] { return e.isConnected(0); }, 20);
        },
        30000));
    // About two seconds: never sooner; later only by what a loaded machine
    // adds.
    auto waited = std::chrono::steady_clock::now() - closed;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LE(waited, std::chrono::milliseconds(5000));
}

} // namespace
