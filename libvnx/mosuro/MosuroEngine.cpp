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
    if (!setAcceptTimeout(options.acceptTimeoutMs) ||
        !setMaxPendingPerAddress(options.maxPendingPerAddress))
        refusedOption = getErrMsg();
    if (options.lookupLimitMs == 0 || options.connectLimitMs == 0)
        refusedOption = "The name lookup's and the connect's limits must be at least 1 ms";
}

MosuroEngine::~MosuroEngine() {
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
    if (newSize >= 2097152) {
        netTools->setErrMsg("Maximum buffer size is 2097151 kilobytes.");
        return false;
    }
    netTools->setBufferSize(newSize);
    return true;
}

bool MosuroEngine::setSendCap(unsigned long bytes) {
    if (!settable("setSendCap")) return false;
    if (!netEngine->setSendCap(bytes)) {
        netTools->setErrMsg(netEngine->getErrMsg());
        return false;
    }
    return true;
}

bool MosuroEngine::setListenBacklog(int backlog) {
    if (!settable("setListenBacklog")) return false;
    if (!netEngine->setListenBacklog(backlog)) {
        netTools->setErrMsg(netEngine->getErrMsg());
        return false;
    }
    return true;
}

bool MosuroEngine::setAcceptTimeout(uint32_t ms) {
    if (!settable("setAcceptTimeout")) return false;
    if (ms == 0) return refused("The accept time-out must be at least 1 ms");
    acceptTimeoutMs = ms;
    return true;
}

bool MosuroEngine::setMaxPendingPerAddress(int connections) {
    if (!settable("setMaxPendingPerAddress")) return false;
    if (connections < 0)
        return refused("The pending connections per address can't be negative: " +
                       std::to_string(connections));
    maxPendingPerAddress = connections;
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
        newClientBuf.at(size_t(r)) = false;
        return VX_BUSYUNREACHABLE;
    }
    case VXE_HANDSHAKING: {
        MosuroFSM& m = machine(int(connectThread));
        // A peer that closed during the handshake fails it at once.
        bool ok = netEngine->isConnected(int(connectThread)) && m.run();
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
    if (result >= 0) ++connectionNum.at(size_t(result));
    return result;
}

bool MosuroEngine::isUnicastAddress(const std::string& text) {
    return libvnx::TCPSock::isUnicastAddress(text);
}

void MosuroEngine::cancelConnection() {
    if (connectState != VXE_POLLING_ACTIVE) return;
    pconnect->cancel();
    connectState = VXE_NONE;
}

[[gnu::hot]] void MosuroEngine::yieldNow() {
    // The one clock read of a call: the store's and the sender's timers take
    // it too.
    const uint64_t now = VxTime::coarseMs();
    callMs = now;
    if (now - yieldedAtMs >= YIELD_PERIOD_MS) {
        yieldedAtMs = now;
        NetworkEngine::yieldThread();
    }
}

[[gnu::hot]] MosuroFSM& MosuroEngine::machine(int threadPos) const {
    return *mosuroMachines.at(size_t(threadPos));
}

bool MosuroEngine::isCongested(int mosuroIndex) const {
    return netTools->isCongested(mosuroIndex);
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

int MosuroEngine::pendingFromSameAddress(int threadPos) {
    const std::string address = netEngine->getRemoteAddr(threadPos);
    int n = 0;
    for (int s = 0; s < maxConnections; ++s)
        if (s != threadPos && newClientBuf.at(size_t(s)) && machine(s).awaitingJoin() &&
            netEngine->isConnected(s) && netEngine->getRemoteAddr(s) == address)
            ++n;
    return n;
}

void MosuroEngine::dropPending(int threadPos, const std::string& why) {
    netTools->writeLog(why);
    machine(threadPos).halt();
    newClientBuf.at(size_t(threadPos)) = false;
    // The caller never had it: the slot is free for the next one at once.
    netEngine->releaseThread(threadPos);
}

[[gnu::hot]] void MosuroEngine::run(unsigned int threadPos, bool acceptClient) {
    step(int(threadPos), acceptClient);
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

bool MosuroEngine::acceptClient(int threadPos) {
    if (!isInitialized) return false;
    run(unsigned(threadPos), true);
    if (!newClientBuf.at(size_t(threadPos)) || !machine(threadPos).getIsReady()) return false;
    newClientBuf.at(size_t(threadPos)) = false;
    ++connectionNum.at(size_t(threadPos));
    return true;
}

[[gnu::hot]] bool MosuroEngine::isConnected(int threadPos) {
    if (!isInitialized) return false;
    run(unsigned(threadPos), false);
    return machine(threadPos).getIsReady();
}

[[gnu::hot]] bool MosuroEngine::modGetMessage(ModuleTypes theModule, int mosuroIndex,
                                              VxBytes& theMessage) {
    if (!isInitialized) return false;
    run(unsigned(mosuroIndex), false);
    MosuroFSM& fsm = machine(mosuroIndex);
    if (theModule == libvnx::VX_MOD_MOSU && fsm.getIsReady())
        return netTools->takeApplicationMessage(mosuroIndex, theMessage, fsm.getUDPEnabled(),
                                                callMs);
    return netTools->handOver(mosuroIndex, fsm.getMessage(theModule, callMs), theMessage);
}

bool MosuroEngine::isOpen(int threadPos) {
    return isInitialized && threadPos >= 0 && threadPos < maxConnections &&
           netEngine->isConnected(threadPos);
}

[[gnu::hot]] bool MosuroEngine::getMessage(int mosuroIndex, VxBytes& theMessage) {
    return modGetMessage(libvnx::VX_MOD_MOSU, mosuroIndex, theMessage);
}

[[gnu::hot]] void MosuroEngine::modSendTCP(ModuleTypes theModule, int mosuroIndex,
                                           VxBytes& theMessage) {
    if (!isInitialized) return;
    step(mosuroIndex, false);
    // Never queue on a slot without its connection: the bytes would go to
    // the slot's next connection.
    const bool ready = machine(mosuroIndex).getIsReady() && netEngine->isConnected(mosuroIndex);
    if (ready) netTools->sendFrame(mosuroIndex, theModule, theMessage);
    // The clock is read, and the processor given up when due, once the frame
    // is out: before, they would only delay it.
    yieldNow();
    if (ready) netTools->congestionStep(callMs);
}

[[gnu::hot]] void MosuroEngine::sendTCP(int threadPos, VxBytes& theMessage) {
    modSendTCP(libvnx::VX_MOD_MOSU, threadPos, theMessage);
}

void MosuroEngine::modSendUDP(ModuleTypes theModule, int mosuroIndex, VxBytes& theMessage) {
    if (!isInitialized) return;
    run(unsigned(mosuroIndex), false);
    MosuroFSM& m = machine(mosuroIndex);
    if (m.getIsReady() && m.getUDPEnabled() && netEngine->isConnected(mosuroIndex))
        netTools->sendUDP(mosuroIndex, theModule, theMessage, m.getUdpSendPort());
}

void MosuroEngine::sendUDP(int threadPos, VxBytes& theMessage) {
    modSendUDP(libvnx::VX_MOD_MOSU, threadPos, theMessage);
}

bool MosuroEngine::udpEnabled(int threadPos) {
    return isInitialized && machine(threadPos).getUDPEnabled();
}

void MosuroEngine::setSilenceLimit(uint32_t ms) {
    netEngine->setSilenceLimit(ms);
}

uint64_t MosuroEngine::getSilentMs(int threadPos) {
    if (!isInitialized || threadPos < 0 || threadPos >= maxConnections) return 0;
    return netEngine->getSilentMs(threadPos);
}

void MosuroEngine::sendAlive(int threadPos) {
    if (!isInitialized || threadPos < 0 || threadPos >= maxConnections) return;
    VxBytes none;
    modSendTCP(libvnx::VX_MOD_ALIVE, threadPos, none);
}

void MosuroEngine::disconnectHost(int threadPos) {
    if (isInitialized) netEngine->disconnectThread(threadPos);
}

void MosuroEngine::refuseClient(int threadPos) {
    if (!isInitialized) return;
    machine(threadPos).halt();
    newClientBuf.at(size_t(threadPos)) = false;
    netEngine->releaseThread(threadPos);
}

std::string MosuroEngine::getRemoteAddr(int threadPos) {
    return isInitialized ? netEngine->getRemoteAddr(threadPos) : "0.0.0.0";
}

unsigned int MosuroEngine::getMaxConnections() const {
    return isInitialized ? unsigned(maxConnections) : 0;
}

long MosuroEngine::getUnsentBytes(int threadPos) {
    return isInitialized ? netEngine->getUnsentBytes(threadPos) : 0;
}

void MosuroEngine::setErrMsg(ModuleTypes theModule, const std::string& theMessage) {
    netTools->setErrMsg("Module " + std::to_string(int(theModule)) + ": " + theMessage);
}

void MosuroEngine::writeLog(ModuleTypes theModule, const std::string& theMessage) {
    netTools->writeLog("Module " + std::to_string(int(theModule)) + ": " + theMessage);
}
