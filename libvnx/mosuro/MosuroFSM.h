// The handshake of one connection slot: the connecting side sends a join
// message, the accepting side answers with an acknowledgement.
#pragma once

#include "lowlevel/EngineOptions.h"
#include "lowlevel/Object.h"
#include "lowlevel/VxBytes.h"
#include "lowlevel/VxTime.h"

#include <cstdint>
#include <memory>
#include <string>

namespace libvnx {

class NetworkTools;

// The join message: "1.80", the UDP flag, the UDP port (7 bytes).
struct JoinMessage {
    uint8_t udpFlag = 0;
    uint16_t udpPort = 0;
};
// The acknowledgement: UDP flag, UDP port, connection id, slot (9 bytes).
struct AckMessage {
    uint8_t udpFlag = 0;
    uint16_t udpPort = 0;
    uint32_t udpID = 0;
    uint16_t serverIndex = 0;
};

extern const char* const VX_PROTOCOL_VERSION;

VxBytes encodeJoin(bool udpActive, uint16_t udpPort);
VxBytes encodeAck(const AckMessage& ack);
// Empty when the message is valid, else the log line that rejects it.
std::string decodeJoin(const VxBytes& message, JoinMessage& join);
std::string decodeAck(const VxBytes& message, AckMessage& ack);

enum HProState { VXH_SEND_VERSION = 0, VXH_WAIT_ACK = 1, VXH_COMPLETE = 2, VXH_ERROR = 3 };

enum ServerState {
    VXS_START_CONNECT = 0,
    VXS_START_ACCEPT = 1,
    VXS_WAIT_HANDSHAKE = 2,
    VXS_READY = 3,
    VXS_HALTED = 4,
    VXS_ERROR = 5,
};

// The connecting side's handshake.
class HandshakePro : public Object {
public:
    static constexpr uint32_t RESEND_MS = 5000;
    static constexpr int MAX_TRIES = 3;

    explicit HandshakePro(NetworkTools* newTools) : netTools(newTools) {}
    ~HandshakePro() override = default;

    bool run(int myThread);
    bool finished() const { return isFinished; }
    uint16_t getServerIndex() const { return serverIndex; }
    bool getServerUDP() const { return serverUDP; }
    uint16_t getUDPSendPort() const { return udpSendPort; }

    static long getNumInstances() { return -1; }

private:
    void sendHandshake(int myThread);
    bool getServerAck(int myThread);

    NetworkTools* netTools;
    VxTime fsmTime;
    HProState myState = VXH_SEND_VERSION;
    uint16_t serverIndex = 0;
    uint16_t udpSendPort = 0;
    int numTries = 0;
    bool isFinished = false;
    bool serverUDP = false;
};

class MosuroFSM : public Object {
public:
    MosuroFSM(NetworkTools* newTools, unsigned int newThread);
    ~MosuroFSM() override = default;

    void resetFSM(ServerState newState);
    bool run();
    void halt() { myState = VXS_HALTED; }
    bool getIsReady() const { return myState == VXS_READY; }
    bool doingHandshaking() const { return myState == VXS_START_CONNECT; }
    ServerState getState() const { return myState; }
    // The accepting side has waited its whole time for a join message.
    bool acceptExpired() const;
    // The accepting side is waiting for a join message.
    bool awaitingJoin() const;
    void setAcceptTimeout(uint32_t ms) { acceptTimeoutMs = ms; }
    // nowMs: the library clock (coarseMs) as the caller read it.
    std::unique_ptr<VxBytes> getMessage(uint8_t theModule, uint64_t nowMs = VxTime::coarseMs());
    bool getUDPEnabled() const { return udpEnabled; }
    uint16_t getUdpSendPort() const { return udpSendPort; }
    int getServerIndex() const { return serverIndex; }

    static long getNumInstances() { return -1; }

private:
    bool acceptHandshake();
    void sendHandshakeACK();

    std::unique_ptr<HandshakePro> handshakeParser;
    NetworkTools* netTools;
    VxTime fsmTime;
    ServerState myState = VXS_HALTED;
    int serverIndex = 0;
    uint16_t udpSendPort = 0;
    uint16_t myThread;
    bool udpEnabled = false;
    uint32_t acceptTimeoutMs = VxEngineOptions::ACCEPT_TIMEOUT_MS;
};

} // namespace libvnx
