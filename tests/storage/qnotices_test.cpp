/*
 * Tests the notice queue and the disk-check lock: notices are queued only while ShowToolTipFlag is
 * set and are taken oldest first from any thread, PiecesUnitExit empties the queue and removes the
 * lock until PiecesUnitInit, and RemoveEventLogEntry shifts later entries down.
 */
#include "storage/qnotices.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class Notices : public ::testing::Test {
  protected:
    void SetUp() override { PiecesUnitInit(); }
    void TearDown() override {
        // The flag is a global, so it is cleared for the next test before the unit is shut down.
        ShowToolTipFlag = 0;
        PiecesUnitExit();
    }
};

TEST_F(Notices, QueuedOnlyWhileTheSwitchIsOnAndTakenInOrder) {
    QString text;
    int32_t kind = -1;
    ShowToolTipFlag = 0;
    // With the flag off the notice is dropped, not held for later.
    QueueNotice(QString("hidden"), ekWarning);
    EXPECT_FALSE(TakeNotice(text, kind));

    ShowToolTipFlag = 1;
    std::thread a([] { QueueNotice(QString("first"), ekWarning); });
    a.join();
    QueueNotice(QString(), ekInformation);
    QueueNotice(QString("third"), ekError);
    ASSERT_TRUE(TakeNotice(text, kind));
    EXPECT_EQ(text.Str(), "first");
    // ekWarning comes back as kind 1 and ekError as kind 2.
    EXPECT_EQ(kind, 1);
    ASSERT_TRUE(TakeNotice(text, kind));  // an empty notice is taken; the window skips it
    EXPECT_TRUE(text.IsEmpty());
    ASSERT_TRUE(TakeNotice(text, kind));
    EXPECT_EQ(text.Str(), "third");
    EXPECT_EQ(kind, 2);
    EXPECT_FALSE(TakeNotice(text, kind));
}

TEST_F(Notices, ExitEmptiesTheQueueAndDiskLockSerialises) {
    ShowToolTipFlag = 1;
    QueueNotice(QString("left over"), ekInformation);
    ASSERT_TRUE(DiskCheckLock.Lock());
    bool otherGotIt = false;
    std::thread other([&] {
        DiskCheckLock.Lock();
        otherGotIt = true;
        DiskCheckLock.Unlock();
    });
    // 20 ms gives the other thread time to reach Lock and block there, so otherGotIt must still be
    // false.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherGotIt);
    EXPECT_TRUE(DiskCheckLock.Unlock());
    other.join();
    EXPECT_TRUE(otherGotIt);

    PiecesUnitExit();
    EXPECT_EQ(EventLogQueue.Count(), 0);
    EXPECT_FALSE(DiskCheckLock.Lock());  // gone until the next PiecesUnitInit
    PiecesUnitInit();
    EXPECT_TRUE(DiskCheckLock.Lock());
    EXPECT_TRUE(DiskCheckLock.Unlock());
}

}  // namespace

TEST_F(Notices, RemovingAnEntryShiftsTheLaterOnesAndRefusesABadIndex) {
    QStringList queue;
    for (const char* t : {"a", "b", "c"}) queue.Add(t, -1, 0);
    struct Case {
        int32_t index;
        bool removed;
        const char* left;
    };
    const Case cases[] = {
        {-1, false, "abc"},  // negative
        {3, false, "abc"},   // past the end
        {1, true, "ac"},     // the middle one: "c" moves down
        {0, true, "c"},      // the oldest
        {0, true, ""},       // the last one
        {0, false, ""},      // an empty queue
    };
    for (const Case& c : cases) {
        // The cases share one queue, so each removal acts on what the earlier ones left.
        EXPECT_EQ(RemoveEventLogEntry(queue, c.index), c.removed) << c.index;
        std::string left;
        for (int32_t i = 0; i < queue.Count(); ++i) left += queue.Get(i)->Str();
        EXPECT_EQ(left, c.left);
    }
}
