// The tracker's options dialog: every setting of the service in one modal form.
#pragma once
#include <string>

#include "components/qfolderdialog.h"
#include "platform/ui/uistdctrls.h"

class QTracker;

// The number a whole text spells (blanks around it allowed, an optional sign), or `fallback`
// when it spells none or one outside 32 bits.
int32_t StrToIntDef(const std::string& text, int32_t fallback);
// The text without the blanks and control characters around it.
std::string TrimText(const std::string& text);

class TfrmOption : public TForm {
  public:
    // The dialog edits `service` and writes tracker.cfg to `configPath` on OK.
    TfrmOption(TComponent* AOwner, QTracker& service);
    const char* ClassName() const override { return "TfrmOption"; }

    std::string ConfigPath;

    TGroupBox* gbTracker;
    TEdit* edAddress;
    TEdit* edPort;
    TEdit* edInterval;
    TEdit* edAnnounce;
    TLabel* lbAnnounce;
    TEdit* edQuery;
    TLabel* lbQuery;
    TGroupBox* gbBackup;
    TEdit* edBackup;
    TButton* Button1;
    TEdit* edBackupInterval;
    TCheckBox* cbDisableBackup;
    TGroupBox* gbConnection;
    TEdit* edSocket;
    TEdit* edExpired;
    TEdit* edMaxGive;
    TGroupBox* gbMisc;
    TCheckBox* cbAutoRun;
    TCheckBox* cbAutoStart;
    TButton* Button2;
    TButton* Button3;
    QFolderDialog* mFolder;

    bool LoadFromTracker();
    bool SaveToTracker();
    void UpdateUrls();
    void edAddressChange(TObject* Sender);
    void Button1Click(TObject* Sender);

  private:
    QTracker& FService;
    TGroupBox* Group(const char* name, const char* caption, int top, int height);
    TEdit* Edit(TWinControl* parent, const char* name, const char* text, int left, int top,
                int width);
    TLabel* Label(TWinControl* parent, const char* caption, int left, int top, int width);
};

// Opens the dialog (created on first use and kept) over the settings of `service`; on OK the
// settings are stored, the listener is closed for a new bind and tracker.cfg is written to
// `configPath`. False at once when the dialog is already open.
bool ShowTrackerOptionDialog(QTracker& service, const std::string& configPath);
// The dialog when it has been created, else null.
TfrmOption* TrackerOptionDialog();
// Frees the dialog (at the end of the program).
void FreeTrackerOptionDialog();
