/*
 * Builds the about box in code with fixed pixel bounds: a framed thank-you list, a clickable link
 * to the product page and an OK button. ShowAboutDialog makes a fresh form on each call, sets its
 * caption and shows it modally.
 */
#include "client/ui/sabout.h"

#include <memory>

#include "client/ui/formlanguage.h"
#include "platform/ui/uishell.h"

// Fixed layout: a 330 x 260 dialog whose bevel frames the heading and the read-only memo, the link
// below it, and the OK button near the bottom.
TfrmAbout::TfrmAbout(TComponent* AOwner) : TForm(AOwner) {
    Name = "frmAbout";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    Font.Name = "Verdana";
    Font.Size = 8;
    SetBounds(0, 0, 330, 260);

    Bevel1 = new TBevel(this);
    Bevel1->Name = "Bevel1";
    Bevel1->SetParent(this);
    Bevel1->Shape = bsFrame;
    Bevel1->SetBounds(8, 8, 306, 170);
    Label2 = new TLabel(this);
    Label2->Name = "Label2";
    Label2->SetParent(this);
    Label2->SetCaption("&Great thanks to:");
    Label2->SetBounds(16, 16, 290, 16);
    Memo1 = new TMemo(this);
    Memo1->Name = "Memo1";
    Memo1->SetParent(this);
    Memo1->ReadOnly = true;
    Memo1->SetColor(clBtnFace);
    Memo1->SetBounds(16, 36, 290, 134);
    Memo1->Lines.SetText(
        "Everyone who reported a fault or sent a translation.\n"
        "The testers of every early build.\n"
        "The authors of the libraries and tools this program is built with.\n");
    Label1 = new TLabel(this);
    Label1->Name = "Label1";
    Label1->SetParent(this);
    Label1->SetCaption(kProductPageUrl);
    Label1->SetBounds(16, 190, 290, 16);
    Label1->Font.Color = clGreen;
    Label1->Font.Style = fsUnderline;
    Label1->Cursor = crHandPoint;
    // The link is styled as one: green, underlined, with a hand cursor, and opens the page on
    // click.
    Label1->OnClick = [this](TObject* s) { Label1Click(s); };
    OKBtn = new TButton(this);
    OKBtn->Name = "OKBtn";
    OKBtn->SetParent(this);
    OKBtn->SetCaption("&OK");
    OKBtn->SetBounds(122, 218, 86, 26);
    // mrOk ends the modal loop; Default lets Enter press it.
    OKBtn->ModalResult = mrOk;
    OKBtn->Default = true;
    // The handler is set after every control exists, so the language pass in FormCreate can reach
    // them all.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    FinishCreate();
}

void TfrmAbout::FormCreate(TObject*) {
    ApplyLanguageToForm(this);
}

void TfrmAbout::Label1Click(TObject*) {
    // A page that cannot be opened is no error the user can act on.
    ShellOpen(kProductPageUrl);
}

void ShowAboutDialog(const std::string& version) {
    // No owner: the unique_ptr frees the form when the modal call returns.
    auto form = std::make_unique<TfrmAbout>(nullptr);
    // The caption is the title, a space, then the version; e.g. version "2.0" gives "<title> 2.0".
    form->SetCaption(Application()->Title + " " + version);
    form->ShowModal();
}
