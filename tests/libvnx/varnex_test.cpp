/*
 * Checks library start-up and the static settings behind it. Varnex::setIPVersion validates the
 * version and stores it in GlobalSettings, where getAFVersion turns it into an address family;
 * startup() detects the byte order and closes the version to further change. Because this state
 * outlives a call, the order of the steps inside a test matters.
 */
#include "Varnex/Varnex.h"
#include "libvnx/mosuro/lowlevel/GlobalSettings.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

using libvnx::GlobalSettings;

namespace {

// Each test runs in a process of its own, so start-up state does not leak.
TEST(Varnex, StartupDetectsTheHostByteOrder) {
    EXPECT_EQ(GlobalSettings::getAFVersion(), AF_INET);
    ASSERT_TRUE(Varnex::startup());
    EXPECT_EQ(GlobalSettings::getIsLittleEndian(), __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    EXPECT_EQ(Varnex::getErrMsg(), "AllOK");
}

TEST(Varnex, IPVersionIsCheckedAndOnlyBeforeStartup) {
    EXPECT_FALSE(Varnex::setIPVersion(5));
    EXPECT_EQ(Varnex::getErrMsg(), "Got an invalid IP version: 5");
    EXPECT_EQ(GlobalSettings::getAFVersion(), AF_INET);
    EXPECT_TRUE(Varnex::setIPVersion(6));
    EXPECT_EQ(GlobalSettings::getAFVersion(), AF_INET6);
    ASSERT_TRUE(Varnex::startup());
    EXPECT_FALSE(Varnex::setIPVersion(4));
    EXPECT_EQ(Varnex::getErrMsg(), "setIPVersion() must be called before startup()");
    EXPECT_EQ(GlobalSettings::getIPVersion(), 6);
}

TEST(GlobalSettings, StrToIntNeedsTheWholeText) {
    struct Case {
        const char* text;
        bool ok;
        // What v holds afterwards. It starts at 5, so a rejected text such as "80a" must leave 5.
        // Leading blanks are accepted but trailing ones are not, and 99999999999 is too large for
        // a 32-bit int.
        int value;
    } cases[] = {{"41136", true, 41136}, {"80", true, 80},  {"  80", true, 80},
                 {"-7", true, -7},       {"80 ", false, 5}, {"80a", false, 5},
                 {"", false, 5},         {"x", false, 5},   {"99999999999", false, 5}};
    for (const auto& c : cases) {
        int v = 5;
        EXPECT_EQ(GlobalSettings::strToInt(c.text, v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(GlobalSettings::intToStr(-42), "-42");
}

TEST(GlobalSettings, HandleErrorReportsAndThrowsOne) {
    testing::internal::CaptureStdout();
    try {
        GlobalSettings::handleError("something impossible");
        FAIL() << "no throw";
    } catch (int code) {
        EXPECT_EQ(code, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Encountered error: something impossible\n");
}

TEST(GlobalSettings, BadIPVersionIsAnInternalFailure) {
    // Unlike Varnex::setIPVersion, this setter accepts 5, so the bad value only shows when
    // getAFVersion has to map it.
    GlobalSettings::setIPVersion(5);
    testing::internal::CaptureStdout();
    EXPECT_THROW(GlobalSettings::getAFVersion(), int);
    testing::internal::GetCapturedStdout();
    // The setting is static, so a valid version is put back for whatever runs later in this
    // process.
    GlobalSettings::setIPVersion(4);
}

} // namespace
