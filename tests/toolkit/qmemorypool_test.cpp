#include "toolkit/qmemorypool.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

namespace {

// The pool as rows "size:use" for each pair ("4096:u" in use, "5000:f" free).
std::string Picture(const QMemoryPool& p) {
    std::string out;
    for (int32_t i = 0; i + 1 < p.list.count; i += 2) {
        auto w = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p.list.items[i]));
        if (!out.empty()) out += ' ';
        out += std::to_string(w & 0x7FFFFFFF) + (w & 0x80000000u ? ":u" : ":f");
    }
    return out;
}

TEST(QMemoryPool, ReuseSequence) {
    QMemoryPool pool;
    uint8_t* zero = MemPoolGet(pool, 0);
    EXPECT_EQ(Picture(pool), "1024:u");  // 0 bytes are taken as 1024
    MemPoolRelease(pool, zero);

    uint8_t* b4096 = MemPoolGet(pool, 4096);
    MemPoolRelease(pool, b4096);
    EXPECT_EQ(MemPoolGet(pool, 4000), b4096);  // larger by less than 1024: reused
    uint8_t* b3000 = MemPoolGet(pool, 3000);   // 1096 smaller than the free 4096? it is in use
    EXPECT_NE(b3000, b4096);
    MemPoolRelease(pool, b4096);
    MemPoolRelease(pool, b3000);
    EXPECT_EQ(Picture(pool), "1024:f 4096:f 3000:f");
    uint8_t* again = MemPoolGet(pool, 3000 - 1100);  // nothing within 1024 bytes above 1900
    EXPECT_NE(again, b3000);
    EXPECT_NE(again, b4096);
    MemPoolRelease(pool, again);
    MemPoolPack(pool);
    EXPECT_EQ(Picture(pool), "");
}

TEST(QMemoryPool, ExactFitFirstAndPack) {
    QMemoryPool pool;
    uint8_t* b5000 = MemPoolGet(pool, 5000);
    uint8_t* b4096 = MemPoolGet(pool, 4096);
    uint8_t* used = MemPoolGet(pool, 100);
    MemPoolRelease(pool, b5000);
    MemPoolRelease(pool, b4096);
    MemPoolRelease(pool, b4096);  // twice: still free once
    MemPoolRelease(pool, nullptr);
    int stranger;
    MemPoolRelease(pool, &stranger);  // not in the pool: ignored
    EXPECT_EQ(Picture(pool), "5000:f 4096:f 100:u");

    EXPECT_EQ(MemPoolGet(pool, 4096), b4096);  // exact fit wins over the earlier 5000
    EXPECT_EQ(MemPoolGet(pool, 4500), b5000);  // the first within 1024 above
    EXPECT_EQ(Picture(pool), "5000:u 4096:u 100:u");
    MemPoolRelease(pool, b5000);
    MemPoolRelease(pool, b4096);
    MemPoolPack(pool);
    EXPECT_EQ(Picture(pool), "100:u");  // only the used pair stays
    EXPECT_EQ(pool.list.count, 2);
    MemPoolRelease(pool, used);
    EXPECT_EQ(MemPoolGet(pool, (int64_t)1 << 31), nullptr);  // past the 31-bit size word
}

}  // namespace

TEST(QMemoryPool, UsageCountsBlocksAndGivesNothingWhileThePoolIsHeldElsewhere) {
    QMemoryPool pool;
    uint8_t* a = MemPoolGet(pool, 3000);
    uint8_t* b = MemPoolGet(pool, 5000);
    MemPoolRelease(pool, a);
    int64_t used = -1;
    EXPECT_EQ(MemPoolUsage(pool, used), 8000);
    EXPECT_EQ(used, 5000);

    // Another thread holds the pool's lock: the usage does not wait and reads 0 and 0.
    std::promise<void> held, done;
    std::thread holder([&] {
        MemPoolLock();
        held.set_value();
        done.get_future().wait();
        MemPoolUnlock();
    });
    held.get_future().wait();
    used = -1;
    EXPECT_EQ(MemPoolUsage(pool, used), 0);
    EXPECT_EQ(used, 0);
    done.set_value();
    holder.join();
    EXPECT_EQ(MemPoolUsage(pool, used), 8000);
    MemPoolRelease(pool, b);
    MemPoolPack(pool);
    EXPECT_EQ(MemPoolUsage(pool, used), 0);
    EXPECT_EQ(used, 0);
}
