// The periodic driver with job doubles and a manual clock: counters, the running limit and the
// two queues, busy jobs, rates and the automatic shut-down.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/core/qclientcore.h"
#include "engine/qengineoptions.h"
#include "tests/client_core/jobdouble.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"
#include "toolkit/qutility.h"

using qtest::JobDouble;

namespace {

constexpr uint64_t kMiB = 1048576;

class Driver : public ::testing::Test {
  protected:
    JobDouble* Add(QJobType type = jtImmediately) {
        auto* job = new JobDouble(type, ("/data/" + std::to_string(core.JobList.count)).c_str());
        core.JobList.Add(job);
        return job;
    }
    void Tick(uint32_t advance = kUpdateTimerInterval) {
        clock.Advance(advance);
        core.tUpdateTimer();
    }
    static bool Waiting(const JobDouble* j, QJobType type, QJobState state) {
        return QClientCore::IsWaiting(j) && j->Option.Type == type && j->Status.State == state &&
               j->starts == 0;
    }

    qtest::ManualClock clock;
    qtest::RecordingHost host;
    QClientCore core{&host};
};

TEST_F(Driver, RunningLimitQueuesTheThirdUntilOneStopsDownloading) {
    core.AppOption.MaxRunning = 2;
    JobDouble *a = Add(), *b = Add(), *c = Add();
    EXPECT_TRUE(core.StartJob(a, false));
    EXPECT_TRUE(core.StartJob(b, false));
    EXPECT_TRUE(core.StartJob(c, false));  // queued counts as done
    EXPECT_TRUE(a->SeenRunning && b->SeenRunning);
    EXPECT_TRUE(Waiting(c, jtImmediately, jsQueued));
    EXPECT_EQ(2, core.RunningCount);
    EXPECT_EQ(2, core.DownloadingCount);
    EXPECT_EQ(1, host.timerEnabled);  // once, at the first start
    EXPECT_EQ(2, host.imports);       // every start imports first

    Tick();
    EXPECT_EQ(1, core.QueuedDownloadCount);
    EXPECT_EQ(0, c->starts);

    // a completes and seeds on: it no longer counts against the limit.
    a->Publish(10 * kMiB, 10 * kMiB);
    Tick();
    EXPECT_EQ(100, a->ExFinished);
    EXPECT_EQ(1, core.SeedingCount);
    EXPECT_EQ(1, c->starts);
    EXPECT_TRUE(c->SeenRunning);
    EXPECT_EQ(3, core.RunningCount);
}

// A job whose torrent was replaced by garbage after it was added ends at its start, and its
// running place goes to the job that waited for it.
TEST_F(Driver, AJobWhoseTorrentDoesNotLoadGivesItsPlaceToTheNext) {
    core.AppOption.MaxRunning = 1;
    qtest::Sandbox box;
    box.WriteFile("job.torrent", "d8:announce3:x");  // cut short
    auto* broken = new QItemTagEx;
    broken->Torrent = broken->LocalTorrent = QString(box.Path("job.torrent").c_str());
    broken->Option.SaveTo = QString(box.Path("").c_str());
    core.JobList.Add(broken);
    JobDouble* next = Add();
    ASSERT_TRUE(core.StartJob(broken, false));
    ASSERT_TRUE(core.StartJob(next, false));
    EXPECT_TRUE(Waiting(next, jtImmediately, jsQueued));
    for (int i = 0; i < 20000 && next->starts == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Tick();
    }
    EXPECT_EQ(1, next->starts);
    EXPECT_TRUE(next->SeenRunning);
    EXPECT_FALSE(broken->SeenRunning);
    EXPECT_EQ(1, core.RunningCount);
    QJobSharedAccess s = broken->Thread->Shared();
    bool said = false;
    for (int32_t i = 0; i < s->JobLog.Count(); ++i)
        said = said || s->JobLog.Get(i)->Str() == "The torrent could not be parsed.";
    EXPECT_TRUE(said);
}

TEST_F(Driver, ForceAndFailureAndDeletedEntries) {
    core.AppOption.MaxRunning = 1;
    JobDouble *a = Add(), *b = Add(), *c = Add();
    ASSERT_TRUE(core.StartJob(a, false));
    EXPECT_TRUE(core.StartJob(b, true));  // the check command passes the limit
    EXPECT_TRUE(b->SeenRunning);
    EXPECT_FALSE(core.StartJob(b, false));  // its thread runs

    c->startFails = true;
    c->ExDeleted = true;
    core.DeletedCount = 1;
    EXPECT_FALSE(core.StartJob(c, true));
    EXPECT_FALSE(c->SeenRunning);
    EXPECT_FALSE(c->ExDeleted);  // starting a deleted job restores it
    EXPECT_EQ(0, core.DeletedCount);
    EXPECT_EQ(2, core.RunningCount);
}

TEST_F(Driver, ScheduledJobWaitsUntilNothingDownloads) {
    JobDouble *a = Add(), *s = Add(jtScheduled);
    ASSERT_TRUE(core.StartJob(a, false));
    EXPECT_TRUE(core.StartJob(s, false));
    EXPECT_TRUE(Waiting(s, jtScheduled, jsScheduled));
    Tick();
    EXPECT_EQ(1, core.ScheduledCount);
    EXPECT_EQ(0, s->starts);

    a->Publish(kMiB, kMiB);  // a seeds: nothing downloads
    Tick();
    EXPECT_EQ(1, s->starts);
    EXPECT_TRUE(s->SeenRunning);
}

TEST_F(Driver, DownloadQueueGoesOnAfterTheLastRunningEntryAndWrapsRound) {
    core.AppOption.MaxRunning = 1;
    JobDouble *q0 = Add(), *r1 = Add(), *q2 = Add();
    ASSERT_TRUE(core.StartJob(r1, false));
    core.StartJob(q0, false);
    core.StartJob(q2, false);
    ASSERT_TRUE(Waiting(q0, jtImmediately, jsQueued) && Waiting(q2, jtImmediately, jsQueued));

    core.AppOption.MaxRunning = 2;
    Tick();
    EXPECT_TRUE(q2->SeenRunning);  // after r1, though q0 stands first
    EXPECT_TRUE(Waiting(q0, jtImmediately, jsQueued));

    core.AppOption.MaxRunning = 3;
    Tick();
    EXPECT_TRUE(q0->SeenRunning);  // nothing after q2: from the start
    Tick();
    EXPECT_EQ(3, core.RunningCount);
    EXPECT_EQ(0, core.QueuedDownloadCount);
}

TEST_F(Driver, BusyJobCountsAsRunningAndKeepsLastTicksStatus) {
    JobDouble* a = Add();
    ASSERT_TRUE(core.StartJob(a, false));
    a->Publish(100 * kMiB, 10 * kMiB);
    Tick();
    EXPECT_EQ(10 * kMiB, a->Status.DoneBytes);

    a->Publish(100 * kMiB, 20 * kMiB);
    ASSERT_TRUE(a->Hold());
    Tick();
    EXPECT_EQ(1, core.RunningCount);
    EXPECT_TRUE(a->SeenRunning);
    EXPECT_EQ(10 * kMiB, a->Status.DoneBytes);
    a->Release();
    Tick();
    EXPECT_EQ(20 * kMiB, a->Status.DoneBytes);
}

TEST_F(Driver, TickTransferIsTheGainOfEachTotalSinceTheLastTick) {
    JobDouble* a = Add();
    ASSERT_TRUE(core.StartJob(a, false));
    {
        QJobSharedAccess s = a->Thread->Shared();
        s->published.UploadedBytes = 5000;
        s->published.DownloadedBytes = (uint64_t{1} << 32) + 100;  // past 4 GiB
    }
    Tick();
    {
        QJobSharedAccess s = a->Thread->Shared();
        s->published.UploadedBytes = 6024;
        s->published.DownloadedBytes = (uint64_t{1} << 32) + 1123;
    }
    Tick();
    EXPECT_EQ(1024, a->UploadedSinceTick);
    EXPECT_EQ(1023, a->DownloadedSinceTick);
}

// The status bar's rates are the sum of the running jobs' own rates at every tick, in 64 bits;
// a job that no longer runs adds nothing from the next tick on. The bytes that came in between
// two ticks do not count: a capped job takes each second's bytes in one burst, and two bursts
// in one window would show twice its cap. The speed graph takes a sample when more than two
// seconds passed.
TEST_F(Driver, StatusBarRatesSumTheRunningJobsOwnRatesAtEveryTick) {
    JobDouble *a = Add(), *b = Add();
    ASSERT_TRUE(core.StartJob(a, false));
    ASSERT_TRUE(core.StartJob(b, false));
    auto publish = [](JobDouble* j, int32_t down, int32_t up, uint64_t bytes) {
        QJobSharedAccess s = j->Thread->Shared();
        s->published.DownloadRate = down;
        s->published.UploadRate = up;
        s->published.DownloadedBytes = bytes;
    };
    publish(a, 5000, 0, 0);
    core.tUpdateTimer();  // the first sample at once
    EXPECT_EQ("4.8", FormatRate(core.DownloadRate).Str());
    EXPECT_EQ("0.0", FormatRate(core.UploadRate).Str());
    EXPECT_EQ(1, host.graphSamples);

    publish(a, 2000000000, 1535, 30 * kMiB);  // two bursts came since: they do not count
    publish(b, 2000000000, 0, 0);
    Tick(1050);
    EXPECT_EQ("3906250.0", FormatRate(core.DownloadRate).Str());  // 4e9 B/s: past 32 bits
    EXPECT_EQ("1.4", FormatRate(core.UploadRate).Str());
    EXPECT_EQ(1, host.graphSamples);  // 1050 ms is not above 2000
    Tick(1050);                       // over 2100 ms
    EXPECT_EQ(2, host.graphSamples);
    EXPECT_EQ(390625u, host.lastGraphDownload);  // divided by "Scale" 10

    b->End();  // no longer running: its last rate is not added
    Tick(1050);
    EXPECT_EQ("1953125.0", FormatRate(core.DownloadRate).Str());
    EXPECT_EQ(2, host.graphSamples);
}

TEST(Rates, FromBytes) {
    struct Case {
        uint64_t bytes;
        uint32_t hundredths;
        const char* shown;
    };
    const Case cases[] = {
        {1535, 100, "1.4"},            // (1535 - 1024) / 103 tenths
        {50000000, 210, "23251.4"},    // 32-bit products would give 3278.6
        {1023, 0, "0.9"},              // no elapsed time: the count itself
        {0, 210, "0.0"},               //
        {1024 * 1024, 100, "1024.0"},  //
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, FormatRate(RateFromBytes(c.bytes, c.hundredths)).Str()) << c.bytes;
}

TEST_F(Driver, ShutdownCountdownOpensOnceOnTheTickTheLastJobEnds) {
    core.AppOption.Shutdown = true;
    Tick();
    Tick();
    EXPECT_EQ(0, host.shutdownDialogs);  // nothing ever ran

    JobDouble *a = Add(), *b = Add();
    ASSERT_TRUE(core.StartJob(a, false));
    ASSERT_TRUE(core.StartJob(b, false));
    Tick();
    a->End();
    Tick();
    EXPECT_EQ(0, host.shutdownDialogs);
    b->End();
    Tick();
    EXPECT_EQ(1, host.shutdownDialogs);
    EXPECT_EQ(kShutdownCountdown, host.shutdownSeconds);
    Tick();
    EXPECT_EQ(1, host.shutdownDialogs);
}

TEST_F(Driver, StopJobTakesRunningAndWaitingEntriesToStateZero) {
    core.AppOption.MaxRunning = 1;
    JobDouble *a = Add(), *w = Add();
    ASSERT_TRUE(core.StartJob(a, false));
    core.StartJob(w, false);
    Tick();
    ASSERT_EQ(1, core.QueuedDownloadCount);

    EXPECT_TRUE(core.StopJob(a));
    EXPECT_EQ(0, core.RunningCount);
    EXPECT_FALSE(a->SeenRunning);
    EXPECT_EQ(jsStopRequested, a->Status.State);
    core.StopJob(w);
    EXPECT_EQ(jsStopRequested, w->Status.State);
    EXPECT_FALSE(QClientCore::IsWaiting(w));
    Tick();
    EXPECT_EQ(0, core.QueuedDownloadCount);
    EXPECT_EQ(0, w->starts);
}

TEST_F(Driver, SummaryRotatesOverTheRunningJobs) {
    EXPECT_FALSE(core.NextActiveJobSummary());
    EXPECT_EQ(6, core.SummaryImageIndex);

    JobDouble *a = Add(), *b = Add();
    a->ExRecommend = "alpha/";
    ASSERT_TRUE(core.StartJob(a, false));
    ASSERT_TRUE(core.StartJob(b, false));
    a->Publish(700 * kMiB, 350 * kMiB);
    {
        QJobSharedAccess s = b->Thread->Shared();
        s->published.State = jsAnnouncing;
        s->published.PieceCount = 4;
        s->published.DonePieces = 4;
    }
    Tick();
    core.SummaryRotation = 0;
    ASSERT_TRUE(core.NextActiveJobSummary());
    EXPECT_EQ(350u, core.SummaryFigures.DoneMB);
    EXPECT_EQ(700u, core.SummaryFigures.TotalMB);
    EXPECT_EQ(50u, core.SummaryFigures.Percent);
    EXPECT_EQ("alpha/", core.SummaryFigures.Name.Str());
    EXPECT_EQ(5, core.SummaryImageIndex);  // running

    core.SummaryRotation = 3;  // 3 mod 2: the second running job
    core.NextActiveJobSummary();
    EXPECT_EQ(3, core.SummaryImageIndex);  // every piece complete

    {
        QLockGuard g(b->Thread->lock);
        b->Thread->pause = true;
    }
    core.NextActiveJobSummary();
    EXPECT_EQ(28, core.SummaryImageIndex);
    {
        QLockGuard g(b->Thread->lock);
        b->Thread->pause = false;
    }
}

}  // namespace
