/*
 * Reads the system clocks as milliseconds and keeps time stamps as seconds plus a millisecond
 * part. An installed source replaces the system clock in currentMs and coarseMs, but not in
 * realMs. Stamps are both taken and aged through getCurrentTime, so they follow that source too.
 * The coarse clock has an offset of its own, so its values should be compared only with each
 * other.
 */
#include "VxTime.h"

#include "GlobalSettings.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<VxTime::ClockSource> clockSource{nullptr};

[[gnu::hot]] uint64_t readClock(clockid_t id) {
    timespec ts;
    if (clock_gettime(id, &ts) != 0)
        libvnx::GlobalSettings::handleError("VxTime::updateTime(): gettimeofday() failed");
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

} // namespace

uint64_t VxTime::realMs() {
    // Offset taken once: monotonic from then on, epoch-based in magnitude.
    static const uint64_t offset = readClock(CLOCK_REALTIME) - readClock(CLOCK_MONOTONIC);
    return readClock(CLOCK_MONOTONIC) + offset;
}

[[gnu::hot]] uint64_t VxTime::coarseMs() {
    ClockSource source = clockSource.load(std::memory_order_relaxed);
    if (source) return source();
    static const uint64_t offset = readClock(CLOCK_REALTIME) - readClock(CLOCK_MONOTONIC_COARSE);
    return readClock(CLOCK_MONOTONIC_COARSE) + offset;
}

bool VxTime::windowEnded(uint64_t& startMs, uint32_t periodMs) {
    return windowEnded(startMs, periodMs, coarseMs());
}

void VxTime::setClockSource(ClockSource source) {
    clockSource.store(source);
}

uint64_t VxTime::currentMs() {
    ClockSource source = clockSource.load();
    return source ? source() : realMs();
}

void VxTime::getCurrentTime(uint32_t& currentSeconds, uint16_t& currentMilliseconds) {
    uint64_t now = currentMs();
    currentSeconds = uint32_t(now / 1000);
    currentMilliseconds = uint16_t(now % 1000);
}

void VxTime::updateTime() {
    getCurrentTime(seconds, milliseconds);
}

uint32_t VxTime::timeElapsed() const {
    uint32_t nowSeconds;
    uint16_t nowMs;
    getCurrentTime(nowSeconds, nowMs);
    // The unsigned difference read as signed stays right when the 32-bit seconds wrap, and is
    // negative for a stamp ahead of the clock.
    int32_t diff = int32_t(nowSeconds - seconds);
    int64_t base;
    if (diff > 2147482)
        base = 2147482000LL; // capped so the sum stays a signed 32-bit number
    else if (diff < 0)
        return 0; // the stamp lies in the future
    else
        base = int64_t(diff) * 1000;
    // A stamp of 10 s 900 ms read at 12 s 100 ms gives 2000 + 100 - 900 = 1200.
    int64_t sum = base + int64_t(nowMs) - int64_t(milliseconds);
    // Below zero when the stamp lies later within the same second.
    return sum < 0 ? 0 : uint32_t(sum);
}

void VxTime::addTime(uint32_t newTime) {
    // Added in 64 bits so that a large newTime cannot overflow: 900 ms plus 1200 is 2100, which
    // carries 2 s and leaves 100 ms.
    uint64_t total = uint64_t(newTime) + milliseconds;
    seconds += uint32_t(total / 1000);
    milliseconds = uint16_t(total % 1000);
}

void VxTime::setTime(uint32_t newSeconds, uint16_t newMilliseconds) {
    seconds = newSeconds;
    milliseconds = newMilliseconds;
}
