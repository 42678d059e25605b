/*
 * A job-comment dialog: a memo across the top with OK and Cancel below. ShowCommentDialog makes a
 * fresh form on each call, loads the comment into the memo and, on OK, writes the trimmed memo
 * text back.
 */
#include "client/ui/scomment.h"

#include <memory>

#include "client/ui/formlanguage.h"

TfrmComment::TfrmComment(TComponent* AOwner) : TForm(AOwner) {
    Name = "frmComment";
    SetCaption("Job Comment");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    Font.Name = "MS Sans Serif";
    Font.Size = 8;
    SetBounds(0, 0, 400, 220);

    mmComment = new TMemo(this);
    mmComment->Name = "mmComment";
    mmComment->SetParent(this);
    mmComment->Align = alTop;
    mmComment->SetBounds(0, 0, 400, 160);
    Button1 = new TButton(this);
    Button1->Name = "Button1";
    Button1->SetParent(this);
    Button1->SetCaption("&OK");
    Button1->SetBounds(208, 170, 86, 26);
    Button1->ModalResult = mrOk;
    Button1->Default = true;
    Button2 = new TButton(this);
    Button2->Name = "Button2";
    Button2->SetParent(this);
    Button2->SetCaption("&Cancel");
    Button2->SetBounds(302, 170, 86, 26);
    Button2->ModalResult = mrCancel;
    Button2->Cancel = true;
    OnCreate = [this](TObject* s) { FormCreate(s); };
    FinishCreate();
    // Lays out the top-aligned memo once all controls exist.
    AlignControls();
}

void TfrmComment::FormCreate(TObject*) {
    ApplyLanguageToForm(this);
}

bool ShowCommentDialog(std::string& comment) {
    // The form belongs to the unique_ptr and is freed on every return, so no state carries between
    // calls.
    auto form = std::make_unique<TfrmComment>(nullptr);
    form->mmComment->Lines.SetText(comment);
    form->mmComment->LinesChanged();
    if (form->ShowModal() != mrOk) return false;
    comment = Trim(form->mmComment->Lines.Text());
    return true;
}
