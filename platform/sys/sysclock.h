// Clock and sleep, in place of GetTickCount, time() and Sleep. They go through a backend that
// defaults to the real clock; a test may install a manual clock for its scope.
#pragma once
#include <cstdint>
#include <ctime>

namespace sys {

class ClockBackend {
  public:
    virtual ~ClockBackend() = default;
    virtual uint32_t TickCount() = 0;  // milliseconds, wrapping at 2^32
    virtual int64_t Now() = 0;         // wall clock, seconds since 1970
    virtual void SleepMs(uint32_t ms) = 0;
    // The pause of a worker that only looks for work; the real clock sleeps as for SleepMs.
    virtual void IdleMs(uint32_t ms) { SleepMs(ms); }
};

// in place of GetTickCount: a steady millisecond counter that wraps at 2^32.
uint32_t TickCount();
// in place of time(): seconds since 1970.
int64_t Now();
// in place of Sleep: Sleep(0) yields.
void Sleep(uint32_t ms);
// in place of Sleep in the loop of a worker that waits for work: the same pause, but it measures
// nothing, so a test's manual clock lets it pass without moving.
void IdleSleep(uint32_t ms);
// in place of localtime under a lock: the broken-down local time; false when it cannot convert.
bool LocalTime(int64_t time, std::tm* out);
// in place of GlobalMemoryStatus: the available physical memory in bytes.
uint64_t AvailablePhysicalMemory();

// Installs a backend for the calling scope; null restores the real clock. Returns the previous.
ClockBackend* SetClockBackend(ClockBackend* backend);
ClockBackend& RealClock();

}  // namespace sys
