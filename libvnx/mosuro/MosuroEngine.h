// The public face of the networking library: listens for and makes TCP
// connections, completes the handshake on them, and exchanges framed
// messages by connection slot and module. Every call belongs to one
// application thread, which polls.
#pragma once

// The face shows the engine's own calls and the options it is made with, the
// news a server waits on, the byte buffer and the module numbers; the parts
// behind it are declared only.
#include "ModuleTypes.h"
#include "lowlevel/EngineOptions.h"
#include "lowlevel/Object.h"
#include "lowlevel/SlotEvents.h"
#include "lowlevel/VxBytes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NetworkEngine;
class PollingConnect;

namespace libvnx {
class MosuroFSM;
class NetworkTools;
} // namespace libvnx

enum VXE_ConnectState { VXE_NONE = 0, VXE_POLLING_ACTIVE = 1, VXE_HANDSHAKING = 2 };

class MosuroEngine : public libvnx::Object {
public:
    MosuroEngine();
    explicit MosuroEngine(const VxEngineOptions& options);
    ~MosuroEngine() override;
    MosuroEngine(const MosuroEngine&) = delete;
    MosuroEngine& operator=(const MosuroEngine&) = delete;

    bool setMaxConnections(int numConnections);
    bool setBufferSize(unsigned int newSize);
    bool enableUDP(uint16_t portNumber);
    bool initialize();

    bool enableTCPListen(int portNumber);
    void disableTCPListen();
    bool connectToHost(std::string ipAddress, int portNumber);
    int checkConnection(int& serverIndex);
    void cancelConnection();
    bool acceptClient(int slot);
    bool isConnected(int slot);
    // Whether the slot's socket is still open. A connection that has ended
    // stays isConnected until the messages it delivered are read; this tells
    // its end at once. After disconnectHost it turns false once the close is
    // done: what was queued sent and the peer's close seen, or the drain's
    // time up.
    bool isOpen(int slot);

    bool getMessage(int slot, VxBytes& theMessage);
    void sendTCP(int slot, const VxBytes& theMessage);
    bool modGetMessage(libvnx::ModuleTypes theModule, int slot, VxBytes& theMessage);
    void modSendTCP(libvnx::ModuleTypes theModule, int slot, const VxBytes& theMessage);
    void sendUDP(int slot, VxBytes& theMessage);
    void modSendUDP(libvnx::ModuleTypes theModule, int slot, VxBytes& theMessage);
    bool udpEnabled(int slot);

    // A connection on which nothing has arrived for ms is closed as if its
    // peer had; 0 (the default), never. Settable at any time. A peer that
    // stays quiet for long on purpose keeps its connection with sendAlive.
    void setSilenceLimit(uint32_t ms);
    // How long nothing has arrived on a connection while a silence limit is
    // set; 0 otherwise.
    uint64_t getSilentMs(int slot);
    // An empty frame of VX_MOD_ALIVE on a ready connection: it counts as
    // arrival on the peer's side and is never handed out as a message.
    void sendAlive(int slot);

    void disconnectHost(int slot);
    // Closes a connection just accepted that the caller turns away and keeps
    // nothing of: it is no longer connected, and its slot takes the next
    // connection at once instead of after the pause in which a close is seen.
    void refuseClient(int slot);
    std::string getRemoteAddr(int slot);
    unsigned int getMaxConnections() const;
    long getUnsentBytes(int slot);
    bool isCongested(int slot) const;
    uint16_t getConnectionNum(int slot) const { return connectionNum.at(size_t(slot)); }
    bool getIsInitialized() const { return isInitialized; }
    std::string getErrMsg() const;

    void enableLogging();
    void displayLogEvents();
    void setErrMsg(libvnx::ModuleTypes theModule, const std::string& theMessage);
    void writeLog(libvnx::ModuleTypes theModule, const std::string& theMessage);

    // Whether the text is the numeric IPv4 or IPv6 address of one machine:
    // not a name, not a multicast address, not the broadcast address.
    static bool isUnicastAddress(const std::string& text);

    static long getNumInstances() { return -1; }

protected:
    void run(unsigned int slot, bool acceptClient);

private:
    // False with why as the error text.
    bool refused(const std::string& why);
    // A setting is taken only before initialize; false, saying so, after.
    bool settable(const char* setting);
    // run without its yield: the slot's step alone.
    void step(int t, bool acceptClient);
    // run's step for a connected slot that is new or not yet ready.
    void connectedStep(int t, bool arrived, bool acceptClient);
    libvnx::MosuroFSM& machine(int slot) const;
    void yieldNow();
    // Connections other than slot's from its address still waiting for
    // their join messages.
    int pendingFromSameAddress(int slot);
    // Gives a waiting connection's slot back without answering it.
    void dropPending(int slot, const std::string& why);

    std::vector<std::unique_ptr<libvnx::MosuroFSM>> mosuroMachines;
    VXE_ConnectState connectState = VXE_NONE;
    std::unique_ptr<NetworkEngine> netEngine;
    std::unique_ptr<libvnx::NetworkTools> netTools;
    std::vector<uint16_t> connectionNum;
    std::vector<bool> newClientBuf;
    std::unique_ptr<PollingConnect> pconnect;
    uint64_t yieldedAtMs = 0;
    uint64_t callMs = 0; // the library clock as the current call read it
    uint32_t connectThread = 0;
    int maxConnections = 8;
    uint32_t acceptTimeoutMs = VxEngineOptions::ACCEPT_TIMEOUT_MS;
    int maxPendingPerAddress = 0;
    // Why an option the engine was made with was refused; initialize fails
    // with it.
    std::string refusedOption;
    bool isInitialized = false;
};
