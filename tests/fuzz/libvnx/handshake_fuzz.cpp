// The join and acknowledgement decoders on arbitrary messages: a message is
// accepted exactly when it has the exact layout, and then re-encodes to itself.
#include "libvnx/mosuro/MosuroFSM.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VxBytes m;
    m.appendRaw(data, size);

    libvnx::JoinMessage join;
    bool joinOk = libvnx::decodeJoin(m, join).empty();
    bool joinExpected = size == 7 && std::memcmp(data, "1.80", 4) == 0 && data[4] <= 1 &&
                        ((data[4] == 1) == ((data[5] | data[6]) != 0));
    if (joinOk != joinExpected) abort();
    if (joinOk &&
        libvnx::encodeJoin(join.udpFlag == 1, join.udpPort).getAsString() != m.getAsString())
        abort();

    libvnx::AckMessage ack;
    bool ackOk = libvnx::decodeAck(m, ack).empty();
    if (ackOk != (size == 9 && data[0] <= 1)) abort();
    if (ackOk && libvnx::encodeAck(ack).getAsString() != m.getAsString()) abort();
    return 0;
}
