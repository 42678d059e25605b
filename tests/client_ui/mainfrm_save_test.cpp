// The main window's roads out without a display: which road asks, which saves, which hides the
// window and which ends the process.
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

}  // namespace
}  // namespace cltui
