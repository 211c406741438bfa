// One non-blocking TCP connection, and the library's address functions.
#pragma once

#include "EngineOptions.h"
#include "Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/socket.h>

struct addrinfo;

namespace libvnx {

struct NameLookup;

class TCPSock : public Object {
public:
    TCPSock();
    ~TCPSock() override;
    TCPSock(const TCPSock&) = delete;
    TCPSock& operator=(const TCPSock&) = delete;

    // Prepares an outgoing connect; the first checkConnection issues it. A
    // numeric address is taken at once; a name is looked up on a thread of
    // its own, so that no call here waits for a name server.
    bool connectToHost(const std::string& newIPAddress, int newPortNumber);
    // Before connectToHost: how long the name server may take to answer,
    // and the peer from the poll that issues the connect (0 counts as 1).
    void setTimeLimits(uint32_t lookupMs, uint32_t connectMs);
    // 0 connected, VX_BUSYUNREACHABLE in progress, VX_NOTOPEN failed: also
    // when the name found no answer within its bound, or the connect none.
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

    // Whether the text is a numeric IPv4 or IPv6 address of one machine: not
    // a name, not a multicast address, not the broadcast address.
    static bool isUnicastAddress(const std::string& text);

    // TCP_NODELAY, on every TCP socket the library makes or accepts.
    static void setNoDelay(int fd);

    static long getNumInstances() { return -1; }

private:
    bool completeConnection();
    void releaseAddresses();
    // The socket for res's first entry, non-blocking; false with errMsg.
    bool openSocket();
    // A lookup under way: VX_BUSYUNREACHABLE until its answer, then 0 with
    // res and the socket made, or VX_NOTOPEN with errMsg.
    int takeLookup();
    // The connect is over: its addresses and lookup let go; result passed on.
    int endConnect(int result);

    int socketFD = -1;
    addrinfo* res = nullptr;
    std::shared_ptr<NameLookup> lookup; // shared with its thread, which may outlive us
    uint64_t phaseStartMs = 0;          // the lookup's start, then the connect's
    bool connectIssued = false;
    uint32_t lookupLimitMs = VxEngineOptions::LOOKUP_LIMIT_MS;
    uint32_t connectLimitMs = VxEngineOptions::CONNECT_LIMIT_MS;
    std::string errMsg = "AllOK";
    std::string remoteIP = "0.0.0.0";
    int remotePort = 0;
    bool socketIsOpen = false;
    bool connectInProgress = false;
    bool connectionEnded = false;
};

} // namespace libvnx
