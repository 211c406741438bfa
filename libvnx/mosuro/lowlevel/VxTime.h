// Time stamps for the library's time-outs and periodic work.
#pragma once

#include "Object.h"

#include <cstdint>

// Seconds and milliseconds of the library clock. The clock is monotonic (a
// wall-clock step cannot fire or stall a time-out) but counts from the Unix
// epoch of the moment it was first read, so a never updated stamp (the epoch)
// still lies very far in the past.
class VxTime : public libvnx::Object {
public:
    // Milliseconds on the library clock. Tests install their own source so
    // that time-outs run without waiting; nullptr restores the real clock.
    using ClockSource = uint64_t (*)();
    static void setClockSource(ClockSource source);
    static uint64_t currentMs();
    // The real clock, whatever source is installed.
    static uint64_t realMs();
    // The same clock read to the system's tick (a few ms) at a fraction of
    // the cost, for timers looked at on every message; the test's source
    // when one is set.
    static uint64_t coarseMs();
    // Whether the window starting at startMs (on coarseMs) has run its
    // period; if so it moves on by whole periods, restarting now after a
    // long gap. A start in the future is not reached yet.
    static bool windowEnded(uint64_t& startMs, uint32_t periodMs);
    // The same at nowMs, a coarseMs the caller read; asked on every message,
    // so defined here.
    static bool windowEnded(uint64_t& startMs, uint32_t periodMs, uint64_t nowMs) {
        if (nowMs < startMs || nowMs - startMs < periodMs) return false;
        startMs += periodMs;
        if (nowMs - startMs >= periodMs) startMs = nowMs;
        return true;
    }

    VxTime() = default;
    ~VxTime() override = default;

    void updateTime();
    uint32_t timeElapsed() const;
    void addTime(uint32_t newTime);
    void setTime(uint32_t newSeconds, uint16_t newMilliseconds);
    uint32_t getSeconds() const { return seconds; }
    uint16_t getMilliseconds() const { return milliseconds; }

    static void getCurrentTime(uint32_t& currentSeconds, uint16_t& currentMilliseconds);
    static long getNumInstances() { return -1; }

private:
    uint32_t seconds = 0;
    uint16_t milliseconds = 0;
};
