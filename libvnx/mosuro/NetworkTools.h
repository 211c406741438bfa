// Between the public engine and the socket threads: per slot a stream parser
// and a message store, for the engine its UDP socket and datagram routes, the
// congestion bookkeeping, the error text and the log.
#pragma once

#include "ConnectionBuffer.h"
#include "HeaderPro.h"
#include "ModuleTypes.h"
#include "UDPReceiver.h"
#include "lowlevel/LogWriter.h"
#include "lowlevel/Object.h"
#include "lowlevel/UDPSock.h"
#include "lowlevel/VxBytes.h"
#include "lowlevel/VxTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NetworkEngine;

namespace libvnx {

class NetworkTools : public Object {
public:
    static constexpr uint32_t CONGESTION_WINDOW_MS = 500;
    // Datagrams taken per request for messages, so a flood cannot hold the
    // caller's thread.
    static constexpr int MAX_UDP_PER_CALL = 64;
    // The most a slot's parser holds: one whole frame, header and the
    // largest body its 16-bit length can name.
    static constexpr unsigned long PARSER_CAP = 6 + 65535;

    explicit NetworkTools(NetworkEngine* newEngine);
    ~NetworkTools() override;

    void setBufferSize(unsigned int newSize);
    bool initialize();
    // nowMs, here and in sendTCP: the library clock (coarseMs) for the
    // periodic steps, read once by a caller that has it already.
    std::unique_ptr<VxBytes> getMessage(int threadPos, ModuleTypes desiredModule, bool udpEnabled,
                                        uint64_t nowMs = VxTime::coarseMs());
    // The application's next message on a ready connection into the caller's
    // buffer, as getMessage and a swap would give it. When the slot holds
    // nothing, a read that is one whole frame for the application becomes the
    // message where it was read, its block and the caller's old one trading
    // places; anything else takes the general way.
    bool takeApplicationMessage(int threadPos, VxBytes& theMessage, bool udpEnabled,
                                uint64_t nowMs);
    // A message taken, into the caller's buffer, whose old block goes back to
    // the slot's parser for the next message; false for none.
    bool handOver(int threadPos, std::unique_ptr<VxBytes> message, VxBytes& theMessage) {
        if (!message) return false;
        theMessage.swap(*message);
        messageParsers.at(size_t(threadPos))->giveSpare(std::move(message));
        return true;
    }
    void sendTCP(int threadPos, ModuleTypes moduleType, const VxBytes& theMessage,
                 uint64_t nowMs = VxTime::coarseMs());
    // sendTCP's two parts, for a caller that reads the clock only once the
    // frame is out: the frame, then the congestion window's step.
    void sendFrame(int threadPos, ModuleTypes moduleType, const VxBytes& theMessage);
    void congestionStep(uint64_t nowMs);
    void sendUDP(int threadPos, ModuleTypes moduleType, const VxBytes& theMessage,
                 uint16_t outgoingPort);
    bool activateUDP(int portNumber);
    uint32_t serverNewUDP(int threadPos, uint16_t clientUDPPort);
    void clientNewUDP(uint32_t newID, int myThread, uint16_t serverUDPPort);

    bool isCongested(int mosuroIndex) const { return tcpCongestion.at(size_t(mosuroIndex)); }
    int getUnsentBytes(int threadPos);
    void clearMessages(int threadPos);
    // Whether application messages of the slot wait to be read, counting the
    // bytes received but not yet parsed.
    bool hasApplicationMessages(int threadPos);
    // A new connection on the slot starts clean: store, parser, blocks. Also
    // used when a connection has ended, to give its memory back.
    void resetSlot(int threadPos);
    // Bytes the slot holds between the socket layer and the caller: parser,
    // store (with its per-message overhead) and a frame waiting for room.
    unsigned long heldBytes(int threadPos) const;

    bool getUdpActive() const { return udpActive; }
    uint16_t getUdpPort() const { return udpPort; }
    bool getUdpOK() const { return udpOK; }
    unsigned int getConnectionKB() const { return connectionKB; }
    uint16_t getBufferSize() const { return bufferSize; }

    void setErrMsg(const std::string& newMsg);
    std::string getErrMsg() const { return errMsg; }
    void writeLog(const std::string& newEntry) { mosuroLog->writeLog(newEntry); }
    void enableLogging() { mosuroLog->enableLogging(); }
    void displayLogEvents() { mosuroLog->displayLogEvents(); }
    LogWriter* getLog() { return mosuroLog.get(); }

    static long getNumInstances() { return -1; }

private:
    // Moves complete frames from the slot's parser into its store. With
    // direct, an application message asked for while the store holds none
    // goes there instead of through the store, which would give it back at
    // once. With read, received holds a read of the socket made while the
    // parser held nothing, to be parsed before anything more is taken.
    void parseInto(int threadPos, uint8_t desiredModule, uint64_t nowMs,
                   std::unique_ptr<VxBytes>* direct = nullptr, bool read = false);

    std::unique_ptr<LogWriter> mosuroLog;
    std::vector<std::unique_ptr<HeaderPro>> messageParsers;
    std::vector<std::unique_ptr<ConnectionBuffer>> connectionBufs;
    // A complete application frame waiting for room in the store; parsing
    // of the slot pauses meanwhile, so nothing is dropped.
    std::vector<std::unique_ptr<VxBytes>> heldFrames;
    NetworkEngine* netEngine;
    std::vector<bool> udpIsServer;
    std::vector<bool> tcpCongestion;
    std::vector<uint64_t> tcpSentBytes;
    VxBytes received; // parseInto's, kept for its block
    UDPReceiver udpRecv;
    UDPSock udpSocket;
    uint64_t congestionStartMs = 0; // the congestion window's start
    std::string errMsg = "AllOK";
    unsigned int connectionKB = 0;
    uint16_t bufferSize = 0;
    uint16_t udpPort = 0;
    bool udpActive = false;
    bool udpOK = true;
};

} // namespace libvnx
