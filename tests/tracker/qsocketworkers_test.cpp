// The helpers that make a pass's socket calls side by side: every call of a batch made exactly
// once, whichever thread takes it, and batches one after the other never mixed.
#include "tracker/core/qsocketworkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(QSocketWorkers, EveryCallOfEveryBatchIsMadeOnce) {
    struct Case {
        int32_t helpers;
        int32_t count;
    };
    const Case cases[] = {
        {0, 50},   // no helpers: all on the caller
        {1, 3},    // below the shared size: on the caller
        {1, 4},    // the smallest shared batch
        {2, 1},    // one call
        {2, 257},  // more calls than a pass accepts
    };
    for (const Case& c : cases) {
        QSocketWorkers w;
        ASSERT_TRUE(w.Begin(c.helpers));
        EXPECT_EQ(w.Lanes(), c.helpers + 1);
        // Many batches in a row: a helper late for one batch must not make a call of the next
        // with the task of the one before.
        for (int batch = 0; batch < 200; ++batch) {
            std::vector<std::atomic<int>> calls(static_cast<size_t>(c.count));
            w.Run(c.count, [&](int32_t i) { calls[static_cast<size_t>(i)]++; });
            for (int32_t i = 0; i < c.count; ++i)
                ASSERT_EQ(calls[static_cast<size_t>(i)].load(), 1)
                    << "helpers " << c.helpers << " count " << c.count << " batch " << batch
                    << " call " << i;
        }
    }
}

TEST(QSocketWorkers, SmallBatchesStayOnTheCallerAndLargeOnesAreShared) {
    QSocketWorkers w;
    ASSERT_TRUE(w.Begin(2));
    const std::thread::id me = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    w.Run(3, [&](int32_t) { elsewhere += std::this_thread::get_id() != me; });
    EXPECT_EQ(elsewhere.load(), 0);
    // A call that waits for its neighbours can only end when other threads make them.
    std::atomic<int> started{0};
    w.Run(
        3,
        [&](int32_t) {
            ++started;
            for (int i = 0; i < 20000 && started.load() < 3; ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        },
        1);
    EXPECT_EQ(started.load(), 3);
    w.Shutdown();
    EXPECT_FALSE(w.Up());
    int after = 0;
    w.Run(10, [&](int32_t) { ++after; });  // on the caller once the helpers are gone
    EXPECT_EQ(after, 10);
}

}  // namespace
