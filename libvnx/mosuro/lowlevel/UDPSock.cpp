/*
 * Sends and receives datagrams through one non-blocking socket, with a single buffer used in both
 * directions. openSocket has to succeed first; until then sendData and recvData answer VX_NOTOPEN.
 * Failures of sendto and recvfrom are sorted by errno: those that cost one datagram come back as
 * VX_BUSYUNREACHABLE and leave the socket open, while those that condemn the socket close it, and
 * the caller has to open it again. TCPSock's static functions turn address text into socket
 * addresses and back.
 */
#include "UDPSock.h"

#include "LogWriter.h"
#include "TCPSock.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

using libvnx::TCPSock;

namespace {

// Errors that mean the socket itself is unusable; any other sendto or
// recvfrom failure (a full queue, an ICMP error of an earlier datagram, an
// unreachable host) only loses this datagram.
bool socketBroken(int err) {
    // EAGAIN, the normal answer when nothing is waiting, is not in this list, so polling an idle
    // socket does not close it.
    return err == EBADF || err == ENOTSOCK || err == EFAULT || err == EINVAL || err == EOPNOTSUPP ||
           err == EDESTADDRREQ;
}

} // namespace

UDPSock::UDPSock() : udpBuffer(4096) {}

UDPSock::~UDPSock() {
    closeSocket();
}

void UDPSock::setBufferSize(unsigned newSize) {
    // The size has to fit uint16_t: the cast alone would turn 65536 into 0, so larger values
    // become 65535. A datagram longer than this size is cut to it, in either direction.
    bufferSize = newSize >= 65536 ? 65535 : uint16_t(newSize);
    udpBuffer.assign(bufferSize, 0);
}

bool UDPSock::openSocket(int newPortNumber) {
    portNumber = newPortNumber;
    // A second open is refused and also closes the first socket, so the object is closed after
    // this false.
    if (socketIsOpen) {
        errMsg = "This UDPSock is already open";
        closeSocket();
        return false;
    }
    std::string addrErr;
    addrinfo* res =
        TCPSock::getAddressStruct(nullptr, std::to_string(newPortNumber), SOCK_DGRAM, addrErr);
    if (!res) {
        errMsg = addrErr;
        return false;
    }
    int one = 1;
    socketFD = socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
    bool ok = false;
    if (socketFD < 0) {
        socketFD = -1;
        errMsg = "Couldn't open datagram socket";
    } else {
        // Set before the options and the bind, because closeSocket closes the descriptor only
        // while this flag is up; a failed bind would otherwise leak it.
        socketIsOpen = true;
        if (setsockopt(socketFD, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0)
            errMsg = "Couldn't enable UDP broacasting";
        else if (bind(socketFD, res->ai_addr, res->ai_addrlen) != 0)
            errMsg = "bind() failed on port " + std::to_string(newPortNumber);
        else if (fcntl(socketFD, F_SETFL, fcntl(socketFD, F_GETFL, 0) | O_NONBLOCK) != 0)
            errMsg = "Couldn't set socket to non-blocking";
        else
            ok = true;
    }
    freeaddrinfo(res);
    if (!ok) {
        closeSocket();
        return false;
    }
    socketIsUseable = true;
    return true;
}

int UDPSock::sendData(const std::string& destinationIP, int destinationPort,
                      const VxBytes* theData) {
    if (!isOpen()) {
        errMsg = "The socket isn't open";
        return VX_NOTOPEN;
    }
    std::string addrErr;
    addrinfo* res = TCPSock::getAddressStruct(destinationIP.c_str(),
                                              std::to_string(destinationPort), SOCK_DGRAM, addrErr);
    if (!res) {
        errMsg = addrErr;
        return VX_INVALIDADDR;
    }
    // Null data sends an empty datagram; the bytes stay in theData, which is only copied from.
    unsigned long n = theData ? theData->copyFront(udpBuffer.data(), bufferSize) : 0;
    ssize_t sent =
        sendto(socketFD, udpBuffer.data(), n, MSG_NOSIGNAL, res->ai_addr, res->ai_addrlen);
    // Kept at once, since freeaddrinfo may change errno before socketBroken reads it.
    int err = errno;
    freeaddrinfo(res);
    if (sent >= 0) return int(sent);
    if (!socketBroken(err)) return VX_BUSYUNREACHABLE;
    errMsg = "sendto() failed, closing socket";
    closeSocket();
    return VX_NOTOPEN;
}

int UDPSock::recvData(std::string& senderIP, int& senderPort, VxBytes* theData) {
    if (theData) theData->clear();
    if (!isOpen()) {
        errMsg = "The socket isn't open";
        return VX_NOTOPEN;
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ssize_t n = recvfrom(socketFD, udpBuffer.data(), bufferSize, 0,
                         reinterpret_cast<sockaddr*>(&address), &length);
    if (n < 0) {
        if (!socketBroken(errno)) return VX_BUSYUNREACHABLE;
        errMsg = "recvfrom() failed, closing socket";
        closeSocket();
        return VX_NOTOPEN;
    }
    // An empty datagram is a valid one, but its sender is not reported: senderIP and senderPort
    // keep their former values.
    if (n == 0) return 0;
    std::string ip, addrErr;
    int port = 0;
    if (!TCPSock::getAddrAndPort(&address, length, ip, port, addrErr)) {
        // A sender we cannot name cannot be routed: drop this datagram only.
        if (mosuroLog) mosuroLog->writeLog("UDPSock::getAddrAndPort(): " + addrErr);
        return VX_BUSYUNREACHABLE;
    }
    senderIP = ip;
    senderPort = port;
    if (theData) theData->appendRaw(udpBuffer.data(), static_cast<unsigned long>(n));
    return int(n);
}

void UDPSock::closeSocket() {
    if (socketIsOpen && socketFD >= 0) close(socketFD);
    socketFD = -1;
    socketIsOpen = false;
    socketIsUseable = false;
}
