// The automatic shut-down of the computer once every job is done: the countdown dialog and the
// power-off request that follows it.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/ui/uiforms.h"
#include "platform/ui/uiprogressbar.h"
#include "platform/ui/uistdctrls.h"

// The countdown: a text, a bar of the share that has passed, "&Shutdown" (Enter) and
// "&Cancel" (Esc); it stays above the other windows and closes by itself with OK once the time
// is up.
class TfrmShutdown : public TForm {
  public:
    explicit TfrmShutdown(TComponent* AOwner);
    const char* ClassName() const override { return "TfrmShutdown"; }

    TLabel* Label1;
    TProgressBar* ProgressBar1;
    TButton* Button1;
    TButton* Button2;
    TTimer* Timer1;

    // The seconds counted down, and the timer's ticks so far.
    int32_t TotalSeconds = 15;
    int32_t ElapsedTicks = 0;

    void FormCreate(TObject* Sender);
    // One second of the countdown; the tick after the last second closes the form with OK.
    void Timer1Timer(TObject* Sender);
};

// The countdown that is up, else null.
extern TfrmShutdown* frmShutdown;

// Counts down `seconds` (15 when 0 or less) and, unless the user cancels, shuts the computer
// down; a refused request is shown to the user. True when the shut-down was attempted; false
// on cancel and when a countdown is already up.
bool ShowShutdownDialog(int32_t seconds);

// Saves every file of the program (which keeps running) and asks the system to power off, in
// the ordinary way that lets other programs object. True when the request was accepted; else
// `error` holds the reason's number.
bool ShutdownComputer(int& error);

// The request to the system's power service: true when accepted, else false with an error
// number. Tests and the probe put a recorder here; the program's own goes to the service.
using TPowerOffRequest = std::function<bool(int& error)>;
void SetPowerOffRequest(TPowerOffRequest request);
// Saves the program's files before the power-off (the main window's, installed while it lives).
using TSaveBeforePowerOff = std::function<void()>;
void SetSaveBeforePowerOff(TSaveBeforePowerOff save);
