// The job commands of the main window, given through their menu items and tool buttons: starting
// and stopping jobs, the queue order in a category view, deleting jobs on real files, the
// double click, the comment and the row selection.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/core/qjobcommands.h"
#include "client/core/qjobrows.h"
#include "client/ui/scomment.h"
#include "client/ui/sdelete.h"
#include "platform/ui/uishell.h"
#include "tests/client_core/jobdouble.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/support/manualclock.h"

namespace cltui {
namespace {

using qtest::JobDouble;

constexpr const char* kMusic = "Quorlavin.Downloaded.Music";  // node 6 of the default tree

struct JobCommandsTest : TickingWindowTest {
    std::vector<JobDouble*> jobs;
    // A stopped job, appended to the job list: without a category it is still downloading, with
    // one it has finished there.
    JobDouble* Add(const std::string& category = "") {
        auto* job = new JobDouble(jtManual, box.Path("t" + std::to_string(jobs.size())).c_str());
        job->Option.Category = QString(std::string_view(category));
        if (!category.empty()) job->ExFinished = 100;
        f->Core.JobList.Add(job);
        jobs.push_back(job);
        return job;
    }
    // The job runs, as a start by the driver leaves it.
    void Run(JobDouble* job) {
        ASSERT_TRUE(job->Start());
        job->SeenRunning = true;
        ++f->Core.RunningCount;
    }
    // Selects the tree node at `index` and fills the view of its jobs.
    void View(int index) {
        f->tvFolder->SetSelected(f->tvFolder->Items[index]);
        f->JobRows->Fill();
    }
    void Select(std::initializer_list<int> rows) {
        for (int i = 0; i < f->lvJobList->Items.Count(); ++i)
            f->lvJobList->Items[i]->SetSelected(false);
        for (int i : rows) f->lvJobList->Items[i]->SetSelected(true);
    }
    // The jobs as their indices in `jobs`: the job list, or the rows of the view.
    std::string ListOrder() const {
        std::string s;
        for (int32_t i = 0; i < f->Core.JobList.count; ++i) s += Index(f->Core.JobAt(i));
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
        f->Core.ClearJobs(true);
        for (int i = 0; i < 5; ++i) Run(Add());
        item->Click();
        for (JobDouble* j : jobs) {
            EXPECT_FALSE(JobThreadRuns(j)) << item->Name;
            EXPECT_EQ(j->stopRequests, 1) << item->Name;
        }
        // The tick that follows at once has counted them stopped.
        EXPECT_EQ(f->Core.RunningCount, 0) << item->Name;
    }
}

TEST_F(JobCommandsTest, StartAllStartsOnlyTheJobsOfTheView) {
    f->Core.AppOption.MaxRunning = 5;
    Add(kMusic);
    Add();
    Add(kMusic);
    View(6);  // Music
    ASSERT_EQ(RowOrder(), "02");
    f->StartAllJobs1->Click();
    EXPECT_EQ(jobs[0]->starts, 1);
    EXPECT_EQ(jobs[1]->starts, 0);
    EXPECT_EQ(jobs[2]->starts, 1);
    EXPECT_EQ(jobs[0]->Option.Type, jtImmediately);
    EXPECT_EQ(jobs[1]->Option.Type, jtManual);
}

TEST_F(JobCommandsTest, AStartedJobLeavesEveryViewButDownloads) {
    JobDouble* a = Add();
    JobDouble* b = Add();
    View(1);  // "Downloads": the row stays and the details turn to the log
    Select({0});
    f->Start1->Click();
    EXPECT_EQ(a->starts, 1);
    EXPECT_EQ(RowOrder(), "01");
    EXPECT_EQ(f->tcTorrent->TabIndex(), 4);
    EXPECT_EQ(a->DetailPage, 4);

    View(0);  // the root: the started job's row goes until the view is filled again
    Select({1});
    f->Upload2->Click();
    EXPECT_EQ(b->starts, 1);
    EXPECT_EQ(b->Option.Type, jtImmediately);
    EXPECT_TRUE(b->Option.Control.Reseed);
    EXPECT_EQ(RowOrder(), "0");

    // A job that does not start stays, its details on the information page.
    JobDouble* c = Add();
    c->startFails = true;
    View(1);
    Select({2});
    f->tbStart->Click();
    EXPECT_EQ(c->starts, 1);
    EXPECT_EQ(RowOrder(), "012");
    EXPECT_EQ(f->tcTorrent->TabIndex(), 0);

    // Stop from the tool bar; nothing selected: nothing at all.
    Select({0});
    f->tbStop->Click();
    EXPECT_FALSE(JobThreadRuns(a));
    Select({});
    for (TMenuItem* m : {f->Start1, f->ScheduleDownload2, f->UploadFastCheck1, f->CheckDownloads2,
                         f->DownloadAgain2, f->Stop1})
        m->Click();
    EXPECT_EQ(a->starts + b->starts + c->starts, 3);
}

TEST_F(JobCommandsTest, MovesFollowTheViewAndLeaveTheOthersInPlace) {
    for (int i = 0; i < 6; ++i) Add(i == 0 || i == 5 ? kMusic : "");
    jobs[0]->ExSize = 7;  // a cell that only job 0 fills
    View(6);              // Music shows jobs 0 and 5 only
    ASSERT_EQ(RowOrder(), "05");
    Select({0});
    f->MoveDown2->Click();
    EXPECT_EQ(ListOrder(), "512340");
    EXPECT_EQ(RowOrder(), "50");
    EXPECT_EQ(f->lvJobList->Selected()->Index(), 0);  // the place stays selected
    EXPECT_EQ(f->lvJobList->Items[0]->SubItems().Strings(jcSize), "");
    EXPECT_EQ(f->lvJobList->Items[1]->SubItems().Strings(jcSize), "7MB");

    // At either end the moves that would leave the view change nothing.
    struct Case {
        int row;
        TMenuItem* item;
    };
    for (const Case& c : {Case{0, f->MoveUp2}, Case{0, f->MoveTop2}, Case{1, f->MoveDown2},
                          Case{1, f->MoveBottom2}}) {
        Select({c.row});
        c.item->Click();
        EXPECT_EQ(ListOrder(), "512340") << c.item->Name;
        EXPECT_EQ(RowOrder(), "50") << c.item->Name;
    }

    View(0);  // the root shows the whole queue
    Select({3});
    f->MoveTop2->Click();
    EXPECT_EQ(ListOrder(), "351240");
    EXPECT_EQ(RowOrder(), "351240");
    Select({1});
    f->MoveBottom2->Click();
    EXPECT_EQ(ListOrder(), "312405");
    EXPECT_EQ(RowOrder(), "312405");
    Select({2});
    f->MoveUp2->Click();
    EXPECT_EQ(ListOrder(), "321405");
    EXPECT_EQ(RowOrder(), "321405");
}

TEST_F(JobCommandsTest, DoubleClickByTheOption) {
    TLauncherRecorder rec;
    TLauncher* previous = SetLauncher(&rec);
    std::filesystem::create_directories(box.Path("dl"));
    box.WriteFile("dl/a.iso", "x");
    struct Case {
        int32_t option;
        const char* state;  // the job before: "stopped", "running" or "queued"
        const char* after;  // what the click did
    };
    const Case cases[] = {
        {4, "stopped", "open dl/"},       // the folder of the data
        {0, "running", "open dl/"},       // an unknown value opens it too
        {7, "stopped", "open dl/"},       // likewise
        {3, "stopped", "open dl/a.iso"},  // the data themselves
        {1, "stopped", "started"},        // a stopped job starts
        {1, "running", "stopped"},        // a running one stops
        {1, "queued", "stopped"},         // a waiting one leaves its queue
    };
    for (const Case& c : cases) {
        f->Core.ClearJobs(true);
        jobs.clear();
        rec.Targets.clear();
        JobDouble* job = Add();
        job->Option.SaveTo = QString(std::string_view(box.Path("dl/")));
        job->ExRecommend = "a.iso";
        if (std::string(c.state) == "running") Run(job);
        if (std::string(c.state) == "queued") job->SetQueued1();
        f->JobRows->Fill();
        Select({0});
        f->Core.AppOption.DoubleClick = c.option;
        f->lvJobList->DblClick();
        std::string after;
        for (const std::string& t : rec.Targets) after += "open " + t.substr(box.Dir().size());
        if (job->starts > (std::string(c.state) == "running" ? 1 : 0)) after += "started";
        if (std::string(c.state) != "stopped" && !JobThreadRuns(job) &&
            !QClientCore::IsWaiting(job))
            after += "stopped";
        EXPECT_EQ(after, c.after) << c.option << " " << c.state;
    }
    SetLauncher(previous);
}

TEST_F(JobCommandsTest, SelectAllInvertAndTheComment) {
    for (int i = 0; i < 3; ++i) Add();
    f->JobRows->Fill();
    Select({0, 1});
    f->InvertSelection1->Click();
    std::string picture;
    for (int i = 0; i < 3; ++i) picture += f->lvJobList->Items[i]->Selected() ? "1" : "0";
    EXPECT_EQ(picture, "001");
    f->SelectAll1->Click();
    EXPECT_EQ(f->lvJobList->SelCount(), 3);

    // The comment of the first selected job, trimmed; Cancel keeps it.
    jobs[0]->Option.Comment = "old";
    for (int ok = 0; ok < 2; ++ok) {
        answer = [&](TCustomForm* form) {
            auto* d = static_cast<TfrmComment*>(form);
            d->mmComment->Lines.SetText("  new note\t");
            (ok ? d->Button1 : d->Button2)->Click();
            return d->ModalResult();
        };
        f->tbComment->Click();
        EXPECT_EQ(jobs[0]->Option.Comment.Str(), ok ? "new note" : "old");
    }
    EXPECT_EQ(jobs[1]->Option.Comment.Str(), "");
}

// The delete dialog's answers: with the trash offered, the trash box; else the two delete boxes.
void AnswerDelete(MainWindowTest& t, bool trash, bool list, bool files) {
    t.answer = [=](TCustomForm* form) {
        auto* d = static_cast<TfrmDeleteJob*>(form);
        if (d->cbTrash->Enabled()) d->cbTrash->SetCheckedByUser(false);
        d->cbTorrent->SetCheckedByUser(list);
        d->cbDownloaded->SetCheckedByUser(files);
        if (d->cbTrash->Enabled()) d->cbTrash->SetCheckedByUser(trash);
        d->Button1->Click();
        return d->ModalResult();
    };
}

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

TEST_F(JobCommandsTest, DeleteOnRealFiles) {
    struct Case {
        const char* what;
        bool trashView;           // the trash node is selected (else "Downloads")
        bool running;             // the job runs when it is deleted
        bool trash, list, files;  // the answers
        const char* left;  // what is left: L list files, D data, E entry, R row, X deleted mark
    };
    const Case cases[] = {
        {"list only", true, false, false, true, false, "D"},
        {"list and data", true, false, false, true, true, ""},
        {"data only", true, false, false, false, true, "LERX"},
        {"data of a running job", false, true, false, false, true, "LER"},
        {"running job into the trash", false, true, true, false, false, "LDEX"},
        {"stopped job into the trash", false, false, true, false, false, "LEX"},
        {"running job out of the list", false, true, false, true, true, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = std::to_string(n++);
        const std::string local = box.Path("store/" + id + ".torrent");
        std::filesystem::create_directories(box.Path("store"));
        std::filesystem::create_directories(box.Path("dl/job" + id));
        for (const char* ext : {"", ".bits", ".part", ".seeds"})
            box.WriteFile("store/" + id + ".torrent" + ext, "x");
        box.WriteFile("dl/job" + id + "/a.bin", "data");
        JobDouble* job = Add();
        job->LocalTorrent = QString(std::string_view(local));
        job->Option.SaveTo = QString(std::string_view(box.Path("dl/")));
        job->ExRecommend = QString(std::string_view("job" + id));
        job->ExDeleted = c.trashView;
        if (c.running) Run(job);
        View(c.trashView ? f->tvFolder->Items.Count() - 1 : 1);
        f->JobRows->Fill();
        Select({f->lvJobList->Items.Count() - 1});
        ASSERT_EQ(f->lvJobList->Selected()->Data, job) << c.what;
        AnswerDelete(*this, c.trash, c.list, c.files);
        f->tbDelete->Click();

        std::string left;
        bool listFiles = true;
        for (const char* ext : {"", ".bits", ".part", ".seeds"})
            listFiles = listFiles && Exists(local + ext);
        if (listFiles) left += "L";
        if (Exists(box.Path("dl/job" + id + "/a.bin"))) left += "D";
        const bool inList = f->Core.JobList.IndexOf(job) >= 0;
        if (inList) left += "E";
        for (int i = 0; i < f->lvJobList->Items.Count(); ++i)
            if (f->lvJobList->Items[i]->Data == job) left += "R";
        if (inList && job->ExDeleted) left += "X";
        EXPECT_EQ(left, c.left) << c.what;
        if (inList && c.running) {
            EXPECT_EQ(JobThreadRuns(job), c.trash) << c.what;
        }
        // Data that are not in use follow the job into the trash's folder.
        if (c.trash && !c.running) {
            EXPECT_TRUE(Exists(f->Core.DefaultFolder.Str() + "Deleted/job" + id + "/a.bin"));
        }
        if (inList) {
            job->Stop();
            f->Core.JobList.Remove(job);
            delete job;
        }
    }
}

// A job moved to the trash while it waits leaves its queue: however many running places come
// free, only the user's own start runs it again, and that start restores it. A running job
// keeps running there. Both roads into the trash: the Delete command and a drop of its row on
// the trash node.
TEST_F(JobCommandsTest, ATrashedJobLeavesItsQueueUntilTheUserStartsIt) {
    qtest::ManualClock clock;
    struct Case {
        const char* state;  // the job when it goes to the trash
        const char* after;  // it and the counters on each of the next ticks
    };
    const Case cases[] = {
        {"running", "runs trash starts=1 | queued 0 scheduled 0 deleted 1 running 2"},
        {"waiting", "idle trash starts=0 | queued 0 scheduled 0 deleted 1 running 1"},
        {"scheduled", "idle trash starts=0 | queued 0 scheduled 0 deleted 1 running 1"},
        {"stopped", "idle trash starts=0 | queued 0 scheduled 0 deleted 1 running 1"},
    };
    const auto tick = [&] {
        clock.Advance(kUpdateTimerInterval);
        f->tUpdateTimer(nullptr);
    };
    const auto picture = [&](const JobDouble* job) {
        const QClientCore& c = f->Core;
        return std::string(JobThreadRuns(job) ? "runs" : "idle") +
               (QClientCore::IsWaiting(job) ? " waits" : "") + (job->ExDeleted ? " trash" : "") +
               " starts=" + std::to_string(job->starts) + " | queued " +
               std::to_string(c.QueuedDownloadCount) + " scheduled " +
               std::to_string(c.ScheduledCount) + " deleted " + std::to_string(c.DeletedCount) +
               " running " + std::to_string(c.RunningCount);
    };
    const auto selectRowOf = [&](const JobDouble* job) {
        for (int i = 0; i < f->lvJobList->Items.Count(); ++i)
            f->lvJobList->Items[i]->SetSelected(f->lvJobList->Items[i]->Data == job);
        return f->lvJobList->SelCount() == 1;
    };
    const int trashNode = f->tvFolder->Items.Count() - 1;
    for (const bool drop : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.state) + (drop ? " dropped" : " deleted");
            const std::string state = c.state;
            f->Core.ClearJobs(true);
            jobs.clear();
            // One place, taken by a download: the job waits in its queue behind it.
            f->Core.AppOption.MaxRunning = 1;
            JobDouble* first = Add();
            JobDouble* job = Add();
            ASSERT_TRUE(f->Core.StartJob(first, false));
            if (state == "running") {
                ASSERT_TRUE(f->Core.StartJob(job, true));
            } else if (state == "waiting") {
                ASSERT_TRUE(f->Core.StartJob(job, false));
            } else if (state == "scheduled") {
                ASSERT_TRUE(RunStartCommand(f->Core, job, scSchedule));
            } else {
                job->Option.Type = jtImmediately;
            }
            View(1);
            tick();
            ASSERT_TRUE(selectRowOf(job)) << what;
            if (drop) {
                DropOn(trashNode);
            } else {
                AnswerDelete(*this, true, false, false);
                f->Delete1->Click();
            }
            // Places come free: the first job seeds on and the limit grows.
            first->Publish(1048576, 1048576);
            f->Core.AppOption.MaxRunning = 4;
            for (int k = 0; k < 3; ++k) {
                tick();
                EXPECT_EQ(picture(job), c.after) << what << " tick " << k;
            }
            View(trashNode);
            EXPECT_EQ(RowOrder(), "1") << what;
            if (state == "running") continue;

            // The user's start, from the trash view, runs it and takes it out of the trash.
            EXPECT_TRUE(selectRowOf(job)) << what;
            f->Start1->Click();
            tick();
            EXPECT_EQ(picture(job), "runs starts=1 | queued 0 scheduled 0 deleted 0 running 2")
                << what;
            View(1);
            EXPECT_EQ(RowOrder(), "01") << what;
        }
    }
}

TEST_F(JobCommandsTest, UnsafeNamesDeleteAndOpenNothing) {
    TLauncherRecorder rec;
    TLauncher* previous = SetLauncher(&rec);
    for (const char* d : {"dl", "dl/sub", "dl/b", "dl/sub/etc"})
        std::filesystem::create_directories(box.Path(d));
    box.WriteFile("dl/keep", "k");
    for (const char* name : {"..", "/etc", "a/../../b"}) {
        JobDouble* job = Add();
        job->Option.SaveTo = QString(std::string_view(box.Path("dl/sub/")));
        job->ExRecommend = QString(name);
        View(1);
        f->JobRows->Fill();
        Select({f->lvJobList->Items.Count() - 1});
        f->Launch2->Click();
        f->tbRun->Click();
        // In the trash view the two delete boxes answer: both chosen.
        job->ExDeleted = true;
        View(f->tvFolder->Items.Count() - 1);
        f->JobRows->Fill();
        Select({0});
        AnswerDelete(*this, false, true, true);
        f->Delete2->Click();
        EXPECT_EQ(f->Core.JobList.IndexOf(job), -1) << name;  // the list still lets it go
    }
    SetLauncher(previous);
    EXPECT_TRUE(rec.Targets.empty());
    for (const char* d : {"dl/keep", "dl/sub", "dl/b", "dl/sub/etc"})
        EXPECT_TRUE(Exists(box.Path(d))) << d;
}

TEST_F(JobCommandsTest, DeleteAllDownloadedEmptiesTheListAndKeepsEveryFile) {
    box.WriteFile("a.torrent", "x");
    box.WriteFile("a.bin", "data");
    for (int i = 0; i < 2; ++i) {
        JobDouble* job = Add();
        job->LocalTorrent = QString(std::string_view(box.Path("a.torrent")));
        job->Option.SaveTo = QString(std::string_view(box.Dir()));
        job->ExRecommend = "a.bin";
    }
    Run(jobs[0]);
    f->JobRows->Fill();
    f->DeleteAllDownloaded1->Click();  // answered No: nothing changes
    EXPECT_EQ(f->Core.JobList.count, 2);
    dialogs.Answers.push_back(IDYES);
    f->DeleteAllDownloaded1->Click();
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    for (const TScriptedDialogs::Message& m : dialogs.Messages) {
        EXPECT_EQ(m.Text,
                  "Are you sure to delete all jobs???\nNOTE: Only torrent files will be deleted, "
                  "downloaded files will be remained!");
        EXPECT_EQ(m.Caption, Application()->Title);
        EXPECT_EQ(m.Flags, 0x114u);
    }
    EXPECT_EQ(f->Core.JobList.count, 0);
    EXPECT_EQ(f->lvJobList->Items.Count(), 0);
    EXPECT_EQ(box.ReadFile("jobs.torrent"), "d17:Quorlavin JobListi1elee");
    EXPECT_EQ(box.ReadFile("a.torrent"), "x");
    EXPECT_EQ(box.ReadFile("a.bin"), "data");
}

}  // namespace
}  // namespace cltui
