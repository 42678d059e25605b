// A top-most question that answers no by itself when nobody reacts in time, counting the
// seconds down in its title bar.
#pragma once
#include <cstdint>
#include <string>

#include "platform/ui/uiforms.h"
#include "platform/ui/uistdctrls.h"

class TfrmAutoClose : public TForm {
  public:
    explicit TfrmAutoClose(TComponent* AOwner);
    const char* ClassName() const override { return "TfrmAutoClose"; }

    TLabel* Label1;
    TLabel* Label2;
    TButton* btGo;
    TButton* btCancel;
    TTimer* Timer1;

    // Ticks since the question was shown, the seconds it waits (0 or less: for ever) and the
    // caption the count is appended to.
    int32_t Elapsed = 0;
    int32_t Limit = 0;
    std::string BaseCaption;

    void FormCreate(TObject* Sender);
    // One second: the caption counts down; the tick after the last second answers Cancel.
    void Timer1Timer(TObject* Sender);
};

// The one question form, made on first use; null before.
extern TfrmAutoClose* frmAutoClose;

// Asks `message` under `caption`; true only when the user chose Go (or pressed Enter). With
// `seconds` above 0 the question answers no by itself after that many seconds. A call while
// the question is up returns false at once.
bool ShowAutoCloseDialog(const std::string& message, const std::string& caption, int32_t seconds);
