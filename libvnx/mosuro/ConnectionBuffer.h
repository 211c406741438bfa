// The message store of one connection slot: one first-in first-out queue per
// module, a byte limit over all of them, and a purge of unread modules.
#pragma once

#include "lowlevel/Object.h"
#include "lowlevel/VxBytes.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

namespace libvnx {

class LogWriter;

class ModuleBuffer : public Object {
public:
    ModuleBuffer() = default;
    ~ModuleBuffer() override { clear(); }

    void storeMessage(std::unique_ptr<VxBytes> message);
    std::unique_ptr<VxBytes> getMessage();
    void clear();
    bool checkUsage();
    int64_t size() const { return bufferSize; }
    size_t count() const { return theMessages.size(); }

    static long getNumInstances() { return -1; }

private:
    std::deque<std::unique_ptr<VxBytes>> theMessages;
    int64_t bufferSize = 0;
    bool isActive = true;
};

class ConnectionBuffer : public Object {
public:
    static constexpr uint32_t PURGE_PERIOD_MS = 60000;
    // Counted with every message, so a flood of empty frames is bounded too.
    static constexpr int64_t MESSAGE_OVERHEAD = 32;

    ConnectionBuffer(LogWriter* newLog, int newLimit);
    ~ConnectionBuffer() override = default;

    // Takes the message in every case; false when it was discarded for space.
    bool storeMessage(std::unique_ptr<VxBytes> newMessage, uint8_t moduleType);
    std::unique_ptr<VxBytes> getMessage(uint8_t moduleType);
    void clear();
    void liftBlocks() { blockModule.fill(false); }

    // Whether a message of that size fits now. An empty store takes any
    // message, so every frame a peer may send can be delivered whatever the
    // limit: the store holds at most the larger of its limit and one frame.
    bool fits(unsigned long messageSize) const {
        return bufferSize == 0 || bufferSize + cost(messageSize) <= bufferLimit;
    }
    int64_t getBufferSize() const { return bufferSize; }
    int64_t getBufferLimit() const { return bufferLimit; }
    bool isBlocked(uint8_t moduleType) const { return blockModule[moduleType]; }
    bool hasMessages(uint8_t moduleType) const {
        return theModules[moduleType] && theModules[moduleType]->count() > 0;
    }

    static long getNumInstances() { return -1; }

private:
    static int64_t cost(unsigned long messageSize) {
        return int64_t(messageSize) + MESSAGE_OVERHEAD;
    }
    void purge();

    std::array<std::unique_ptr<ModuleBuffer>, 256> theModules;
    LogWriter* mosuroLog;
    std::array<bool, 256> blockModule{};
    uint64_t purgeStartMs; // the purge window's start
    int64_t bufferSize = 0;
    int64_t bufferLimit;
};

} // namespace libvnx
