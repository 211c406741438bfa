// Module numbers: every library message carries one, a byte on the wire.
#pragma once

#include <cstdint>

namespace libvnx {

enum ModuleTypes : uint8_t {
    VX_MOD_MOSU = 0, // the application's messages
    VX_MOD_JOIN = 1, // the join message of the handshake
    VX_MOD_HACK = 2, // the handshake's acknowledgement
    // A sign of life: an empty frame that only shows the sender is still
    // there. The receiver drops it as it is parsed; it is never a message.
    VX_MOD_ALIVE = 3,
    VX_MOD_SYNC = 6, // declared, never sent
    VX_MOD_CMND = 7, // declared, never sent
};

// The largest body of a frame or a datagram.
constexpr unsigned VX_MAX_BODY = 65527;
// The largest datagram: its 8-byte header and the largest body.
constexpr unsigned VX_MAX_UDP = 65535;

} // namespace libvnx
