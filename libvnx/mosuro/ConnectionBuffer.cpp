/*
 * Queues received messages by module type and keeps two byte counts, one for module 0 and one for
 * the rest, in step with the queues. A message is charged on storing and credited by the same cost
 * on reading. Unread queues are dropped by a purge that has no timer of its own: it runs from
 * storeMessage or an outside call to purgeIfDue. A purged type with messages waiting stays blocked
 * until it is read again or liftBlocks is called.
 */
#include "ConnectionBuffer.h"

#include "lowlevel/GlobalSettings.h"
#include "lowlevel/LogWriter.h"
#include "lowlevel/VxTime.h"

namespace libvnx {

void ModuleBuffer::storeMessage(std::unique_ptr<VxBytes> message) {
    bufferSize += int64_t(message->size());
    theMessages.push_back(std::move(message));
}

std::unique_ptr<VxBytes> ModuleBuffer::getMessage() {
    // Set even when the queue is empty, so a module that merely polls counts as a reader.
    isActive = true;
    if (theMessages.empty()) return nullptr;
    std::unique_ptr<VxBytes> m = std::move(theMessages.front());
    theMessages.pop_front();
    bufferSize -= int64_t(m->size());
    return m;
}

void ModuleBuffer::clear() {
    isActive = true;
    theMessages.clear();
    bufferSize = 0;
}

// Reads and resets the flag, so each call covers only the time since the previous one.
bool ModuleBuffer::checkUsage() {
    bool used = isActive;
    isActive = false;
    return used;
}

ConnectionBuffer::ConnectionBuffer(LogWriter* newLog, int newLimit)
    : mosuroLog(newLog), bufferLimit(int64_t(newLimit) * 1024) {
    // 2097151 * 1024 = 2147482624 is the largest whole-KiB limit that fits a signed 32-bit int.
    if (newLimit > 2097151)
        GlobalSettings::handleError("ConnectionBuffer::ConnectionBuffer(): bufferLimit too large");
    purgeStartMs = VxTime::coarseMs();
}

bool ConnectionBuffer::storeMessage(std::unique_ptr<VxBytes> newMessage, uint8_t moduleType) {
    const bool refused = !fits(newMessage->size(), moduleType);
    if (refused) {
        if (mosuroLog) {
            mosuroLog->writeLog(
                "Discarding a received message because of insufficient buffer space.");
            mosuroLog->writeLog("Max buffer size is " + std::to_string(bufferLimit) +
                                " bytes. Stored messages are " + std::to_string(share(moduleType)) +
                                " bytes.");
        }
    } else if (!blockModule[moduleType]) {
        shareOf(moduleType) += cost(newMessage->size());
        if (!theModules[moduleType]) theModules[moduleType] = std::make_unique<ModuleBuffer>();
        theModules[moduleType]->storeMessage(std::move(newMessage));
    }
    purgeIfDue();
    return !refused;
}

void ConnectionBuffer::purgeIfDue() {
    purgeIfDue(VxTime::coarseMs());
}

[[gnu::hot]] void ConnectionBuffer::purgeIfDue(uint64_t nowMs) {
    if (VxTime::windowEnded(purgeStartMs, PURGE_PERIOD_MS, nowMs)) purge();
}

[[gnu::hot]] std::unique_ptr<VxBytes> ConnectionBuffer::getMessage(uint8_t moduleType) {
    // Must precede the null check: the purge that blocked this type also removed its queue.
    blockModule[moduleType] = false;
    if (!theModules[moduleType]) return nullptr;
    std::unique_ptr<VxBytes> m = theModules[moduleType]->getMessage();
    if (m) shareOf(moduleType) -= cost(m->size());
    return m;
}

// Blocks stay in force; the emptied queues remain and count as just used.
void ConnectionBuffer::clear() {
    for (auto& module : theModules)
        if (module) module->clear();
    appBytes = otherBytes = 0;
}

void ConnectionBuffer::purge() {
    // Starts at 1, so the application's queue is never purged.
    for (int i = 1; i < 256; ++i) {
        auto& module = theModules[size_t(i)];
        // A new queue starts active, so it survives its first purge unread and goes at the second.
        if (!module || module->checkUsage()) continue;
        if (module->count() > 0) {
            // Takes back what storing charged: three 10-byte messages give 30 + 3 * 32 = 126.
            otherBytes -= module->size() + int64_t(module->count()) * MESSAGE_OVERHEAD;
            blockModule[size_t(i)] = true;
            if (mosuroLog)
                mosuroLog->writeLog("Discarding future messages from module type " +
                                    std::to_string(i) + " as no module has read them after " +
                                    std::to_string(PURGE_PERIOD_MS / 1000) + " seconds");
        }
        // An idle empty queue goes too, but unblocked, so the next message simply creates a new
        // one.
        module.reset();
    }
}

} // namespace libvnx
