// The datagram decoder on arbitrary datagrams from a few senders: it never
// crashes, and a datagram it accepts has the declared body and a known route.
#include "libvnx/mosuro/UDPReceiver.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static libvnx::UDPReceiver* receiver = [] {
        auto* r = new libvnx::UDPReceiver();
        r->initialize(nullptr, 4);
        r->setIdStamper(7);
        r->newServerConnection(0, "127.0.0.1", 4000);    // id 7, label ...s
        r->newClientConnection(1, 7, "127.0.0.2", 4001); // id 7, label ...c
        r->newServerConnection(2, "127.0.0.1", 4002);    // id 8
        return r;
    }();
    if (size < 1) return 0;
    static const struct {
        const char* ip;
        int port;
    } senders[] = {{"127.0.0.1", 4000}, {"127.0.0.2", 4001}, {"127.0.0.1", 4002}, {"::1", 9}};
    const auto& s = senders[data[0] % 4];
    VxBytes d;
    d.appendRaw(data + 1, size - 1);
    uint8_t module = 0;
    unsigned slot = 99;
    if (receiver->extractMessage(d, s.ip, s.port, module, slot)) {
        if (size - 1 < 8 || d.size() != size - 1 - 8 || slot > 3) abort();
        if (module != data[1]) abort();
    }
    return 0;
}
