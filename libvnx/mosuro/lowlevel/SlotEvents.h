// Tells one waiting thread which connection slots have news, so that a
// program serving many connections waits on one descriptor instead of
// polling every slot. The engine's socket and listener threads signal.
#pragma once

#include "Object.h"
#include "VxMutex.h"

#include <atomic>
#include <memory>
#include <vector>

namespace libvnx {

class SlotEvents : public Object {
public:
    explicit SlotEvents(int slots);
    ~SlotEvents() override;
    SlotEvents(const SlotEvents&) = delete;
    SlotEvents& operator=(const SlotEvents&) = delete;

    // False when the descriptor could not be made.
    bool ok() const { return fd >= 0; }
    // Readable while a slot has news not yet taken.
    int descriptor() const { return fd; }
    // From any thread: the slot received bytes, or a connection came to it or
    // left it. A slot already waiting to be taken costs only a look.
    void signal(int slot);
    // Moves the slots with news into out, each once and in the order they
    // were signalled, and clears them: news from then on signals again.
    void take(std::vector<int>& out);
    // Whether the calling thread takes news: such a thread sleeps between
    // its turns instead of polling in a loop.
    static bool takenOnThisThread();

    static long getNumInstances() { return -1; }

private:
    const int count;
    std::unique_ptr<std::atomic<bool>[]> waiting;
    VxMutex queueLock;
    std::vector<int> queue;
    int fd = -1;
};

} // namespace libvnx
