/*
 * Builds the tracker's window and drives the service from the user-interface thread. Any lock on
 * the shared QTracker is taken with LockShowingReports, and each stop or start goes through the
 * crash-box helpers, so a failing service thread's report is shown instead of deadlocking the
 * window. Each tick of tUpdater shows queued reports, reads the running state and counts (without
 * waiting when the lock is busy), copies new console-log lines into the memo and ticks the probe.
 */
#include "tracker/ui/mainfrm.h"

#include "platform/probe/uiprobe.h"
#include "platform/sys/sysfile.h"
#include "tracker/core/consolelog.h"
#include "tracker/core/qtracker.h"
#include "tracker/ui/crashbox.h"
#include "tracker/ui/soption.h"

namespace {

// More new lines than this in one tick replace the memo's text at once instead.
constexpr int32_t kConsoleAppendLines = 16;

}  // namespace

// A function-local static: built on first call and destroyed at program exit, after main has
// deleted the window.
QTracker& TrackerService() {
    static QTracker service;
    return service;
}

TfrmMain::TfrmMain(QTracker& service) : TForm(nullptr), FService(service) {
    Name = "frmMain";
    SetCaption("QVTracker");
    SetBounds(0, 0, 560, 380);

    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = "MainMenu1";
    TMenuItem* root = MainMenu1->Items();
    File1 = Item(root, "File1", "&File", nullptr);
    Save1 = Item(File1, "Save1", "&Save Peer Info", &TfrmMain::Save1Click);
    Line(File1);
    CopyConsole1 = Item(File1, "CopyConsole1", "Copy Selected", &TfrmMain::CopyConsole1Click);
    SaveJobLog1 = Item(File1, "SaveJobLog1", "Save &Console", &TfrmMain::SaveJobLog1Click);
    ClearConsole1 = Item(File1, "ClearConsole1", "Clear Console", &TfrmMain::ClearConsole1Click);
    Line(File1);
    Quit1 = Item(File1, "Quit1", "&Quit", &TfrmMain::Quit1Click);
    Operation1 = Item(root, "Operation1", "&Service", nullptr);
    StartStop1 = Item(Operation1, "StartStop1", "&Start Service", &TfrmMain::StartStop1Click);
    Line(Operation1);
    RestartService1 =
        Item(Operation1, "RestartService1", "Restart Service", &TfrmMain::RestartService1Click);
    Line(Operation1);
    ConsoleOutput1 =
        Item(Operation1, "ConsoleOutput1", "Console Output", &TfrmMain::ConsoleOutput1Click);
    ConsoleOutput1->SetChecked(true);
    Line(Operation1);
    DisplayStatus1 =
        Item(Operation1, "DisplayStatus1", "&Display Status", &TfrmMain::DisplayStatus1Click);
    Options1 = Item(root, "Options1", "&Options", nullptr);
    TrackerSettings1 =
        Item(Options1, "TrackerSettings1", "Tracker Options", &TfrmMain::TrackerSettings1Click);
    Line(Options1);
    StayOnTop1 = Item(Options1, "StayOnTop1", "Stay On Top", &TfrmMain::StayOnTop1Click);
    Help1 = Item(root, "Help1", "&Help", nullptr);
    Menu = MainMenu1;

    StatusBar1 = new TStatusBar(this);
    StatusBar1->Name = "StatusBar1";
    StatusBar1->SetParent(this);
    StatusBar1->SetHeight(22);
    // Four panels: the first three carry the state, jobs and clients texts that tUpdaterTimer and
    // ProbeStatus use.
    for (int w : {80, 120, 120, 50}) StatusBar1->Panels.Add()->SetWidth(w);

    mmConsole = new TMemo(this);
    mmConsole->Name = "mmConsole";
    mmConsole->SetParent(this);
    mmConsole->Align = alClient;
    mmConsole->ReadOnly = true;
    mmConsole->WordWrap = false;
    mmConsole->SetColor(clDefault);
    mmConsole->Font.Name = "Tahoma";
    mmConsole->Font.SetHeight(-11);
    mmConsole->Font.Color = clWindow;
    // Setting Handled suppresses the memo's default popup menu.
    mmConsole->OnContextPopup = [this](TObject* s, TPoint p, bool& h) {
        mmConsoleContextPopup(s, p, h);
    };

    tUpdater = new TTimer(this);
    tUpdater->Name = "tUpdater";
    tUpdater->SetInterval(1025);
    tUpdater->OnTimer = [this](TObject* s) { tUpdaterTimer(s); };

    stTrayIcon = new QTrayIcon(this);
    stTrayIcon->Name = "stTrayIcon";
    stTrayIcon->SetHint("QVTracker");
    stTrayIcon->RestoreOn = imNone;
    stTrayIcon->SetVisible(true);
    stTrayIcon->OnMinimize = [this](TObject* s) { stTrayIconMinimize(s); };
    stTrayIcon->OnRestore = [this](TObject* s) { stTrayIconRestore(s); };
    stTrayIcon->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        stTrayIconMouseUp(s, b, sh, x, y);
    };

    sDialog = new TSaveDialog(this);
    sDialog->Name = "sDialog";
    sDialog->DefaultExt = "log";
    sDialog->Filter = "Console Log|*.log|All Files|*.*";
    sDialog->Options = ofOverwritePrompt;

    mAutoRun = new QAutoRun(this);
    mAutoRun->Name = "mAutoRun";
    // main passes only the program name to the toolkit, so this "/start" argument changes nothing
    // when the entry launches the program.
    mAutoRun->Params = "/start";
    mAutoRun->Title = "QVTracker";

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    // Loading applies mAutoRun's stored state (off), which removes a stale entry.
    FinishCreate();
}

TfrmMain::~TfrmMain() {
    // The probe goes first, because its status callback reads the status bar and memo through this
    // window.
    FProbe.reset();
    FreeTrackerOptionDialog();
    // The timer and the tray icon go before the fields their handlers use.
    DestroyComponents();
}

TMenuItem* TfrmMain::Item(TMenuItem* parent, const char* name, const char* caption,
                          void (TfrmMain::*handler)(TObject*)) {
    auto* item = new TMenuItem(this);
    item->Name = name;
    item->SetCaption(caption);
    // Submenu headers pass a null handler and get no OnClick.
    if (handler) item->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
    parent->Add(item);
    return item;
}

void TfrmMain::Line(TMenuItem* parent) {
    auto* item = new TMenuItem(this);
    item->SetCaption("-");
    parent->Add(item);
}

// Sets SavePath before LoadConfig, under the service lock, because the service object is shared
// with its thread.
void TfrmMain::FormCreate(TObject*) {
    FProgramFolder = sys::ProgramFolder();
    // The probe ticks with the window's own timer, so that each status.txt shows one tick's
    // texts and console.
    FProbe = TUiProbe::FromEnvironment(this, "Q_TRACKER_PROBE", false);
    if (FProbe) FProbe->OwnStatus = [this] { return ProbeStatus(); };
    {
        LockShowingReports(FService.lock);
        FService.SavePath = QString(std::string_view(FProgramFolder + "stdata/"));
        FService.LoadConfig(TrackerConfigPath().c_str());
        FService.lock.Unlock();
    }
    mAutoRun->SetEnabled(FService.AutoRun != 0);
    // Goes through the menu handler so that the Start/Stop caption matches the result.
    if (FService.AutoStart) StartStop1Click(StartStop1);
}

bool TfrmMain::RunningLocked() const {
    return FService.threadId != 0 && FService.running;
}

// A lock held by the service counts as running, so the user-interface thread never blocks here.
bool TfrmMain::ServiceRunning() {
    if (!FService.lock.TryLock()) return true;
    bool running = RunningLocked();
    FService.lock.Unlock();
    return running;
}

// The caption is read back from the real state after the toggle, so a start that failed or a body
// that ended at once leaves "&Start Service".
void TfrmMain::StartStop1Click(TObject*) {
    if (ServiceRunning())
        StopAndWaitShowingReports(FService);
    else
        StartShowingReports(FService);
    LockShowingReports(FService.lock);
    bool running = RunningLocked();
    FService.lock.Unlock();
    StartStop1->SetCaption(running ? "&Stop Service" : "&Start Service");
}

// With no thread running, the stop returns at once and this is a plain start.
void TfrmMain::RestartService1Click(TObject*) {
    StopAndWaitShowingReports(FService);
    StartShowingReports(FService);
}

void TfrmMain::StopSignalled() {
    TfrmOption* option = TrackerOptionDialog();
    // With the modal options dialog open, the close waits: the dialog is cancelled and
    // tUpdaterTimer closes the window once it is no longer modal.
    if (option && option->Modal()) {
        option->SetModalResult(mrCancel);
        FCloseAsked = true;
        return;
    }
    Close();
}

void TfrmMain::tUpdaterTimer(TObject*) {
    if (FCloseAsked) {
        TfrmOption* option = TrackerOptionDialog();
        if (!option || !option->Modal()) {
            FCloseAsked = false;
            Close();
            return;
        }
    }
    ShowPendingCrashReports();
    // The counts are first read without the lock, so a busy lock still shows the last published
    // numbers, and running stays true as in ServiceRunning.
    int32_t jobs = FService.JobCount;
    int32_t peers = FService.PeerCount;
    bool running = true;
    if (FService.lock.TryLock()) {
        running = RunningLocked();
        jobs = FService.JobCount;
        peers = FService.PeerCount;
        FService.lock.Unlock();
    }
    // A service that cannot open its port is not running for the clients that want it.
    bool listening = FService.Listening;
    // Example: running but not listening shows " Listen Failed"; a count of zero leaves its panel
    // empty.
    StatusBar1->Panels[0]->SetText(!running    ? " Stopped"
                                   : listening ? " Running"
                                               : " Listen Failed");
    StatusBar1->Panels[1]->SetText(jobs ? " Jobs: " + std::to_string(jobs) : std::string());
    StatusBar1->Panels[2]->SetText(peers ? " Clients: " + std::to_string(peers) : std::string());

    int32_t before = FConsole.Count();
    int32_t added = 0;
    if (FlushConsole(FConsole, &added) && added > 0) {
        // A few lines are appended one by one; more, or any that pushed old lines out, go in
        // one update of the whole memo, so that a busy service costs one update a tick.
        if (FConsole.Count() == before + added && mmConsole->Lines.Count() == before &&
            added <= kConsoleAppendLines) {
            for (int32_t i = before; i < FConsole.Count(); ++i)
                mmConsole->Append(FConsole.Get(i)->Str());
        } else {
            mmConsole->Lines.Clear();
            for (int32_t i = 0; i < FConsole.Count(); ++i)
                mmConsole->Lines.Add(FConsole.Get(i)->Str());
            mmConsole->LinesChanged();
        }
    }
    // Ticked after the status bar and memo are updated, so the probe sees this tick's texts.
    if (FProbe) FProbe->Tick();
}

std::string TfrmMain::ProbeStatus() const {
    std::string text;
    // Only the first three panels go into the probe text, each followed by "|".
    for (int i = 0; i < 3; ++i) text += StatusBar1->Panels[i]->Text() + "|";
    text += "\n";
    return text + mmConsole->Lines.Text();
}

void TfrmMain::Save1Click(TObject*) {
    LockShowingReports(FService.lock);
    // Sets every job's mark under the service lock; no file is written here.
    FService.MarkAllJobs(true);
    FService.lock.Unlock();
}

void TfrmMain::CopyConsole1Click(TObject*) {
    Clipboard()->SetAsText(mmConsole->SelText());
}

void TfrmMain::SaveJobLog1Click(TObject*) {
    if (sDialog->Execute()) mmConsole->Lines.SaveToFile(sDialog->FileName);
}

// Both are cleared together, so the next tick finds the memo and FConsole at the same count and
// can append.
void TfrmMain::ClearConsole1Click(TObject*) {
    mmConsole->Clear();
    FConsole.Clear();
}

void TfrmMain::Quit1Click(TObject*) {
    Close();
}

void TfrmMain::ConsoleOutput1Click(TObject*) {
    SetConsoleOutput(!ConsoleOutput());
    // The check mark is read back from the console state rather than toggled on its own.
    ConsoleOutput1->SetChecked(ConsoleOutput());
}

void TfrmMain::DisplayStatus1Click(TObject*) {
    LockShowingReports(FService.lock);
    FService.ShowStatus();
    FService.lock.Unlock();
}

void TfrmMain::TrackerSettings1Click(TObject*) {
    if (ShowTrackerOptionDialog(FService, TrackerConfigPath()))
        mAutoRun->SetEnabled(FService.AutoRun != 0);
}

void TfrmMain::StayOnTop1Click(TObject*) {
    StayOnTop1->SetChecked(!StayOnTop1->Checked());
    SetStayOnTop(StayOnTop1->Checked());
}

void TfrmMain::mmConsoleContextPopup(TObject*, TPoint, bool& Handled) {
    Handled = true;
}

void TfrmMain::SetMinimizeToTray(bool on) {
    FMinimizeToTray = on;
    // Only when on does the minimise handler hide the window.
    stTrayIcon->Hide = on;
}

void TfrmMain::stTrayIconMinimize(TObject*) {
    if (FMinimizeToTray) Hide();
}

void TfrmMain::stTrayIconRestore(TObject*) {
    Show();
    TfrmOption* option = TrackerOptionDialog();
    // The options dialog is raised too, so it is not left behind the restored window.
    if (option && (option->Visible() || option->Modal())) option->BringToFront();
}

// RestoreOn is imNone, so a left click restores the window here only while it is hidden.
void TfrmMain::stTrayIconMouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
    if (Button == mbLeft && !Visible()) stTrayIcon->Restore(stTrayIcon);
}

void TfrmMain::FormClose(TObject*, TCloseAction&) {
    // The service thread has ended before tracker.cfg is written, and the write still takes the
    // lock.
    StopAndWaitShowingReports(FService);
    LockShowingReports(FService.lock);
    FService.SaveConfig(TrackerConfigPath().c_str());
    FService.lock.Unlock();
}
