/*
 * Tests VxTime, a stamp of seconds and milliseconds, and the milliseconds it reports as elapsed.
 * The first two tests put a FakeClock behind the library clock so that exact values can be
 * expected; those that read the real clock allow a range.
 */
#include "libvnx/mosuro/lowlevel/VxTime.h"

#include "net_testutil.h"

#include <gtest/gtest.h>

namespace {

TEST(VxTime, ElapsedFollowsTheLibraryClock) {
    net_test::FakeClock clock;
    VxTime t;
    t.updateTime();
    EXPECT_EQ(t.timeElapsed(), 0u);
    clock.advance(1500);
    EXPECT_EQ(t.timeElapsed(), 1500u);
    clock.advance(3600 * 1000);
    EXPECT_EQ(t.timeElapsed(), 3601500u);
}

TEST(VxTime, ElapsedTable) {
    net_test::FakeClock clock;
    uint32_t nowS;
    uint16_t nowMs;
    VxTime::getCurrentTime(nowS, nowMs);
    struct Case {
        // Negative offsets lie in the past and come back as elapsed time. Stamps in the future
        // give 0 instead of wrapping to a huge unsigned number.
        int64_t stampMsFromNow;
        uint32_t expected;
    } cases[] = {
        {0, 0}, {-200, 200}, {-999, 999}, {-1000, 1000}, {10000, 0}, {1, 0},
    };
    for (const auto& c : cases) {
        uint64_t stamp = uint64_t(int64_t(nowS) * 1000 + nowMs + c.stampMsFromNow);
        VxTime t;
        t.setTime(uint32_t(stamp / 1000), uint16_t(stamp % 1000));
        EXPECT_EQ(t.timeElapsed(), c.expected) << c.stampMsFromNow;
    }
    // 5 s 900 ms read at 6 s 100 ms: the seconds and milliseconds carry.
    VxTime t;
    t.setTime(nowS - 1, 900);
    // With nowMs at 100 this is 1000 + 100 - 900, so 200.
    EXPECT_EQ(t.timeElapsed(), 1000u + nowMs - 900u);
}

TEST(VxTime, NeverUpdatedStampIsFarInThePast) {
    VxTime t;
    uint32_t e = t.timeElapsed();
    EXPECT_GE(e, 2147482000u);
    EXPECT_LE(e, 2147482999u);
}

TEST(VxTime, RealClockAdvances) {
    VxTime t;
    t.updateTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Stamps hold whole milliseconds, so a sleep of 30 ms can read as 29.
    EXPECT_GE(t.timeElapsed(), 29u);
    EXPECT_LT(t.timeElapsed(), 2000u);
}

TEST(VxTime, AddTimeCarriesIntoSeconds) {
    VxTime t;
    t.setTime(10, 700);
    t.addTime(1500);
    EXPECT_EQ(t.getSeconds(), 12u);
    EXPECT_EQ(t.getMilliseconds(), 200u);
    t.addTime(0);
    EXPECT_EQ(t.getSeconds(), 12u);
    // 200 + 4294967295 does not fit in 32 bits: wrapped it would leave 199 ms, while the right
    // result is 495.
    t.addTime(4294967295u);
    EXPECT_EQ(t.getMilliseconds(), (200 + 4294967295ull) % 1000);
}

} // namespace
