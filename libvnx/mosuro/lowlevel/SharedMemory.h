// The only state an engine's threads share: per slot the socket, the send and
// receive buffers and the flags, each group under a lock of its own.
#pragma once

#include "EngineOptions.h"
#include "GlobalSettings.h"
#include "Object.h"
#include "SlotEvents.h"
#include "TCPSock.h"
#include "VxBytes.h"
#include "VxMutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace libvnx {

// Every operation takes at most one lock at a time, except that a read of
// the socket stores or takes its bytes under the socket's lock (client lock,
// then buffer lock: the one order in which two are ever held). Frames are
// queued by the caller's thread only.
class SharedMemory : public Object {
public:
    // Bytes queued on one slot beyond which a send is refused by default.
    static constexpr uint64_t SEND_BUFFER_CAP = VxEngineOptions::SEND_CAP;
    // Received bytes held for the caller beyond which the socket thread stops
    // reading by default, so the peer's TCP waits instead of our memory growing.
    static constexpr uint64_t RECV_BUFFER_CAP = 1ULL * 1024 * 1024;
    // The blocks a caller's read goes into in place: a smaller one would
    // mostly overflow into the chunk, a larger one costs its zeroing on
    // every poll that finds nothing.
    static constexpr int IN_PLACE_MIN = 1024;
    static constexpr int IN_PLACE_MAX = 8192;

    SharedMemory();
    ~SharedMemory() override;

    // False when a slot's wake-up descriptor can't be made (none is kept).
    bool initialize();
    void clearVectors();

    // Per-slot operations; callers pass valid slot numbers only.
    void makeThreadAvailable(int threadPos);
    bool isThreadAvailable(int threadPos);
    void setTheClients(int threadPos, std::unique_ptr<TCPSock> oneClient);
    void deleteTheClients(int threadPos);
    bool theClientsNULL(int threadPos);
    int sendMessage(int threadPos, const unsigned char* outputBuffer, int messageSize);
    int recvMessage(int threadPos, unsigned char* inputBuffer, uint64_t recvLimiter);
    // recvMessage, storing what it read for the caller under the socket's
    // lock (the socket thread's read).
    int recvIntoBuffer(int threadPos, unsigned char* inputBuffer, uint64_t recvLimiter);
    bool connectionIsOpen(int threadPos);
    bool getRemoteIP(int threadPos, std::string& remoteIP);
    bool getRemotePort(int threadPos, int& remotePort);
    int getDescriptor(int threadPos);
    void shutdownWrite(int threadPos);

    // False, queueing nothing, when the bytes would pass the send cap.
    bool sendBufferAddData(int threadPos, const VxBytes* theData);
    // Header and body under one lock, so the socket thread never sends one
    // without the other.
    bool sendBufferAddFrame(int threadPos, const VxBytes& header, const VxBytes& body);
    bool sendBufferAddFrame(int threadPos, const unsigned char* header, unsigned long headerSize,
                            const VxBytes& body);
    bool fillOutputBuffer(int threadPos, int& sendPos, unsigned char* outputBuffer);
    // The socket thread's next bytes to send, at most a buffer's worth, in
    // place until removeSentBytes; length 0 when nothing waits.
    const unsigned char* nextSendChunk(int threadPos, int& length);
    void removeSentBytes(int threadPos, int numBytes);
    uint64_t sendBufferGetSize(int threadPos);
    void sendBufferClearData(int threadPos);
    void recvBufferAddData(int threadPos, const unsigned char* inputBuffer, int bufferSize);
    void recvBufferGetData(int threadPos, VxBytes* theData);
    // Moves at most maxBytes from the front of the slot's received bytes.
    void recvBufferGetData(int threadPos, VxBytes& theData, unsigned long maxBytes);
    uint64_t recvBufferGetSize(int threadPos);
    void recvBufferClearData(int threadPos);
    void setClientIsNew(int threadPos, bool newValue);
    bool getClientIsNew(int threadPos);
    // A connection is in the slot and was taken as new already: looked at,
    // nothing taken.
    bool isSteady(int threadPos);
    // A close; with release, the slot skips the pause after it (see
    // NetworkEngine::releaseThread).
    void disconnectThread(int threadPos, bool release = false);
    bool checkDisconnect(int threadPos);
    bool checkRelease(int threadPos);
    void resetDisconnect(int threadPos);

    // Wake-up descriptor of a slot's socket thread: it waits on its socket and
    // on this, so new work does not wait for the end of a sleep.
    int getWakeFd(int threadPos);
    void setWaiting(int threadPos, bool waiting);
    void wakeThread(int threadPos);      // only when the thread is waiting
    void forceWakeThread(int threadPos); // always (a new socket, the stop flag)
    void drainWake(int threadPos);
    // True when the caller read the slot's socket itself since the last ask:
    // the socket thread then leaves the reading to it.
    bool takeCallerRead(int threadPos);

    void setListenErr(const std::string& newErr);
    std::string getListenErr();

    void setMaxConnections(int n) { maxConnections = n; }
    int getMaxConnections() const { return maxConnections; }
    void setTcpListenerStatus(VXThreadStatus s) { tcpListenerStatus = s; }
    VXThreadStatus getTcpListenerStatus() const { return tcpListenerStatus; }
    void setTimeoutSeconds(int s) { timeoutSeconds = s; }
    int getTimeoutSeconds() const { return timeoutSeconds; }
    void setKillThreads(bool k) { killThreads = k; }
    bool getKillThreads() const { return killThreads; }
    void setIsInitialized(bool i) { isInitialized = i; }
    bool getIsInitialized() const { return isInitialized; }
    void setKillListener(bool k) { killListener = k; }
    bool getKillListener() const { return killListener; }
    void setRecvRate(int64_t r) { recvRate = r; }
    int64_t getRecvRate() const { return recvRate; }
    void setSendCap(uint64_t bytes) { sendCap = bytes; }
    uint64_t getSendCap() const { return sendCap; }
    void setListenBacklog(int n) { listenBacklog = n; }
    int getListenBacklog() const { return listenBacklog; }
    // A connection on which nothing has arrived for this long is closed by
    // its socket thread; 0, never. Changed at any time (the caller wakes the
    // threads).
    void setSilenceMs(uint32_t ms) { silenceMs = ms; }
    // Fixed before the threads start (VxEngineOptions::retransmitCapMs).
    void setRetransmitCap(uint32_t ms) { retransmitCapMs = ms; }
    uint32_t getSilenceMs() const { return silenceMs; }
    // When the slot's socket thread last received bytes (library clock),
    // kept while silence is watched.
    void setLastArrival(int threadPos, uint64_t ms) {
        slot(threadPos).lastArrivalMs.store(ms, std::memory_order_relaxed);
    }
    uint64_t getLastArrival(int threadPos) {
        return slot(threadPos).lastArrivalMs.load(std::memory_order_relaxed);
    }
    void setBufferSize(int s) { bufferSize = s; }
    int getBufferSize() const { return bufferSize; }
    // Before initialize only.
    void setServerSettings(const ServerSettings& s) { server = s; }
    const ServerSettings& getServerSettings() const { return server; }
    uint64_t getReceiveCap() const {
        return server.receiveCap ? server.receiveCap : RECV_BUFFER_CAP;
    }

    static long getNumInstances() { return -1; }

private:
    // Grouped by who writes what, each group on cache lines of its own: a
    // stream's caller and socket thread touch their own fields at every
    // frame, and shared lines would pass between them each time.
    struct Slot {
        // Read by the caller on every call; the connection's flags change
        // only when it comes or goes, the socket thread's waiting flag only
        // when it sleeps.
        alignas(64) std::atomic<bool> hasClient{false}; // mirrors theClient
        std::atomic<bool> clientIsNew{true};
        std::atomic<bool> waiting{false};
        std::atomic<bool> callerRead{false};
        // Whether the caller looked for received bytes since the last frame it sent straight
        // to the socket, and when that was (monotonic µs): see inBurst.
        std::atomic<bool> polledSinceDirect{true};
        int64_t lastDirectUs = 0;
        int wakeFd = -1;
        // Bytes queued or in the batch, not yet taken by the socket: read
        // without a lock on every send.
        alignas(64) std::atomic<uint64_t> unsent{0};
        // Written by the socket thread as bytes arrive, while silence is
        // watched; read by the caller.
        std::atomic<uint64_t> lastArrivalMs{0};
        // The socket thread's batch, taken from sendBuffer whole and sent
        // from outside the lock, so a caller queueing more never waits for
        // a copy; only that thread touches it.
        alignas(64) VxBytes sending;
        unsigned long sendingPos = 0;
        alignas(64) VxMutex bufferLock;
        VxBytes recvBuffer;
        // recvBuffer's size, set under bufferLock wherever it changes: the
        // caller's poll and the socket thread's loop look at it without the
        // lock.
        std::atomic<uint64_t> received{0};
        VxBytes sendBuffer; // queued by the caller
        alignas(64) VxMutex clientLock;
        std::unique_ptr<TCPSock> theClient;
        VxMutex flagLock;
        bool threadAvailable = true;
        // Set under disconnectLock with releaseClient; read without it before
        // every frame sent straight to the socket.
        std::atomic<bool> disconnectClient{false};
        VxMutex disconnectLock;
        bool releaseClient = false;
    };
    Slot& slot(int threadPos) { return *slots.at(size_t(threadPos)); }
    // Under the slot's buffer lock: moves up to maxBytes of what was
    // received; false when nothing was.
    bool takeReceived(Slot& s, VxBytes& theData, unsigned long maxBytes, bool& resume);
    // Frames sent by a streaming caller are queued rather than sent straight away.
    static constexpr int64_t BURST_GAP_US = 20;
    static constexpr unsigned long BURST_MAX_FRAME = 4096;
    // Frames up to this size go to the socket in one block, copied together:
    // the kernel takes one block for less than a header and a body apart.
    static constexpr unsigned long JOINED_FRAME_MAX = 8192;
    // Under the slot's buffer lock, after recvBuffer changed.
    static void noteReceived(Slot& s) { s.received.store(s.recvBuffer.size()); }
    static bool inBurst(Slot& s);
    // Bytes one read may take: the chunk size, less once the receive budget
    // of this second is nearly spent (below 128 nothing is read).
    int64_t recvAllowance(uint64_t recvLimiter) const;
    // One read of the slot's socket; store: keep the bytes for the caller
    // under the socket's lock.
    int readSocket(int threadPos, unsigned char* inputBuffer, uint64_t recvLimiter, bool store);

    std::vector<std::unique_ptr<Slot>> slots;
    VxMutex listenErrLock;
    std::string listenErr = "AllOK";
    std::atomic<VXThreadStatus> tcpListenerStatus{VX_NOT_RUNNING};
    std::atomic<int64_t> recvRate{0};
    std::atomic<uint64_t> sendCap{SEND_BUFFER_CAP};
    std::atomic<int> listenBacklog{SOMAXCONN};
    std::atomic<int> bufferSize{4096};
    std::atomic<int> maxConnections{8};
    std::atomic<int> timeoutSeconds{60};
    std::atomic<uint32_t> silenceMs{0};
    uint32_t retransmitCapMs = 0;
    std::atomic<bool> killThreads{false};
    std::atomic<bool> isInitialized{false};
    std::atomic<bool> killListener{false};
    ServerSettings server; // fixed before the threads start
};

// Asked on every call of the caller's: here, so that they cost no call.
inline bool SharedMemory::theClientsNULL(int threadPos) {
    return !slot(threadPos).hasClient.load();
}

inline bool SharedMemory::isSteady(int threadPos) {
    const Slot& s = slot(threadPos);
    return s.hasClient.load() && !s.clientIsNew.load();
}

inline bool SharedMemory::getClientIsNew(int threadPos) {
    std::atomic<bool>& flag = slot(threadPos).clientIsNew;
    // Looked at before it is taken: the usual answer costs no write.
    return flag.load() && flag.exchange(false);
}

} // namespace libvnx
