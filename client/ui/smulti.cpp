/*
 * A dialog that lists found links as checkable report rows (comment, URL, refer) and, after OK,
 * hands each checked row to an installed callback that adds it as a job. One kept form is reused;
 * while it is open, a second call gets a temporary form that is freed when that call ends. A
 * header click stores the column in SortColumn and sorts, and the compare handler orders rows by
 * that column's text, ignoring ASCII case.
 */
#include "client/ui/smulti.h"

#include <memory>

#include "client/ui/formlanguage.h"

TfrmAddMulti* frmAddMulti = nullptr;

namespace {

TAddJobRoad& AddJobRoad() {
    // A function-local static made on first use; while it holds no function, no job is added.
    static TAddJobRoad road;
    return road;
}

}  // namespace

void SetAddMultiJobRoad(TAddJobRoad road) {
    // Replaces the road; an empty function turns adding off.
    AddJobRoad() = std::move(road);
}

namespace {

TButton* AddButton(TfrmAddMulti* form, const char* name, const char* caption, int left,
                   int modalResult) {
    auto* b = new TButton(form);
    b->Name = name;
    b->SetParent(form);
    b->SetCaption(caption);
    // All buttons share one row at y 296; with mrNone the three selection buttons leave the form
    // open.
    b->SetBounds(left, 296, 96, 26);
    b->ModalResult = modalResult;
    return b;
}

// ASCII letters without regard to case, every other byte as it is.
int CompareIgnoringCase(const std::string& a, const std::string& b) {
    // Compares over the common length: "abc" against "ABD" gives -1 at the third byte. When one is
    // a prefix of the other, the shorter sorts first, so "ab" comes before "abc".
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string ColumnText(const TListItem* item, int column) {
    // Column 0 is the caption and column k is sub-item k-1, or empty when the row has fewer
    // sub-items.
    if (column <= 0) return item->Caption();
    return column - 1 < item->SubItems().Count() ? item->SubItems().Strings(column - 1)
                                                 : std::string();
}

}  // namespace

TfrmAddMulti::TfrmAddMulti(TComponent* AOwner) : TForm(AOwner) {
    Name = "frmAddMulti";
    SetCaption("Add Multi Jobs");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    Font.Name = "Verdana";
    Font.Size = 8;
    SetBounds(0, 0, 640, 336);

    Label1 = new TLabel(this);
    Label1->Name = "Label1";
    Label1->SetParent(this);
    Label1->SetCaption("Note: Only selected links will be added to job list.");
    Label1->SetBounds(8, 8, 620, 16);
    lvUrls = new TListView(this);
    lvUrls->Name = "lvUrls";
    lvUrls->SetParent(this);
    lvUrls->SetBounds(8, 28, 620, 258);
    lvUrls->ViewStyle = vsReport;
    lvUrls->Checkboxes = true;
    lvUrls->GridLines = true;
    lvUrls->MultiSelect = true;
    lvUrls->RowSelect = true;
    lvUrls->HideSelection = false;
    lvUrls->Columns = {{"Comment", 120}, {"URL", 250}, {"Refer", 250}};
    lvUrls->OnColumnClick = [this](TObject* s, TListColumn* c) { lvUrlsColumnClick(s, c); };
    lvUrls->OnCompare = [this](TObject* s, TListItem* a, TListItem* b, int d, int& r) {
        lvUrlsCompare(s, a, b, d, r);
    };
    Button3 = AddButton(this, "Button3", "Select All", 8, mrNone);
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };
    Button4 = AddButton(this, "Button4", "Deselect All", 110, mrNone);
    Button4->OnClick = [this](TObject* s) { Button4Click(s); };
    Button5 = AddButton(this, "Button5", "Invert", 212, mrNone);
    Button5->OnClick = [this](TObject* s) { Button5Click(s); };
    Button1 = AddButton(this, "Button1", "&OK", 430, mrOk);
    Button1->Default = true;
    Button2 = AddButton(this, "Button2", "&Cancel", 532, mrCancel);
    Button2->Cancel = true;
    OnCreate = [this](TObject* s) { FormCreate(s); };
    FinishCreate();
}

void TfrmAddMulti::FormCreate(TObject*) {
    ApplyLanguageToForm(this);
}

void TfrmAddMulti::Button3Click(TObject*) {
    for (int i = 0; i < lvUrls->Items.Count(); ++i) lvUrls->Items[i]->SetChecked(true);
}

void TfrmAddMulti::Button4Click(TObject*) {
    for (int i = 0; i < lvUrls->Items.Count(); ++i) lvUrls->Items[i]->SetChecked(false);
}

void TfrmAddMulti::Button5Click(TObject*) {
    for (int i = 0; i < lvUrls->Items.Count(); ++i) {
        TListItem* row = lvUrls->Items[i];
        row->SetChecked(!row->Checked());
    }
}

void TfrmAddMulti::lvUrlsColumnClick(TObject*, TListColumn* Column) {
    // The column's index is its offset in the Columns array: Comment 0, URL 1, Refer 2.
    SortColumn = int32_t(Column - lvUrls->Columns.data());
    lvUrls->AlphaSort();
}

void TfrmAddMulti::lvUrlsCompare(TObject*, TListItem* Item1, TListItem* Item2, int, int& Compare) {
    // Always ascending; the data and direction argument is not used.
    Compare = CompareIgnoringCase(ColumnText(Item1, SortColumn), ColumnText(Item2, SortColumn));
}

TfrmAddMulti* GetAddMultiForm() {
    // When the kept form is open, the caller gets a new form it must free; ShowAddMultiDialog
    // tells the two apart by comparing with frmAddMulti.
    if (!frmAddMulti) frmAddMulti = new TfrmAddMulti(nullptr);
    if (frmAddMulti->Visible() || frmAddMulti->Modal()) {
        frmAddMulti->BringToFront();
        return new TfrmAddMulti(nullptr);
    }
    return frmAddMulti;
}

bool ShowAddMultiDialog(QStringList& list) {
    TfrmAddMulti* form = GetAddMultiForm();
    // A second form made while the kept one is open lives for this call only.
    std::unique_ptr<TfrmAddMulti> temporary(form == frmAddMulti ? nullptr : form);
    TListView* view = form->lvUrls;
    // Clears rows left from an earlier use.
    view->Items.Clear();
    view->Items.BeginUpdate();
    // Groups of three: text i is the comment, i+1 the refer and i+2 the URL. The URL is added
    // first so the sub-items match the URL and Refer columns. Six texts give two rows, and so do
    // seven or eight.
    for (int32_t i = 0; i + 2 < list.Count(); i += 3) {
        TListItem* row = view->Items.Add();
        row->SetCaption(list.Get(i)->Str());
        row->SubItems().Add(list.Get(i + 2)->Str());
        row->SubItems().Add(list.Get(i + 1)->Str());
    }
    view->Items.EndUpdate();
    const bool accepted = form->ShowModal() == mrOk;
    if (accepted && AddJobRoad()) {
        // The rows are read before any job is added: adding may show dialogs of its own.
        struct Link {
            std::string url, comment, refer;
        };
        std::vector<Link> links;
        for (int i = 0; i < view->Items.Count(); ++i) {
            TListItem* row = view->Items[i];
            if (!row->Checked()) continue;
            // Sub-item 0 is the URL and 1 the refer; both are trimmed, the comment is not.
            links.push_back({Trim(row->SubItems().Strings(0)), row->Caption(),
                             Trim(row->SubItems().Strings(1))});
        }
        for (const Link& l : links)
            AddJobRoad()(QString(std::string_view(l.url)), QString(std::string_view(l.comment)),
                         QString(std::string_view(l.refer)));
    }
    // Rows are cleared whether or not the dialog was accepted, so the kept form holds no links
    // between calls.
    view->Items.Clear();
    return accepted;
}
