/*
 * Builds and checks the two handshake messages and steps both ends of a connection slot from a
 * start state to ready or error. Nothing moves by itself: a call of run() takes one step at most,
 * so the owner has to keep calling it. The connecting side leaves the exchange to HandshakePro and
 * copies its results once that finishes; the accepting side reads the join itself and answers it.
 * Both sides reach the network through the shared NetworkTools, and messages are handed to the
 * caller only in the ready state.
 */
#include "MosuroFSM.h"

#include "ModuleTypes.h"
#include "NetworkTools.h"
#include "lowlevel/GlobalSettings.h"

namespace libvnx {

const char* const VX_PROTOCOL_VERSION = "1.80";

VxBytes encodeJoin(bool udpActive, uint16_t udpPort) {
    VxBytes m;
    m.appendString(VX_PROTOCOL_VERSION);
    m.appendByte(udpActive ? 1 : 0);
    // The port goes out as 0 when UDP is off, because decodeJoin rejects flag 0 with any other
    // port.
    m.appendVariable<uint16_t>(udpActive ? udpPort : 0);
    return m;
}

VxBytes encodeAck(const AckMessage& ack) {
    VxBytes m;
    m.appendByte(ack.udpFlag);
    m.appendVariable<uint16_t>(ack.udpPort);
    m.appendVariable<uint32_t>(ack.udpID);
    m.appendVariable<uint16_t>(ack.serverIndex);
    return m;
}

namespace {
uint16_t u16(const VxBytes& m, long at) {
    // The high byte comes first: 0x1F, 0x90 gives 0x1F90, which is 8080.
    return uint16_t(m.getByte(at) << 8 | m.getByte(at + 1));
}
} // namespace

std::string decodeJoin(const VxBytes& message, JoinMessage& join) {
    // This has to come first: the reads below go up to byte 6 without a check of their own.
    if (message.size() != 7) return "Received a JOIN message with an invalid length";
    if (message.getAsString().compare(0, 4, VX_PROTOCOL_VERSION) != 0)
        return "Client's Mosuro version doesn't match ours.";
    // The fields are filled in while the checks still run, so after a rejection join can hold
    // refused values. Use it only when the returned text is empty.
    join.udpFlag = message.getByte(4);
    if (join.udpFlag > 1) return "Client sent a malformed UDP byte";
    join.udpPort = u16(message, 5);
    if (join.udpFlag == 1 && join.udpPort == 0)
        return "Client activated UDP, but sent 0 for the port.";
    if (join.udpFlag == 0 && join.udpPort != 0)
        return "Client hasn't activated UDP, but sent a UDP port.";
    return "";
}

std::string decodeAck(const VxBytes& message, AckMessage& ack) {
    if (message.size() != 9) return "Invalid handshake ack size: " + std::to_string(message.size());
    ack.udpFlag = message.getByte(0);
    ack.udpPort = u16(message, 1);
    // Two 16-bit halves, high one first: bytes 0, 1, 0, 2 give 1 << 16 | 2 = 65538. The cast comes
    // before the shift so that a high half of 0x8000 or more does not overflow a signed int.
    ack.udpID = uint32_t(u16(message, 3)) << 16 | u16(message, 5);
    ack.serverIndex = u16(message, 7);
    // The port comes with flag 0 too: it is whatever the acceptor last opened.
    if (ack.udpFlag > 1) return "We got an invalid UDP byte";
    return "";
}

bool HandshakePro::run(int myThread) {
    switch (myState) {
    case VXH_SEND_VERSION:
        sendHandshake(myThread);
        fsmTime.updateTime();
        myState = VXH_WAIT_ACK;
        return true;
    case VXH_WAIT_ACK:
        // The acknowledgement is looked for before the clock, so one that is already there counts
        // even if this call comes late.
        if (getServerAck(myThread)) {
            isFinished = true;
            myState = VXH_COMPLETE;
        } else if (fsmTime.timeElapsed() > RESEND_MS - 1) {
            netTools->writeLog("Server didn't respond to handshake");
            // Each silent wait counts as one try. With 3 tries of 5000 ms the error comes after
            // about 15 seconds, if run() is called often enough.
            if (++numTries >= MAX_TRIES) {
                netTools->setErrMsg("Max number of handshaking attempts, but no valid response");
                myState = VXH_ERROR;
                return false;
            }
            myState = VXH_SEND_VERSION;
        }
        return true;
    case VXH_COMPLETE:
        return true;
    case VXH_ERROR:
        return false;
    }
    GlobalSettings::handleError("HandshakePro::run(): encountered an unknown state");
}

void HandshakePro::sendHandshake(int myThread) {
    netTools->sendTCP(myThread, VX_MOD_JOIN,
                      encodeJoin(netTools->getUdpActive(), netTools->getUdpPort()));
}

// False means either no acknowledgement yet or a malformed one. The malformed one is logged and
// used up, and the wait goes on until the resend time.
bool HandshakePro::getServerAck(int myThread) {
    std::unique_ptr<VxBytes> m = netTools->getMessage(myThread, VX_MOD_HACK, false);
    if (!m) return false;
    AckMessage ack;
    std::string reject = decodeAck(*m, ack);
    if (!reject.empty()) {
        netTools->writeLog(reject);
        return false;
    }
    udpSendPort = ack.udpPort;
    if (ack.udpFlag == 1) {
        // The id is the one the server chose for this connection; datagrams are routed by it, so
        // it must be registered before UDP is used.
        netTools->clientNewUDP(ack.udpID, myThread, udpSendPort);
        serverUDP = true;
    } else {
        serverUDP = false;
    }
    serverIndex = ack.serverIndex;
    return true;
}

MosuroFSM::MosuroFSM(NetworkTools* newTools, unsigned int newThread)
    : netTools(newTools), myThread(uint16_t(newThread)) {
    resetFSM(VXS_HALTED);
}

void MosuroFSM::resetFSM(ServerState newState) {
    if (newState != VXS_START_CONNECT && newState != VXS_START_ACCEPT && newState != VXS_HALTED)
        GlobalSettings::handleError("MosuroFSM::resetFSM(): invalid ServerState");
    myState = newState;
    serverIndex = 0;
    udpSendPort = 0;
    // Drops whatever the slot's last connection left behind, which could otherwise be read as part
    // of this handshake. The slot must already exist in NetworkTools, so its initialize() has to
    // run before this object is constructed.
    netTools->resetSlot(myThread);
    // The try count and the finished flag have no reset of their own, hence a new object for each
    // connection.
    handshakeParser = std::make_unique<HandshakePro>(netTools);
    // The accepting side's time runs from the connection's arrival, so a
    // peer that never joins holds the slot for that long at most, even when
    // acceptClient is not called for it.
    if (newState == VXS_START_ACCEPT) fsmTime.updateTime();
}

bool MosuroFSM::awaitingJoin() const {
    return myState == VXS_START_ACCEPT || myState == VXS_WAIT_HANDSHAKE;
}

// Only reports, with the same limit as run(); the state stays as it is, so the caller has to act
// on it.
bool MosuroFSM::acceptExpired() const {
    return awaitingJoin() && fsmTime.timeElapsed() >= acceptTimeoutMs;
}

bool MosuroFSM::run() {
    switch (myState) {
    case VXS_START_CONNECT:
        if (!handshakeParser->run(myThread)) {
            myState = VXS_ERROR;
            return false;
        }
        if (handshakeParser->finished()) {
            // UDP needs both ends: a server that offers it changes nothing if it is not active
            // here.
            udpEnabled = netTools->getUdpActive() && handshakeParser->getServerUDP();
            udpSendPort = handshakeParser->getUDPSendPort();
            serverIndex = handshakeParser->getServerIndex();
            myState = VXS_READY;
        }
        return true;
    case VXS_START_ACCEPT:
        fsmTime.updateTime();
        myState = VXS_WAIT_HANDSHAKE;
        return true;
    case VXS_WAIT_HANDSHAKE:
        // A rejected join does not end the wait: a valid one can still follow until the time is
        // up.
        if (acceptHandshake()) {
            sendHandshakeACK();
            myState = VXS_READY;
            return true;
        }
        if (fsmTime.timeElapsed() >= acceptTimeoutMs) {
            myState = VXS_ERROR;
            netTools->writeLog("No handshake from client.");
            return false;
        }
        return true;
    case VXS_READY:
    case VXS_HALTED:
        return true;
    case VXS_ERROR:
        return false;
    }
    GlobalSettings::handleError("MosuroFSM::run(): encountered an unknown state");
}

bool MosuroFSM::acceptHandshake() {
    std::unique_ptr<VxBytes> m = netTools->getMessage(myThread, VX_MOD_JOIN, false);
    if (!m) return false;
    JoinMessage join;
    // Cleared before decoding, so that a rejected join leaves UDP off.
    udpEnabled = false;
    std::string reject = decodeJoin(*m, join);
    if (!reject.empty()) {
        netTools->writeLog(reject);
        return false;
    }
    udpEnabled = join.udpFlag == 1 && netTools->getUdpActive();
    udpSendPort = join.udpPort;
    return true;
}

void MosuroFSM::sendHandshakeACK() {
    AckMessage ack;
    // The flag tells whether this side has UDP at all, not whether this connection uses it. A
    // client without UDP can therefore get flag 1 together with id 0.
    ack.udpFlag = netTools->getUdpActive() ? 1 : 0;
    ack.udpPort = netTools->getUdpPort();
    // Relies on acceptHandshake having set udpEnabled and udpSendPort from the join just before.
    ack.udpID = udpEnabled ? netTools->serverNewUDP(myThread, udpSendPort) : 0;
    ack.serverIndex = myThread;
    netTools->sendTCP(myThread, VX_MOD_HACK, encodeAck(ack));
}

// Null means no message or a slot that is not ready; getState() tells the two apart.
[[gnu::hot]] std::unique_ptr<VxBytes> MosuroFSM::getMessage(uint8_t theModule, uint64_t nowMs) {
    if (myState != VXS_READY) return nullptr;
    return netTools->getMessage(myThread, ModuleTypes(theModule), udpEnabled, nowMs);
}

} // namespace libvnx
