/*
 * Checks that a started thread reports a nonzero id that differs from the caller's and matches
 * what the thread reads for itself, and that a manual clock scope drives Now, Sleep and TickCount
 * until it ends.
 */
#include "platform/sys/systhread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sys/sysclock.h"
#include "tests/support/manualclock.h"

namespace {

TEST(SysThread, StartReportsTheThreadsOwnId) {
    struct Seen {
        std::atomic<uint32_t> id{0};
    } seen;
    uint32_t id = 0;
    ASSERT_TRUE(sys::StartThread(
        [](void* p) { static_cast<Seen*>(p)->id = sys::CurrentThreadId(); }, &seen, &id));
    EXPECT_NE(id, 0u);
    for (int i = 0; i < 5000 && seen.id == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(seen.id.load(), id);
    EXPECT_NE(id, sys::CurrentThreadId());
}

TEST(SysClock, ManualClockScope) {
    {
        qtest::ManualClock clock(1000, 0xFFFFFF00u);
        EXPECT_EQ(sys::Now(), 1000);
        sys::Sleep(0x200);  // a sleep moves the manual clock; the tick wraps at 2^32
        // 0xFFFFFF00 plus 0x200 is 0x100000100; kept to 32 bits that leaves 0x100, while Now still
        // reads 1000.
        EXPECT_EQ(sys::TickCount(), 0x100u);
        EXPECT_EQ(sys::Now(), 1000);
        clock.Advance(1000);
        EXPECT_EQ(sys::Now(), 1001);
    }
    EXPECT_GT(sys::Now(), 1600000000);  // the real clock is back
    EXPECT_GT(sys::AvailablePhysicalMemory(), 0u);
}

}  // namespace
