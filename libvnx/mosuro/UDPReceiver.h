// Datagrams between the peers of handshaken connections: the route map from
// connection id and sender to a slot, and the datagram decoder.
#pragma once

#include "lowlevel/Object.h"
#include "lowlevel/VxBytes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class UDPSock;

namespace libvnx {

class LogWriter;

class UDPPointer : public Object {
public:
    UDPPointer(unsigned int newThreadPos, const std::string& newLabel)
        : label(newLabel), threadPos(newThreadPos) {}
    ~UDPPointer() override = default;
    unsigned int getThreadPos() const { return threadPos; }
    const std::string& getLabel() const { return label; }

    static long getNumInstances() { return -1; }

private:
    std::string label;
    uint32_t threadPos;
};

class UDPReceiver : public Object {
public:
    UDPReceiver();
    ~UDPReceiver() override = default;

    void initialize(LogWriter* newLog, int numSlots);
    // Accepting side: returns the id assigned to the connection.
    uint32_t newServerConnection(int threadPos, const std::string& peerIP, uint16_t peerPort);
    void newClientConnection(int threadPos, uint32_t newID, const std::string& peerIP,
                             uint16_t peerPort);
    void removeMapEntry(int threadPos);
    bool findMosuroIndex(uint32_t id, const std::string& label, unsigned int& threadPos);

    enum class Result { NOTHING, MESSAGE, DROPPED, SOCKET_FAILED };
    // Receives and decodes one datagram from the socket.
    Result getMessage(UDPSock& socket, std::unique_ptr<VxBytes>& body, uint8_t& moduleType,
                      unsigned int& threadPos);
    // Decodes one received datagram (the header is removed from data).
    bool extractMessage(VxBytes& data, const std::string& senderIP, int senderPort,
                        uint8_t& moduleType, unsigned int& threadPos);

    uint32_t getIdStamper() const { return idStamper; }
    void setIdStamper(uint32_t value) { idStamper = value; }
    uint32_t getSlotID(int threadPos) const { return udpIDs.at(size_t(threadPos)); }

    static std::string makeLabel(const std::string& ip, int port, bool localAccepted) {
        return ip + ":" + std::to_string(port) + (localAccepted ? "s" : "c");
    }
    static long getNumInstances() { return -1; }

private:
    void enter(int threadPos, uint32_t id, const std::string& label);

    LogWriter* mosuroLog = nullptr;
    std::unique_ptr<VxBytes> udpData;
    std::vector<uint32_t> udpIDs;
    std::multimap<uint32_t, std::unique_ptr<UDPPointer>> idMap;
    std::vector<std::string> removalLabels;
    uint32_t idStamper = 0;
    uint32_t stamperLimit = 4294967295u;
};

} // namespace libvnx
