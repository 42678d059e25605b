// The job commands without a window: what each start-type command leaves on the entry, Stop All's
// order, the queue order and deleting a job's files on real files in a sandbox.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/core/qjobcommands.h"
#include "tests/client_core/jobdouble.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"

using qtest::JobDouble;

namespace {

class JobCommands : public ::testing::Test {
  protected:
    JobDouble* Add(QJobType type = jtImmediately) {
        auto* job = new JobDouble(type, ("/data/" + std::to_string(core.JobList.count)).c_str());
        core.JobList.Add(job);
        return job;
    }
    // The list as the indices of the entries first added, e.g. "0 2 1".
    std::string Order(const std::vector<JobDouble*>& jobs) const {
        std::string s;
        for (int32_t i = 0; i < core.JobList.count; ++i) {
            for (size_t k = 0; k < jobs.size(); ++k)
                if (core.JobAt(i) == jobs[k]) s += (s.empty() ? "" : " ") + std::to_string(k);
        }
        return s;
    }

    qtest::ManualClock clock;
    qtest::RecordingHost host;
    QClientCore core{&host};
};

TEST_F(JobCommands, StartCommandsSetTheEntryUp) {
    core.AppOption.MaxRunning = 1;
    JobDouble* busy = Add();
    ASSERT_TRUE(RunStartCommand(core, busy, scStart));

    JobDouble* job = Add(jtManual);
    job->Option.Control.Reseed = false;
    job->Option.Control.ReseedTime = 0;
    EXPECT_TRUE(RunStartCommand(core, job, scUpload));  // queued behind the running one
    EXPECT_EQ(jtImmediately, job->Option.Type);
    EXPECT_TRUE(job->Option.Control.Reseed);
    EXPECT_EQ(12, job->Option.Control.ReseedTime);
    EXPECT_EQ(0, job->starts);

    JobDouble* seed = Add(jtManual);
    seed->Option.Control.ReseedTime = 3;  // a set seeding time stays
    RunStartCommand(core, seed, scUploadFastCheck);
    EXPECT_EQ(3, seed->Option.Control.ReseedTime);
    EXPECT_TRUE(seed->Option.Control.FastCheckRequest);

    JobDouble* sched = Add(jtManual);
    RunStartCommand(core, sched, scSchedule);
    EXPECT_EQ(jtScheduled, sched->Option.Type);

    // The check runs past the running limit.
    JobDouble* check = Add(jtManual);
    EXPECT_TRUE(RunStartCommand(core, check, scCheckDownloads));
    EXPECT_EQ(1, check->starts);
    EXPECT_TRUE(check->SeenRunning);

    // A running job gets no check or fetch-again request and is not started twice.
    busy->Option.Control.RecheckRequest = busy->Option.Control.RedownloadRequest = false;
    EXPECT_FALSE(RunStartCommand(core, busy, scCheckDownloads));
    EXPECT_FALSE(RunStartCommand(core, busy, scDownloadAgain));
    EXPECT_FALSE(busy->Option.Control.RecheckRequest || busy->Option.Control.RedownloadRequest);
    EXPECT_EQ(1, busy->starts);

    EXPECT_FALSE(RunStartCommand(core, nullptr, scStart));
}

// Each entry records, when it is asked to stop, how many entries had been waited for already
// (a wait clears the entry's transfer counts first).
class StopRecordingJob : public JobDouble {
  public:
    StopRecordingJob(QClientCore& core, std::string& log) : core_(core), log_(log) {}
    bool RequestStop() override {
        int32_t waited = 0;
        for (int32_t i = 0; i < core_.JobList.count; ++i)
            waited += core_.JobAt(i)->UploadedSinceTick == 0;
        log_ += std::to_string(waited);
        return JobDouble::RequestStop();
    }

  private:
    QClientCore& core_;
    std::string& log_;
};

TEST_F(JobCommands, StopAllAsksEveryJobBeforeWaitingForOne) {
    core.AppOption.MaxRunning = 5;
    std::string log;
    for (int i = 0; i < 5; ++i) {
        auto* job = new StopRecordingJob(core, log);
        core.JobList.Add(job);
        ASSERT_TRUE(core.StartJob(job, false));
        job->UploadedSinceTick = 1;
    }
    StopAllCommand(core);
    EXPECT_EQ(log.substr(0, 5), "00000");
    EXPECT_EQ(0, core.RunningCount);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(JobThreadRuns(core.JobAt(i))) << i;
        EXPECT_EQ(jsStopRequested, core.JobAt(i)->Status.State) << i;
    }
}

TEST_F(JobCommands, QueueOrder) {
    std::vector<JobDouble*> j;
    for (int i = 0; i < 6; ++i) j.push_back(Add());
    // A category view shows 0 and 5 only: swapping them leaves the entries between in place.
    EXPECT_TRUE(SwapJobEntries(core, j[0], j[5]));
    EXPECT_EQ(Order(j), "5 1 2 3 4 0");
    EXPECT_FALSE(SwapJobEntries(core, j[1], j[1]));  // the same entry
    EXPECT_FALSE(SwapJobEntries(core, j[1], nullptr));
    JobDouble outside;
    EXPECT_FALSE(SwapJobEntries(core, j[1], &outside));
    EXPECT_EQ(Order(j), "5 1 2 3 4 0");

    EXPECT_TRUE(MoveJobToEnd(core, j[3], true));
    EXPECT_EQ(Order(j), "3 5 1 2 4 0");
    EXPECT_TRUE(MoveJobToEnd(core, j[5], false));
    EXPECT_EQ(Order(j), "3 1 2 4 0 5");
    EXPECT_TRUE(MoveJobToEnd(core, j[3], true));  // already first: nothing changes
    EXPECT_EQ(Order(j), "3 1 2 4 0 5");
    EXPECT_FALSE(MoveJobToEnd(core, &outside, false));
    EXPECT_EQ(6, core.JobList.count);
}

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

TEST(JobCommandsDelete, ListFilesAndDataOnRealFiles) {
    qtest::Sandbox box;
    ASSERT_EQ(::mkdir(box.Path("dl").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(box.Path("dl/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(box.Path("dl/sub/album").c_str(), 0755), 0);
    box.WriteFile("dl/sub/album/a.ogg", "a");
    box.WriteFile("dl/keep.txt", "k");
    for (const char* f : {"t.torrent", "t.torrent.bits", "t.torrent.part", "t.torrent.seeds"})
        box.WriteFile(f, "x");
    box.WriteFile("other.torrent", "x");

    QItemTagEx e;
    e.LocalTorrent = QString(box.Path("t.torrent").c_str());
    e.Option.SaveTo = QString(box.Path("dl/").c_str());
    e.Option.Rename = QString("sub/");
    e.ExRecommend = QString("album");
    DeleteJobListFiles(e);
    for (const char* f : {"t.torrent", "t.torrent.bits", "t.torrent.part", "t.torrent.seeds"})
        EXPECT_FALSE(Exists(box.Path(f))) << f;
    EXPECT_TRUE(Exists(box.Path("other.torrent")));
    EXPECT_TRUE(Exists(box.Path("dl/sub/album/a.ogg")));  // the data stays unless chosen
    DeleteJobListFiles(e);                                // nothing left: no harm

    qtest::RecordingHost host;
    EXPECT_TRUE(DeleteJobData(&host, e));
    EXPECT_FALSE(Exists(box.Path("dl/sub/album")));
    EXPECT_TRUE(Exists(box.Path("dl/keep.txt")));
    EXPECT_FALSE(DeleteJobData(&host, e));  // already gone

    // Names that would lead out of the download folder delete nothing.
    struct Case {
        const char* name;
        const char* rename;
    };
    const Case unsafe[] = {
        {"..", ""},           // the download folder's parent
        {"/etc", ""},         // an absolute name
        {"a/../../b", ""},    // climbing out inside the name
        {".", ""},            // the download folder itself
        {"", ""},             // no name yet: the folder itself
        {"keep.txt", "../"},  // the sub-folder climbs out
    };
    for (const Case& c : unsafe) {
        e.ExRecommend = QString(c.name);
        e.Option.Rename = QString(c.rename);
        EXPECT_FALSE(DeleteJobData(&host, e)) << c.name;
    }
    EXPECT_TRUE(Exists(box.Path("dl/keep.txt")));
    EXPECT_TRUE(Exists(box.Path("dl/sub")));
    EXPECT_TRUE(Exists(box.Path("other.torrent")));
}

TEST(JobCommandsOpen, ExplorerFallsBackInOrderAndLaunchNeedsTheData) {
    qtest::Sandbox box;
    for (const char* d : {"cat", "dl", "dl/sub", "dl/sub/album"})
        ASSERT_EQ(::mkdir(box.Path(d).c_str(), 0755), 0) << d;
    box.WriteFile("dl/sub/one.iso", "x");
    const std::string cat = box.Path("cat/");
    struct Case {
        const char* saveTo;  // below the sandbox; null for no job
        const char* rename;
        const char* name;
        const char* folder;  // below the sandbox, "" for none
        const char* launch;
    };
    const Case cases[] = {
        {"dl/", "sub/", "album", "dl/sub/album/", "dl/sub/album"},  // a folder: the folder itself
        {"dl/", "sub/", "one.iso", "dl/sub/", "dl/sub/one.iso"},    // a file: the folder holding it
        {"dl/", "sub/", "gone.iso", "dl/sub/", ""},                 // no data: "SaveTo" + "Rename"
        {"dl/", "none/", "gone.iso", "dl/", ""},                    // no sub-folder: "SaveTo"
        {"nowhere/", "", "gone.iso", "cat/", ""},                   // nothing there: the category
        {"", "", "one.iso", "cat/", ""},                            // no "SaveTo"
        {nullptr, nullptr, nullptr, "cat/", ""},                    // no job
        {"dl/sub/album/", "", "..", "dl/sub/album/", ""},           // unsafe name: not the parent
        {"dl/", "../dl/sub/", "one.iso", "dl/", ""},                // unsafe sub-folder
    };
    for (const Case& c : cases) {
        QItemTagEx e;
        if (c.saveTo) {
            e.Option.SaveTo = QString(*c.saveTo ? box.Path(c.saveTo).c_str() : "");
            e.Option.Rename = QString(c.rename);
            e.ExRecommend = QString(c.name);
        }
        const QItemTagEx* job = c.saveTo ? &e : nullptr;
        EXPECT_EQ(ExplorerFolder(job, QString(cat.c_str())).Str(),
                  *c.folder ? box.Path(c.folder) : "")
            << (c.name ? c.name : "no job");
        EXPECT_EQ(LaunchTarget(job).Str(), *c.launch ? box.Path(c.launch) : "")
            << (c.name ? c.name : "no job");
    }
    EXPECT_EQ(ExplorerFolder(nullptr, QString(box.Path("missing/").c_str())).Str(), "");
}

}  // namespace
