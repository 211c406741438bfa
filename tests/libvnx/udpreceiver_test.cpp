/*
 * Checks how UDPReceiver assigns a datagram to a connection slot by its id and sender, and how it
 * logs the ones it refuses. newServerConnection() hands out an id for a slot, while
 * newClientConnection() registers an id given by the caller. extractMessage() then reads the
 * header, finds the slot and leaves only the body. The fixture sends the log to stdout, where
 * decode() captures it for comparison.
 */
#include "libvnx/mosuro/UDPReceiver.h"
#include "libvnx/mosuro/lowlevel/LogWriter.h"

#include <gtest/gtest.h>

using libvnx::LogWriter;
using libvnx::UDPReceiver;

namespace {

// The header takes 1 + 4 + 1 + 2 = 8 bytes. The declared body size is a separate argument, so a
// test can make it disagree with the body.
VxBytes datagram(uint8_t module, uint32_t id, uint8_t flag, uint16_t declared,
                 const std::string& body) {
    VxBytes d;
    d.appendByte(module);
    d.appendVariable<uint32_t>(id);
    d.appendByte(flag);
    d.appendVariable<uint16_t>(declared);
    d.appendString(body);
    return d;
}

struct UDPRoutes : testing::Test {
    // Declared before the receiver that gets its address, so it is destroyed after it.
    LogWriter log;
    UDPReceiver r;
    UDPRoutes() {
        log.displayLogEvents();
        r.initialize(&log, 4);
    }
    // Decodes, returning the log lines written meanwhile.
    std::string decode(VxBytes d, const std::string& ip, int port, bool& ok, uint8_t& module,
                       unsigned& slot) {
        // The datagram is taken by value because extractMessage() changes it; what is left goes
        // into last.
        testing::internal::CaptureStdout();
        ok = r.extractMessage(d, ip, port, module, slot);
        last = d.getAsString();
        return testing::internal::GetCapturedStdout();
    }
    std::string last;
};

TEST_F(UDPRoutes, DatagramsAreRoutedByIdAndSender) {
    // A fixed start makes the ids predictable; it is otherwise random.
    r.setIdStamper(700);
    EXPECT_EQ(r.newServerConnection(1, "10.0.0.5", 4000), 700u);
    r.newClientConnection(2, 700, "10.0.0.9", 5000); // the same id from another server

    // Flag 0 selects the routes from newServerConnection() and flag 1 those from
    // newClientConnection(), so id 700 leads to slot 1 or 2. An unknown id is logged as orphaned,
    // while a known id from another sender gives an address error.
    struct Case {
        VxBytes d;
        const char* ip;
        int port;
        bool ok;
        unsigned slot;
        const char* body;
        const char* log;
    } cases[] = {
        {datagram(3, 700, 0, 2, "hi"), "10.0.0.5", 4000, true, 1, "hi", ""},
        {datagram(4, 700, 1, 0, ""), "10.0.0.9", 5000, true, 2, "", ""},
        {VxBytes(), "x", 1, false, 0, "", "Got a UDP message smaller than the header size\n"},
        {datagram(3, 700, 2, 0, ""), "10.0.0.5", 4000, false, 0, "",
         "Got a UDP message with an invalid client/server byte\n"},
        {datagram(3, 99, 0, 0, ""), "10.0.0.5", 4000, false, 0, "",
         "UDPReceiver note: orphaned UDP packet 99\n"},
        {datagram(3, 700, 0, 10, std::string(9, 'x')), "10.0.0.5", 4000, false, 0, "",
         "Got a UDP message with body size 9, should have been 10\n"},
        {datagram(3, 700, 0, 0, ""), "10.0.0.6", 4000, false, 0, "",
         "UDPReceiver error: IP address 10.0.0.6:4000s not found.\n"},
    };
    for (auto& c : cases) {
        bool ok = false;
        uint8_t module = 0;
        // 99 is no valid slot, so an accepted datagram must have set it.
        unsigned slot = 99;
        std::string logged = decode(c.d, c.ip, c.port, ok, module, slot);
        EXPECT_EQ(ok, c.ok) << c.log;
        EXPECT_EQ(logged, c.log);
        if (c.ok) {
            EXPECT_EQ(slot, c.slot);
            EXPECT_EQ(last, c.body);
        }
    }
    bool ok;
    uint8_t module;
    unsigned slot;
    // Seven bytes are one short of the header, the closest size that must be refused.
    std::string seven = datagram(1, 700, 0, 0, "").getAsString().substr(0, 7);
    VxBytes d;
    d.appendString(seven);
    EXPECT_EQ(decode(d, "10.0.0.5", 4000, ok, module, slot),
              "Got a UDP message smaller than the header size\n");
}

TEST_F(UDPRoutes, IdsAreConsecutiveAndWrap) {
    r.setIdStamper(4294967295u);
    // The largest 32-bit value is still handed out; the next id wraps to 0.
    EXPECT_EQ(r.newServerConnection(0, "a", 1), 4294967295u);
    EXPECT_EQ(r.newServerConnection(1, "b", 1), 0u);
    EXPECT_EQ(r.newServerConnection(2, "c", 1), 1u);
    // A new registration replaces the slot's old route.
    r.newServerConnection(0, "d", 2);
    unsigned slot;
    testing::internal::CaptureStdout();
    // The lookup needs both id and label, and slot 0 now has id 2 and label d:2s. The miss is
    // logged, hence the capture around it.
    EXPECT_FALSE(r.findMosuroIndex(4294967295u, "a:1s", slot));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.findMosuroIndex(2, "d:2s", slot));
    EXPECT_EQ(slot, 0u);
}

TEST(UDPReceiver, StartsFromARandomMultipleOf65535) {
    UDPReceiver r;
    r.initialize(nullptr, 2);
    EXPECT_EQ(r.getIdStamper() % 65535, 0u);
    unsigned slot;
    // Before any registration, initialize() has already given slot 1 the id 1 and this label.
    EXPECT_TRUE(r.findMosuroIndex(1, "DUMMY LABEL1", slot));
    EXPECT_EQ(slot, 1u);
}

} // namespace
