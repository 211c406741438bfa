// The message store of one connection slot: one first-in first-out queue per
// module, a byte limit, and a purge of unread modules.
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
    // The purge of unread modules, when its period is over: storeMessage's
    // own step, for a message handed to its reader without being stored.
    void purgeIfDue();
    void purgeIfDue(uint64_t nowMs);
    void clear();
    void liftBlocks() { blockModule.fill(false); }

    // The limit holds for the application's messages (module 0) and, apart,
    // for those of all other modules together: messages of a module nobody
    // reads can then never take the room the application's next message
    // waits for, which would stop the connection for good. An application
    // message fits an empty share whatever its size, so every frame a peer
    // may send the application is delivered whatever the limit; the other
    // modules carry the library's own short messages and get no such
    // exception, so one of theirs larger than the limit is refused.
    bool fits(unsigned long messageSize) const { return fits(messageSize, 0); }
    bool fits(unsigned long messageSize, uint8_t moduleType) const {
        const int64_t held = share(moduleType);
        return (moduleType == 0 && held == 0) || held + cost(messageSize) <= bufferLimit;
    }
    // Bytes held by all modules.
    int64_t getBufferSize() const { return appBytes + otherBytes; }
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
    int64_t share(uint8_t moduleType) const { return moduleType == 0 ? appBytes : otherBytes; }
    int64_t& shareOf(uint8_t moduleType) { return moduleType == 0 ? appBytes : otherBytes; }
    void purge();

    std::array<std::unique_ptr<ModuleBuffer>, 256> theModules;
    LogWriter* mosuroLog;
    std::array<bool, 256> blockModule{};
    uint64_t purgeStartMs;  // the purge window's start
    int64_t appBytes = 0;   // held by module 0
    int64_t otherBytes = 0; // held by modules 1 to 255
    int64_t bufferLimit;
};

} // namespace libvnx
