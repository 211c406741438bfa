// The low level of one connection engine: a socket thread per connection
// slot, a listener thread while listening, and the shared memory between them
// and the caller's thread.
#pragma once

#include "EngineOptions.h"
#include "GlobalSettings.h"
#include "Object.h"
#include "SharedMemory.h"
#include "VxBytes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace libvnx {

class TCPSock;

// Argument record of a new thread: the shared memory and the slot number (a
// socket thread) or the port (the listener).
class ThreadParameter : public Object {
public:
    ThreadParameter(Object* memory, int value) : theMemory(memory), theInt(value) {}
    ~ThreadParameter() override = default;
    Object* theMemory;
    int theInt;
};

} // namespace libvnx

class NetworkEngine : public libvnx::Object {
public:
    // The options' send cap, listen backlog, silence limit, retransmission
    // cap and server settings are this engine's; the rest belong to the
    // connection engine.
    explicit NetworkEngine(const VxEngineOptions& options = VxEngineOptions());
    ~NetworkEngine() override;
    NetworkEngine(const NetworkEngine&) = delete;
    NetworkEngine& operator=(const NetworkEngine&) = delete;

    // Settings, accepted only before initialize.
    bool setMaxConnections(int numConnections);
    bool setBufferSize(int newSize);
    bool setTimeout(int numSeconds);
    bool limitReceiveRate(long kBps);

    // A connection on which nothing arrives for ms is closed, as if its peer
    // had closed it; 0 (the default) never. Unlike the settings above it may
    // be changed at any time; a change counts from when each connection's
    // thread sees it.
    void setSilenceLimit(uint32_t ms);
    // How long nothing has arrived on the slot; 0 when it isn't connected or
    // no silence limit is set.
    uint64_t getSilentMs(int threadPos);

    bool initialize();
    bool enableTCPListen(int portNumber);
    void disableTCPListen();
    bool joinListenerThread();

    int connectToHost(const std::string& IPAddress, int portNumber);
    int connectToHost(const std::string& ipAddress, int portNumber, std::string& connectErr);
    // Puts a connected socket into the lowest free slot and returns the slot;
    // VX_NOTOPEN when none is free (the socket then stays with the caller).
    int findConnectThread(std::unique_ptr<libvnx::TCPSock>& oneClient);

    // Queues bytes for the slot's connection. False when the slot's send
    // buffer would pass its cap: the connection is then asked to close.
    bool sendData(int threadPos, const VxBytes* theData);
    bool sendData(int threadPos, const VxBytes& theData) { return sendData(threadPos, &theData); }
    // Header and body of one frame, queued together.
    bool sendFrame(int threadPos, const VxBytes& header, const VxBytes& body);
    bool sendFrame(int threadPos, const unsigned char* header, unsigned long headerSize,
                   const VxBytes& body);
    void getData(int threadPos, VxBytes* theData);
    void getData(int threadPos, VxBytes& theData) { getData(threadPos, &theData); }
    // At most maxBytes; the rest stays with the socket thread, which stops
    // reading at its cap, so the peer's TCP waits instead of our memory.
    void getData(int threadPos, VxBytes& theData, unsigned long maxBytes);
    // Received bytes the socket thread holds for the caller.
    uint64_t getUnreadBytes(int threadPos);
    // Both asked on every call of the caller's, so defined here.
    bool isConnected(int threadPos) {
        return validSlot(threadPos) && !threadMemory->theClientsNULL(threadPos);
    }
    bool isNewClient(int threadPos) {
        // Presence first: the flag stays armed for a connection not yet placed.
        return isConnected(threadPos) && takeNewClient(threadPos);
    }
    // isNewClient for a slot just found connected.
    bool takeNewClient(int threadPos) { return threadMemory->getClientIsNew(threadPos); }
    // Connected and not new, in one look at the slot, which takes nothing.
    bool isSteady(int threadPos) {
        return validSlot(threadPos) && threadMemory->isSteady(threadPos);
    }
    void disconnectThread(int threadPos);
    // Closes a connection the caller keeps nothing of (one refused as it
    // came): the slot takes the next connection at once, without the pause
    // after a close that lets a caller read what an ended one delivered. So
    // a peer that opens connection after connection only to be refused can't
    // keep the slots in their pauses.
    void releaseThread(int threadPos);
    std::string getRemoteAddr(int threadPos);
    int getRemotePort(int threadPos);
    long getUnsentBytes(int threadPos);
    int getMaxConnections() const { return threadMemory->getMaxConnections(); }
    std::string getErrMsg() const { return errMsg; }
    bool getIsInitialized() const { return threadMemory->getIsInitialized(); }

    static void socketFunc(std::unique_ptr<libvnx::ThreadParameter> param);
    static void listenFunc(std::unique_ptr<libvnx::ThreadParameter> param);
    static bool checkRecvRate(uint64_t bytesThisSecond, libvnx::SharedMemory* memory);
    static uint32_t getEpochSeconds();
    static void yieldThread();
    static void vxSleep(long milliseconds) { libvnx::GlobalSettings::genericSleep(milliseconds); }

    static long getNumInstances() { return -1; }

    // Descriptors kept free beside two per slot.
    static constexpr int DESCRIPTOR_HEADROOM = 64;

private:
    // Raises the soft descriptor limit when the slots need more; false, with
    // the reason in errMsg, when the hard limit is too low.
    bool reserveDescriptors(int numConnections);
    // A setting is taken only before initialize; false, saying so, after.
    bool settable(const char* setting);
    bool validSlot(int threadPos) const {
        return threadMemory->getIsInitialized() && threadPos >= 0 &&
               threadPos < threadMemory->getMaxConnections();
    }
    void overflow(int threadPos);

    std::vector<std::thread> ctid;
    std::thread theListener;
    std::unique_ptr<libvnx::SharedMemory> threadMemory;
    libvnx::GlobalSettings vxSettings;
    std::string errMsg = "AllOK";
    // Why an option the engine was made with was refused; initialize fails
    // with it.
    std::string refusedOption;
};
