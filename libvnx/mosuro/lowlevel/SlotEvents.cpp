#include "SlotEvents.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace libvnx {

namespace {
thread_local bool takes = false;
} // namespace

[[gnu::hot]] bool SlotEvents::takenOnThisThread() {
    return takes;
}

SlotEvents::SlotEvents(int slots)
    : count(slots > 0 ? slots : 0), waiting(std::make_unique<std::atomic<bool>[]>(size_t(count))),
      fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    for (int i = 0; i < count; ++i) waiting[size_t(i)].store(false);
}

SlotEvents::~SlotEvents() {
    if (fd >= 0) close(fd);
}

void SlotEvents::signal(int slot) {
    if (slot < 0 || slot >= count || waiting[size_t(slot)].exchange(true)) return;
    {
        VxLock lock(queueLock);
        queue.push_back(slot);
    }
    uint64_t one = 1;
    ssize_t n = write(fd, &one, sizeof one);
    (void)n; // a full counter already reads as news
}

void SlotEvents::take(std::vector<int>& out) {
    takes = true;
    out.clear();
    // The descriptor is emptied before the queue is taken: a slot signalled
    // in between is in what we take, or makes the descriptor readable again.
    uint64_t value;
    ssize_t n = read(fd, &value, sizeof value);
    (void)n;
    {
        VxLock lock(queueLock);
        out.swap(queue);
    }
    for (int slot : out) waiting[size_t(slot)].store(false);
}

} // namespace libvnx
