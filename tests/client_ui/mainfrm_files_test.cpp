// The Files page's commands: a real job's files skipped and taken again by their file numbers,
// the rows selected and inverted, and what the open pair hands to the launcher.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "client/core/qdetailrows.h"
#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/syssocket.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/support/httpserver.h"
#include "tests/support/scriptedtracker.h"

namespace cltui {
namespace {

// A job of the window, its rows and its thread; a fresh thread object (not started) publishes
// nothing by itself, so the test writes the rows a running job would publish.
struct FilesPageTest : MainWindowTest {
    TfrmMain* f = nullptr;
    QItemTagEx* entry = nullptr;

    void SetUp() override {
        MainWindowTest::SetUp();
        f = Make();
        auto* e = new QItemTagEx();
        e->Torrent = e->LocalTorrent = QString("/t/a.torrent");
        e->Option.SaveTo = QString(box.Path("dl").c_str());
        e->ExRecommend = QString("a.iso");
        ASSERT_TRUE(f->Core.AddTorrentFile(e));
        entry = f->Core.JobAt(0);
        ASSERT_EQ(f->lvJobList->Items.Count(), 1);
        f->lvJobList->Items[0]->SetSelected(true);
    }
    // The file rows as the page shows them: each with its file number and its name.
    void Rows(std::initializer_list<std::pair<int, std::string>> rows) {
        int i = 0;
        for (const auto& [number, name] : rows) {
            TListItem* row = GetListRow(f->lvFiles, i++);
            row->Data = reinterpret_cast<void*>(intptr_t(number));
            row->SubItems().SetString(1, name);
        }
        TrimListViewRows(f->lvFiles, i);
    }
    std::string Selection() {
        std::string s;
        for (int i = 0; i < f->lvFiles->Items.Count(); ++i)
            s += f->lvFiles->Items[i]->Selected() ? '1' : '0';
        return s;
    }
};

TEST_F(FilesPageTest, SelectAllAndInvert) {
    Rows({{0, "a"}, {1, "b"}, {2, "c"}});
    f->lvFiles->Items[0]->SetSelected(true);
    f->lvFiles->Items[1]->SetSelected(true);
    f->tbInvertSelect->Click();
    EXPECT_EQ(Selection(), "001");
    f->tbSelectAll->Click();
    EXPECT_EQ(Selection(), "111");
    f->tbInvertSelect->Click();
    EXPECT_EQ(Selection(), "000");
    Rows({});
    f->tbSelectAll->Click();  // no rows: nothing to do
    EXPECT_EQ(Selection(), "");
}

TEST_F(FilesPageTest, OpenAndExploreGoThroughTheLauncher) {
    TLauncherRecorder rec;
    TLauncher* previous = SetLauncher(&rec);
    std::filesystem::create_directories(box.Path("dl/sub"));
    box.WriteFile("dl/a.iso", "x");
    // No file row: the job's data, and "SaveTo" keeps the "/" it gained.
    f->tbExecute->Click();
    EXPECT_EQ(entry->Option.SaveTo.Str(), box.Path("dl/"));
    f->tbExplorer->Click();
    // A file row: that file, or its folder.
    Rows({{0, box.Path("dl/a.iso")}, {1, "/etc/passwd"}});
    f->lvFiles->Items[0]->SetSelected(true);
    f->tbExecute->Click();
    f->tbExplorer->Click();
    // A row naming something outside the job's data opens nothing.
    f->lvFiles->Items[0]->SetSelected(false);
    f->lvFiles->Items[1]->SetSelected(true);
    f->tbExecute->Click();
    f->tbExplorer->Click();
    SetLauncher(previous);
    EXPECT_EQ(rec.Targets, (std::vector<std::string>{box.Path("dl/a.iso"), box.Path("dl/"),
                                                     box.Path("dl/a.iso"), box.Path("dl/")}));
}

TEST_F(FilesPageTest, FilesAreNamedByTheirNumberNotByTheirRow) {
    auto* t = new QWorkThread();
    entry->Thread = t;
    entry->SeenRunning = true;
    // File 0 has no name and no row: rows 0 and 2 show files 1 and 3.
    {
        QJobSharedAccess s = t->Shared();
        for (const char* name : {"", "one", "two", "three"}) {
            auto* file = new QFileLog;
            file->Name = QString(name);
            s->FileRows.Add(file);
        }
    }
    f->tcTorrent->SetTabIndex(3);
    ASSERT_EQ(f->lvFiles->Items.Count(), 3);
    f->lvFiles->Items[0]->SetSelected(true);
    f->lvFiles->Items[2]->SetSelected(true);
    f->tbPauseFile->Click();
    auto filters = [&] {
        std::string s;
        QJobSharedAccess shared = t->Shared();
        for (int32_t i = 0; i < shared->FileFilterList.count; ++i) {
            auto* filter = shared->FileFilterList.At<QFileFilter>(i);
            s += std::to_string(filter->fileNumber) + ":" + std::to_string(filter->skip) +
                 (filter->name.IsEmpty() ? " " : "(named) ");
        }
        return s;
    };
    EXPECT_EQ(filters(), "1:1 3:1 ");
    EXPECT_FALSE(t->lock.HeldByCaller());

    // A job never started in this run takes no choice.
    entry->Thread = nullptr;
    f->tbResumeFile->Click();
    entry->Thread = t;
    EXPECT_EQ(filters(), "1:1 3:1 ");
}

// A job that really runs: the window's choice reaches the engine by the files' numbers, and
// the engine's next rows show them skipped.
struct RunningJobTest : MainWindowTest {
    qtest::ScriptedTracker tracker;
    uint32_t savedAddress = 0;
    int32_t savedPort = 0, savedDelay = 0;
    bool savedQuit = true;
    TfrmMain* f = nullptr;
    QItemTagEx* entry = nullptr;

    void SetUp() override {
        MainWindowTest::SetUp();
        savedAddress = Engine().BindAddress;
        savedPort = Engine().DefaultPort;
        savedDelay = Engine().ErrorDelay;
        savedQuit = Engine().QuitOnEmpty;
        Engine().BindAddress = sys::ParseDottedAddress("127.0.0.6");
        Engine().DefaultPort = 30000 + (::getpid() % 8000);
        Engine().ErrorDelay = 1;
        Engine().QuitOnEmpty = false;
        tracker.SetReply("d8:intervali1800e5:peers0:e");
        f = Make();
        // Four files of 10, 200000, 1 and 90000 bytes; the announce goes to the test's tracker.
        std::ifstream in(qtest::SourceDir() + "/tests/data/torrents/many_1m.torrent",
                         std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string url = AnnounceUrl();
        std::string torrent = bytes.str();
        const std::string head = "d8:announce30:http://127.0.0.1:6969/announce";
        ASSERT_EQ(torrent.compare(0, head.size(), head), 0);
        torrent =
            "d8:announce" + std::to_string(url.size()) + ":" + url + torrent.substr(head.size());
        box.WriteFile("job.torrent", torrent);
        std::filesystem::create_directories(box.Path("dl"));
        auto* e = new QItemTagEx();
        e->Torrent = e->LocalTorrent = QString(box.Path("job.torrent").c_str());
        e->Option.SaveTo = QString(box.Path("dl/").c_str());
        e->ExRecommend = QString("many");
        ASSERT_TRUE(f->Core.AddTorrentFile(e));
        entry = f->Core.JobAt(0);
        f->lvJobList->Items[0]->SetSelected(true);
        f->tcTorrent->SetTabIndex(3);
        ASSERT_TRUE(f->Core.StartJob(entry, false));
        ASSERT_TRUE(entry->Thread && entry->SeenRunning);
    }
    virtual std::string AnnounceUrl() { return tracker.AnnounceUrl(); }
    void TearDown() override {
        form.reset();  // stops the job before its tracker goes
        Engine().BindAddress = savedAddress;
        Engine().DefaultPort = savedPort;
        Engine().ErrorDelay = savedDelay;
        Engine().QuitOnEmpty = savedQuit;
        MainWindowTest::TearDown();
    }
    // The page's rows, refreshed until they read `want` ("P" a skipped file, "-" another); a
    // safety net of 30 s, never a measure.
    bool WaitForRows(const std::string& want) {
        for (int i = 0; i < 3000; ++i) {
            f->JobRows->Refresh(f->JobRows->Selected(), true);
            if (PausedRows() == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string PausedRows() {
        std::string s;
        for (int i = 0; i < f->lvFiles->Items.Count(); ++i)
            s += f->lvFiles->Items[i]->ImageIndex() == giFilePaused ? 'P' : '-';
        return s;
    }
    bool WaitForRunning() {
        for (int i = 0; i < 3000; ++i) {
            if (entry->Thread->Shared()->published.State == jsRunning) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string Filters() {
        std::string s;
        QJobSharedAccess shared = entry->Thread->Shared();
        for (int32_t i = 0; i < shared->FileFilterList.count; ++i) {
            auto* filter = shared->FileFilterList.At<QFileFilter>(i);
            s += std::to_string(filter->fileNumber) + ":" + std::to_string(filter->skip) + " ";
        }
        return s;
    }
};

TEST_F(RunningJobTest, PausedFilesAreSkippedByTheEngineAndTakenAgain) {
    ASSERT_TRUE(WaitForRunning());
    ASSERT_TRUE(WaitForRows("----"));
    f->lvFiles->Items[0]->SetSelected(true);
    f->lvFiles->Items[2]->SetSelected(true);
    f->tbPauseFile->Click();
    EXPECT_EQ(Filters(), "0:1 2:1 ");
    EXPECT_TRUE(WaitForRows("P-P-"));

    f->lvFiles->Items[0]->SetSelected(false);
    f->tbResumeFile->Click();  // file 2 alone
    EXPECT_EQ(Filters(), "0:1 2:0 ");
    EXPECT_TRUE(WaitForRows("P---"));
}

TEST_F(RunningJobTest, PauseTwicePausesAndResumes) {
    QWorkThread* t = entry->Thread;
    auto paused = [&] {
        QLockGuard g(t->lock);
        return t->pause;
    };
    f->tbPause->Click();
    EXPECT_TRUE(paused());
    EXPECT_EQ(f->tbPause->ImageIndex(), 0);  // the button shows the paused job
    f->PauseResume2->Click();
    EXPECT_FALSE(paused());
    EXPECT_EQ(f->tbPause->ImageIndex(), 1);
}

// The same job announcing to a port where nothing listens: it retries every second for as long
// as its tries last, with the default settings well over an hour.
struct RefusedJobTest : RunningJobTest {
    std::string AnnounceUrl() override {
        return "http://127.0.0.1:" + std::to_string(qtest::FreeLoopbackPort()) + "/announce";
    }
    bool WaitForRetry() {
        for (int i = 0; i < 3000; ++i) {
            {
                QJobSharedAccess s = entry->Thread->Shared();
                for (int32_t k = 0; k < s->JobLog.Count(); ++k)
                    if (s->JobLog.Get(k)->Str() == "Error occured! Waiting for retry...")
                        return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(RefusedJobTest, AJobWaitingOnItsTrackerListsItsFilesOnAPageJustOpened) {
    ASSERT_TRUE(WaitForRetry());
    for (const char* state : {"announcing", "paused"}) {
        SCOPED_TRACE(state);
        if (std::string(state) == "paused") f->tbPause->Click();
        f->tcTorrent->SetTabIndex(dpLog);
        f->tcTorrent->SetTabIndex(dpFiles);  // the page just opened asks for the job's rows
        EXPECT_TRUE(WaitForRows("----"));
        EXPECT_EQ(entry->Thread->Shared()->published.State, jsAnnouncing);
    }
}

}  // namespace
}  // namespace cltui
