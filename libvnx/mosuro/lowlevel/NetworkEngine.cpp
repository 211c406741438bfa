#include "NetworkEngine.h"

#include "SlotEvents.h"
#include "TCPListen.h"
#include "TCPSock.h"
#include "VxTime.h"

#include <algorithm>
#include <climits>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <system_error>

using libvnx::GlobalSettings;
using libvnx::SharedMemory;
using libvnx::TCPSock;
using libvnx::ThreadParameter;

namespace {

// A slot with nothing timed to watch waits without a limit: every event that
// needs it (data or a close from the peer, room to send, new bytes queued, a
// close request, a new connection, the stop flag) wakes it at once, so an
// idle slot costs no wake-ups at all.
constexpr int UNTIL_WOKEN = -1;
// A slot with a deadline (idle time-out, receive budget, a close under way)
// waits until it, but never longer than this, so a test clock that jumps is
// noticed soon.
constexpr uint64_t TIMED_WAIT_MS = 100;
// While the caller reads the socket itself, the socket thread looks again
// after this long whether it still does.
constexpr uint64_t CALLER_READ_WAIT_MS = 20;
constexpr int LISTEN_WAIT_MS = 100;
constexpr uint64_t CLOSE_PAUSE_MS = 2000;
constexpr uint64_t DRAIN_MS = 500; // a requested close sends what is queued for this long

uint64_t msToNextSecond() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return uint64_t(1000 - tv.tv_usec / 1000);
}

// Waits until fd has one of events, the slot's wake-up descriptor is
// signalled, or timeoutMs has passed; fd -1 waits on the wake-up only.
void waitOnSlot(SharedMemory* mem, int slot, int fd, short events, int timeoutMs) {
    pollfd fds[2];
    fds[0].fd = mem->getWakeFd(slot);
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    int n = 1;
    if (fd >= 0 && events) {
        fds[1].fd = fd;
        fds[1].events = events;
        fds[1].revents = 0;
        n = 2;
    }
    if (poll(fds, nfds_t(n), timeoutMs) > 0 && (fds[0].revents & POLLIN)) mem->drainWake(slot);
}

// One connection as its socket thread serves it: what the loop carries from
// one pass to the next, and one function a step of a pass.
struct Service {
    Service(SharedMemory* memory, int slotNumber, std::vector<unsigned char>& buffer);

    // A silence limit set or changed counts from the moment it is seen.
    void followSilenceLimit();
    // Sends the next chunk of what is queued; true when bytes went out.
    bool send();
    // Whether the thread may read: room below the receive cap and budget
    // left in this second.
    bool wantRead() const;
    // Reads what arrived; true when bytes came.
    bool receive();
    // A peer whose machine vanished or hung sends nothing, while its kernel
    // (a hung one's) may still acknowledge everything: only the silence tells.
    bool silent() const;
    // A new second renews the receive budget.
    void countSecond();
    // A requested close first sends what is queued (a last refusal or kick
    // must reach the peer), then stops writing and waits briefly for the
    // peer's own close, so closing with unread data sends no reset. True
    // once the close is done.
    bool drained();
    // True once the connection has been idle for the time-out's seconds.
    bool idleExpired(int timeout);
    // Sleeps until the socket or the slot has work, or the nearest deadline.
    void waitForWork(bool canRead, int timeout);

    SharedMemory* const mem;
    const int slot;
    std::vector<unsigned char>& in;
    const int fd;
    const uint64_t receiveCap;
    uint64_t recvCount = 0; // received in this second
    uint32_t second;
    bool idleRunning = false;
    uint64_t idleStartSecond = 0;
    bool draining = false, writeShut = false;
    uint64_t drainStart = 0, shutAt = 0;
    bool sendBlocked = false;
    // The silence limit this thread goes by, and when bytes last arrived.
    uint32_t silence;
    uint64_t lastArrival;
};

Service::Service(SharedMemory* memory, int slotNumber, std::vector<unsigned char>& buffer)
    : mem(memory), slot(slotNumber), in(buffer), fd(memory->getDescriptor(slotNumber)),
      receiveCap(memory->getReceiveCap()), second(NetworkEngine::getEpochSeconds()),
      silence(memory->getSilenceMs()), lastArrival(VxTime::currentMs()) {
    mem->setLastArrival(slot, lastArrival);
}

void Service::followSilenceLimit() {
    if (mem->getSilenceMs() == silence) return;
    silence = mem->getSilenceMs();
    lastArrival = VxTime::currentMs();
    mem->setLastArrival(slot, lastArrival);
}

bool Service::send() {
    if (writeShut) return false;
    int n = 0;
    const unsigned char* chunk = mem->nextSendChunk(slot, n);
    if (n <= 0) {
        sendBlocked = false;
        return false;
    }
    int r = mem->sendMessage(slot, chunk, n);
    if (r <= 0) {
        sendBlocked = r == VX_BUSYUNREACHABLE;
        return false;
    }
    mem->removeSentBytes(slot, r);
    sendBlocked = false;
    return true;
}

bool Service::wantRead() const {
    return mem->recvBufferGetSize(slot) < receiveCap &&
           NetworkEngine::checkRecvRate(recvCount, mem);
}

bool Service::receive() {
    int r = mem->recvIntoBuffer(slot, in.data(), recvCount);
    if (r <= 0) return false;
    recvCount += uint64_t(r);
    if (silence) {
        lastArrival = VxTime::currentMs();
        mem->setLastArrival(slot, lastArrival);
    }
    return true;
}

bool Service::silent() const {
    return silence && VxTime::currentMs() - lastArrival >= silence;
}

void Service::countSecond() {
    uint32_t now = NetworkEngine::getEpochSeconds();
    if (now != second) {
        second = now;
        recvCount = 0;
    }
}

bool Service::drained() {
    if (!draining && mem->checkDisconnect(slot)) {
        draining = true;
        drainStart = VxTime::currentMs();
    }
    if (!draining) return false;
    uint64_t t = VxTime::currentMs();
    if (!writeShut && (mem->sendBufferGetSize(slot) == 0 || t - drainStart >= DRAIN_MS)) {
        mem->shutdownWrite(slot);
        writeShut = true;
        shutAt = t;
    }
    return writeShut && t - shutAt >= DRAIN_MS;
}

bool Service::idleExpired(int timeout) {
    if (timeout <= 0) return false;
    uint64_t nowSecond = VxTime::currentMs() / 1000;
    if (!idleRunning) {
        idleRunning = true;
        idleStartSecond = nowSecond;
        return false;
    }
    return nowSecond - idleStartSecond >= uint64_t(timeout);
}

void Service::waitForWork(bool canRead, int timeout) {
    // While the caller reads the socket itself, the thread does not wait on
    // the socket at all: a waiter there, even one for the peer's close only,
    // costs every arriving segment a pass over the socket's wait queue in the
    // sender's call. The caller's read meets the peer's close and wakes the
    // thread for it; the thread looks again soon whether the caller still
    // reads, and once it stops, waits for data and the close.
    const bool callerReads = canRead && mem->takeCallerRead(slot);
    short events = 0;
    if (canRead && !callerReads) events |= POLLIN;
    if (sendBlocked && !writeShut) events |= POLLOUT;
    mem->setWaiting(slot, true);
    // Work that arrived before the flag was up would not wake us.
    bool work = (!sendBlocked && !writeShut && mem->sendBufferGetSize(slot) > 0) ||
                (!canRead && mem->recvBufferGetSize(slot) < receiveCap) ||
                (!draining && mem->checkDisconnect(slot));
    if (!work) {
        // The nearest deadline: the idle time-out, the next second of the
        // receive budget (only while it is spent), the drain.
        const uint64_t now = VxTime::currentMs();
        uint64_t wait = UINT64_MAX;
        if (timeout > 0 && idleRunning) {
            const uint64_t end = (idleStartSecond + uint64_t(timeout)) * 1000;
            wait = std::min(wait, end > now ? end - now : 0);
        }
        if (mem->getRecvRate() > 0 && !NetworkEngine::checkRecvRate(recvCount, mem))
            wait = std::min(wait, msToNextSecond());
        if (draining) {
            const uint64_t end = writeShut ? shutAt + DRAIN_MS : drainStart + DRAIN_MS;
            wait = std::min(wait, end > now ? end - now : 0);
        }
        if (silence) {
            const uint64_t end = lastArrival + silence;
            wait = std::min(wait, end > now ? end - now : 0);
        }
        if (callerReads) wait = std::min(wait, CALLER_READ_WAIT_MS);
        const int ms = wait == UINT64_MAX
                           ? UNTIL_WOKEN
                           : int(std::max<uint64_t>(1, std::min(wait, TIMED_WAIT_MS)));
        waitOnSlot(mem, slot, fd, events, ms);
    }
    mem->setWaiting(slot, false);
}

// Serves one connection until it ends or the threads are stopped.
void serveConnection(SharedMemory* mem, int slot, std::vector<unsigned char>& in) {
    Service s(mem, slot, in);
    while (!mem->getKillThreads()) {
        s.followSilenceLimit();
        bool active = s.send();
        const bool canRead = s.wantRead();
        if (canRead && s.receive()) active = true;
        if (!mem->connectionIsOpen(slot) || s.silent()) return;
        s.countSecond();
        if (s.drained()) return;
        if (active) {
            s.idleRunning = false;
            NetworkEngine::yieldThread();
            continue;
        }
        const int timeout = mem->getTimeoutSeconds();
        if (s.idleExpired(timeout)) return;
        s.waitForWork(canRead, timeout);
    }
}

} // namespace

NetworkEngine::NetworkEngine(const VxEngineOptions& options)
    : threadMemory(std::make_unique<SharedMemory>()) {
    threadMemory->setServerSettings(options.server);
    threadMemory->setSilenceMs(options.silenceLimitMs);
    // Below one frame, a single large message would close the connection.
    if (options.sendCap < 65541)
        refusedOption =
            "The send cap must be at least 65541 bytes: " + std::to_string(options.sendCap);
    else if (options.listenBacklog < 1)
        refusedOption =
            "The listen backlog must be at least 1: " + std::to_string(options.listenBacklog);
    threadMemory->setSendCap(options.sendCap);
    threadMemory->setListenBacklog(options.listenBacklog);
    threadMemory->setRetransmitCap(options.retransmitCapMs);
}

NetworkEngine::~NetworkEngine() {
    threadMemory->setKillThreads(true);
    joinListenerThread();
    if (threadMemory->getIsInitialized()) {
        for (int i = 0; i < int(ctid.size()); ++i) threadMemory->forceWakeThread(i);
        for (auto& t : ctid) {
            if (!t.joinable()) continue; // never started
            try {
                t.join();
            } catch (const std::system_error&) {
                GlobalSettings::printError("NetworkEngine::~NetworkEngine() pthread_join");
                std::terminate();
            }
        }
        threadMemory->setIsInitialized(false);
    }
}

bool NetworkEngine::setMaxConnections(int numConnections) {
    if (!settable("setMaxConnections")) return false;
    if (numConnections < 1) {
        errMsg = "Invalid number of connections: " + std::to_string(numConnections);
        return false;
    }
    threadMemory->setMaxConnections(numConnections);
    return true;
}

bool NetworkEngine::setBufferSize(int newSize) {
    if (!settable("setBufferSize()")) return false;
    if (newSize < 128 || newSize > 65535) {
        errMsg = "Buffer size must be between 128 and 65535 bytes: " + std::to_string(newSize);
        return false;
    }
    threadMemory->setBufferSize(newSize);
    return true;
}

bool NetworkEngine::setTimeout(int numSeconds) {
    if (!settable("setTimeout")) return false;
    if (numSeconds > 600) {
        errMsg = "timeout value must be <= 600 seconds";
        return false;
    }
    threadMemory->setTimeoutSeconds(numSeconds);
    return true;
}

bool NetworkEngine::limitReceiveRate(long kBps) {
    if (!settable("limitBandwidth")) return false;
    if (kBps < 0 || kBps > 2097152) {
        errMsg = "kBps should be between 0 and 2097152";
        return false;
    }
    // The top value times 1024 passes a signed 32-bit budget: clamp it.
    int64_t bytes = int64_t(kBps) * 1024;
    threadMemory->setRecvRate(bytes > INT32_MAX ? INT32_MAX : bytes);
    return true;
}

void NetworkEngine::setSilenceLimit(uint32_t ms) {
    threadMemory->setSilenceMs(ms);
    if (!threadMemory->getIsInitialized()) return;
    // A thread that waits without a deadline learns of the new one now.
    for (int i = 0; i < int(ctid.size()); ++i) threadMemory->forceWakeThread(i);
}

uint64_t NetworkEngine::getSilentMs(int threadPos) {
    if (!isConnected(threadPos) || threadMemory->getSilenceMs() == 0) return 0;
    const uint64_t last = threadMemory->getLastArrival(threadPos), now = VxTime::currentMs();
    return now > last ? now - last : 0;
}

bool NetworkEngine::settable(const char* setting) {
    if (!threadMemory->getIsInitialized()) return true;
    errMsg = std::string(setting) + " must be called before initialize()";
    return false;
}

bool NetworkEngine::reserveDescriptors(int numConnections) {
    // A socket and a wake-up descriptor per slot, and room for the listener,
    // the UDP socket and the program's own files.
    const rlim_t needed = rlim_t(numConnections) * 2 + DESCRIPTOR_HEADROOM;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true; // nothing to go by
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        rlimit raised = limit;
        raised.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        if (raised.rlim_cur < needed || setrlimit(RLIMIT_NOFILE, &raised) != 0) {
            errMsg =
                "Too few file descriptors for " + std::to_string(numConnections) +
                " connections: " + std::to_string(needed) + " are needed, the limit is " +
                std::to_string(limit.rlim_max == RLIM_INFINITY ? limit.rlim_cur : limit.rlim_max);
            return false;
        }
    }
    return true;
}

bool NetworkEngine::initialize() {
    if (threadMemory->getIsInitialized()) {
        errMsg = "This NetworkEngine was already initialized!";
        return false;
    }
    if (!refusedOption.empty()) {
        errMsg = refusedOption;
        return false;
    }
    if (!reserveDescriptors(threadMemory->getMaxConnections())) return false;
    if (!threadMemory->initialize()) {
        errMsg = "Couldn't create the wake-up descriptors of " +
                 std::to_string(threadMemory->getMaxConnections()) + " connections";
        return false;
    }
    threadMemory->setIsInitialized(true);
    bool ok = true;
    const int n = threadMemory->getMaxConnections();
    ctid.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        try {
            ctid[size_t(i)] =
                std::thread(socketFunc, std::make_unique<ThreadParameter>(threadMemory.get(), i));
        } catch (const std::system_error&) {
            errMsg = "Couldn't create socket thread";
            ok = false;
        }
    }
    return ok;
}

bool NetworkEngine::enableTCPListen(int portNumber) {
    if (!threadMemory->getIsInitialized()) {
        errMsg = "enableTCPListen must be called after initialize";
        return false;
    }
    if (threadMemory->getTcpListenerStatus() == libvnx::VX_RUNNING) {
        errMsg = "The listener thread is already running.";
        return false;
    }
    if (threadMemory->getTcpListenerStatus() == libvnx::VX_SOCKET_ERROR) joinListenerThread();
    threadMemory->setKillListener(false);
    try {
        theListener = std::thread(
            listenFunc, std::make_unique<ThreadParameter>(threadMemory.get(), portNumber));
    } catch (const std::system_error&) {
        errMsg = "Couldn't create a new thread";
        return false;
    }
    while (threadMemory->getTcpListenerStatus() == libvnx::VX_NOT_RUNNING) vxSleep(1);
    if (threadMemory->getTcpListenerStatus() == libvnx::VX_SOCKET_ERROR) {
        errMsg = threadMemory->getListenErr();
        joinListenerThread();
        return false;
    }
    return true;
}

void NetworkEngine::disableTCPListen() {
    if (threadMemory->getIsInitialized()) joinListenerThread();
}

bool NetworkEngine::joinListenerThread() {
    if (!theListener.joinable()) {
        threadMemory->setTcpListenerStatus(libvnx::VX_NOT_RUNNING);
        return false;
    }
    threadMemory->setKillListener(true);
    try {
        theListener.join();
    } catch (const std::system_error&) {
        GlobalSettings::handleError("NetworkEngine::~NetworkEngine() pthread_join");
    }
    threadMemory->setTcpListenerStatus(libvnx::VX_NOT_RUNNING);
    return true;
}

int NetworkEngine::connectToHost(const std::string& IPAddress, int portNumber) {
    if (!threadMemory->getIsInitialized()) return VX_BUSYUNREACHABLE;
    return connectToHost(IPAddress, portNumber, errMsg);
}

int NetworkEngine::connectToHost(const std::string& ipAddress, int portNumber,
                                 std::string& connectErr) {
    connectErr.clear();
    auto sock = std::make_unique<TCPSock>();
    if (!sock->connectToHost(ipAddress, portNumber)) {
        connectErr = sock->getErrMsg();
        return VX_NOTOPEN;
    }
    int r;
    while ((r = sock->checkConnection()) == VX_BUSYUNREACHABLE) {
        // Every 10 ms at most, at once when the connect has an answer.
        pollfd pfd{sock->getDescriptor(), POLLOUT, 0};
        poll(&pfd, 1, 10);
    }
    if (r != 0) {
        connectErr = sock->getErrMsg();
        return VX_NOTOPEN;
    }
    int slot = findConnectThread(sock);
    if (slot < 0) {
        connectErr = "Would exceed the maximum number of connections.";
        return VX_NOTOPEN;
    }
    return slot;
}

int NetworkEngine::findConnectThread(std::unique_ptr<TCPSock>& oneClient) {
    if (!threadMemory->getIsInitialized()) return VX_NOTOPEN;
    for (int i = 0; i < threadMemory->getMaxConnections(); ++i) {
        if (threadMemory->isThreadAvailable(i)) {
            threadMemory->setTheClients(i, std::move(oneClient));
            return i;
        }
    }
    return VX_NOTOPEN;
}

void NetworkEngine::overflow(int threadPos) {
    errMsg = "Connection " + std::to_string(threadPos) + " has more than " +
             std::to_string(threadMemory->getSendCap()) + " bytes waiting to be sent; closing it";
    threadMemory->disconnectThread(threadPos);
}

bool NetworkEngine::sendData(int threadPos, const VxBytes* theData) {
    if (!validSlot(threadPos) || !theData) return false;
    if (threadMemory->sendBufferAddData(threadPos, theData)) return true;
    overflow(threadPos);
    return false;
}

bool NetworkEngine::sendFrame(int threadPos, const VxBytes& header, const VxBytes& body) {
    return sendFrame(threadPos, header.data(), header.size(), body);
}

[[gnu::hot]] bool NetworkEngine::sendFrame(int threadPos, const unsigned char* header,
                                           unsigned long headerSize, const VxBytes& body) {
    if (!validSlot(threadPos)) return false;
    if (threadMemory->sendBufferAddFrame(threadPos, header, headerSize, body)) return true;
    overflow(threadPos);
    return false;
}

void NetworkEngine::getData(int threadPos, VxBytes* theData) {
    if (validSlot(threadPos) && theData) threadMemory->recvBufferGetData(threadPos, theData);
}

[[gnu::hot]] void NetworkEngine::getData(int threadPos, VxBytes& theData, unsigned long maxBytes) {
    if (validSlot(threadPos)) threadMemory->recvBufferGetData(threadPos, theData, maxBytes);
}

uint64_t NetworkEngine::getUnreadBytes(int threadPos) {
    return validSlot(threadPos) ? threadMemory->recvBufferGetSize(threadPos) : 0;
}

void NetworkEngine::disconnectThread(int threadPos) {
    if (isConnected(threadPos)) threadMemory->disconnectThread(threadPos);
}

void NetworkEngine::releaseThread(int threadPos) {
    if (isConnected(threadPos)) threadMemory->disconnectThread(threadPos, true);
}

std::string NetworkEngine::getRemoteAddr(int threadPos) {
    std::string address = "0.0.0.0";
    if (validSlot(threadPos)) threadMemory->getRemoteIP(threadPos, address);
    return address;
}

int NetworkEngine::getRemotePort(int threadPos) {
    int port = 0;
    if (validSlot(threadPos)) threadMemory->getRemotePort(threadPos, port);
    return port;
}

long NetworkEngine::getUnsentBytes(int threadPos) {
    if (!validSlot(threadPos)) return -1;
    return long(threadMemory->sendBufferGetSize(threadPos));
}

bool NetworkEngine::checkRecvRate(uint64_t bytesThisSecond, SharedMemory* memory) {
    int64_t rate = memory->getRecvRate();
    return rate == 0 || int64_t(bytesThisSecond) < rate;
}

uint32_t NetworkEngine::getEpochSeconds() {
    timeval tv;
    if (gettimeofday(&tv, nullptr) != 0)
        GlobalSettings::handleError("NetworkEngine::getEpochSeconds gettimeofday");
    return uint32_t(tv.tv_sec);
}

[[gnu::hot]] void NetworkEngine::yieldThread() {
    // The caller's yield keeps a caller that polls in a loop from starving
    // the socket threads; one that waits for the engine's news sleeps between
    // its turns, and a yield in the middle of a turn would only delay it.
    if (!libvnx::SlotEvents::takenOnThisThread()) sched_yield();
}

void NetworkEngine::socketFunc(std::unique_ptr<ThreadParameter> param) {
    if (!param) GlobalSettings::handleError("NetworkEngine::socketFunc(): got a NULL parameter");
    auto* mem = static_cast<SharedMemory*>(param->theMemory);
    const int slot = param->theInt;
    param.reset();
    std::vector<unsigned char> in(size_t(mem->getBufferSize()));

    // The slot is free from initialize: marking it free again could free it
    // under a connection that was placed before this thread ran.
    bool first = true;
    while (!mem->getKillThreads()) {
        if (!first) mem->makeThreadAvailable(slot);
        first = false;

        while (!mem->getKillThreads() && mem->theClientsNULL(slot))
            waitOnSlot(mem, slot, -1, 0, UNTIL_WOKEN);
        if (mem->getKillThreads()) break;

        serveConnection(mem, slot, in);
        mem->deleteTheClients(slot);

        // What was received stays readable through the pause; the pause
        // notices the stop flag at once. A released slot has nobody to read.
        uint64_t start = VxTime::currentMs();
        const bool release = mem->checkRelease(slot);
        for (uint64_t t = start; !release && !mem->getKillThreads() && t - start < CLOSE_PAUSE_MS;
             t = VxTime::currentMs())
            waitOnSlot(mem, slot, -1, 0,
                       int(std::min(CLOSE_PAUSE_MS - (t - start), TIMED_WAIT_MS)));

        mem->sendBufferClearData(slot);
        mem->resetDisconnect(slot);
        mem->recvBufferClearData(slot);
        mem->setClientIsNew(slot, true);
    }
}

void NetworkEngine::listenFunc(std::unique_ptr<ThreadParameter> param) {
    if (!param) GlobalSettings::handleError("NetworkEngine::listenFunc(): got a NULL parameter");
    auto* mem = static_cast<SharedMemory*>(param->theMemory);
    const int port = param->theInt;
    param.reset();

    libvnx::TCPListen listener;
    if (!listener.initServer(port, mem->getListenBacklog())) {
        mem->setListenErr(listener.getErrMsg());
        mem->setTcpListenerStatus(libvnx::VX_SOCKET_ERROR);
        return;
    }
    mem->setTcpListenerStatus(libvnx::VX_RUNNING);

    bool socketOK = true;
    while (!mem->getKillListener() && socketOK) {
        std::unique_ptr<TCPSock> client = listener.acceptConnection(socketOK);
        const libvnx::ServerSettings& server = mem->getServerSettings();
        if (client && server.keepAliveIdleS > 0 &&
            !client->setKeepAlive(server.keepAliveIdleS, server.keepAliveIntervalS,
                                  server.keepAliveCount))
            mem->setListenErr(client->getErrMsg()); // served all the same
        if (client) {
            for (int i = 0; i < mem->getMaxConnections() && client; ++i)
                if (mem->isThreadAvailable(i)) mem->setTheClients(i, std::move(client));
            client.reset(); // every slot busy: close the new connection at once
            yieldThread();
            continue;
        }
        if (!socketOK) break;
        if (listener.getErrMsg().empty()) {
            pollfd pfd{listener.getDescriptor(), POLLIN, 0};
            poll(&pfd, 1, LISTEN_WAIT_MS);
        } else {
            // A connection that could not be taken: note it, pause, go on.
            mem->setListenErr(listener.getErrMsg());
            listener.clearErrMsg();
            vxSleep(LISTEN_WAIT_MS);
        }
    }
    if (!socketOK && mem->getTcpListenerStatus() == libvnx::VX_RUNNING) {
        mem->setListenErr(listener.getErrMsg());
        mem->setTcpListenerStatus(libvnx::VX_SOCKET_ERROR);
    }
}
