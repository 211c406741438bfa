#include "SharedMemory.h"

#include "VxTime.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sys/eventfd.h>
#include <unistd.h>

namespace libvnx {

namespace {

int64_t monotonicUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

} // namespace

SharedMemory::SharedMemory() {}

SharedMemory::~SharedMemory() {
    clearVectors();
}

bool SharedMemory::initialize() {
    clearVectors();
    for (int i = 0; i < maxConnections; ++i) {
        auto s = std::make_unique<Slot>();
        s->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (s->wakeFd < 0) {
            clearVectors();
            return false;
        }
        slots.push_back(std::move(s));
    }
    return true;
}

void SharedMemory::clearVectors() {
    for (auto& s : slots)
        if (s->wakeFd >= 0) close(s->wakeFd);
    slots.clear();
}

void SharedMemory::makeThreadAvailable(int threadPos) {
    Slot& s = slot(threadPos);
    VxLock lock(s.flagLock);
    s.threadAvailable = true;
}

bool SharedMemory::isThreadAvailable(int threadPos) {
    Slot& s = slot(threadPos);
    VxLock lock(s.flagLock);
    if (!s.threadAvailable) return false;
    s.threadAvailable = false;
    return true;
}

void SharedMemory::setTheClients(int threadPos, std::unique_ptr<TCPSock> oneClient) {
    Slot& s = slot(threadPos);
    if (oneClient && retransmitCapMs > 0) oneClient->capRetransmitWait(retransmitCapMs);
    // A connection just made was heard from now: until its thread takes it
    // up, the slot must not show an earlier connection's silence, or none.
    if (oneClient) setLastArrival(threadPos, VxTime::currentMs());
    {
        VxLock lock(s.clientLock);
        s.theClient = std::move(oneClient);
        s.hasClient.store(bool(s.theClient));
    }
    forceWakeThread(threadPos);
    if (server.events) server.events->signal(threadPos);
}

void SharedMemory::deleteTheClients(int threadPos) {
    Slot& s = slot(threadPos);
    std::unique_ptr<TCPSock> old;
    {
        VxLock lock(s.clientLock);
        old = std::move(s.theClient);
        s.hasClient.store(false);
    }
    if (server.events) server.events->signal(threadPos);
}

int SharedMemory::sendMessage(int threadPos, const unsigned char* outputBuffer, int messageSize) {
    Slot& s = slot(threadPos);
    VxLock lock(s.clientLock);
    if (!s.theClient) return VX_NOTOPEN;
    return s.theClient->sendMessage(outputBuffer, messageSize);
}

int64_t SharedMemory::recvAllowance(uint64_t recvLimiter) const {
    const int64_t rate = recvRate;
    if (rate <= 0) return bufferSize;
    if (int64_t(recvLimiter) >= rate) return 0;
    return std::min<int64_t>(rate - int64_t(recvLimiter), bufferSize);
}

int SharedMemory::readSocket(int threadPos, unsigned char* inputBuffer, uint64_t recvLimiter,
                             bool store) {
    const int64_t allowed = recvAllowance(recvLimiter);
    if (allowed < 128) return 0;
    Slot& s = slot(threadPos);
    VxLock lock(s.clientLock);
    if (!s.theClient) return VX_NOTOPEN;
    int r = s.theClient->recvMessage(inputBuffer, int(allowed));
    if (r > 0 && store) {
        {
            VxLock inner(s.bufferLock);
            s.recvBuffer.appendRaw(inputBuffer, static_cast<unsigned long>(r));
            noteReceived(s);
        }
        if (server.events) server.events->signal(threadPos);
    }
    return r;
}

int SharedMemory::recvIntoBuffer(int threadPos, unsigned char* inputBuffer, uint64_t recvLimiter) {
    return readSocket(threadPos, inputBuffer, recvLimiter, true);
}

int SharedMemory::recvMessage(int threadPos, unsigned char* inputBuffer, uint64_t recvLimiter) {
    return readSocket(threadPos, inputBuffer, recvLimiter, false);
}

bool SharedMemory::connectionIsOpen(int threadPos) {
    Slot& s = slot(threadPos);
    VxLock lock(s.clientLock);
    return s.theClient && s.theClient->connectionOpen();
}

bool SharedMemory::getRemoteIP(int threadPos, std::string& remoteIP) {
    Slot& s = slot(threadPos);
    VxLock lock(s.clientLock);
    if (!s.theClient) return false;
    remoteIP = s.theClient->getRemoteIP();
    return true;
}

bool SharedMemory::getRemotePort(int threadPos, int& remotePort) {
    Slot& s = slot(threadPos);
    VxLock lock(s.clientLock);
    if (!s.theClient) return false;
    remotePort = s.theClient->getRemotePort();
    return true;
}

int SharedMemory::getDescriptor(int threadPos) {
    Slot& s = slot(threadPos);
    VxLock lock(s.clientLock);
    return s.theClient ? s.theClient->getDescriptor() : -1;
}

void SharedMemory::shutdownWrite(int threadPos) {
    Slot& s = slot(threadPos);
    VxLock lock(s.clientLock);
    if (s.theClient) s.theClient->shutdownWrite();
}

bool SharedMemory::sendBufferAddData(int threadPos, const VxBytes* theData) {
    if (!theData) return true;
    Slot& s = slot(threadPos);
    {
        VxLock lock(s.bufferLock);
        if (s.unsent.load() + theData->size() > sendCap) return false;
        s.sendBuffer.append(theData);
        s.unsent += theData->size();
    }
    wakeThread(threadPos);
    return true;
}

// A caller that sends small frames again without having looked for an answer, soon after
// its last frame went straight to the socket, is streaming: its frames are queued, for the
// socket thread to send many in one write. A caller in a conversation (it polls between its
// frames) or one that sends now and then keeps the direct way, and so do large frames, which
// one write each serves well.
[[gnu::hot]] bool SharedMemory::inBurst(Slot& s) {
    // The flag is set and taken on the caller's thread only: a look and a
    // store do, where an exchange would be a locked step on every frame.
    if (s.polledSinceDirect.load(std::memory_order_relaxed)) {
        s.polledSinceDirect.store(false, std::memory_order_relaxed);
        return false;
    }
    return monotonicUs() - s.lastDirectUs < BURST_GAP_US;
}

bool SharedMemory::sendBufferAddFrame(int threadPos, const VxBytes& header, const VxBytes& body) {
    return sendBufferAddFrame(threadPos, header.data(), header.size(), body);
}

[[gnu::hot]] bool SharedMemory::sendBufferAddFrame(int threadPos, const unsigned char* header,
                                                   unsigned long headerSize, const VxBytes& body) {
    Slot& s = slot(threadPos);
    const unsigned long total = headerSize + body.size();
    // Only this thread adds to the count and the socket thread only takes
    // from it, so what is read here can only have become smaller.
    const uint64_t unsent = s.unsent.load();
    if (unsent + total > sendCap) return false;
    const bool nothingQueued = unsent == 0;
    // With nothing queued ahead of it (only this thread queues), the frame
    // goes to the socket from here instead of waking the socket thread for
    // it; what the socket does not take is queued as before. A close under
    // way sends nothing new (its socket may be shut for writing), and with
    // an idle time-out the socket thread, which keeps it, sends everything.
    unsigned long sent = 0;
    const bool small = total < BURST_MAX_FRAME;
    // A small frame outside a burst starts a new gap for inBurst.
    const bool startsGap = nothingQueued && small && !inBurst(s);
    if (nothingQueued && (!small || startsGap) && total <= 65535 && timeoutSeconds == 0 &&
        !checkDisconnect(threadPos)) {
        VxLock lock(s.clientLock);
        if (s.theClient) {
            int r;
            if (total <= JOINED_FRAME_MAX) {
                static thread_local unsigned char joined[JOINED_FRAME_MAX];
                std::memcpy(joined, header, headerSize);
                if (body.size() > 0) std::memcpy(joined + headerSize, body.data(), body.size());
                r = s.theClient->sendMessage(joined, int(total));
            } else {
                r = s.theClient->sendMessage(header, int(headerSize), body.data(),
                                             int(body.size()));
            }
            if (r > 0) sent = static_cast<unsigned long>(r);
        }
    }
    // Its time is noted once the frame is out: a clock read before the send
    // would only delay it.
    if (startsGap) s.lastDirectUs = monotonicUs();
    if (sent == total) return true;
    {
        VxLock lock(s.bufferLock);
        if (sent < headerSize) {
            s.sendBuffer.appendRaw(header + sent, headerSize - sent);
            s.sendBuffer.append(body);
        } else {
            s.sendBuffer.appendRaw(body.data() + (sent - headerSize), total - sent);
        }
        s.unsent += total - sent;
    }
    wakeThread(threadPos);
    return true;
}

const unsigned char* SharedMemory::nextSendChunk(int threadPos, int& length) {
    Slot& s = slot(threadPos);
    if (s.sendingPos == s.sending.size()) {
        // The batch is sent: take all that was queued since, leaving the
        // batch's emptied block for the next queueing.
        s.sending.clear();
        s.sendingPos = 0;
        VxLock lock(s.bufferLock);
        std::swap(s.sending, s.sendBuffer);
    }
    const unsigned long left = s.sending.size() - s.sendingPos;
    length = int(std::min<unsigned long>(left, static_cast<unsigned long>(bufferSize)));
    return s.sending.data() + s.sendingPos;
}

bool SharedMemory::fillOutputBuffer(int threadPos, int& sendPos, unsigned char* outputBuffer) {
    const unsigned char* chunk = nextSendChunk(threadPos, sendPos);
    if (sendPos > 0) std::memcpy(outputBuffer, chunk, size_t(sendPos));
    return sendPos > 0;
}

void SharedMemory::removeSentBytes(int threadPos, int numBytes) {
    if (numBytes <= 0) return;
    Slot& s = slot(threadPos);
    if (static_cast<unsigned long>(numBytes) > s.sending.size() - s.sendingPos) {
        sendBufferClearData(threadPos);
        GlobalSettings::handleError("SharedMemory::removeSentBytes()");
    }
    s.sendingPos += static_cast<unsigned long>(numBytes);
    s.unsent -= uint64_t(numBytes);
}

uint64_t SharedMemory::sendBufferGetSize(int threadPos) {
    return slot(threadPos).unsent.load();
}

// Clearing gives the memory back: a burst on one connection must not stay
// resident for the slot's next one.
void SharedMemory::sendBufferClearData(int threadPos) {
    Slot& s = slot(threadPos);
    VxBytes old, oldBatch;
    VxLock lock(s.bufferLock);
    std::swap(old, s.sendBuffer);
    std::swap(oldBatch, s.sending);
    s.sendingPos = 0;
    s.unsent = 0;
}

void SharedMemory::recvBufferAddData(int threadPos, const unsigned char* inputBuffer,
                                     int bufferSize) {
    if (bufferSize <= 0) return;
    Slot& s = slot(threadPos);
    VxLock lock(s.bufferLock);
    s.recvBuffer.appendRaw(inputBuffer, static_cast<unsigned long>(bufferSize));
    noteReceived(s);
}

void SharedMemory::recvBufferGetData(int threadPos, VxBytes* theData) {
    if (!theData) return;
    Slot& s = slot(threadPos);
    s.polledSinceDirect.store(true, std::memory_order_relaxed);
    bool wasFull;
    {
        VxLock lock(s.bufferLock);
        wasFull = s.recvBuffer.size() >= getReceiveCap();
        s.recvBuffer.moveAllTo(*theData);
        noteReceived(s);
    }
    // The thread stopped reading at the cap: let it read again now.
    if (wasFull) wakeThread(threadPos);
}

[[gnu::hot]] bool SharedMemory::takeReceived(Slot& s, VxBytes& theData, unsigned long maxBytes,
                                             bool& resume) {
    if (s.recvBuffer.size() == 0) return false;
    const uint64_t cap = getReceiveCap();
    const bool wasFull = s.recvBuffer.size() >= cap;
    if (s.recvBuffer.size() <= maxBytes) {
        s.recvBuffer.moveAllTo(theData);
    } else {
        theData.append(s.recvBuffer, 0, long(maxBytes));
        s.recvBuffer.removeFront(long(maxBytes));
    }
    noteReceived(s);
    resume = wasFull && s.recvBuffer.size() < cap;
    return true;
}

[[gnu::hot]] void SharedMemory::recvBufferGetData(int threadPos, VxBytes& theData,
                                                  unsigned long maxBytes) {
    if (maxBytes == 0) return;
    Slot& s = slot(threadPos);
    s.polledSinceDirect.store(true, std::memory_order_relaxed);
    bool resume = false;
    bool taken = false;
    bool ended = false;
    if (s.received.load() > 0) {
        VxLock lock(s.bufferLock);
        taken = takeReceived(s, theData, maxBytes, resume);
    }
    // Nothing received yet: read the socket from here rather than wait for
    // the socket thread to hand the bytes over. The socket thread reads and
    // stores under the socket's lock, so holding it here keeps the order:
    // what it stored first is taken first. Not with a receive budget or an
    // idle time-out or a watch for silence, which the socket thread keeps,
    // nor when the caller waits for the socket thread's signals.
    if (!taken && recvRate == 0 && timeoutSeconds == 0 && silenceMs == 0 && !server.events) {
        s.callerRead.store(true, std::memory_order_relaxed);
        VxLock lock(s.clientLock);
        // The socket thread stores only under the socket's lock, so what
        // the count says now holds while we read.
        if (s.received.load() > 0) {
            VxLock inner(s.bufferLock);
            taken = takeReceived(s, theData, maxBytes, resume);
        }
        if (!taken && s.theClient && s.theClient->connectionOpen()) {
            static thread_local std::vector<unsigned char> chunk(65535);
            const int want = int(std::min<unsigned long>(maxBytes, chunk.size()));
            // An empty buffer with a message's block (handed back) takes the
            // bytes in place, and only what overflows the block is copied,
            // from the chunk the same call filled: a read is then copied
            // once, by the system, as a raw socket's is. The block is zeroed
            // before each read, so a large one is left to the chunk.
            const int room =
                int(std::min<unsigned long>(theData.reserved(), static_cast<unsigned long>(want)));
            int r;
            if (theData.size() == 0 && room >= IN_PLACE_MIN && room <= IN_PLACE_MAX) {
                unsigned char* at = theData.openTail(static_cast<unsigned long>(room));
                r = room == want ? s.theClient->recvMessage(at, room)
                                 : s.theClient->recvMessage(at, room, chunk.data(), want - room);
                if (r > room)
                    theData.appendRaw(chunk.data(), static_cast<unsigned long>(r - room));
                else
                    theData.closeTail(static_cast<unsigned long>(room - std::max(r, 0)));
            } else {
                r = s.theClient->recvMessage(chunk.data(), want);
                if (r > 0) theData.appendRaw(chunk.data(), static_cast<unsigned long>(r));
            }
            ended = r == VX_NOTOPEN;
        }
    }
    // The socket thread does not watch the socket while we read it: the end
    // we met is its to close, at once.
    if (resume || ended) wakeThread(threadPos);
}

uint64_t SharedMemory::recvBufferGetSize(int threadPos) {
    return slot(threadPos).received.load();
}

void SharedMemory::recvBufferClearData(int threadPos) {
    Slot& s = slot(threadPos);
    VxBytes old;
    VxLock lock(s.bufferLock);
    std::swap(old, s.recvBuffer);
    noteReceived(s);
}

void SharedMemory::setClientIsNew(int threadPos, bool newValue) {
    slot(threadPos).clientIsNew.store(newValue);
}

void SharedMemory::disconnectThread(int threadPos, bool release) {
    Slot& s = slot(threadPos);
    {
        VxLock lock(s.disconnectLock);
        s.releaseClient = s.releaseClient || release;
        s.disconnectClient.store(true);
    }
    wakeThread(threadPos);
}

bool SharedMemory::checkDisconnect(int threadPos) {
    return slot(threadPos).disconnectClient.load();
}

bool SharedMemory::checkRelease(int threadPos) {
    Slot& s = slot(threadPos);
    VxLock lock(s.disconnectLock);
    return s.releaseClient;
}

void SharedMemory::resetDisconnect(int threadPos) {
    Slot& s = slot(threadPos);
    VxLock lock(s.disconnectLock);
    s.disconnectClient.store(false);
    s.releaseClient = false;
}

int SharedMemory::getWakeFd(int threadPos) {
    return slot(threadPos).wakeFd;
}

void SharedMemory::setWaiting(int threadPos, bool waiting) {
    slot(threadPos).waiting.store(waiting);
}

void SharedMemory::wakeThread(int threadPos) {
    Slot& s = slot(threadPos);
    // Looked at first: a busy thread's flag costs this caller no write.
    if (s.waiting.load() && s.waiting.exchange(false)) forceWakeThread(threadPos);
}

void SharedMemory::forceWakeThread(int threadPos) {
    uint64_t one = 1;
    ssize_t n = write(slot(threadPos).wakeFd, &one, sizeof one);
    (void)n; // a full counter already means "wake up"
}

void SharedMemory::drainWake(int threadPos) {
    uint64_t value;
    ssize_t n = read(slot(threadPos).wakeFd, &value, sizeof value);
    (void)n;
}

bool SharedMemory::takeCallerRead(int threadPos) {
    return slot(threadPos).callerRead.exchange(false, std::memory_order_relaxed);
}

void SharedMemory::setListenErr(const std::string& newErr) {
    VxLock lock(listenErrLock);
    listenErr = newErr;
}

std::string SharedMemory::getListenErr() {
    VxLock lock(listenErrLock);
    return listenErr;
}

} // namespace libvnx
