// Which job counts hold off sleep, the locks taken and given back, and logind's shut-down signal,
// through a recording power service.
#include <gtest/gtest.h>

#include <string>

#include "client/core/qpowerlocks.h"
#include "platform/sys/syspower.h"
#include "tests/support/recordingpower.h"

namespace {

using qtest::RecordingPower;

TEST(PowerLocks, SleepIsHeldOffOnlyWhileJobsWorkAndTheOptionAsks) {
    struct Case {
        int32_t running, waiting, scheduled;
        bool deny, wanted;
    };
    const Case cases[] = {
        {0, 0, 0, true, false},   // nothing to do: released
        {1, 0, 0, true, true},    // a running job
        {0, 1, 0, true, true},    // a waiting job
        {0, 0, 1, true, true},    // only a scheduled job
        {2, 3, 4, true, true},    // all of them
        {1, 0, 0, false, false},  // "DenyHibernate" cleared never holds it
        {0, 0, 1, false, false}, {2, 3, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.running) + "/" + std::to_string(c.waiting) + "/" +
                     std::to_string(c.scheduled) + (c.deny ? " deny" : ""));
        EXPECT_EQ(SleepInhibitorWanted(c.running, c.waiting, c.scheduled, c.deny), c.wanted);
    }
}

TEST(PowerLocks, LocksAreTakenOnceAndGivenBackAtZero) {
    RecordingPower power;
    {
        QPowerInhibitors locks;
        locks.Update(0, 0, 1, true, false);  // scheduled only: sleep, but no job runs to delay for
        locks.Update(0, 0, 1, true, false);  // no change: nothing asked again
        EXPECT_EQ(power.log, "inhibit:sleep:block ");
        locks.Update(1, 0, 0, true, false);
        EXPECT_TRUE(locks.SleepBlocked());
        EXPECT_TRUE(locks.ShutdownDelayed());
        locks.Update(0, 0, 0, true, false);
        EXPECT_FALSE(locks.SleepBlocked());
        EXPECT_FALSE(locks.ShutdownDelayed());
        EXPECT_EQ(power.log, "inhibit:sleep:block inhibit:shutdown:delay release:100 release:101 ");
        power.log.clear();
        locks.Update(1, 0, 0, false, false);  // held by the window until it goes
    }
    EXPECT_EQ(power.log, "inhibit:shutdown:delay release:102 ");
}

TEST(PowerLocks, WithoutLogindNothingIsHeldOrAskedAgain) {
    RecordingPower power;
    power.noLogind = true;
    QPowerInhibitors locks;
    for (int tick = 0; tick < 3; ++tick) locks.Update(1, 0, 0, true, true);
    EXPECT_FALSE(locks.SleepBlocked());
    EXPECT_FALSE(locks.ShutdownBlocked());
    const std::string asked = "inhibit:sleep:block inhibit:shutdown:delay inhibit:shutdown:block ";
    EXPECT_EQ(power.log, asked);
    locks.Update(0, 0, 0, true, true);
    EXPECT_EQ(power.log, asked);  // nothing to release
}

// "DenyShutdown" refuses shut-down through logind's block lock while a job runs; the delay
// lock for the save is held beside it, and both go when the last job stops or the option is
// cleared.
TEST(PowerLocks, DenyShutdownBlocksShutdownWhileAJobRuns) {
    struct Case {
        int32_t running, waiting;
        bool deny, wanted;
    };
    const Case cases[] = {
        {1, 0, true, true},    // a running job
        {3, 2, true, true},    // several
        {0, 2, true, false},   // waiting jobs only: nothing to lose yet
        {1, 0, false, false},  // the option cleared
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShutdownBlockWanted(c.running, c.deny), c.wanted) << c.running << c.deny;

    RecordingPower power;
    {
        QPowerInhibitors locks;
        locks.Update(1, 0, 0, false, true);
        EXPECT_TRUE(locks.ShutdownBlocked());
        EXPECT_TRUE(locks.ShutdownDelayed());
        EXPECT_EQ(power.log, "inhibit:shutdown:delay inhibit:shutdown:block ");
        locks.Update(2, 0, 0, false, true);   // no change: nothing asked again
        locks.Update(2, 0, 0, false, false);  // the option cleared: the block goes, the delay stays
        EXPECT_FALSE(locks.ShutdownBlocked());
        EXPECT_TRUE(locks.ShutdownDelayed());
        EXPECT_EQ(power.log, "inhibit:shutdown:delay inhibit:shutdown:block release:101 ");
        power.log.clear();
        locks.Update(1, 0, 0, false, true);
        locks.Update(0, 0, 0, false, true);  // the last job stopped
        EXPECT_EQ(power.log, "inhibit:shutdown:block release:100 release:102 ");
    }
    EXPECT_EQ(power.log, "inhibit:shutdown:block release:100 release:102 ");
}

// logind announces the shut-down: the files are saved while the delay lock still holds it up, the
// lock goes after the save, and is not taken again until the shut-down is cancelled.
TEST(PowerLocks, ShutdownSavesBeforeTheDelayGoesAndACancelTakesItAgain) {
    RecordingPower power;
    {
        QPowerInhibitors locks;
        locks.WatchShutdown([&] { power.log += "save "; });
        locks.Update(1, 0, 0, false, true);
        power.log.clear();
        ASSERT_TRUE(power.Deliver(true));
        // The block stays: a shut-down that came past it was forced by the user.
        EXPECT_EQ(power.log, "save release:100 ");
        EXPECT_FALSE(locks.ShutdownDelayed());
        EXPECT_TRUE(locks.ShutdownBlocked());
        locks.Update(2, 0, 0, false, true);  // jobs still run: the delay is not asked for again
        EXPECT_EQ(power.log, "save release:100 ");
        power.log.clear();
        power.Deliver(false);  // cancelled: the delay again, as a job still runs
        EXPECT_EQ(power.log, "inhibit:shutdown:delay ");
        EXPECT_TRUE(locks.ShutdownDelayed());
        power.Deliver(false);  // a second cancel changes nothing
        power.log.clear();

        // The last job ends during the shut-down: a cancel then takes nothing.
        power.Deliver(true);
        locks.Update(0, 0, 0, false, true);
        power.Deliver(false);
        EXPECT_EQ(power.log, "save release:102 release:101 ");
        EXPECT_FALSE(locks.ShutdownDelayed());
    }
    EXPECT_FALSE(power.Listened());  // the locks' owner is gone: no signal may reach it
}

}  // namespace
