// The job commands of the main window, given through their menu items and tool buttons: starting
// and stopping jobs, the queue order in a category view, deleting jobs on real files, the
// double click, the comment and the row selection.
#include <string>
#include <vector>

#include "client/core/qjobcommands.h"
#include "tests/client_core/jobdouble.h"
#include "tests/client_ui/clientuitest.h"

namespace cltui {
namespace {

using qtest::JobDouble;

constexpr const char* kMusic = "Quorlavin.Downloaded.Music";  // node 6 of the default tree

struct JobCommandsTest : MainWindowTest {
    TfrmMain* f = nullptr;
    std::vector<JobDouble*> jobs;

    void SetUp() override {
        MainWindowTest::SetUp();
        // A command's tick may start the update check: it must reach nothing outside.
        SetEnv("Q_UPDATE_URL", "http://127.0.0.1:9/QVupdate.txt");
        CheckNewVersionEnabled = false;
        f = Make();
    }
    void TearDown() override {
        form.reset();
        CheckNewVersionEnabled = true;
        MainWindowTest::TearDown();
    }
    // A stopped job, appended to the job list: without a category it is still downloading, with
    // one it has finished there.
    JobDouble* Add(const std::string& category = "") {
        auto* job = new JobDouble(0, box.Path("t" + std::to_string(jobs.size())).c_str());
        job->Option.Category = QString(std::string_view(category));
        if (!category.empty()) job->ExFinished = 100;
        f->JobList.Add(job);
        jobs.push_back(job);
        return job;
    }
    // The job runs, as a start by the driver leaves it.
    void Run(JobDouble* job) {
        ASSERT_TRUE(job->Start());
        job->SeenRunning = true;
        ++f->RunningCount;
    }
    // Selects the tree node at `index` and with it the view of its jobs.
    void View(int index) { f->tvFolder->SetSelected(f->tvFolder->Items[index]); }
    void Select(std::initializer_list<int> rows) {
        for (int i = 0; i < f->lvJobList->Items.Count(); ++i)
            f->lvJobList->Items[i]->SetSelected(false);
        for (int i : rows) f->lvJobList->Items[i]->SetSelected(true);
    }
    // The jobs as their indices in `jobs`: the job list, or the rows of the view.
    std::string ListOrder() const {
        std::string s;
        for (int32_t i = 0; i < f->JobList.count; ++i) s += Index(f->JobAt(i));
        return s;
    }
    std::string RowOrder() const {
        std::string s;
        for (int i = 0; i < f->lvJobList->Items.Count(); ++i)
            s += Index(static_cast<QItemTagEx*>(f->lvJobList->Items[i]->Data));
        return s;
    }
    std::string Index(const QItemTagEx* e) const {
        for (size_t k = 0; k < jobs.size(); ++k)
            if (jobs[k] == e) return std::to_string(k);
        return e ? "?" : "-";
    }
};

TEST_F(JobCommandsTest, StopAllFromEachItsItemsStopsEveryJob) {
    for (TMenuItem* item : {f->StopAll1, f->StopAll2, f->StopAllJobs1}) {
        jobs.clear();
        f->ClearJobs(true);
        for (int i = 0; i < 5; ++i) Run(Add());
        item->Click();
        for (JobDouble* j : jobs) {
            EXPECT_FALSE(JobThreadRuns(j)) << item->Name;
            EXPECT_EQ(j->stopRequests, 1) << item->Name;
        }
        // The tick that follows at once has counted them stopped.
        EXPECT_EQ(f->RunningCount, 0) << item->Name;
    }
}

TEST_F(JobCommandsTest, StartAllStartsOnlyTheJobsOfTheView) {
    f->AppOption.MaxRunning = 5;
    Add(kMusic);
    Add();
    Add(kMusic);
    View(6);  // Music
    ASSERT_EQ(RowOrder(), "02");
    f->StartAllJobs1->Click();
    EXPECT_EQ(jobs[0]->starts, 1);
    EXPECT_EQ(jobs[1]->starts, 0);
    EXPECT_EQ(jobs[2]->starts, 1);
    EXPECT_EQ(jobs[0]->Option.Type, 1);
    EXPECT_EQ(jobs[1]->Option.Type, 0);
}

}  // namespace
}  // namespace cltui
