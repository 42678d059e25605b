/*
 * Builds the favourite-site dialog in code and runs it. The constructor lays out three labelled
 * fields and OK and Cancel buttons at fixed pixel positions, and sets the form's OnCreate handler,
 * which applies the language, before FinishCreate. ShowSiteDialog reuses one global form across
 * calls: it loads the caller's strings, shows the form modally and copies trimmed text back only
 * on OK.
 */
#include "client/ui/ssite.h"

#include "client/ui/formlanguage.h"

TfrmSite* frmSite = nullptr;

namespace {

TLabel* AddLabel(TfrmSite* form, const char* name, const char* caption, int top) {
    auto* l = new TLabel(form);
    l->Name = name;
    l->SetParent(form);
    l->SetCaption(caption);
    // The label sits 4 px below its row's top so its text lines up with the 22 px edit that starts
    // at the same top.
    l->SetBounds(12, top + 4, 90, 16);
    return l;
}

TEdit* AddEdit(TfrmSite* form, const char* name, int top) {
    auto* e = new TEdit(form);
    e->Name = name;
    e->SetParent(form);
    e->SetBounds(104, top, 280, 22);
    return e;
}

TButton* AddButton(TfrmSite* form, const char* name, const char* caption, int left,
                   int modalResult) {
    auto* b = new TButton(form);
    b->Name = name;
    b->SetParent(form);
    b->SetCaption(caption);
    // Every button shares top 176, so the row ends at 202, inside the form's 216 px height.
    b->SetBounds(left, 176, 86, 26);
    // This result closes the modal loop, so ShowModal returns mrOk only through the OK button.
    b->ModalResult = modalResult;
    return b;
}

}  // namespace

TfrmSite::TfrmSite(TComponent* AOwner) : TForm(AOwner) {
    Name = "frmSite";
    SetCaption("Favour Site");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    Font.Name = "Verdana";
    Font.Size = 8;
    SetBounds(0, 0, 400, 216);

    Label1 = AddLabel(this, "Label1", "Site &Name:", 12);
    edName = AddEdit(this, "edName", 12);
    Label2 = AddLabel(this, "Label2", "Site &URL:", 42);
    edUrl = AddEdit(this, "edUrl", 42);
    Label3 = AddLabel(this, "Label3", "Co&mment:", 72);
    mmComment = new TMemo(this);
    mmComment->Name = "mmComment";
    mmComment->SetParent(this);
    mmComment->SetBounds(104, 72, 280, 92);
    Button1 = AddButton(this, "Button1", "&OK", 204, mrOk);
    Button1->Default = true;
    Button2 = AddButton(this, "Button2", "&Cancel", 298, mrCancel);
    Button2->Cancel = true;
    OnCreate = [this](TObject* s) { FormCreate(s); };
    FinishCreate();
}

void TfrmSite::FormCreate(TObject*) {
    ApplyLanguageToForm(this);
}

bool ShowSiteDialog(std::string& name, std::string& url, std::string& comment) {
    // A call while the form is already showing leaves all three strings untouched and returns
    // false.
    if (frmSite && (frmSite->Visible() || frmSite->Modal())) {
        frmSite->BringToFront();
        return false;
    }
    if (!frmSite) frmSite = new TfrmSite(nullptr);
    frmSite->edName->SetText(name);
    frmSite->edUrl->SetText(url);
    frmSite->mmComment->Lines.SetText(comment);
    frmSite->mmComment->LinesChanged();
    if (frmSite->ShowModal() != mrOk) return false;
    name = Trim(frmSite->edName->Text());
    url = Trim(frmSite->edUrl->Text());
    comment = Trim(frmSite->mmComment->Lines.Text());
    // The strings are written back even when the result is false; for example, a URL of "   "
    // becomes "" and makes the result false.
    return !name.empty() && !url.empty();
}
