// One non-blocking UDP socket bound to a local port, broadcasting enabled,
// sending and receiving whole datagrams.
#pragma once

#include "Object.h"
#include "VxBytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace libvnx {
class LogWriter;
}

class UDPSock : public libvnx::Object {
public:
    UDPSock();
    ~UDPSock() override;
    UDPSock(const UDPSock&) = delete;
    UDPSock& operator=(const UDPSock&) = delete;

    void setBufferSize(unsigned newSize);
    bool openSocket(int newPortNumber);
    int sendData(const std::string& destinationIP, int destinationPort, const VxBytes* theData);
    int sendData(const std::string& destinationIP, int destinationPort, const VxBytes& theData) {
        return sendData(destinationIP, destinationPort, &theData);
    }
    // Empties theData, then gives the byte count, with 0 for an empty datagram. VX_BUSYUNREACHABLE
    // means no datagram this time, and the outputs for the sender are then left alone; VX_NOTOPEN
    // means the socket is closed.
    int recvData(std::string& senderIP, int& senderPort, VxBytes* theData);
    int recvData(std::string& senderIP, int& senderPort, VxBytes& theData) {
        return recvData(senderIP, senderPort, &theData);
    }
    void closeSocket();
    std::string getErrMsg() const { return errMsg; }
    uint16_t getBufferSize() const { return bufferSize; }
    bool isOpen() const { return socketIsOpen && socketIsUseable; }
    // Where a dropped datagram is noted; none by default.
    void setLog(libvnx::LogWriter* log) { mosuroLog = log; }

    static long getNumInstances() { return -1; }

private:
    int socketFD = -1;
    // Used by sendData and recvData alike, so each call overwrites the last one's bytes. Its
    // length has to equal bufferSize, which is the bound given to recvfrom.
    std::vector<unsigned char> udpBuffer;
    std::string errMsg = "AllOK";
    int portNumber = 0;
    uint16_t bufferSize = 4096;
    bool socketIsOpen = false;
    // Up only once openSocket has finished every step; socketIsOpen alone means there is a
    // descriptor to close.
    bool socketIsUseable = false;
    // Not owned: it has to outlive this socket or be replaced through setLog.
    libvnx::LogWriter* mosuroLog = nullptr;
};
