/*
 * Installs itself as the process clock backend while alive and restores the one it replaced. Tick
 * count and millisecond wall time advance together, and Now divides by 1000.
 */
#include "tests/support/manualclock.h"

#include <chrono>
#include <thread>

namespace qtest {

ManualClock::ManualClock(int64_t now, uint32_t tick)
    : tick_(tick), nowMs_(now * 1000), previous_(sys::SetClockBackend(this)) {}

ManualClock::~ManualClock() {
    sys::SetClockBackend(previous_);
}

void ManualClock::Advance(uint32_t ms) {
    tick_.fetch_add(ms);
    nowMs_.fetch_add(ms);
}

void ManualClock::SleepMs(uint32_t ms) {
    Advance(ms);
    std::this_thread::sleep_for(std::chrono::microseconds(ms ? 200 : 0));
    // A zero-length sleep waits no real time and only yields the processor.
    if (!ms) std::this_thread::yield();
}

void ManualClock::IdleMs(uint32_t) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace qtest
