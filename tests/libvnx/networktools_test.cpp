#include "libvnx/mosuro/NetworkTools.h"
#include "libvnx/mosuro/lowlevel/NetworkEngine.h"
#include "libvnx/mosuro/lowlevel/SharedMemory.h"

#include "net_testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>

using libvnx::NetworkTools;
using net_test::frame;
using net_test::RawPeer;
using net_test::wait_until;

namespace {

// One peer sends 60,000-byte frames as fast as TCP takes them (reading what
// comes back, so only its sending is fast) while another pings; the host
// echoes every message, a few per slot and pass, as a game's tick would.
// The slot of the fast sender must stay within its caps, and the pinging
// peer must be answered all along.
TEST(NetworkTools, AFastSenderMeetsBackPressureAndOthersAreServed) {
    NetworkEngine engine;
    ASSERT_TRUE(engine.setMaxConnections(8));
    NetworkTools tools(&engine);
    ASSERT_TRUE(tools.initialize());
    int port = -1;
    for (int tries = 0; tries < 5 && port < 0; ++tries) {
        int p = net_test::free_port();
        if (engine.enableTCPListen(p)) port = p;
    }
    ASSERT_GT(port, 0);

    RawPeer flooder = RawPeer::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return engine.isConnected(0); }));
    RawPeer pinger = RawPeer::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return engine.isConnected(1); }));
    fcntl(flooder.fd(), F_SETFL, fcntl(flooder.fd(), F_GETFL) | O_NONBLOCK);

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> flooded{0};
    std::thread flood([&] {
        const std::string f = frame(0, std::string(60000, 'f'));
        size_t at = 0;
        char sink[65536];
        while (!stop) {
            ssize_t n = send(flooder.fd(), f.data() + at, f.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                at = (at + size_t(n)) % f.size();
                flooded += uint64_t(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                break; // closed by the host
            }
            while (recv(flooder.fd(), sink, sizeof sink, 0) > 0) {
            }
            if (n <= 0) {
                pollfd p{flooder.fd(), POLLOUT | POLLIN, 0};
                poll(&p, 1, 5);
            }
        }
    });

    std::atomic<int> answered{0}, late{0};
    std::thread ping([&] {
        for (int i = 0; !stop; ++i) {
            const std::string f = frame(0, "ping " + std::to_string(i));
            if (!pinger.send_bytes(f)) break;
            if (pinger.recv_exact(f.size(), 10000) != f) {
                ++late;
                break;
            }
            ++answered;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    // The parser, a held frame and the store (which takes one frame past its
    // limit when empty), and the socket thread's own cap plus one read.
    const unsigned long slotCap = NetworkTools::PARSER_CAP + 2 * (65535 + 32) + 65536;
    const uint64_t unreadCap = libvnx::SharedMemory::RECV_BUFFER_CAP + 65535;
    unsigned long mostHeld = 0;
    uint64_t mostUnread = 0;
    int echoed = 0;
    // Until enough of each happened, not for a time: a loaded machine or a
    // sanitizer build does less in a second.
    const auto enough = [&] { return answered > 20 && echoed > 10 && flooded > 4u * 1024 * 1024; };
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!enough() && late == 0 && std::chrono::steady_clock::now() < end &&
           mostHeld <= slotCap && mostUnread <= unreadCap) {
        for (int slot = 0; slot < 2; ++slot) {
            for (int k = 0; k < 4; ++k) {
                std::unique_ptr<VxBytes> m = tools.getMessage(slot, libvnx::VX_MOD_MOSU, false);
                if (!m) break;
                tools.sendTCP(slot, libvnx::VX_MOD_MOSU, *m);
                if (slot == 0) ++echoed;
            }
            mostHeld = std::max(mostHeld, tools.heldBytes(slot));
            mostUnread = std::max(mostUnread, engine.getUnreadBytes(slot));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    ping.join();
    flood.join();

    EXPECT_LE(mostHeld, slotCap);
    EXPECT_LE(mostUnread, unreadCap);
    EXPECT_EQ(late, 0);
    EXPECT_GT(answered, 20);
    EXPECT_GT(echoed, 10);
    EXPECT_GT(flooded, 4u * 1024 * 1024) << "the peer did not flood";
}

} // namespace
