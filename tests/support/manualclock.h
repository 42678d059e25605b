// A manual clock for a test's scope: time moves only when the test advances it or when a thread
// sleeps (a sleep advances the clock by its length and yields for a moment in real time). An idle
// worker's wait for work only yields: were it to move the clock, time would run as fast as that
// worker gets the processor, and a busy machine would stretch every interval of the job.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/sys/sysclock.h"

namespace qtest {

class ManualClock final : public sys::ClockBackend {
  public:
    explicit ManualClock(int64_t now = 1000000000, uint32_t tick = 100000);
    ~ManualClock() override;  // restores the previous clock

    uint32_t TickCount() override { return tick_.load(); }
    int64_t Now() override { return nowMs_.load() / 1000; }
    void SleepMs(uint32_t ms) override;
    void IdleMs(uint32_t ms) override;

    void Advance(uint32_t ms);

  private:
    std::atomic<uint32_t> tick_;
    std::atomic<int64_t> nowMs_;
    sys::ClockBackend* previous_;
};

}  // namespace qtest
