/*
 * Opens a non-blocking listening socket and turns waiting connections into TCPSock objects that
 * the caller owns. initServer has to succeed before acceptConnection can give anything, and the
 * descriptor then stays open until the destructor. Failures leave their reason in errMsg, which a
 * later success doesn't clear.
 */
#include "TCPListen.h"

#include "GlobalSettings.h"
#include "TCPSock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

namespace libvnx {

TCPListen::TCPListen() {}

TCPListen::~TCPListen() {
    if (socketIsOpen && listenSocket >= 0 && close(listenSocket) != 0) perror("~TCPListen()");
}

bool TCPListen::initServer(int portNumber, int backlog) {
    if (socketIsOpen) {
        errMsg = "Listen socket already opened!";
        return false;
    }
    std::string addrErr;
    // The null address asks for a passive one, so bind takes the wildcard address. Only the first
    // entry of the list is tried.
    addrinfo* res =
        TCPSock::getAddressStruct(nullptr, std::to_string(portNumber), SOCK_STREAM, addrErr);
    if (!res) {
        errMsg = addrErr;
        return false;
    }
    bool ok = false;
    int fd = socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
    int one = 1;
    if (fd < 0) {
        // The chain stops at the first step that fails, so errMsg names that step. SO_REUSEADDR
        // has to come before bind to have an effect on it.
        errMsg = "Error opening socket";
    } else if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        errMsg = "Error setting SO_REUSEADDR on socket";
    } else if (bind(fd, res->ai_addr, res->ai_addrlen) != 0) {
        errMsg = "Couldn't bind socket to port " + std::to_string(portNumber);
    } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK) != 0) {
        errMsg = "Couldn't set socket to non-blocking";
    } else if (listen(fd, backlog) != 0) {
        errMsg = "Error listening on port " + std::to_string(portNumber);
    } else {
        ok = true;
    }
    freeaddrinfo(res);
    if (!ok) {
        if (fd >= 0) close(fd);
        return false;
    }
    // Stored only once every step has succeeded, so a failed call leaves the object closed and
    // initServer can be tried again.
    listenSocket = fd;
    socketIsOpen = true;
    return true;
}

std::unique_ptr<TCPSock> TCPListen::acceptConnection(bool& socketOK) {
    socketOK = true;
    if (!socketIsOpen) {
        errMsg = "Error accepting connection.";
        socketOK = false;
        return nullptr;
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int fd = accept4(listenSocket, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    if (fd < 0) {
        // Nobody is waiting: null with socketOK true, and errMsg keeps whatever it held.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return nullptr;
        errMsg = std::string("Error accepting connection.");
        // Only a broken listening socket ends listening; a peer that reset
        // before we took it, or a shortage of descriptors or memory, is
        // "no connection now".
        if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK || errno == EFAULT)
            socketOK = false;
        else
            errMsg += std::string(" ") + std::strerror(errno);
        return nullptr;
    }
    TCPSock::setNoDelay(fd);
    // On Linux an accepted socket doesn't inherit O_NONBLOCK from the listening one.
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK) != 0) {
        errMsg = "Couldn't set client socket to non-blocking";
        close(fd);
        return nullptr;
    }
    std::string remoteIP;
    int remotePort = 0;
    if (!TCPSock::getAddrAndPort(&address, length, remoteIP, remotePort, errMsg)) {
        close(fd);
        return nullptr;
    }
    auto sock = std::make_unique<TCPSock>();
    // A new TCPSock can't refuse as already open, so it has stored fd before anything here can
    // fail.
    if (!sock->useExisting(remoteIP, remotePort, fd)) {
        errMsg = sock->getErrMsg();
        return nullptr; // the socket owns the descriptor and closes it
    }
    return sock;
}

} // namespace libvnx
