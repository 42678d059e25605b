// The per-job requests the window leaves for a running job, the option toggles with their
// flags and controls, the pages opened through the launcher, and the left tabs' icons.
#include <functional>
#include <string>

#include "client/ui/sabout.h"
#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "storage/qnotices.h"
#include "storage/qstorageoptions.h"
#include "tests/client_ui/clientuitest.h"

namespace cltui {
namespace {

// A job whose thread object holds the requests (the thread is not started, so nothing takes
// them up), with one pending file choice and one peer to close.
struct JobRequestsTest : MainWindowTest {
    TfrmMain* f = nullptr;
    QItemTagEx* entry = nullptr;
    QWorkThread* t = nullptr;

    void SetUp() override {
        MainWindowTest::SetUp();
        f = Make();
        auto* e = new QItemTagEx();
        e->Torrent = e->LocalTorrent = QString("/t/a.torrent");
        e->Option.SaveTo = QString("/tmp/out/");
        ASSERT_TRUE(f->Core.AddTorrentFile(e));
        entry = f->Core.JobAt(0);
        entry->Thread = t = new QWorkThread();
    }
    void Reset() {
        QJobSharedAccess s = t->Shared();
        s->AllFilesRequest = s->ResetConnectionsRequest = s->UpdatePeersRequest = 0;
        s->AllFilesSelected = 1;
        s->FileFilterList.ForEachAndFree(&DeleteFileFilterItem, nullptr);
        s->PeersToClose.ForEachAndFree(nullptr, nullptr);
        s->PeersToClose.Add(reinterpret_cast<void*>(intptr_t(7)));
        t->SetFileFilter(4, 1, QString());
    }
    // "all <request><selected> reset <r> update <u> filters <n> close <n>"
    std::string State() {
        QJobSharedAccess s = t->Shared();
        return "all " + std::to_string(s->AllFilesRequest) + std::to_string(s->AllFilesSelected) +
               " reset " + std::to_string(s->ResetConnectionsRequest) + " update " +
               std::to_string(s->UpdatePeersRequest) + " filters " +
               std::to_string(s->FileFilterList.count) + " close " +
               std::to_string(s->PeersToClose.count);
    }
};

TEST_F(JobRequestsTest, RequestsReachOnlyTheSelectedRunningJob) {
    const std::string untouched = "all 01 reset 0 update 0 filters 1 close 1";
    struct Case {
        TToolButton* TfrmMain::*button;
        const char* after;  // on the selected running job
    };
    const Case cases[] = {
        // the whole job's choice drops the file choices still waiting
        {&TfrmMain::tbPauseAll, "all 10 reset 0 update 0 filters 0 close 1"},
        {&TfrmMain::tbResumeAll, "all 11 reset 0 update 0 filters 0 close 1"},
        // every peer goes with the reset: none is left to close
        {&TfrmMain::tbResetListen, "all 01 reset 1 update 0 filters 1 close 0"},
        {&TfrmMain::tbUpdatePeer, "all 01 reset 0 update 1 filters 1 close 1"},
    };
    for (const Case& c : cases) {
        TToolButton* b = f->*c.button;
        // No row selected, then a stopped job (its thread object stays from an earlier start).
        Reset();
        entry->SeenRunning = true;
        b->Click();
        EXPECT_EQ(State(), untouched) << b->Name;
        f->lvJobList->Items[0]->SetSelected(true);
        entry->SeenRunning = false;
        b->Click();
        EXPECT_EQ(State(), untouched) << b->Name;
        entry->SeenRunning = true;
        b->Click();
        EXPECT_EQ(State(), c.after) << b->Name;
        EXPECT_FALSE(t->lock.HeldByCaller());
        f->lvJobList->Items[0]->SetSelected(false);
    }

    // A thread that has already ended is never marked paused.
    f->lvJobList->Items[0]->SetSelected(true);
    f->tbPause->Click();
    EXPECT_FALSE(t->pause);
}

TEST_F(MainWindowTest, EachToggleSetsTheOptionItsFlagAndItsControl) {
    TfrmMain* f = Make();
    const uint8_t savedToolTip = ShowToolTipFlag, savedFastResume = FastResumeJobFlag;
    const bool savedCheck = CheckNewVersionEnabled, savedShutdown = Engine().Shutdown;
    QAppOption& o = f->Core.AppOption;
    struct Case {
        const char* name;
        std::function<void()> click;
        bool QAppOption::*option;
        std::function<bool()> flag, control;
    };
    const Case cases[] = {
        {"balloon", [&] { f->ShowBalloon1->Click(); }, &QAppOption::ShowToolTip,
         [] { return ShowToolTipFlag != 0; }, [&] { return f->ShowBalloon1->Checked(); }},
        {"tray balloon", [&] { f->ShowBalloon2->Click(); }, &QAppOption::ShowToolTip,
         [] { return ShowToolTipFlag != 0; }, [&] { return f->ShowBalloon1->Checked(); }},
        // a check button changes its own state first; the handler agrees with it
        {"shutdown", [&] { f->tbShutdown->UserClick(); }, &QAppOption::Shutdown,
         [] { return Engine().Shutdown.load(); }, [&] { return f->tbShutdown->Down(); }},
        {"new version", [&] { f->CheckNewVersion1->Click(); }, &QAppOption::CheckNewVersion,
         [] { return CheckNewVersionEnabled.load(); },
         [&] { return f->CheckNewVersion1->Checked(); }},
        {"fast resume", [&] { f->FastResumeJob1->Click(); }, &QAppOption::FastResumeJob,
         [] { return FastResumeJobFlag != 0; }, [&] { return f->FastResumeJob1->Checked(); }},
    };
    // Every option off first, with its flag and its control.
    o.ShowToolTip = o.Shutdown = o.CheckNewVersion = o.FastResumeJob = false;
    ShowToolTipFlag = FastResumeJobFlag = 0;
    CheckNewVersionEnabled = false;
    Engine().Shutdown = false;
    for (TMenuItem* m : {f->ShowBalloon1, f->CheckNewVersion1, f->FastResumeJob1})
        m->SetChecked(false);
    f->tbShutdown->SetDown(false);
    auto state = [&](const Case& c) {
        return std::string(o.*c.option ? "1" : "0") + (c.flag() ? "1" : "0") +
               (c.control() ? "1" : "0");
    };
    for (const Case& c : cases) {
        ASSERT_EQ(state(c), "000") << c.name;
        c.click();
        EXPECT_EQ(state(c), "111") << c.name;
        c.click();
        EXPECT_EQ(state(c), "000") << c.name;
    }
    ShowToolTipFlag = savedToolTip;
    FastResumeJobFlag = savedFastResume;
    CheckNewVersionEnabled = savedCheck;
    Engine().Shutdown = savedShutdown;
}

TEST_F(MainWindowTest, PagesOpenThroughTheLauncher) {
    TfrmMain* f = Make();
    TLauncherRecorder rec;
    TLauncher* previous = SetLauncher(&rec);
    std::string caption;
    answer = [&](TCustomForm* form) {
        auto* about = static_cast<TfrmAbout*>(form);
        caption = about->Caption();
        about->Label1->Click();  // the link to the product page
        return int(mrOk);
    };
    for (TToolButton* b : {f->ToolButton6, f->ToolButton19}) EXPECT_FALSE(b->IsSeparator());
    EXPECT_EQ(f->ToolButton19->Hint(), "Help");
    f->Help2->Click();
    f->ToolButton19->Click();
    f->AboutQuorlavin1->Click();
    SetLauncher(previous);
    EXPECT_EQ(FaqPagePath(f->Core.ProgramFolder).Str(), box.Dir() + "help/QVfaq.htm");
    EXPECT_EQ(rec.Targets, (std::vector<std::string>{kProductPageUrl, box.Dir() + "help/QVfaq.htm",
                                                     kProductPageUrl}));
    EXPECT_EQ(caption, Application()->Title + " v1.2.0.228");
}

TEST_F(MainWindowTest, LeftTabIconsSitMidTabAndMoveWhenHovered) {
    TfrmMain* f = Make();
    struct Case {
        int index, hovered, selected;
        int image, x, y;  // what a 33 x 47 tab at (0, 0) shows
    };
    const Case cases[] = {
        {0, -1, 0, 1, 10, 13},   // "Job List", selected
        {1, 1, 0, 18, 11, 14},   // "Favorite Sites" hovered: one pixel right and down
        {0, 0, 0, 1, 10, 13},    // hovered but selected: where it was
        {2, -1, 1, 17, 10, 13},  // a third tab's icon
        {3, 3, 0, 1, 11, 14},    // any later tab draws as the first
    };
    for (const Case& c : cases) {
        f->tcLeft->SetTabIndex(c.selected);
        f->tcLeft->MouseInControl = c.hovered;
        TBitmap got(33, 47), want(33, 47);
        f->tcLeft->OnDrawTab(f->tcLeft, got.Canvas(), c.index, Rect(0, 0, 33, 47));
        f->ilFolder->Draw(want.Canvas(), c.x, c.y, c.image);
        EXPECT_TRUE(got.Pixels() == want.Pixels()) << c.index << " hovered " << c.hovered;
    }
}

}  // namespace
}  // namespace cltui
