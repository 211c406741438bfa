// One non-blocking TCP connection, and the library's address functions.
#pragma once

#include "Object.h"

#include <string>
#include <sys/socket.h>

struct addrinfo;

namespace libvnx {

class TCPSock : public Object {
public:
    TCPSock();
    ~TCPSock() override;
    TCPSock(const TCPSock&) = delete;
    TCPSock& operator=(const TCPSock&) = delete;

    // Prepares an outgoing connect; the first checkConnection issues it.
    bool connectToHost(const std::string& newIPAddress, int newPortNumber);
    // 0 connected, VX_BUSYUNREACHABLE in progress, VX_NOTOPEN failed.
    int checkConnection();
    bool useExisting(const std::string& newIPAddress, int newPort, int newSocketFD);

    int sendMessage(const unsigned char* buffer, int bufferSize);
    // A frame's header and body in one call, 1 to 65535 bytes
    // together; the count sent, or VX_BUSYUNREACHABLE or VX_NOTOPEN.
    int sendMessage(const unsigned char* first, int firstSize, const unsigned char* second,
                    int secondSize);
    int recvMessage(unsigned char* buffer, int bufferSize);
    // Fills first, then second, in one call, 2 to 65535 bytes together; the
    // count read, or VX_BUSYUNREACHABLE or VX_NOTOPEN.
    int recvMessage(unsigned char* first, int firstSize, unsigned char* second, int secondSize);
    void closeSocket();
    void cancelConnect();
    // Stops sending (FIN) but keeps reading; used when closing gracefully.
    void shutdownWrite();
    // TCP keep-alive: a probe after idleS seconds without traffic, then one
    // every intervalS; after count unanswered probes, or once sent bytes stay
    // unacknowledged as long, the connection fails. False, with the reason
    // in errMsg, when the system refuses a setting.
    bool setKeepAlive(int idleS, int intervalS, int count);
    // Retransmissions of unacknowledged bytes at most ms apart (at least
    // 1000), or linear time-outs for a thin stream where the system has no
    // such cap. False when neither is taken; the socket works all the same.
    bool capRetransmitWait(unsigned int ms);

    bool connectionOpen() const { return socketIsOpen && !connectionEnded; }
    std::string getErrMsg() const { return errMsg; }
    std::string getRemoteIP() const { return remoteIP; }
    int getRemotePort() const { return remotePort; }
    int getDescriptor() const { return socketFD; }

    static addrinfo* getAddressStruct(const char* socketAddress, const std::string& socketPort,
                                      int socketType, std::string& addrErr);
    static bool getAddrAndPort(const addrinfo* entry, std::string& sinAddr, int& sinPort,
                               std::string& addrErr);
    static bool getAddrAndPort(const sockaddr_storage* address, socklen_t length,
                               std::string& sinAddr, int& sinPort, std::string& addrErr);

    // TCP_NODELAY, on every TCP socket the library makes or accepts.
    static void setNoDelay(int fd);

    static long getNumInstances() { return -1; }

private:
    bool completeConnection();
    void releaseAddresses();

    int socketFD = -1;
    addrinfo* res = nullptr;
    std::string errMsg = "AllOK";
    std::string remoteIP = "0.0.0.0";
    int remotePort = 0;
    bool socketIsOpen = false;
    bool connectInProgress = false;
    bool connectionEnded = false;
};

} // namespace libvnx
