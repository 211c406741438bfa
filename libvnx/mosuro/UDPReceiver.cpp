/*
 * Sorts incoming datagrams to connection slots by the id in their header and the sender's address,
 * port and side. A slot's id and label are held both in idMap, for lookups, and in udpIDs and
 * removalLabels, so that its entry can be found again for removal. initialize must come first: it
 * sizes the vectors that the slot functions index with at(). A datagram goes from getMessage
 * through extractMessage to findMosuroIndex, and its body is handed out only if it passes the
 * checks on the way.
 */
#include "UDPReceiver.h"

#include "ModuleTypes.h"
#include "lowlevel/LogWriter.h"
#include "lowlevel/UDPSock.h"

#include <cstdlib>

namespace libvnx {

UDPReceiver::UDPReceiver() : udpData(std::make_unique<VxBytes>()) {}

void UDPReceiver::initialize(LogWriter* newLog, int numSlots) {
    mosuroLog = newLog;
    // A multiple of 65535, at most 65535 * 65535 = 4294836225, so the product fits 32 bits; a draw
    // of 3 starts the ids at 196605.
    idStamper = uint32_t(std::rand() % 65536) * 65535u;
    idMap.clear();
    udpIDs.assign(size_t(numSlots), 0);
    removalLabels.assign(size_t(numSlots), "");
    // Gives every slot an entry, so that its first removeMapEntry finds one to erase. Labels from
    // makeLabel end in s or c, these in a digit, so no datagram matches them.
    for (int i = 0; i < numSlots; ++i) enter(i, uint32_t(i), "DUMMY LABEL" + std::to_string(i));
}

void UDPReceiver::enter(int threadPos, uint32_t id, const std::string& label) {
    udpIDs.at(size_t(threadPos)) = id;
    removalLabels.at(size_t(threadPos)) = label;
    idMap.emplace(id, std::make_unique<UDPPointer>(unsigned(threadPos), label));
}

uint32_t UDPReceiver::newServerConnection(int threadPos, const std::string& peerIP,
                                          uint16_t peerPort) {
    // Must run before enter, which overwrites the id and label that the removal searches by.
    removeMapEntry(threadPos);
    uint32_t id = idStamper;
    enter(threadPos, id, makeLabel(peerIP, peerPort, true));
    idStamper = idStamper == stamperLimit ? 0 : idStamper + 1;
    return id;
}

void UDPReceiver::newClientConnection(int threadPos, uint32_t newID, const std::string& peerIP,
                                      uint16_t peerPort) {
    removeMapEntry(threadPos);
    enter(threadPos, newID, makeLabel(peerIP, peerPort, false));
}

void UDPReceiver::removeMapEntry(int threadPos) {
    uint32_t id = udpIDs.at(size_t(threadPos));
    const std::string& label = removalLabels.at(size_t(threadPos));
    auto range = idMap.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
        // A client connection's id comes from the caller and may equal one stamped here; the label
        // tells such entries apart.
        if (it->second->getLabel() != label) continue;
        if (int(it->second->getThreadPos()) != threadPos) {
            if (mosuroLog)
                mosuroLog->writeLog("Tried to remove UDPReceiver map entry for connection " +
                                    std::to_string(threadPos) +
                                    ", but found entry for connection " +
                                    std::to_string(it->second->getThreadPos()));
            return;
        }
        idMap.erase(it);
        return;
    }
    if (mosuroLog)
        mosuroLog->writeLog("Tried to remove UDPReceiver map entry " + std::to_string(threadPos) +
                            ", but no entry was found!");
}

bool UDPReceiver::findMosuroIndex(uint32_t id, const std::string& label, unsigned int& threadPos) {
    // Equal ids are adjacent in the multimap, so the walk starts at the first and stops where the
    // id changes.
    auto it = idMap.lower_bound(id);
    if (it == idMap.end() || it->first != id) {
        if (mosuroLog)
            mosuroLog->writeLog("UDPReceiver note: orphaned UDP packet " + std::to_string(id));
        return false;
    }
    for (; it != idMap.end(); ++it) {
        if (it->first != id) {
            if (mosuroLog) mosuroLog->writeLog("UDPReceiver error: IP address not found");
            return false;
        }
        if (it->second->getLabel() == label) {
            threadPos = it->second->getThreadPos();
            return true;
        }
    }
    if (mosuroLog) mosuroLog->writeLog("UDPReceiver error: IP address " + label + " not found.");
    return false;
}

UDPReceiver::Result UDPReceiver::getMessage(UDPSock& socket, std::unique_ptr<VxBytes>& body,
                                            uint8_t& moduleType, unsigned int& threadPos) {
    std::string ip;
    int port = 0;
    int r = socket.recvData(ip, port, udpData.get());
    if (r == VX_BUSYUNREACHABLE) return Result::NOTHING;
    if (r < 0) return Result::SOCKET_FAILED;
    if (!extractMessage(*udpData, ip, port, moduleType, threadPos)) return Result::DROPPED;
    // The caller takes the filled buffer, so a new one must be in place for the next receive; a
    // dropped datagram leaves udpData here.
    body = std::move(udpData);
    udpData = std::make_unique<VxBytes>();
    return Result::MESSAGE;
}

bool UDPReceiver::extractMessage(VxBytes& data, const std::string& senderIP, int senderPort,
                                 uint8_t& moduleType, unsigned int& threadPos) {
    auto log = [&](const std::string& s) {
        if (mosuroLog) mosuroLog->writeLog(s);
    };
    // One byte of module, four of id, one flag and two of body length.
    if (data.size() < 8) {
        log("Got a UDP message smaller than the header size");
        return false;
    }
    uint8_t module = data.getByte(0);
    uint32_t id = uint32_t(data.getByte(1)) << 24 | uint32_t(data.getByte(2)) << 16 |
                  uint32_t(data.getByte(3)) << 8 | data.getByte(4);
    uint8_t flag = data.getByte(5);
    data.removeFront(6);
    if (flag > 1) {
        log("Got a UDP message with an invalid client/server byte");
        return false;
    }
    // The sender accepted the connection (flag 1): here we made it.
    unsigned int slot = 0;
    if (!findMosuroIndex(id, makeLabel(senderIP, senderPort, flag == 0), slot)) return false;
    // High byte first: 1 and 44 declare 300 bytes, which must be exactly what remains.
    unsigned declared = unsigned(data.getByte(0)) << 8 | data.getByte(1);
    data.removeFront(2);
    if (data.size() != declared) {
        log("Got a UDP message with body size " + std::to_string(data.size()) +
            ", should have been " + std::to_string(declared));
        return false;
    }
    // The outputs are set only here, so a refused datagram leaves them unchanged, though data may
    // have lost header bytes.
    moduleType = module;
    threadPos = slot;
    return true;
}

} // namespace libvnx
