// The tracker's one window: the console memo, the status bar with the service state and its
// counts, the menu, the notification-area icon and the autostart entry.
#pragma once
#include <memory>
#include <string>

#include "components/qfolderdialog.h"
#include "components/qtrayicon.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uistdctrls.h"
#include "toolkit/stllist.h"

class QTracker;
class TUiProbe;

// The program's one service object, with its defaults until tracker.cfg is read.
QTracker& TrackerService();

class TfrmMain : public TForm {
  public:
    // Builds the window over `service`: reads tracker.cfg from the program folder, applies the
    // autostart setting and starts the service when auto start is set.
    explicit TfrmMain(QTracker& service);
    ~TfrmMain() override;
    const char* ClassName() const override { return "TfrmMain"; }

    TStatusBar* StatusBar1;
    TMemo* mmConsole;
    TMainMenu* MainMenu1;
    TMenuItem* File1;
    TMenuItem* Save1;
    TMenuItem* CopyConsole1;
    TMenuItem* SaveJobLog1;
    TMenuItem* ClearConsole1;
    TMenuItem* Quit1;
    TMenuItem* Operation1;
    TMenuItem* StartStop1;
    TMenuItem* RestartService1;
    TMenuItem* ConsoleOutput1;
    TMenuItem* DisplayStatus1;
    TMenuItem* Options1;
    TMenuItem* TrackerSettings1;
    TMenuItem* StayOnTop1;
    TMenuItem* Help1;
    TTimer* tUpdater;
    QTrayIcon* stTrayIcon;
    TSaveDialog* sDialog;
    QAutoRun* mAutoRun;

    // Whether minimising hides the window in the notification area. Without one (some
    // desktops have none) the window is only minimised, so that it can still be reached.
    void SetMinimizeToTray(bool on);

    // The program folder, ending in "/".
    const std::string& ProgramFolder() const { return FProgramFolder; }
    std::string TrackerConfigPath() const { return FProgramFolder + "tracker.cfg"; }
    // Whether the service thread runs; a busy lock counts as running.
    bool ServiceRunning();

    // A stop signal: the road of the window's close. An open options dialog is cancelled
    // first and the window closes on the next tick.
    void StopSignalled();

    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void StartStop1Click(TObject* Sender);
    void RestartService1Click(TObject* Sender);
    void tUpdaterTimer(TObject* Sender);
    void Save1Click(TObject* Sender);
    void CopyConsole1Click(TObject* Sender);
    void SaveJobLog1Click(TObject* Sender);
    void ClearConsole1Click(TObject* Sender);
    void Quit1Click(TObject* Sender);
    void ConsoleOutput1Click(TObject* Sender);
    void DisplayStatus1Click(TObject* Sender);
    void TrackerSettings1Click(TObject* Sender);
    void StayOnTop1Click(TObject* Sender);
    void mmConsoleContextPopup(TObject* Sender, TPoint MousePos, bool& Handled);
    void stTrayIconMinimize(TObject* Sender);
    void stTrayIconRestore(TObject* Sender);
    void stTrayIconMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

  private:
    TMenuItem* Item(TMenuItem* parent, const char* name, const char* caption,
                    void (TfrmMain::*handler)(TObject*));
    void Line(TMenuItem* parent);
    // The running state read under the lock (the caller holds it).
    bool RunningLocked() const;
    std::string ProbeStatus() const;

    QTracker& FService;
    std::string FProgramFolder;
    // The lines of mmConsole as the console log counts them.
    QStringList FConsole;
    // Test hook: the probe over a folder named by Q_TRACKER_PROBE, where each tick writes
    // status.txt (the tick's number, the three status texts and the console) and where a file
    // named "close" asks the window to close. Null in normal use.
    std::unique_ptr<TUiProbe> FProbe;
    bool FCloseAsked = false;
    bool FMinimizeToTray = true;
};
