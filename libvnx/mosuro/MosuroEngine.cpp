/*
 * Drives TCP connections by slot for a caller that polls. The constructor and the setters only
 * collect values; initialize hands them on and makes one MosuroFSM per slot, and the calls that
 * work on a slot need it first. Handshakes move on only inside such calls, through run, step and
 * connectedStep, so one nobody asks about stands still. Incoming connections are marked in
 * newClientBuf and wait for acceptClient, while an outgoing one goes through connectState by
 * repeated checkConnection calls. netEngine is asked about the sockets, netTools about messages
 * and the error text.
 */
#include "MosuroEngine.h"

#include "MosuroFSM.h"
#include "NetworkTools.h"
#include "lowlevel/GlobalSettings.h"
#include "lowlevel/NetworkEngine.h"
#include "lowlevel/PollingConnect.h"
#include "lowlevel/TCPSock.h"
#include "lowlevel/VxTime.h"

#include <utility>

using libvnx::ModuleTypes;
using libvnx::MosuroFSM;

namespace {
constexpr uint32_t YIELD_PERIOD_MS = 2;
}

MosuroEngine::MosuroEngine() : MosuroEngine(VxEngineOptions()) {}

MosuroEngine::MosuroEngine(const VxEngineOptions& options)
    : netEngine(std::make_unique<NetworkEngine>(options)),
      netTools(std::make_unique<libvnx::NetworkTools>(netEngine.get())),
      pconnect(std::make_unique<PollingConnect>(options.lookupLimitMs, options.connectLimitMs)) {
    // A bad option does not stop the construction: its text is kept, and initialize fails with it
    // each time, since nothing clears it.
    if (options.acceptTimeoutMs == 0)
        refusedOption = "The accept time-out must be at least 1 ms";
    else if (options.maxPendingPerAddress < 0)
        refusedOption = "The pending connections per address can't be negative: " +
                        std::to_string(options.maxPendingPerAddress);
    if (options.lookupLimitMs == 0 || options.connectLimitMs == 0)
        refusedOption = "The name lookup's and the connect's limits must be at least 1 ms";
    acceptTimeoutMs = options.acceptTimeoutMs;
    maxPendingPerAddress = options.maxPendingPerAddress;
}

MosuroEngine::~MosuroEngine() {
    // netTools was built on netEngine, and a connect under way was given it, so both are dealt
    // with before netEngine goes.
    pconnect->cancel();
    netTools.reset();
    mosuroMachines.clear();
    netEngine.reset();
}

bool MosuroEngine::refused(const std::string& why) {
    netTools->setErrMsg(why);
    return false;
}

bool MosuroEngine::settable(const char* setting) {
    return !isInitialized || refused(std::string(setting) + " must be called before initialize.");
}

bool MosuroEngine::setMaxConnections(int numConnections) {
    if (!settable("setMaxConnections")) return false;
    if (numConnections <= 0) {
        netTools->setErrMsg("Invalid number of connections specified");
        return false;
    }
    maxConnections = numConnections;
    return true;
}

bool MosuroEngine::setBufferSize(unsigned int newSize) {
    if (!settable("setBufferSize")) return false;
    if (newSize == 0) {
        netTools->setErrMsg("The buffer size should be non-zero");
        return false;
    }
    // 2097151 KiB are 2147482624 bytes, which a signed 32-bit count still holds; one KiB more
    // makes 2147483648, which it does not.
    if (newSize >= 2097152) {
        netTools->setErrMsg("Maximum buffer size is 2097151 kilobytes.");
        return false;
    }
    netTools->setBufferSize(newSize);
    return true;
}

bool MosuroEngine::enableUDP(uint16_t portNumber) {
    if (!settable("enableUDP")) return false;
    return netTools->activateUDP(portNumber);
}

bool MosuroEngine::initialize() {
    if (isInitialized) {
        netTools->setErrMsg("initialize was already called");
        return false;
    }
    if (!refusedOption.empty()) return refused(refusedOption);
    if (!netEngine->setMaxConnections(maxConnections)) {
        netTools->setErrMsg(netEngine->getErrMsg());
        return false;
    }
    if (!netTools->initialize()) {
        netTools->setErrMsg(netTools->getErrMsg());
        return false;
    }
    isInitialized = true;
    newClientBuf.assign(size_t(maxConnections), false);
    connectionNum.assign(size_t(maxConnections), 0);
    mosuroMachines.clear();
    for (int i = 0; i < maxConnections; ++i) {
        mosuroMachines.push_back(std::make_unique<MosuroFSM>(netTools.get(), unsigned(i)));
        mosuroMachines.back()->setAcceptTimeout(acceptTimeoutMs);
    }
    return true;
}

bool MosuroEngine::enableTCPListen(int portNumber) {
    if (!isInitialized) {
        netTools->setErrMsg("enableTCPListen must be called after initialize");
        return false;
    }
    if (!netEngine->enableTCPListen(portNumber)) {
        netTools->setErrMsg(netEngine->getErrMsg());
        return false;
    }
    return true;
}

void MosuroEngine::disableTCPListen() {
    if (isInitialized) netEngine->disableTCPListen();
}

bool MosuroEngine::connectToHost(std::string ipAddress, int portNumber) {
    if (!isInitialized) {
        netTools->setErrMsg("connectToHost must be called after initialize.");
        return false;
    }
    // An earlier connect still under way is dropped; one that is already
    // handshaking keeps its connection in its slot, unfollowed.
    if (connectState == VXE_POLLING_ACTIVE) pconnect->cancel();
    if (!pconnect->connectToHost(ipAddress, portNumber, netEngine.get())) {
        connectState = VXE_NONE;
        netTools->setErrMsg(pconnect->getErrMsg());
        return false;
    }
    connectState = VXE_POLLING_ACTIVE;
    return true;
}

// To be polled for as long as it gives VX_BUSYUNREACHABLE. The end is a slot number once the
// handshake is done, or VX_NOTOPEN with the reason in the error text; serverIndex is written only
// on success.
int MosuroEngine::checkConnection(int& serverIndex) {
    if (!isInitialized) {
        netTools->setErrMsg("checkConnection must be called after initialize.");
        return VX_NOTOPEN;
    }
    int result = VX_BUSYUNREACHABLE;
    switch (connectState) {
    case VXE_NONE:
        netTools->setErrMsg("No connection is in progress");
        return VX_NOTOPEN;
    case VXE_POLLING_ACTIVE: {
        int r = pconnect->checkConnection();
        if (r == VX_BUSYUNREACHABLE) return r;
        if (r < 0) {
            netTools->setErrMsg(pconnect->getErrMsg());
            connectState = VXE_NONE;
            return VX_NOTOPEN;
        }
        connectThread = uint32_t(r);
        machine(r).resetFSM(libvnx::VXS_START_CONNECT);
        connectState = VXE_HANDSHAKING;
        // Ours, not an incoming connection: the slot step must not take it
        // for one.
        netEngine->isNewClient(r);
        // With the mark off, connectedStep runs this slot's handshake without waiting for
        // acceptClient.
        newClientBuf.at(size_t(r)) = false;
        return VX_BUSYUNREACHABLE;
    }
    case VXE_HANDSHAKING: {
        MosuroFSM& m = machine(int(connectThread));
        // A peer that closed during the handshake fails it at once.
        bool ok = netEngine->isConnected(int(connectThread)) && m.run();
        // A machine neither ready nor handshaking has given up. One that still handshakes matches
        // neither branch, and result stays VX_BUSYUNREACHABLE.
        if (!ok || (!m.getIsReady() && !m.doingHandshaking())) {
            netTools->setErrMsg("Connected, but handshaking timed out.");
            connectState = VXE_NONE;
            result = VX_NOTOPEN;
        } else if (m.getIsReady()) {
            serverIndex = m.getServerIndex();
            connectState = VXE_NONE;
            result = int(connectThread);
        }
        yieldNow();
        break;
    }
    default:
        libvnx::GlobalSettings::handleError("MosuroEngine::checkConnection(): unknown state");
    }
    // Counts the connections the slot has brought to the caller, so a reused slot can be told from
    // its earlier use. The count is 16 bits wide and goes from 65535 to 0.
    if (result >= 0) ++connectionNum.at(size_t(result));
    return result;
}

bool MosuroEngine::isUnicastAddress(const std::string& text) {
    return libvnx::TCPSock::isUnicastAddress(text);
}

void MosuroEngine::cancelConnection() {
    // In the handshake the connection already has a slot, so this call leaves it alone.
    if (connectState != VXE_POLLING_ACTIVE) return;
    pconnect->cancel();
    connectState = VXE_NONE;
}

[[gnu::hot]] void MosuroEngine::yieldNow() {
    // The one clock read of a call: the store's and the sender's timers take
    // it too.
    const uint64_t now = VxTime::coarseMs();
    callMs = now;
    // After a yield at 1000 ms a call at 1001 keeps the processor and one at 1002 gives it up, so
    // tight polling does not pay for a yield on every call.
    if (now - yieldedAtMs >= YIELD_PERIOD_MS) {
        yieldedAtMs = now;
        NetworkEngine::yieldThread();
    }
}

[[gnu::hot]] MosuroFSM& MosuroEngine::machine(int slot) const {
    // A bad slot makes at throw std::out_of_range, a negative one too, as size_t turns it into a
    // huge index. Before initialize the vector is empty, which is why callers test isInitialized
    // first.
    return *mosuroMachines.at(size_t(slot));
}

bool MosuroEngine::isCongested(int slot) const {
    return netTools->isCongested(slot);
}

std::string MosuroEngine::getErrMsg() const {
    return netTools->getErrMsg();
}

void MosuroEngine::enableLogging() {
    netTools->enableLogging();
}

void MosuroEngine::displayLogEvents() {
    netTools->displayLogEvents();
}

int MosuroEngine::pendingFromSameAddress(int slot) {
    const std::string address = netEngine->getRemoteAddr(slot);
    int n = 0;
    // The slot itself is left out. The cheap tests stand first, so an address is fetched only for
    // connections still waiting.
    for (int s = 0; s < maxConnections; ++s)
        if (s != slot && newClientBuf.at(size_t(s)) && machine(s).awaitingJoin() &&
            netEngine->isConnected(s) && netEngine->getRemoteAddr(s) == address)
            ++n;
    return n;
}

void MosuroEngine::dropPending(int slot, const std::string& why) {
    netTools->writeLog(why);
    machine(slot).halt();
    newClientBuf.at(size_t(slot)) = false;
    // The caller never had it: the slot is free for the next one at once.
    netEngine->releaseThread(slot);
}

[[gnu::hot]] void MosuroEngine::run(unsigned int slot, bool acceptClient) {
    step(int(slot), acceptClient);
    yieldNow();
}

[[gnu::hot]] void MosuroEngine::step(int t, bool acceptClient) {
    if (!isInitialized) return;
    MosuroFSM& m = machine(t);
    // The steady state, a ready connection that is not new, has no step to
    // take: the handshake's run and the accept time-out change nothing
    // there. It is told by looking only, before anything is taken.
    if (m.getIsReady() && netEngine->isSteady(t)) return;
    if (netEngine->isConnected(t)) {
        const bool arrived = netEngine->takeNewClient(t);
        if (arrived || !m.getIsReady()) connectedStep(t, arrived, acceptClient);
    } else if (!m.getIsReady() || !netTools->hasApplicationMessages(t)) {
        // A connection that ended stays ready until the messages it
        // delivered before its end are read: a last message (a refusal, a
        // kick) is not lost to the close that follows it. Then what the slot
        // held for it is freed.
        if (m.getState() != libvnx::VXS_HALTED) netTools->resetSlot(t);
        m.halt();
    }
}

void MosuroEngine::connectedStep(int t, bool arrived, bool acceptClient) {
    MosuroFSM& m = machine(t);
    if (arrived) {
        newClientBuf.at(size_t(t)) = true;
        m.resetFSM(libvnx::VXS_START_ACCEPT);
        // One address can't keep every slot waiting.
        if (maxPendingPerAddress > 0 && pendingFromSameAddress(t) >= maxPendingPerAddress) {
            dropPending(t, "Too many connections waiting to join from " +
                               netEngine->getRemoteAddr(t) + ".");
            return;
        }
    }
    // A marked connection is handshaken only when acceptClient asks; other polls merely check
    // whether its time is up. Outgoing connections carry no mark and run at every step until they
    // are ready.
    if (!newClientBuf.at(size_t(t)) || acceptClient) {
        if (!m.run()) {
            m.halt();
            netEngine->disconnectThread(t);
        }
    } else if (m.acceptExpired()) {
        // Nobody accepts it: give the slot back after the same time.
        dropPending(t, "No handshake from client.");
    }
}

// True once per connection: the mark is cleared with the answer, so a later call gives false.
// While the handshake is under way the answer is false too, and the caller asks again.
bool MosuroEngine::acceptClient(int slot) {
    if (!isInitialized) return false;
    run(unsigned(slot), true);
    if (!newClientBuf.at(size_t(slot)) || !machine(slot).getIsReady()) return false;
    newClientBuf.at(size_t(slot)) = false;
    ++connectionNum.at(size_t(slot));
    return true;
}

// Asking also moves the slot on, so a closed connection is noticed here. An incoming one answers
// false until acceptClient has completed its handshake.
[[gnu::hot]] bool MosuroEngine::isConnected(int slot) {
    if (!isInitialized) return false;
    run(unsigned(slot), false);
    return machine(slot).getIsReady();
}

[[gnu::hot]] bool MosuroEngine::modGetMessage(ModuleTypes theModule, int slot,
                                              VxBytes& theMessage) {
    if (!isInitialized) return false;
    run(unsigned(slot), false);
    MosuroFSM& fsm = machine(slot);
    // A ready connection's application messages come straight from netTools; other modules'
    // messages, and requests before the slot is ready, go through the machine. callMs is fresh, as
    // run has just read the clock.
    if (theModule == libvnx::VX_MOD_MOSU && fsm.getIsReady())
        return netTools->takeApplicationMessage(slot, theMessage, fsm.getUDPEnabled(), callMs);
    return netTools->handOver(slot, fsm.getMessage(theModule, callMs), theMessage);
}

bool MosuroEngine::isOpen(int slot) {
    // The range is tested, so a bad slot gives false instead of an exception. No step is taken
    // either: asking does not move the slot on.
    return isInitialized && slot >= 0 && slot < maxConnections && netEngine->isConnected(slot);
}

[[gnu::hot]] bool MosuroEngine::getMessage(int slot, VxBytes& theMessage) {
    return modGetMessage(libvnx::VX_MOD_MOSU, slot, theMessage);
}

[[gnu::hot]] void MosuroEngine::modSendTCP(ModuleTypes theModule, int slot,
                                           const VxBytes& theMessage) {
    if (!isInitialized) return;
    step(slot, false);
    // Never queue on a slot without its connection: the bytes would go to
    // the slot's next connection.
    const bool ready = machine(slot).getIsReady() && netEngine->isConnected(slot);
    if (ready) netTools->sendFrame(slot, theModule, theMessage);
    // The clock is read, and the processor given up when due, once the frame
    // is out: before, they would only delay it.
    yieldNow();
    // Uses the callMs that yieldNow has just set, so it has to stay below that call.
    if (ready) netTools->congestionStep(callMs);
}

[[gnu::hot]] void MosuroEngine::sendTCP(int slot, const VxBytes& theMessage) {
    modSendTCP(libvnx::VX_MOD_MOSU, slot, theMessage);
}

void MosuroEngine::modSendUDP(ModuleTypes theModule, int slot, VxBytes& theMessage) {
    if (!isInitialized) return;
    run(unsigned(slot), false);
    MosuroFSM& m = machine(slot);
    // Unless the machine reports UDP as enabled, the message is dropped; it does not go by TCP
    // instead.
    if (m.getIsReady() && m.getUDPEnabled() && netEngine->isConnected(slot))
        netTools->sendUDP(slot, theModule, theMessage, m.getUdpSendPort());
}

void MosuroEngine::sendUDP(int slot, VxBytes& theMessage) {
    modSendUDP(libvnx::VX_MOD_MOSU, slot, theMessage);
}

bool MosuroEngine::udpEnabled(int slot) {
    return isInitialized && machine(slot).getUDPEnabled();
}

void MosuroEngine::setSilenceLimit(uint32_t ms) {
    netEngine->setSilenceLimit(ms);
}

uint64_t MosuroEngine::getSilentMs(int slot) {
    if (!isInitialized || slot < 0 || slot >= maxConnections) return 0;
    return netEngine->getSilentMs(slot);
}

void MosuroEngine::sendAlive(int slot) {
    // Tested here because modSendTCP would throw on a slot out of range.
    if (!isInitialized || slot < 0 || slot >= maxConnections) return;
    modSendTCP(libvnx::VX_MOD_ALIVE, slot, VxBytes());
}

void MosuroEngine::disconnectHost(int slot) {
    // The machine is not halted, so messages that arrived earlier can still be read; step halts it
    // once the socket is closed and they are gone.
    if (isInitialized) netEngine->disconnectThread(slot);
}

void MosuroEngine::refuseClient(int slot) {
    if (!isInitialized) return;
    // The same steps as in dropPending, without the log line. Halting here, which disconnectHost
    // does not do, ends the connection for the caller without waiting for unread messages.
    machine(slot).halt();
    newClientBuf.at(size_t(slot)) = false;
    netEngine->releaseThread(slot);
}

std::string MosuroEngine::getRemoteAddr(int slot) {
    return isInitialized ? netEngine->getRemoteAddr(slot) : "0.0.0.0";
}

unsigned int MosuroEngine::getMaxConnections() const {
    // Before initialize the answer is 0, so a loop over the slots does nothing yet.
    return isInitialized ? unsigned(maxConnections) : 0;
}

long MosuroEngine::getUnsentBytes(int slot) {
    return isInitialized ? netEngine->getUnsentBytes(slot) : 0;
}

void MosuroEngine::setErrMsg(ModuleTypes theModule, const std::string& theMessage) {
    netTools->setErrMsg("Module " + std::to_string(int(theModule)) + ": " + theMessage);
}

void MosuroEngine::writeLog(ModuleTypes theModule, const std::string& theMessage) {
    netTools->writeLog("Module " + std::to_string(int(theModule)) + ": " + theMessage);
}
