// The settings an engine is made with. The defaults are the library's own, so
// an engine made without options behaves as one made with VxEngineOptions().
#pragma once

#include <cstdint>
#include <sys/socket.h>

namespace libvnx {

class SlotEvents;

// What a server asks of its connections beyond the connection engine's own
// settings (the game asks none of it).
struct ServerSettings {
    // TCP keep-alive on accepted connections: probes after keepAliveIdleS
    // seconds without traffic, one every keepAliveIntervalS, and the
    // connection closed after keepAliveCount unanswered ones, or once bytes
    // sent stay unacknowledged as long. 0: none.
    int keepAliveIdleS = 0;
    int keepAliveIntervalS = 0;
    int keepAliveCount = 0;
    // Received bytes held for the caller beyond which a socket thread stops
    // reading; 0: SharedMemory::RECV_BUFFER_CAP.
    uint64_t receiveCap = 0;
    // Told of every slot with news; not owned, it must outlive the engine.
    // With it, the caller never reads a socket itself: the socket thread
    // reads and signals, so the caller may wait for the signal.
    SlotEvents* events = nullptr;
};

} // namespace libvnx

// The one way to give these settings: a value the engine refuses makes its
// initialize fail with the reason.
struct VxEngineOptions {
    // A peer that stopped reading must not exhaust our memory: small enough
    // that a host with every slot full stays bounded, far above what a game
    // queues between two reads of its peer.
    static constexpr uint64_t SEND_CAP = 2ULL * 1024 * 1024;
    static constexpr uint32_t ACCEPT_TIMEOUT_MS = 20000;
    // Far above an honest name server's or peer's answer, short enough that a
    // player waits a few seconds, not the resolver's or the kernel's minutes.
    static constexpr uint32_t LOOKUP_LIMIT_MS = 8000;
    static constexpr uint32_t CONNECT_LIMIT_MS = 5000;

    // Bytes that may wait to be sent on one connection before it is closed
    // as not reading; at least one whole frame.
    uint64_t sendCap = SEND_CAP;
    // Connections the kernel holds for the listener until they are taken
    // (the kernel clamps larger values to its own maximum); at least 1.
    int listenBacklog = SOMAXCONN;
    // How long an accepted connection may take to send its join message
    // before it is closed; at least 1 ms.
    uint32_t acceptTimeoutMs = ACCEPT_TIMEOUT_MS;
    // Accepted connections from one address that may wait for their join
    // messages at once; a further one is closed as it arrives. 0: no limit.
    int maxPendingPerAddress = 0;
    // A connection on which nothing arrives for this long is closed as if its
    // peer had; 0: never. The one setting that may change later
    // (setSilenceLimit).
    uint32_t silenceLimitMs = 0;
    // An outgoing connect gives up when the name server has not answered for
    // lookupLimitMs, or the peer the connect for connectLimitMs; at least 1 ms.
    uint32_t lookupLimitMs = LOOKUP_LIMIT_MS;
    uint32_t connectLimitMs = CONNECT_LIMIT_MS;
    // The longest wait between two retransmissions of unacknowledged bytes,
    // on every connection of the engine, so that a connection whose path
    // came back after an outage carries on within this long instead of after
    // the system's back-off (which doubles up to 120 s); at least 1000. Where
    // the system has no such cap, thin streams get linear time-outs instead.
    // 0: the system's own.
    uint32_t retransmitCapMs = 0;
    libvnx::ServerSettings server;
};
