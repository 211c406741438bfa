#include "TCPSock.h"

#include "GlobalSettings.h"
#include "VxTime.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace libvnx {

namespace {

bool setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

// The engine gathers what one call queues into one write, so Nagle has
// nothing left to join; it would only hold a second write back until the
// first is acknowledged, and the peer delays its acknowledgement by up to
// 40 ms. A socket where it can't be turned off still works, only slower.
void TCPSock::setNoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

namespace {

// A socket's reads and writes, which never block, are made as plain system
// calls: in a program with threads the C library's recv and send are
// cancellation points and turn asynchronous cancellation on and off around
// every call, two atomic steps a poll pays for, and no thread is ever
// cancelled here.
[[gnu::hot]] ssize_t sendBytes(int fd, const void* bytes, size_t length) {
    return ssize_t(syscall(SYS_sendto, fd, bytes, length, MSG_NOSIGNAL, nullptr, 0));
}

ssize_t sendParts(int fd, const msghdr* parts) {
    return ssize_t(syscall(SYS_sendmsg, fd, parts, MSG_NOSIGNAL));
}

[[gnu::hot]] ssize_t recvBytes(int fd, void* bytes, size_t length) {
    return ssize_t(syscall(SYS_recvfrom, fd, bytes, length, 0, nullptr, nullptr));
}

ssize_t recvParts(int fd, msghdr* parts) {
    return ssize_t(syscall(SYS_recvmsg, fd, parts, 0));
}

} // namespace

// A name looked up on a thread of its own. getaddrinfo can be neither bounded
// nor stopped, so a socket that stops waiting leaves the thread to end when
// the resolver gives up; whichever of the two lets go last frees the answer.
struct NameLookup {
    std::mutex lock;
    bool done = false;
    int code = 0;
    addrinfo* found = nullptr;
    ~NameLookup() {
        if (found) freeaddrinfo(found);
    }
};

namespace {

// Lookups of the whole process whose threads still wait on a name server:
// one that never answers keeps its thread for the resolver's own time-outs,
// and retries must not pile threads up behind it.
constexpr int MAX_LOOKUPS = 8;
std::atomic<int> lookupsUnderWay{0};

std::string spanText(uint32_t ms) {
    if (ms == 1000) return "1 second";
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

// Whether limitMs have passed since startMs on the library clock (a test's
// clock may start anew below it).
bool limitPassed(uint64_t startMs, uint32_t limitMs) {
    const uint64_t now = VxTime::currentMs();
    return now >= startMs && now - startMs >= limitMs;
}

addrinfo streamHints(int flags) {
    addrinfo hints{};
    hints.ai_family = GlobalSettings::getAFVersion();
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    return hints;
}

} // namespace

TCPSock::TCPSock() {}

TCPSock::~TCPSock() {
    closeSocket();
    releaseAddresses();
}

void TCPSock::releaseAddresses() {
    if (res) {
        freeaddrinfo(res);
        res = nullptr;
    }
}

addrinfo* TCPSock::getAddressStruct(const char* socketAddress, const std::string& socketPort,
                                    int socketType, std::string& addrErr) {
    addrErr = "AllOK";
    addrinfo hints{};
    hints.ai_family = GlobalSettings::getAFVersion();
    if (!socketAddress) hints.ai_flags = AI_PASSIVE;
    if (socketType == SOCK_STREAM) {
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
    } else if (socketType == SOCK_DGRAM) {
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
    } else {
        addrErr = "socketType should be SOCK_STREAM or SOCK_DGRAM";
        return nullptr;
    }
    addrinfo* result = nullptr;
    int code = getaddrinfo(socketAddress, socketPort.c_str(), &hints, &result);
    if (code != 0) {
        addrErr = std::string("getaddrinfo() failed! ") + gai_strerror(code);
        return nullptr;
    }
    if (!result) {
        addrErr = "getaddrinfo() didn't find any useable IP configurations";
        return nullptr;
    }
    return result;
}

bool TCPSock::getAddrAndPort(const sockaddr_storage* address, socklen_t length,
                             std::string& sinAddr, int& sinPort, std::string& addrErr) {
    char host[1025];
    char service[32];
    int code = getnameinfo(reinterpret_cast<const sockaddr*>(address), length, host, sizeof host,
                           service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
    if (code != 0) {
        addrErr = std::string("getnameinfo() failed! ") + gai_strerror(code);
        return false;
    }
    int port = 0;
    if (!GlobalSettings::strToInt(service, port)) {
        addrErr = std::string("Couldn't convert port ") + service + " to an integer";
        return false;
    }
    sinAddr = host;
    sinPort = port;
    return true;
}

bool TCPSock::getAddrAndPort(const addrinfo* entry, std::string& sinAddr, int& sinPort,
                             std::string& addrErr) {
    sockaddr_storage address{};
    socklen_t length = entry->ai_addrlen;
    if (length > sizeof address) length = sizeof address;
    std::memcpy(&address, entry->ai_addr, length);
    return getAddrAndPort(&address, length, sinAddr, sinPort, addrErr);
}

void TCPSock::setTimeLimits(uint32_t lookupMs, uint32_t connectMs) {
    lookupLimitMs = lookupMs > 0 ? lookupMs : 1;
    connectLimitMs = connectMs > 0 ? connectMs : 1;
}

bool TCPSock::connectToHost(const std::string& newIPAddress, int newPortNumber) {
    remotePort = newPortNumber;
    remoteIP = newIPAddress;
    releaseAddresses();
    lookup.reset();
    connectIssued = false;
    if (socketIsOpen || connectionEnded) {
        errMsg = "Socket already opened!";
        return false;
    }
    const std::string service = std::to_string(newPortNumber);
    // A numeric address asks no name server: it is read here and now.
    const addrinfo numeric = streamHints(AI_NUMERICHOST | AI_NUMERICSERV);
    int code = getaddrinfo(newIPAddress.c_str(), service.c_str(), &numeric, &res);
    if (code == 0 && !res) {
        errMsg = "getaddrinfo() didn't find any useable IP configurations";
        return false;
    }
    if (code == 0) {
        if (!openSocket()) return false;
        connectInProgress = true;
        return true;
    }
    res = nullptr;
    if (code != EAI_NONAME) {
        errMsg = std::string("getaddrinfo() failed! ") + gai_strerror(code);
        return false;
    }
    if (++lookupsUnderWay > MAX_LOOKUPS) {
        --lookupsUnderWay;
        errMsg = "Name lookup of " + newIPAddress + " not started: " + std::to_string(MAX_LOOKUPS) +
                 " earlier ones still wait for the name server";
        return false;
    }
    auto l = std::make_shared<NameLookup>();
    try {
        std::thread([l, host = newIPAddress, service] {
            const addrinfo hints = streamHints(0);
            addrinfo* found = nullptr;
            const int c = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
            {
                std::lock_guard<std::mutex> g(l->lock);
                l->code = c;
                l->found = c == 0 ? found : nullptr;
                l->done = true;
            }
            --lookupsUnderWay;
        }).detach();
    } catch (const std::system_error& e) {
        --lookupsUnderWay;
        errMsg = std::string("Couldn't start a name look-up: ") + e.what();
        return false;
    }
    lookup = std::move(l);
    phaseStartMs = VxTime::currentMs();
    connectInProgress = true;
    return true;
}

bool TCPSock::openSocket() {
    socketFD = socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
    if (socketFD < 0) {
        socketFD = -1;
        errMsg = "Error opening socket";
        releaseAddresses();
        return false;
    }
    socketIsOpen = true;
    setNoDelay(socketFD);
    if (!setNonBlocking(socketFD)) {
        errMsg = "Couldn't set socket to non-blocking";
        closeSocket();
        releaseAddresses();
        return false;
    }
    return true;
}

int TCPSock::takeLookup() {
    bool done = false;
    int code = 0;
    {
        std::lock_guard<std::mutex> g(lookup->lock);
        if (lookup->done) {
            done = true;
            code = lookup->code;
            res = lookup->found;
            lookup->found = nullptr;
        }
    }
    if (!done) {
        if (!limitPassed(phaseStartMs, lookupLimitMs)) return VX_BUSYUNREACHABLE;
        errMsg = "Name lookup of " + remoteIP + " gave no answer within " + spanText(lookupLimitMs);
        return VX_NOTOPEN;
    }
    lookup.reset();
    if (code != 0) {
        errMsg = std::string("getaddrinfo() failed! ") + gai_strerror(code);
        return VX_NOTOPEN;
    }
    if (!res) {
        errMsg = "getaddrinfo() didn't find any useable IP configurations";
        return VX_NOTOPEN;
    }
    return openSocket() ? 0 : VX_NOTOPEN;
}

bool TCPSock::completeConnection() {
    std::string addrErr;
    std::string address;
    int port = 0;
    if (!getAddrAndPort(res, address, port, addrErr)) {
        errMsg = addrErr;
        return false;
    }
    remoteIP = address;
    if (port != remotePort) {
        errMsg = "TCPSock::completeConnection(): port number mismatch!";
        return false;
    }
    return true;
}

int TCPSock::endConnect(int result) {
    releaseAddresses();
    lookup.reset();
    connectInProgress = false;
    return result;
}

int TCPSock::checkConnection() {
    if (!connectInProgress) {
        errMsg = "No connect operation is in progress";
        return VX_NOTOPEN;
    }
    if (lookup) {
        const int r = takeLookup();
        if (r == VX_BUSYUNREACHABLE) return r;
        if (r != 0) return endConnect(r);
    }
    if (!connectIssued) {
        connectIssued = true;
        phaseStartMs = VxTime::currentMs();
    }
    const int made = connect(socketFD, res->ai_addr, res->ai_addrlen);
    const int why = errno;
    if (made == 0 || why == EISCONN) return endConnect(completeConnection() ? 0 : VX_NOTOPEN);
    const bool pending = why == EALREADY || why == EINPROGRESS || why == EINTR;
    // A peer whose packets vanish would leave the kernel trying for minutes.
    if (pending && !limitPassed(phaseStartMs, connectLimitMs)) return VX_BUSYUNREACHABLE;
    errMsg = "Could not connect to server " + remoteIP + " on port " + std::to_string(remotePort);
    if (pending) errMsg += ": no answer within " + spanText(connectLimitMs);
    return endConnect(VX_NOTOPEN);
}

bool TCPSock::useExisting(const std::string& newIPAddress, int newPort, int newSocketFD) {
    if (socketIsOpen || connectionEnded) {
        errMsg = "socket already open!";
        return false;
    }
    remoteIP = newIPAddress;
    remotePort = newPort;
    socketFD = newSocketFD;
    socketIsOpen = true;
    if (!setNonBlocking(socketFD)) {
        errMsg = "Couldn't set socket to non-blocking";
        return false;
    }
    return true;
}

bool TCPSock::isUnicastAddress(const std::string& text) {
    if (text.find('\0') != std::string::npos) return false;
    in_addr v4{};
    in6_addr v6{};
    const unsigned char* four = nullptr;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        four = reinterpret_cast<const unsigned char*>(&v4.s_addr);
    } else if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        if (v6.s6_addr[0] == 0xff) return false; // ff00::/8, multicast
        if (!IN6_IS_ADDR_V4MAPPED(&v6)) return true;
        four = v6.s6_addr + 12;
    } else {
        return false;
    }
    // 224.0.0.0/4 is multicast; 255.255.255.255 the broadcast address.
    if ((four[0] & 0xf0) == 0xe0) return false;
    return !(four[0] == 255 && four[1] == 255 && four[2] == 255 && four[3] == 255);
}

[[gnu::hot]] int TCPSock::sendMessage(const unsigned char* buffer, int bufferSize) {
    if (bufferSize < 1 || bufferSize > 65535)
        GlobalSettings::handleError("TCPSock::sendMessage(): invalid bufferSize");
    if (!connectionOpen()) return VX_NOTOPEN;
    // MSG_NOSIGNAL: a peer that reset gives an error here, not a SIGPIPE.
    ssize_t n = sendBytes(socketFD, buffer, size_t(bufferSize));
    if (n >= 0) return int(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR)
        return VX_BUSYUNREACHABLE;
    closeSocket();
    return VX_NOTOPEN;
}

int TCPSock::sendMessage(const unsigned char* first, int firstSize, const unsigned char* second,
                         int secondSize) {
    if (firstSize < 0 || secondSize < 0 || firstSize + secondSize < 1 ||
        firstSize + secondSize > 65535)
        GlobalSettings::handleError("TCPSock::sendMessage(): invalid bufferSize");
    if (!connectionOpen()) return VX_NOTOPEN;
    iovec parts[2] = {{const_cast<unsigned char*>(first), size_t(firstSize)},
                      {const_cast<unsigned char*>(second), size_t(secondSize)}};
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = 2;
    ssize_t n = sendParts(socketFD, &m);
    if (n >= 0) return int(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR)
        return VX_BUSYUNREACHABLE;
    closeSocket();
    return VX_NOTOPEN;
}

[[gnu::hot]] int TCPSock::recvMessage(unsigned char* buffer, int bufferSize) {
    if (bufferSize < 1 || bufferSize > 65535)
        GlobalSettings::handleError("TCPSock::recvMessage() invalid bufferSize");
    if (!connectionOpen()) return VX_NOTOPEN;
    ssize_t n = recvBytes(socketFD, buffer, size_t(bufferSize));
    if (n > 0) return int(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR))
        return VX_BUSYUNREACHABLE;
    closeSocket();
    return VX_NOTOPEN;
}

int TCPSock::recvMessage(unsigned char* first, int firstSize, unsigned char* second,
                         int secondSize) {
    if (firstSize < 1 || secondSize < 1 || firstSize > 65535 - secondSize)
        GlobalSettings::handleError("TCPSock::recvMessage() invalid bufferSize");
    if (!connectionOpen()) return VX_NOTOPEN;
    iovec parts[2] = {{first, size_t(firstSize)}, {second, size_t(secondSize)}};
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = 2;
    ssize_t n = recvParts(socketFD, &m);
    if (n > 0) return int(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR))
        return VX_BUSYUNREACHABLE;
    closeSocket();
    return VX_NOTOPEN;
}

void TCPSock::closeSocket() {
    if (socketIsOpen && socketFD >= 0) close(socketFD);
    socketFD = -1;
    socketIsOpen = false;
    connectionEnded = true;
}

void TCPSock::cancelConnect() {
    endConnect(VX_NOTOPEN);
    closeSocket();
}

void TCPSock::shutdownWrite() {
    if (connectionOpen()) shutdown(socketFD, SHUT_WR);
}

#ifndef TCP_RTO_MAX_MS
#define TCP_RTO_MAX_MS 44 // Linux 6.15 and later
#endif

bool TCPSock::capRetransmitWait(unsigned int ms) {
    const int cap = int(ms < 1000 ? 1000 : ms);
    if (setsockopt(socketFD, IPPROTO_TCP, TCP_RTO_MAX_MS, &cap, sizeof cap) == 0) return true;
    // Older systems: the first six retransmissions of a stream with few
    // bytes in flight (a game's) wait one round-trip time-out each, not
    // doubling ones.
    const int on = 1;
    return setsockopt(socketFD, IPPROTO_TCP, TCP_THIN_LINEAR_TIMEOUTS, &on, sizeof on) == 0;
}

bool TCPSock::setKeepAlive(int idleS, int intervalS, int count) {
    const int on = 1;
    // Without it, unacknowledged bytes are sent again for a quarter of an
    // hour before a peer that vanished while we were sending counts as gone.
    const unsigned int userTimeoutMs = unsigned(idleS + intervalS * count) * 1000u;
    const struct {
        int level, name;
        const void* value;
        socklen_t size;
        const char* what;
    } options[] = {
        {SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on, "SO_KEEPALIVE"},
        {IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS, "TCP_KEEPIDLE"},
        {IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS, "TCP_KEEPINTVL"},
        {IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count, "TCP_KEEPCNT"},
        {IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs, "TCP_USER_TIMEOUT"},
    };
    for (const auto& o : options) {
        if (setsockopt(socketFD, o.level, o.name, o.value, o.size) != 0) {
            errMsg = std::string("Couldn't set ") + o.what + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

} // namespace libvnx
