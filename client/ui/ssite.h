// Adding or editing a favourite site: its name, address and comment.
#pragma once
#include <string>

#include "platform/ui/uiforms.h"
#include "platform/ui/uistdctrls.h"

class TfrmSite : public TForm {
  public:
    explicit TfrmSite(TComponent* AOwner);
    const char* ClassName() const override { return "TfrmSite"; }

    TLabel* Label1;
    TEdit* edName;
    TLabel* Label2;
    TEdit* edUrl;
    TLabel* Label3;
    TMemo* mmComment;
    TButton* Button1;
    TButton* Button2;

    void FormCreate(TObject* Sender);
};

// The kept form, made on first use; null before.
extern TfrmSite* frmSite;

// Shows the three texts for editing. On OK each is written back without blanks and control
// characters at either end, and the result is true only when the name and the address are both
// left non-empty. Cancel, or a call while the dialog is open (which brings it to the front),
// returns false and leaves the texts as they were.
bool ShowSiteDialog(std::string& name, std::string& url, std::string& comment);
