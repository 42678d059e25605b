// The main window's roads out without a display: which road asks, which saves, which hides the
// window and which ends the process; and the job list files it opens.
#include <sys/stat.h>
#include <unistd.h>

#include "client/core/msgtable.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/support/recordingpower.h"

namespace cltui {
namespace {

struct RoadsOutTest : MainWindowTest {
    std::vector<int> exits;
    void SetUp() override {
        MainWindowTest::SetUp();
        SetProcessExit([this](int code) { exits.push_back(code); });
    }
    void TearDown() override {
        SetProcessExit(nullptr);
        MainWindowTest::TearDown();
    }
    bool Saved() { return access(box.Path("config.torrent").c_str(), F_OK) == 0; }
};

TEST_F(RoadsOutTest, EachRoadAsksSavesAndEndsAsItShould) {
    enum Road { CloseBox, ExitCommand, SessionEnd };
    struct Case {
        Road road;
        bool quitOnClose;
        int running;
        int answer;  // to the question, when one comes
        bool asked, saved, exited, hidden;
    };
    const Case cases[] = {
        {CloseBox, false, 2, IDYES, false, false, false, true},    // to the tray, nothing written
        {CloseBox, true, 0, IDYES, false, true, true, true},       // nothing runs: no question
        {CloseBox, true, 2, IDNO, true, false, false, false},      // No: the window stays
        {ExitCommand, false, 2, IDNO, true, false, false, false},  // asked whatever the option
        {ExitCommand, false, 2, IDYES, true, true, true, false},
        {ExitCommand, false, 0, IDYES, false, true, true, false},
        {SessionEnd, true, 2, IDNO, false, true, true, false},  // never asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        unlink(box.Path("config.torrent").c_str());
        exits.clear();
        dialogs.Messages.clear();
        dialogs.Answers = {c.answer};
        TfrmMain* f = Make();
        f->Show();
        f->Core.AppOption.QuitOnClose = c.quitOnClose;
        f->Core.RunningCount = c.running;
        switch (c.road) {
            case CloseBox:
                f->Close();
                break;
            case ExitCommand:
                f->ExitBitTorrent1Click(f->ExitBitTorrent1);
                break;
            case SessionEnd:
                f->EndSession();
                break;
        }
        ASSERT_EQ(dialogs.Messages.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(dialogs.Messages[0].Text, MessageText(miQUERYEXIT));
            EXPECT_EQ(dialogs.Messages[0].Flags, 0x114u);
        }
        EXPECT_EQ(Saved(), c.saved);
        EXPECT_EQ(exits, c.exited ? std::vector<int>{0} : std::vector<int>{});
        // The roads that end stop every job first.
        if (c.exited) {
            EXPECT_EQ(f->Core.RunningCount, 0);
        }
        EXPECT_EQ(!f->Visible(), c.hidden);
    }
}

TEST_F(RoadsOutTest, PreferencesOkSavesAndKeepsEverythingRunning) {
    TfrmMain* f = Make();
    f->Core.RunningCount = 1;
    f->PreferencesAccepted();
    EXPECT_TRUE(Saved());
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(f->Core.RunningCount, 1);
}

// logind announces the shut-down while a job runs: the window's files are on the disk when the
// delay lock goes, and the jobs run on (the shut-down may still be cancelled).
TEST_F(RoadsOutTest, ShutdownWritesTheFilesBeforeTheDelayLockGoes) {
    qtest::RecordingPower power;
    std::string onDisk;
    power.onRelease = [&](int) {
        for (const char* name : {"jobs.torrent", "config.torrent"})
            if (access(box.Path(name).c_str(), F_OK) == 0) onDisk += std::string(name) + " ";
    };
    TfrmMain* f = Make();
    f->WatchShutdown();
    f->Core.RunningCount = 1;
    f->PowerLocks->Update(1, 0, 0, false, false);
    for (const char* name : {"jobs.torrent", "config.torrent"}) unlink(box.Path(name).c_str());
    ASSERT_TRUE(power.Deliver(true));
    EXPECT_EQ(power.log, "inhibit:shutdown:delay release:100 ");
    EXPECT_EQ(onDisk, "jobs.torrent config.torrent ");
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(f->Core.RunningCount, 1);
    form.reset();
    EXPECT_FALSE(power.Listened());
}

// Open Job List (in place of the list) and Import File List (merged into it) refuse a file
// chosen by mistake after its first bytes: a 1 GiB disc image is not read whole, and a FIFO is
// not opened for reading, which would hold the window until a writer came. Jobs and rows stay.
TEST_F(MainWindowTest, TheJobListCommandsRefuseAFileThatIsNoJobListAfterItsFirstBytes) {
    // As much as a job list may be, all but its first bytes left a hole: no disk is spent.
    constexpr int64_t kImage = int64_t(1) << 30;
    const std::string head("\0CD001", 6);
    box.WriteFileWithHole("in/disc.iso", head, kImage - int64_t(head.size()));
    ASSERT_EQ(mkfifo(box.Path("in/pipe.torrent").c_str(), 0600), 0);
    TfrmMain* f = Make();
    for (const char* source : {"/t/a.torrent", "/t/b.torrent"}) {
        auto* e = new QItemTagEx();
        e->Torrent = e->LocalTorrent = QString(source);
        e->Option.SaveTo = QString(box.Path("out/"));
        e->Option.Type = jtManual;  // added, not started
        ASSERT_TRUE(f->Core.AddTorrentFile(e));
    }
    QItemTagEx* const a = f->Core.JobAt(0);
    QItemTagEx* const b = f->Core.JobAt(1);
    struct Road {
        const char* name;
        void (TfrmMain::*click)(TObject*);
    };
    const Road roads[] = {{"Open Job List", &TfrmMain::OpenJobList1Click},
                          {"Import File List", &TfrmMain::ImportFileList1Click}};
    for (const Road& r : roads) {
        for (const char* name : {"in/disc.iso", "in/pipe.torrent"}) {
            SCOPED_TRACE(std::string(r.name) + " " + name);
            const std::string path = box.Path(name);
            dialogs.Files = {path};
            const qtest::CallTrace trace = qtest::TraceCall([&] { (f->*r.click)(nullptr); }, path);
            ASSERT_TRUE(trace.ended) << "the window still waits";
            EXPECT_TRUE(dialogs.Files.empty());  // the file was chosen
            EXPECT_FALSE(trace.openedFifo);
            EXPECT_GE(trace.bytesRead, 0) << "/proc/thread-self/io cannot be read";
            EXPECT_LT(trace.bytesRead, 1 << 20) << "of a file of " << kImage << " bytes";
            ASSERT_EQ(f->Core.JobList.count, 2);
            EXPECT_EQ(f->Core.JobAt(0), a);
            EXPECT_EQ(f->Core.JobAt(1), b);
            ASSERT_EQ(f->lvJobList->Items.Count(), 2);
            EXPECT_EQ(f->lvJobList->Items[0]->Data, a);
            EXPECT_EQ(f->lvJobList->Items[1]->Data, b);
        }
    }
}

}  // namespace
}  // namespace cltui
