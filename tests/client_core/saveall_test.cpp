// SaveAll: the five writers in their order, and what each road adds after them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "client/core/qsaveall.h"
#include "engine/qworkthread.h"
#include "tests/client_core/jobdouble.h"

namespace {

// Records every step as one word; a writer may be told to throw.
class RecordingSaver : public QSaveAllHost {
  public:
    void SaveJobListFile() override { Step("jobs"); }
    void SaveSitesFile() override { Step("sites"); }
    void SaveTrackerFile() override { Step("tracker"); }
    void SaveUserIniFile() override { Step("user.ini"); }
    void SaveConfigFile() override { Step("config"); }
    void ShowBusyCursor(bool busy) override { Step(busy ? "busy" : "idle"); }
    void LeaveClipboardChain() override { Step("clipboard"); }
    void ExitProcess() override { Step("exit"); }

    std::string steps;
    std::string throwAt;

  private:
    void Step(const std::string& word) {
        steps += word + " ";
        if (word == throwAt) throw std::runtime_error("writer failed");
    }
};

bool Runs(const qtest::JobDouble* job) {
    return job->Thread && __atomic_load_n(&job->Thread->running, __ATOMIC_ACQUIRE);
}

TEST(SaveAll, WritesTheFiveFilesInOrderAndStopsJobsAsTheRoadAsks) {
    struct Case {
        bool exitProcess, keepRunning;
        const char* throwAt;
        const char* steps;
        bool jobsRun;
    };
    const Case cases[] = {
        // close query and preferences: the files only
        {false, true, "", "jobs sites tracker user.ini config ", true},
        // end of the session: the files, every job stopped, the clipboard chain left
        {false, false, "", "jobs sites tracker user.ini config busy idle clipboard ", false},
        // close and exit command: the same, then the process ends
        {true, false, "", "jobs sites tracker user.ini config busy idle clipboard exit ", false},
        // a writer that throws ends the writing; the jobs are still stopped
        {true, false, "sites", "jobs sites busy idle clipboard exit ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        QClientCore core;
        auto* a = new qtest::JobDouble;
        auto* b = new qtest::JobDouble(jtImmediately, "/data/b");
        core.JobList.Add(a);
        core.JobList.Add(b);
        ASSERT_TRUE(a->Start() && b->Start());
        core.RunningCount = core.DownloadingCount = 2;
        RecordingSaver saver;
        saver.throwAt = c.throwAt;
        SaveAll(core, saver, c.exitProcess, c.keepRunning);
        EXPECT_EQ(saver.steps, c.steps);
        EXPECT_EQ(Runs(a), c.jobsRun);
        EXPECT_EQ(Runs(b), c.jobsRun);
        EXPECT_EQ(core.JobList.count, 2);  // the entries stay in every mode
        EXPECT_EQ(core.RunningCount, c.jobsRun ? 2 : 0);
        EXPECT_EQ(core.DownloadingCount, c.jobsRun ? 2 : 0);
    }
}

}  // namespace
