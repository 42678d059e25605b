// The about box: the program's name and version, a thank-you list and a link to the maker's
// page.
#pragma once
#include <string>

#include "platform/ui/uiextctrls.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uistdctrls.h"

// The maker's product page: the about box's link, the web site command and a new version.
constexpr const char* kProductPageUrl = "http://www.quorlavin.net/QV.htm";

class TfrmAbout : public TForm {
  public:
    explicit TfrmAbout(TComponent* AOwner);
    const char* ClassName() const override { return "TfrmAbout"; }

    TBevel* Bevel1;
    TLabel* Label2;
    TMemo* Memo1;
    TLabel* Label1;
    TButton* OKBtn;

    void FormCreate(TObject* Sender);
    // The link: opens the maker's product page.
    void Label1Click(TObject* Sender);
};

// Shows the about box under the caption "<application title> <version>".
void ShowAboutDialog(const std::string& version);
