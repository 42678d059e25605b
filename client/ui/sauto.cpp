/*
 * A single question form that is made on first use and reused for each later question.
 * ShowAutoCloseDialog fills its texts, resets the count, starts the one-second timer and shows it
 * modally. Each tick appends the seconds left to the caption and answers Cancel once the limit has
 * passed. The timer is stopped again when the modal call returns.
 */
#include "client/ui/sauto.h"

#include "client/ui/formlanguage.h"
#include "platform/ui/uigraphics.h"
#include "toolkit/qutility.h"

TfrmAutoClose* frmAutoClose = nullptr;

namespace {

// Both buttons sit on one row at y 84, each 88 x 26, and return their modal result when pressed.
TButton* AddButton(TfrmAutoClose* form, const char* name, const char* caption, int left,
                   int modalResult) {
    auto* b = new TButton(form);
    b->Name = name;
    b->SetParent(form);
    b->SetCaption(caption);
    b->SetBounds(left, 84, 88, 26);
    b->ModalResult = modalResult;
    return b;
}

}  // namespace

TfrmAutoClose::TfrmAutoClose(TComponent* AOwner) : TForm(AOwner) {
    Name = "frmAutoClose";
    BorderStyle = bsSingle;
    StayOnTop = true;
    Position = poScreenCenter;
    Font.Name = "Verdana";
    Font.Size = 8;
    SetBounds(0, 0, 360, 122);

    Label1 = new TLabel(this);
    Label1->Name = "Label1";
    Label1->SetParent(this);
    Label1->SetBounds(12, 12, 336, 36);
    Label1->AutoSize = false;
    Label1->Alignment = DT_LEFT | DT_WORDBREAK;
    Label2 = new TLabel(this);
    Label2->Name = "Label2";
    Label2->SetParent(this);
    Label2->SetBounds(12, 56, 336, 16);
    Label2->Font.Color = clRed;
    btGo = AddButton(this, "btGo", "&Go", 82, mrOk);
    btGo->Default = true;
    // No cancel button: Esc must not answer a question that is meant to wait for a choice.
    btCancel = AddButton(this, "btCancel", "&Cancel", 190, mrCancel);
    Timer1 = new TTimer(this);
    Timer1->Name = "Timer1";
    Timer1->SetEnabled(false);
    // Interval of 1000 ms, so Elapsed counts whole seconds.
    Timer1->SetInterval(1000);
    Timer1->SetOnTimer([this](TObject* s) { Timer1Timer(s); });
    OnCreate = [this](TObject* s) { FormCreate(s); };
    FinishCreate();
}

void TfrmAutoClose::FormCreate(TObject*) {
    ApplyLanguageToForm(this);
}

void TfrmAutoClose::Timer1Timer(TObject*) {
    // Elapsed still grows when Limit is 0 or less, but nothing else happens then: the question
    // waits for ever.
    ++Elapsed;
    if (Limit <= 0) return;
    // With Limit 3, ticks 1 to 3 show "( 2 )", "( 1 )" and "( 0 )", and tick 4 answers Cancel, so
    // the question stays up about four seconds.
    if (Elapsed > Limit) {
        SetModalResult(mrCancel);
        return;
    }
    SetCaption(BaseCaption + " ( " + std::to_string(Limit - Elapsed) + " )");
}

bool ShowAutoCloseDialog(const std::string& message, const std::string& caption, int32_t seconds) {
    if (!frmAutoClose) frmAutoClose = new TfrmAutoClose(nullptr);
    TfrmAutoClose* form = frmAutoClose;
    // Guard against a second question while one is open: it returns false at once.
    if (form->Visible() || form->Modal()) return false;
    // The red line shows the program's long version text.
    form->Label2->SetCaption(FormatVersionLong());
    form->Label1->SetCaption(message);
    form->SetCaption(caption);
    form->BaseCaption = caption;
    // The count is reset before the timer starts, so a new question never inherits ticks from the
    // last one.
    form->Elapsed = 0;
    form->Limit = seconds;
    form->Timer1->SetEnabled(true);
    const int result = form->ShowModal();
    // Stopped after the modal call, so no tick runs between questions.
    form->Timer1->SetEnabled(false);
    // Cancel, a time-out and any other close all return false.
    return result == mrOk;
}
