/*
 * Tests the tracker's main window and its crash-report box. No real timer runs, so each test
 * drives the window by calling tUpdaterTimer directly; this moves console lines into the memo and
 * refreshes the status panels. MainWindowTest gives every test a QTracker and a free loopback
 * port, and WriteConfig prepares the configuration the window reads when it is built. CrashBoxTest
 * uses FailingService, a thread that throws while holding its lock. It checks that the report
 * appears only through ShowPendingCrashReports, the window's timer or StopAndWaitShowingReports,
 * and that the thread stays blocked with its lock until the box is answered.
 */
#include "tracker/ui/mainfrm.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "tests/tracker/trackerhelpers.h"
#include "tests/tracker_ui/trackeruitest.h"
#include "tracker/ui/crashbox.h"

namespace {

struct MainWindowTest : trkui::WindowTest {
    QTracker service;
    int port = 0;
    void SetUp() override {
        trkui::WindowTest::SetUp();
        port = qtest::FreeLoopbackPort();
    }
    void TearDown() override {
        service.StopAndWait();
        trkui::WindowTest::TearDown();
    }
    // Joins the first three panel texts as "[a][b][c]"; the fourth panel is not included.
    static std::string Panels(TfrmMain& w) {
        std::string s;
        for (int i = 0; i < 3; ++i) s += "[" + w.StatusBar1->Panels[i]->Text() + "]";
        return s;
    }
    // Ticks the window (as its timer would) until the console holds `text`, for at most 5 s.
    static bool TickUntil(TfrmMain& w, const std::string& text) {
        // 250 ticks of 20 ms give the 5-second limit.
        for (int i = 0; i < 250; ++i) {
            w.tUpdaterTimer(w.tUpdater);
            if (w.mmConsole->Lines.Text().find(text) != std::string::npos) return true;
            sys::Sleep(20);
        }
        return false;
    }
};

TEST_F(MainWindowTest, AutoStartRunsTheServiceAndCloseWritesTrackerCfg) {
    // With auto start on, the window starts the service while it is being built.
    WriteConfig(port, true, false);
    TfrmMain w(service);
    EXPECT_EQ(w.TrackerConfigPath(), box.Path("tracker.cfg"));
    EXPECT_EQ(service.Port, port);
    EXPECT_TRUE(w.ServiceRunning());
    EXPECT_EQ(w.StartStop1->Caption(), "&Stop Service");
    ASSERT_TRUE(TickUntil(w, "[Socket Service]: Started!")) << w.mmConsole->Lines.Text();
    // Zero job and client counts leave their panels empty.
    EXPECT_EQ(Panels(w), "[ Running][][]");  // no zero counts

    w.StartStop1->Click();
    EXPECT_FALSE(w.ServiceRunning());
    EXPECT_EQ(w.StartStop1->Caption(), "&Start Service");
    w.tUpdaterTimer(w.tUpdater);
    EXPECT_EQ(Panels(w), "[ Stopped][][]");
    w.StartStop1->Click();
    EXPECT_EQ(w.StartStop1->Caption(), "&Stop Service");

    // Restart leaves the caption alone and the service running.
    w.StartStop1->SetCaption("x");
    w.RestartService1->Click();
    EXPECT_TRUE(w.ServiceRunning());
    EXPECT_EQ(w.StartStop1->Caption(), "x");

    // The config file is deleted before Close, so the checks afterwards read a file that Close
    // itself wrote, including the changed interval.
    ASSERT_TRUE(sys::DeleteFile(ConfigPath().c_str()));
    service.Interval = 77;
    w.Close();
    EXPECT_FALSE(w.ServiceRunning());
    QTracker read;
    ASSERT_TRUE(read.LoadConfig(ConfigPath().c_str()));
    EXPECT_EQ(read.Port, port);
    EXPECT_EQ(read.Interval, 77);
    EXPECT_EQ(read.ListenAddress, "127.0.0.1");
}

TEST_F(MainWindowTest, WithoutAutoStartTheServiceWaitsAndStateFilesGoBelowTheProgramFolder) {
    // No tracker.cfg: the defaults stay, with the state files below the program folder.
    service.AutoStart = 0;
    TfrmMain w(service);
    EXPECT_FALSE(w.ServiceRunning());
    EXPECT_EQ(w.StartStop1->Caption(), "&Start Service");
    EXPECT_EQ(service.SavePath, box.Path("stdata/"));
    w.tUpdaterTimer(w.tUpdater);
    EXPECT_EQ(Panels(w), "[ Stopped][][]");
}

TEST_F(MainWindowTest, ABusyServiceLockCountsAsRunningWithCountsReadWithoutIt) {
    WriteConfig(port, false, false);
    TfrmMain w(service);
    // Handshake: stage 1 means the other thread holds the lock with the counts set, and stage 2
    // lets it release the lock.
    std::atomic<int> stage{0};
    std::thread holder([&] {
        service.lock.Lock();
        service.JobCount = 3;
        service.PeerCount = 5;
        service.Listening = true;
        stage = 1;
        while (stage != 2) sys::Sleep(1);
        service.lock.Unlock();
    });
    while (stage != 1) sys::Sleep(1);
    w.tUpdaterTimer(w.tUpdater);
    // While another thread holds the lock, the window shows Running and still reads the counts.
    EXPECT_EQ(Panels(w), "[ Running][ Jobs: 3][ Clients: 5]");
    stage = 2;
    holder.join();
    w.tUpdaterTimer(w.tUpdater);
    // Once the lock is free the status is Stopped, even though Listening was left true. So Running
    // came from the held lock, and the counts persist.
    EXPECT_EQ(Panels(w), "[ Stopped][ Jobs: 3][ Clients: 5]");
}

TEST_F(MainWindowTest, RunningIsShownOnlyWhileTheServiceListens) {
    // Another program holds the port.
    int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    WriteConfig(port, true, false);
    TfrmMain w(service);
    ASSERT_TRUE(TickUntil(w, "Listen Failed!")) << w.mmConsole->Lines.Text();
    w.tUpdaterTimer(w.tUpdater);
    EXPECT_EQ(Panels(w), "[ Listen Failed][][]");
    ::close(taken);
    ASSERT_TRUE(TickUntil(w, "[Socket Service]: Started!")) << w.mmConsole->Lines.Text();
    w.tUpdaterTimer(w.tUpdater);
    EXPECT_EQ(Panels(w), "[ Running][][]");
}

TEST_F(MainWindowTest, AutostartEntryAppearsAndGoesWithTheOption) {
    // A stale entry goes when the window loads with the option off.
    box.WriteFile("xdg/autostart/QVTracker.desktop", "[Desktop Entry]\n");
    WriteConfig(port, false, false);
    {
        TfrmMain w(service);
        EXPECT_FALSE(sys::PathExists(AutostartEntry().c_str()));
    }
    WriteConfig(port, false, true);
    TfrmMain w(service);
    ASSERT_TRUE(sys::PathExists(AutostartEntry().c_str()));
    std::ifstream in(AutostartEntry());
    std::stringstream text;
    text << in.rdbuf();
    // The entry runs the program's own executable with the /start argument.
    EXPECT_NE(text.str().find("Exec=\"" + Application()->ExeName() + "\" /start"),
              std::string::npos)
        << text.str();

    bool autoRun = true;
    // Replaces the options dialog: it sets the auto-run box from autoRun, captured by reference,
    // so changing autoRun between clicks changes what each OK applies.
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        static_cast<TfrmOption*>(f)->cbAutoRun->SetChecked(autoRun);
        return mrOk;
    });
    autoRun = false;
    w.TrackerSettings1->Click();
    EXPECT_FALSE(sys::PathExists(AutostartEntry().c_str()));
    autoRun = true;
    w.TrackerSettings1->Click();
    EXPECT_TRUE(sys::PathExists(AutostartEntry().c_str()));
    // Cancel changes nothing.
    TCustomForm::SetModalHook([](TCustomForm* f) {
        static_cast<TfrmOption*>(f)->cbAutoRun->SetChecked(false);
        return mrCancel;
    });
    w.TrackerSettings1->Click();
    EXPECT_TRUE(sys::PathExists(AutostartEntry().c_str()));
    w.Close();
}

TEST_F(MainWindowTest, OptionsOkMakesTheRunningServiceListenOnTheNewPort) {
    WriteConfig(port, true, false);
    TfrmMain w(service);
    ASSERT_TRUE(TickUntil(w, "[Socket Service]: Started!"));
    int second = qtest::FreeLoopbackPort();
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        static_cast<TfrmOption*>(f)->edPort->SetText(std::to_string(second));
        return mrOk;
    });
    w.TrackerSettings1->Click();
    bool moved = false;
    // Polls up to 100 times at 50 ms until the new port accepts and the old one refuses. Each
    // temporary Client closes as soon as it is destroyed.
    for (int i = 0; i < 100 && !moved; ++i) {
        sys::Sleep(50);
        moved = trk::Client(second).Connected() && !trk::Client(port).Connected();
    }
    EXPECT_TRUE(moved) << "the service did not move to the new port";
    QTracker read;
    ASSERT_TRUE(read.LoadConfig(ConfigPath().c_str()));
    EXPECT_EQ(read.Port, second);
    w.Close();
}

TEST_F(MainWindowTest, ConsoleMenuCommands) {
    WriteConfig(port, false, false);
    TfrmMain w(service);
    // LogLine writes to the console buffer; the timer tick then copies it into the memo.
    LogLine("first");
    LogLine("second");
    w.tUpdaterTimer(w.tUpdater);
    EXPECT_EQ(w.mmConsole->Lines.Text(), "first\nsecond\n");

    w.mmConsole->SetSelText("cond");
    w.CopyConsole1->Click();
    EXPECT_EQ(clipboard.Content.value_or(""), "cond");

    // The dialog returns a path without an extension, and saving adds ".log".
    dialogs.Files = {box.Path("console")};
    w.SaveJobLog1->Click();
    EXPECT_EQ(box.ReadFile("console.log"), "first\nsecond\n");  // the default extension added
    ASSERT_EQ(dialogs.FileFilters.size(), 1u);

    w.ClearConsole1->Click();
    EXPECT_EQ(w.mmConsole->Lines.Count(), 0);
    LogLine("third");
    w.tUpdaterTimer(w.tUpdater);
    EXPECT_EQ(w.mmConsole->Lines.Text(), "third\n");

    w.ConsoleOutput1->Click();
    EXPECT_FALSE(ConsoleOutput());
    EXPECT_FALSE(w.ConsoleOutput1->Checked());
    w.ConsoleOutput1->Click();
    EXPECT_TRUE(ConsoleOutput());
    EXPECT_TRUE(w.ConsoleOutput1->Checked());

    w.DisplayStatus1->Click();
    w.tUpdaterTimer(w.tUpdater);
    EXPECT_NE(w.mmConsole->Lines.Text().find("[Interval]: 1800 Seconds"), std::string::npos);

    bool handled = false;
    // The context-popup handler reports the event as handled.
    w.mmConsole->OnContextPopup(w.mmConsole, TPoint{1, 1}, handled);
    EXPECT_TRUE(handled);
}

TEST_F(MainWindowTest, TheConsoleKeepsTheNewestLines) {
    WriteConfig(port, false, false);
    TfrmMain w(service);
    for (int i = 0; i < 3 * kConsoleMaxLines; ++i) LogLine(("line " + std::to_string(i)).c_str());
    w.tUpdaterTimer(w.tUpdater);
    ASSERT_EQ(w.mmConsole->Lines.Count(), kConsoleMaxLines);
    EXPECT_EQ(w.mmConsole->Lines.Strings(0), "line " + std::to_string(2 * kConsoleMaxLines));
    // One more line pushes out the oldest, so the first line becomes 2k+1 and "next" is last.
    LogLine("next");
    w.tUpdaterTimer(w.tUpdater);
    ASSERT_EQ(w.mmConsole->Lines.Count(), kConsoleMaxLines);
    EXPECT_EQ(w.mmConsole->Lines.Strings(0), "line " + std::to_string(2 * kConsoleMaxLines + 1));
    EXPECT_EQ(w.mmConsole->Lines.Strings(kConsoleMaxLines - 1), "next");
    w.ClearConsole1->Click();
    LogLine("after");
    w.tUpdaterTimer(w.tUpdater);
    EXPECT_EQ(w.mmConsole->Lines.Text(), "after\n");
}

TEST_F(MainWindowTest, MenuLayoutAndStatusPanels) {
    WriteConfig(port, false, false);
    TfrmMain w(service);
    auto captions = [](TMenuItem* m) {
        std::string s;
        for (int i = 0; i < m->Count(); ++i) s += m->Items(i)->Caption() + ";";
        return s;
    };
    EXPECT_EQ(captions(w.MainMenu1->Items()), "&File;&Service;&Options;&Help;");
    EXPECT_EQ(captions(w.File1),
              "&Save Peer Info;-;Copy Selected;Save &Console;Clear Console;-;&Quit;");
    EXPECT_EQ(captions(w.Operation1),
              "&Start Service;-;Restart Service;-;Console Output;-;&Display Status;");
    EXPECT_EQ(captions(w.Options1), "Tracker Options;-;Stay On Top;");
    EXPECT_TRUE(w.ConsoleOutput1->Checked());
    ASSERT_EQ(w.StatusBar1->Panels.Count(), 4);
    // The fourth panel has a fixed width of 50, and the timer ticks every 1025 ms.
    EXPECT_EQ(w.StatusBar1->Panels[3]->Width(), 50);
    EXPECT_EQ(w.tUpdater->Interval(), 1025);
    w.StayOnTop1->Click();
    EXPECT_TRUE(w.StayOnTop1->Checked());
    EXPECT_TRUE(w.StayOnTop);
    w.StayOnTop1->Click();
    EXPECT_FALSE(w.StayOnTop);
}

TEST_F(MainWindowTest, TrayIconRestoresOnlyAHiddenWindowWithTheLeftButton) {
    WriteConfig(port, false, false);
    TfrmMain w(service);
    w.Show();
    // A left click on a visible window does nothing; below, a right click on a hidden one does not
    // restore it either.
    w.stTrayIcon->MouseUp(mbLeft, 0, 0, 0);  // visible: nothing happens
    EXPECT_TRUE(w.Visible());
    w.stTrayIcon->Minimize(nullptr);
    EXPECT_FALSE(w.Visible());
    w.stTrayIcon->MouseUp(mbRight, 0, 0, 0);
    EXPECT_FALSE(w.Visible());
    w.stTrayIcon->MouseUp(mbLeft, 0, 0, 0);
    EXPECT_TRUE(w.Visible());
    // Without a notification area minimising keeps the window reachable.
    w.SetMinimizeToTray(false);
    w.stTrayIcon->Minimize(nullptr);
    EXPECT_TRUE(w.Visible());
}

// A service body that fails while it holds its lock, as a fault deep in a pass would.
class FailingService : public QThread {
  public:
    std::atomic<bool> go{false};
    std::atomic<bool> failed{false};
    ~FailingService() override { StopAndWait(); }
    // Waits for go, so each test controls when the failure happens relative to its start.
    void Execute() override {
        while (!go) sys::Sleep(1);
        // Never unlocked here. The later TryLock checks show the lock is freed only once the
        // report has been answered.
        lock.Lock();  // held to the end, as the service loop holds it
        // The text the box shows; the message test checks that the URL's query is masked.
        crashText = "Tracker Service: bad pass http://127.0.0.1/announce?passkey=secret";
        failed = true;
        throw 1;
    }
    // Empty, so stopping or starting applies no pending changes.
    void ApplyPendingChanges() override {}
};

struct CrashBoxTest : trkui::WindowTest {
    void SetUp() override {
        trkui::WindowTest::SetUp();
        // TearDown closes any open reports and restores the hook and the version setting, so each
        // test starts from the same state.
        InstallTrackerCrashReport();
    }
    void TearDown() override {
        CloseCrashReports();
        SetCrashReportHook(nullptr);
        SetCrashReportShowsVersion(true);
        trkui::WindowTest::TearDown();
    }
};

TEST_F(CrashBoxTest, TheFailingThreadWaitsForTheBoxOnTheUserInterfaceThread) {
    FailingService t;
    // The box's yes/no question is answered No.
    dialogs.Answers = {IDNO};
    ASSERT_TRUE(StartShowingReports(t));
    t.go = true;
    while (!t.failed) sys::Sleep(1);
    // Gives the failing thread time to show a box itself, if it were going to.
    sys::Sleep(50);
    EXPECT_TRUE(dialogs.Messages.empty());  // nothing is shown from the failing thread
    // threadId is nonzero while the thread waits and 0 once it has ended.
    EXPECT_NE(t.threadId, 0u);              // it waits for the answer
    EXPECT_FALSE(t.lock.TryLock());         // with its lock held
    EXPECT_EQ(ShowPendingCrashReports(), 1);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    // Allows up to about 1 s for the thread to end after the answer.
    for (int i = 0; i < 500 && t.threadId != 0; ++i) sys::Sleep(2);
    EXPECT_EQ(t.threadId, 0u);
    EXPECT_TRUE(t.lock.TryLock());
    t.lock.Unlock();
}

TEST_F(CrashBoxTest, StoppingAFailedServiceShowsItsBoxInsteadOfBlocking) {
    FailingService t;
    dialogs.Answers = {IDNO};
    ASSERT_TRUE(StartShowingReports(t));
    t.go = true;
    while (!t.failed) sys::Sleep(1);
    // Shows the waiting box and then waits for the thread, instead of blocking on a thread that is
    // itself waiting for an answer.
    StopAndWaitShowingReports(t);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    const auto& m = dialogs.Messages[0];
    EXPECT_EQ(m.Caption, "Oops");
    EXPECT_EQ(m.Flags, MB_YESNO | MB_ICONERROR);
    // No version text in the tracker; the passkey of the URL is masked.
    EXPECT_EQ(m.Text,
              "Oops! \nTracker Service: bad pass http://127.0.0.1/announce?(hidden)\n\n"
              "Press 'Yes' to send the bug to our support team. Thank you!");
    EXPECT_EQ(t.threadId, 0u);
    EXPECT_TRUE(t.lock.TryLock());
    t.lock.Unlock();
}

TEST_F(CrashBoxTest, ABodyThatFailsWhileStartWaitsForItsLockGetsItsBoxAfterwards) {
    FailingService t;
    // go is set before starting, so the body may fail while StartShowingReports is still waiting
    // for the lock. The report must still surface through later polling.
    t.go = true;
    dialogs.Answers = {IDNO};
    ASSERT_TRUE(StartShowingReports(t));
    // Up to 2000 one-millisecond rounds of showing pending reports.
    for (int i = 0; i < 2000 && dialogs.Messages.empty(); ++i) {
        ShowPendingCrashReports();
        sys::Sleep(1);
    }
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    StopAndWaitShowingReports(t);
    EXPECT_EQ(t.threadId, 0u);
}

TEST_F(CrashBoxTest, TheTimerShowsAWaitingReport) {
    WriteConfig(qtest::FreeLoopbackPort(), false, false);
    QTracker service;
    TfrmMain w(service);
    FailingService t;
    dialogs.Answers = {IDNO};
    ASSERT_TRUE(StartShowingReports(t));
    t.go = true;
    while (!t.failed) sys::Sleep(1);
    // Ticking the window's timer is enough to show the waiting report.
    for (int i = 0; i < 500 && dialogs.Messages.empty(); ++i) {
        w.tUpdaterTimer(w.tUpdater);
        sys::Sleep(2);
    }
    EXPECT_EQ(dialogs.Messages.size(), 1u);
    for (int i = 0; i < 500 && t.threadId != 0; ++i) sys::Sleep(2);
    EXPECT_EQ(t.threadId, 0u);
}

}  // namespace
