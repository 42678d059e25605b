/*
 * Runs the shut-down countdown and the power-off request that follows it. ShowShutdownDialog
 * builds a new form on each call, publishes it in frmShutdown while it is modal, and deletes it
 * afterwards. The form's one-second timer advances the tick count, updates the bar and the text,
 * and ends the modal loop with OK. ShutdownComputer first calls the installed save callback and
 * then the installed power-off request. Both callbacks come from the two setters, and without a
 * request the call fails with ENOSYS.
 */
#include "client/ui/sshut.h"

#include <cerrno>
#include <cstdio>

#include "client/core/msgtable.h"
#include "client/core/qclientcore.h"
#include "client/ui/formlanguage.h"
#include "platform/ui/uidialogs.h"

TfrmShutdown* frmShutdown = nullptr;

namespace {

// Stays empty until SetPowerOffRequest is called.
TPowerOffRequest gPowerOff;

TSaveBeforePowerOff& SaveBeforePowerOff() {
    static TSaveBeforePowerOff save;
    return save;
}

std::string PromptText(int32_t seconds) {
    char text[256];
    // The message is a format that takes one int, the seconds left; longer output is cut to 255
    // characters.
    std::snprintf(text, sizeof(text), MessageText(miShutdownPrompt), int(seconds));
    return text;
}

TButton* AddButton(TfrmShutdown* form, const char* name, const char* caption, int left,
                   int modalResult) {
    auto* b = new TButton(form);
    b->Name = name;
    b->SetParent(form);
    b->SetCaption(caption);
    // All buttons share one row, 96 by 28; only the left edge differs.
    b->SetBounds(left, 82, 96, 28);
    b->ModalResult = modalResult;
    return b;
}

}  // namespace

TfrmShutdown::TfrmShutdown(TComponent* AOwner) : TForm(AOwner) {
    Name = "frmShutdown";
    SetCaption("Shutdown Computer");
    BorderStyle = bsSingle;
    StayOnTop = true;
    Position = poScreenCenter;
    Font.Name = "Verdana";
    Font.Size = 8;
    SetBounds(0, 0, 330, 122);

    Label1 = new TLabel(this);
    Label1->Name = "Label1";
    Label1->SetParent(this);
    Label1->SetBounds(12, 14, 306, 18);
    Label1->SetCaption("Label1");
    ProgressBar1 = new TProgressBar(this);
    ProgressBar1->Name = "ProgressBar1";
    ProgressBar1->SetParent(this);
    ProgressBar1->SetBounds(12, 44, 306, 18);
    ProgressBar1->SetRange(0, 100);
    ProgressBar1->Smooth = true;
    Button1 = AddButton(this, "Button1", "&Shutdown", 58, mrOk);
    Button1->Default = true;
    Button2 = AddButton(this, "Button2", "&Cancel", 176, mrCancel);
    Button2->Cancel = true;
    Timer1 = new TTimer(this);
    Timer1->Name = "Timer1";
    Timer1->SetInterval(1000);
    Timer1->SetOnTimer([this](TObject* s) { Timer1Timer(s); });
    OnCreate = [this](TObject* s) { FormCreate(s); };
    FinishCreate();
}

void TfrmShutdown::FormCreate(TObject*) {
    ApplyLanguageToForm(this);
}

void TfrmShutdown::Timer1Timer(TObject*) {
    // With TotalSeconds 15, ticks 1 to 14 show 14 to 1 seconds and a bar of 6 to 93 percent. Tick
    // 15 shows 100 percent, and tick 16 sets OK. Multiplying before dividing keeps the integer
    // percentage from dropping to 0.
    ++ElapsedTicks;
    if (ElapsedTicks > TotalSeconds) SetModalResult(mrOk);
    ProgressBar1->SetPosition(ElapsedTicks >= TotalSeconds ? 100
                                                           : ElapsedTicks * 100 / TotalSeconds);
    Label1->SetCaption(PromptText(TotalSeconds - ElapsedTicks));
    // Above every other window, also one that asked to stay on top after it.
    BringToFront();
}

bool ShowShutdownDialog(int32_t seconds) {
    // The periodic timer keeps firing while the countdown is up; its calls end here.
    if (frmShutdown && frmShutdown->Modal() && frmShutdown->Timer1->Enabled()) return false;
    auto* form = new TfrmShutdown(nullptr);
    frmShutdown = form;
    // Zero or negative values fall back to kShutdownCountdown.
    form->TotalSeconds = seconds > 0 ? seconds : kShutdownCountdown;
    form->Label1->SetCaption(PromptText(form->TotalSeconds));
    int result = form->ShowModal();
    // Cleared before the delete, so the check at the top never sees a freed form.
    frmShutdown = nullptr;
    delete form;
    if (result != mrOk) return false;
    int error = 0;
    // A refused request is reported in a message box, but the function still returns true because
    // the shut-down was attempted.
    if (!ShutdownComputer(error)) {
        char text[96];
        std::snprintf(text, sizeof(text), "Can't shutdown computer, Error Code: %d", error);
        MessageBox(nullptr, text, Application()->Title, MB_OK);
    }
    return true;
}

bool ShutdownComputer(int& error) {
    // The program's own files first: the power-off ends it without asking it again.
    if (SaveBeforePowerOff()) SaveBeforePowerOff()();
    // Reset after the save, so the callback cannot leave a value in error.
    error = 0;
    if (!gPowerOff) {
        error = ENOSYS;
        return false;
    }
    // Passes on the request's own result and error number.
    return gPowerOff(error);
}

void SetSaveBeforePowerOff(TSaveBeforePowerOff save) {
    SaveBeforePowerOff() = std::move(save);
}

void SetPowerOffRequest(TPowerOffRequest request) {
    gPowerOff = std::move(request);
}
