#include "NetworkTools.h"

#include "lowlevel/GlobalSettings.h"
#include "lowlevel/NetworkEngine.h"

namespace libvnx {

NetworkTools::NetworkTools(NetworkEngine* newEngine)
    : mosuroLog(std::make_unique<LogWriter>()), netEngine(newEngine) {
    udpSocket.setLog(mosuroLog.get());
    setBufferSize(64);
}

NetworkTools::~NetworkTools() {
    heldFrames.clear();
    messageParsers.clear();
    connectionBufs.clear();
}

void NetworkTools::setBufferSize(unsigned int newSize) {
    connectionKB = newSize;
    bufferSize = newSize < 64 ? uint16_t(newSize * 1024) : uint16_t(65535);
}

bool NetworkTools::initialize() {
    if (!netEngine->setTimeout(0)) {
        errMsg = netEngine->getErrMsg();
        return false;
    }
    if (udpActive && udpOK) udpSocket.setBufferSize(bufferSize);
    if (!netEngine->setBufferSize(bufferSize) || !netEngine->initialize()) {
        errMsg = netEngine->getErrMsg();
        return false;
    }
    const size_t n = size_t(netEngine->getMaxConnections());
    udpIsServer.assign(n, true);
    tcpSentBytes.assign(n, 0);
    tcpCongestion.assign(n, false);
    messageParsers.clear();
    connectionBufs.clear();
    heldFrames.clear();
    for (size_t i = 0; i < n; ++i) {
        messageParsers.push_back(std::make_unique<HeaderPro>(mosuroLog.get()));
        connectionBufs.push_back(
            std::make_unique<ConnectionBuffer>(mosuroLog.get(), int(connectionKB)));
        heldFrames.push_back(nullptr);
    }
    udpRecv.initialize(mosuroLog.get(), int(n));
    congestionStartMs = VxTime::coarseMs();
    return true;
}

void NetworkTools::setErrMsg(const std::string& newMsg) {
    errMsg = newMsg;
    mosuroLog->writeLog(newMsg);
}

[[gnu::hot]] void NetworkTools::parseInto(int threadPos, uint8_t desiredModule, uint64_t nowMs,
                                          std::unique_ptr<VxBytes>* direct, bool read) {
    HeaderPro& parser = *messageParsers.at(size_t(threadPos));
    ConnectionBuffer& store = *connectionBufs.at(size_t(threadPos));
    std::unique_ptr<VxBytes>& held = heldFrames.at(size_t(threadPos));
    if (held) {
        if (!store.fits(held->size())) return;
        store.storeMessage(std::move(held), VX_MOD_MOSU);
        if (desiredModule == VX_MOD_MOSU) return;
    }
    // Frames are taken out until one for the module asked for is stored:
    // a frame is made just before it is read, not a whole read's worth of
    // them at once. Only when the parser has no whole frame, only while
    // nothing is held, and never more than one whole frame's worth, do we
    // take bytes from the socket layer: the rest waits there, and past its
    // cap in the peer's TCP, so a fast sender meets back-pressure instead of
    // growing the parser.
    // True once the caller's call is answered: a frame held for room, handed
    // over directly, or stored for the module asked for.
    auto deliver = [&](std::unique_ptr<VxBytes> frame, uint8_t module) {
        // Its arrival was all it had to say (the socket thread saw it).
        if (module == VX_MOD_ALIVE) {
            parser.giveSpare(std::move(frame));
            return false;
        }
        if (module == VX_MOD_MOSU && !store.fits(frame->size()) && !store.isBlocked(module)) {
            held = std::move(frame);
            return true;
        }
        // The store would take it (an application message always fits an
        // empty share) and give it back first.
        if (direct && module == VX_MOD_MOSU && desiredModule == VX_MOD_MOSU &&
            !store.hasMessages(module)) {
            store.purgeIfDue(nowMs);
            *direct = std::move(frame);
            return true;
        }
        store.storeMessage(std::move(frame), module);
        return module == desiredModule;
    };
    // A read goes to the parser; true once the call is answered.
    auto parseRead = [&] {
        uint8_t module = 0;
        // One whole frame read alone (the usual case) needs no parsing.
        if (std::unique_ptr<VxBytes> whole = parser.takeWhole(received, module))
            return deliver(std::move(whole), module);
        parser.takeData(received);
        // What a burst left here is not kept for good.
        if (received.reserved() > PARSER_CAP) received = VxBytes();
        return false;
    };
    if (read && parseRead()) return;
    for (bool fetched = read;; fetched = true) {
        uint8_t module = 0;
        // An idle parser has no frame to give and holds nothing.
        const bool idle = parser.idle();
        if (!idle)
            while (std::unique_ptr<VxBytes> frame = parser.getMessage(module))
                if (deliver(std::move(frame), module)) return;
        const unsigned long parsed = idle ? 0 : parser.heldBytes();
        if (fetched || parsed >= PARSER_CAP) return;
        netEngine->getData(threadPos, received, PARSER_CAP - parsed);
        if (received.size() == 0) return;
        if (parseRead()) return;
    }
}

[[gnu::hot]] bool NetworkTools::takeApplicationMessage(int threadPos, VxBytes& theMessage,
                                                       bool udpEnabled, uint64_t nowMs) {
    std::unique_ptr<VxBytes> m;
    HeaderPro& parser = *messageParsers.at(size_t(threadPos));
    ConnectionBuffer& store = *connectionBufs.at(size_t(threadPos));
    // Datagrams are looked for on the general way.
    if ((udpActive && udpEnabled) || heldFrames[size_t(threadPos)] || !parser.idle() ||
        store.hasMessages(VX_MOD_MOSU)) {
        m = getMessage(threadPos, VX_MOD_MOSU, udpEnabled, nowMs);
    } else {
        netEngine->getData(threadPos, received, PARSER_CAP);
        if (received.size() == 0) return false;
        if (parser.passWhole(received, VX_MOD_MOSU)) {
            store.purgeIfDue(nowMs);
            theMessage.swap(received);
            // The caller's old block takes the next read; an error text
            // would pass to a later message.
            received.clear();
            if (received.reserved() > PARSER_CAP || received.hasError()) received = VxBytes();
            return true;
        }
        parseInto(threadPos, VX_MOD_MOSU, nowMs, &m, true);
        if (!m) m = store.getMessage(VX_MOD_MOSU);
    }
    return handOver(threadPos, std::move(m), theMessage);
}

[[gnu::hot]] std::unique_ptr<VxBytes> NetworkTools::getMessage(int threadPos,
                                                               ModuleTypes desiredModule,
                                                               bool udpEnabled, uint64_t nowMs) {
    ConnectionBuffer& store = *connectionBufs.at(size_t(threadPos));
    if (udpActive && udpEnabled) {
        for (int i = 0; i < MAX_UDP_PER_CALL; ++i) {
            std::unique_ptr<VxBytes> body;
            uint8_t module = 0;
            unsigned int slot = 0;
            UDPReceiver::Result r = udpRecv.getMessage(udpSocket, body, module, slot);
            if (r == UDPReceiver::Result::MESSAGE) {
                if (slot < connectionBufs.size())
                    connectionBufs[slot]->storeMessage(std::move(body), module);
                continue;
            }
            if (r == UDPReceiver::Result::DROPPED) continue;
            if (r == UDPReceiver::Result::SOCKET_FAILED) {
                udpOK = false;
                setErrMsg("The UDP system shut down: " + udpSocket.getErrMsg());
                udpActive = false;
            }
            break;
        }
        if (!udpOK && udpActive) {
            setErrMsg("The UDP system shut down: " + udpSocket.getErrMsg());
            udpActive = false;
        }
    }
    // A stored message comes before anything the socket holds, so while there is one the
    // socket is left for a later call.
    if (!store.hasMessages(desiredModule)) {
        std::unique_ptr<VxBytes> direct;
        parseInto(threadPos, uint8_t(desiredModule), nowMs, &direct);
        if (direct) return direct;
    }
    return store.getMessage(desiredModule);
}

void NetworkTools::sendTCP(int threadPos, ModuleTypes moduleType, const VxBytes& theMessage,
                           uint64_t nowMs) {
    sendFrame(threadPos, moduleType, theMessage);
    congestionStep(nowMs);
}

[[gnu::hot]] void NetworkTools::sendFrame(int threadPos, ModuleTypes moduleType,
                                          const VxBytes& theMessage) {
    if (theMessage.size() > VX_MAX_BODY) {
        setErrMsg("NetworkTools::sendTCP(): got a message with size " +
                  std::to_string(theMessage.size()) + ". Max allowed is " +
                  std::to_string(VX_MAX_BODY));
    } else {
        const unsigned long size = theMessage.size();
        const unsigned char header[6] = {
            'M', 'O', 'S', uint8_t(moduleType), uint8_t(size >> 8), uint8_t(size & 0xFF)};
        if (netEngine->sendFrame(threadPos, header, sizeof header, theMessage)) {
            if (threadPos >= 0 && size_t(threadPos) < tcpSentBytes.size())
                tcpSentBytes[size_t(threadPos)] += 6 + theMessage.size();
        } else if (netEngine->isConnected(threadPos)) {
            setErrMsg(netEngine->getErrMsg());
        }
    }
}

[[gnu::hot]] void NetworkTools::congestionStep(uint64_t nowMs) {
    if (!VxTime::windowEnded(congestionStartMs, CONGESTION_WINDOW_MS, nowMs)) return;
    for (size_t i = 0; i < tcpSentBytes.size(); ++i) {
        long unsent = netEngine->getUnsentBytes(int(i));
        tcpCongestion[i] = unsent > 0 && uint64_t(unsent) > tcpSentBytes[i];
        tcpSentBytes[i] = 0;
    }
}

int NetworkTools::getUnsentBytes(int threadPos) {
    return int(netEngine->getUnsentBytes(threadPos));
}

bool NetworkTools::hasApplicationMessages(int threadPos) {
    if (!connectionBufs.at(size_t(threadPos))->hasMessages(VX_MOD_MOSU))
        parseInto(threadPos, VX_MOD_MOSU, VxTime::coarseMs());
    return heldFrames.at(size_t(threadPos)) ||
           connectionBufs.at(size_t(threadPos))->hasMessages(VX_MOD_MOSU);
}

unsigned long NetworkTools::heldBytes(int threadPos) const {
    const std::unique_ptr<VxBytes>& held = heldFrames.at(size_t(threadPos));
    return messageParsers.at(size_t(threadPos))->heldBytes() + (held ? held->size() : 0) +
           (unsigned long)(connectionBufs.at(size_t(threadPos))->getBufferSize());
}

void NetworkTools::clearMessages(int threadPos) {
    connectionBufs.at(size_t(threadPos))->clear();
}

void NetworkTools::resetSlot(int threadPos) {
    connectionBufs.at(size_t(threadPos))->clear();
    connectionBufs.at(size_t(threadPos))->liftBlocks();
    messageParsers.at(size_t(threadPos))->reset();
    heldFrames.at(size_t(threadPos)).reset();
}

bool NetworkTools::activateUDP(int portNumber) {
    if (!udpSocket.openSocket(portNumber)) {
        setErrMsg(udpSocket.getErrMsg());
        return false;
    }
    udpPort = uint16_t(portNumber);
    udpActive = true;
    udpOK = true;
    return true;
}

uint32_t NetworkTools::serverNewUDP(int threadPos, uint16_t clientUDPPort) {
    udpIsServer.at(size_t(threadPos)) = true;
    return udpRecv.newServerConnection(threadPos, netEngine->getRemoteAddr(threadPos),
                                       clientUDPPort);
}

void NetworkTools::clientNewUDP(uint32_t newID, int myThread, uint16_t serverUDPPort) {
    udpIsServer.at(size_t(myThread)) = false;
    udpRecv.newClientConnection(myThread, newID, netEngine->getRemoteAddr(myThread), serverUDPPort);
}

void NetworkTools::sendUDP(int threadPos, ModuleTypes moduleType, const VxBytes& theMessage,
                           uint16_t outgoingPort) {
    if (theMessage.size() > VX_MAX_BODY) {
        writeLog("NetworkTools::sendUDP(): got a message with size " +
                 std::to_string(theMessage.size()) + ". Max allowed is " +
                 std::to_string(VX_MAX_BODY));
        return;
    }
    if (!udpActive) {
        writeLog("NetworkTools::sendUDP() called, but UDP is not activated!");
        return;
    }
    VxBytes datagram;
    datagram.appendByte(moduleType);
    datagram.appendVariable<uint32_t>(udpRecv.getSlotID(threadPos));
    datagram.appendByte(udpIsServer.at(size_t(threadPos)) ? 1 : 0);
    datagram.appendVariable<uint16_t>(uint16_t(theMessage.size()));
    datagram.append(theMessage);
    if (datagram.size() > VX_MAX_UDP)
        GlobalSettings::handleError("NetworkTools::sendUDP(): message size > VX_MAX_UDP");
    const std::string address = netEngine->getRemoteAddr(threadPos);
    int r = udpSocket.sendData(address, outgoingPort, datagram);
    if (r == VX_NOTOPEN) {
        setErrMsg("The UDP system shut down: " + udpSocket.getErrMsg());
        udpOK = false;
    } else if (r == VX_INVALIDADDR) {
        setErrMsg("The UDP system shut down: " + address + " is not a valid address.");
        udpOK = false;
    } else if (r == VX_MSGTOOLONG) {
        GlobalSettings::handleError("NetworkTools::sendUDP(): got a MSGTOOLONG error");
    }
}

} // namespace libvnx
