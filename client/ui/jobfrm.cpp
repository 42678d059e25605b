/*
 * Builds and runs the dialog that creates or edits a download job. ShowJobDialog reuses a single
 * shared form, or makes a temporary second one while the first is modal. It resets the form's
 * per-show state, fills the tracker rows, category combo, folder list and fields from the entry,
 * then shows it modally. On OK, btOKClick checks the source and the folder, then SaveToJob,
 * ImportTorrentFile and ApplyExtraTrackers write the result into the entry. For a running job, the
 * limits and trackers are also pushed through its thread's shared block. The host set through
 * SetJobDialogHost supplies categories, options, trackers and paths; without one, those steps do
 * nothing.
 */
#include "client/ui/jobfrm.h"

#include <algorithm>
#include <memory>

#include "client/core/msgtable.h"
#include "client/core/qclientcore.h"
#include "client/core/qimport.h"
#include "client/core/qjobsource.h"
#include "client/ui/formlanguage.h"
#include "client/ui/formparts.h"
#include "client/ui/sbrowse.h"
#include "engine/qappoption.h"
#include "engine/qengineoptions.h"
#include "engine/qitemtag.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysfile.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uitreeview.h"
#include "storage/qannounce.h"
#include "toolkit/qfile.h"
#include "toolkit/stllist.h"

namespace {

// Each helper that needs the host tests this pointer first.
TJobDialogHost* gHost = nullptr;
// Created on first use by GetJobForm and freed only by FreeJobForm.
TfrmJob* gJobForm = nullptr;

constexpr const char* kApplicationName = "Quorlavin";
// The clipboard is cut to 1023 bytes before it is checked.
constexpr size_t kClipboardLimit = 1023;
// The interval given to every tracker that StoreTrackerList adds to the program's list.
constexpr int32_t kTrackerInterval = 480;

QString ToQ(const std::string& s) {
    return QString(std::string_view(s));
}

// For example, "/data" becomes "/data/". An empty text stays empty, so a blank Rename field is not
// turned into "/".
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The memo's lines as one text, a line break between two lines.
std::string MemoText(const TMemo* memo) {
    std::string text;
    for (int i = 0; i < memo->Lines.Count(); ++i) {
        if (i > 0) text += '\n';
        text += memo->Lines.Strings(i);
    }
    return text;
}

void SetMemoText(TMemo* memo, const std::string& text) {
    memo->Lines.SetText(text);
    memo->LinesChanged();
}

TTreeView* CategoryTree() {
    return gHost ? gHost->CategoryTree() : nullptr;
}

std::string DefaultFolder() {
    return gHost ? gHost->DefaultFolder().Str() : std::string();
}

// False with no entry or no host, so a new job always has every control enabled.
bool Running(const QItemTagEx* entry) {
    return entry && gHost && gHost->JobRunning(entry);
}

// The first page shown and the focus given to the field at fault.
void StayOnField(TfrmJob* form, TWinControl* field) {
    form->pcMain->SetActivePage(form->TabSheet1);
    form->ActiveControl = field;
    field->SetFocus();
}

// When neither Manual nor Schedule is checked, Immediately is assumed; this matches the
// constructor's default.
QJobType RadioType(const TfrmJob* form) {
    if (form->rbManual->Checked()) return jtManual;
    return form->rbSchedule->Checked() ? jtScheduled : jtImmediately;
}

// The up-down positions into a job's limits (the rest of the words stay).
void ReadLimits(const TfrmJob* form, QJobControl& c) {
    c.MaxDownload = form->udDownloader->Position();
    c.MaxUpload = form->udUploader->Position();
    c.DownloadSpeed = form->udDownloadSpeed->Position();
    c.UploadSpeed = form->udUploadSpeed->Position();
    c.UploadRatio = form->udRatio->Position();
    c.CacheSize = form->udCachePiece->Position();
    c.ReseedTime = form->udSeed->Position();
    c.Reseed = form->cbReseed->Checked();
}

// The first sub-item of a tracker row, trimmed: its URL.
std::string RowUrl(const TListItem* row) {
    return row->SubItems().Count() > 0 ? Trim(row->SubItems().Strings(0)) : std::string();
}

}  // namespace

// ---- the host ----

bool TJobDialogHost::HasMonitoredExtension(const std::string& text) {
    // Passes the text together with the program's monitored extensions to the free function of the
    // same name.
    return ::HasMonitoredExtension(text, AppOptions().MonitorExt.Str());
}

void SetJobDialogHost(TJobDialogHost* host) {
    gHost = host;
}

TJobDialogHost* JobDialogHost() {
    return gHost;
}

// ---- shared helpers ----

void GetClipboardText(std::string& text) {
    text.clear();
    // A failed read leaves the text empty rather than partly filled.
    if (!ClipboardService().GetText(text)) text.clear();
    // For example, a 2000-byte text is first cut to 1023 bytes and then cut again at its first
    // zero byte.
    if (text.size() > kClipboardLimit) text.resize(kClipboardLimit);
    // The text ends at its first zero byte, as a C string would.
    text.resize(std::string_view(text.c_str()).size());
}

std::string GetCategoryPath(TTreeNode* node) {
    // A null node stands for the program's own root category.
    if (!node) return kApplicationName;
    std::string path = node->Text();
    // Adds each ancestor's text in front, joined with dots; "Music" under "Media" gives
    // "Media.Music".
    for (TTreeNode* up = node->Parent(); up; up = up->Parent()) path = up->Text() + "." + path;
    return path;
}

std::string GetCategoryPathByIndex(int index) {
    TTreeView* tree = CategoryTree();
    // Index 0, and any index outside the tree, both give the program name rather than the first
    // node's path.
    if (!tree || index <= 0 || index >= tree->Items.Count()) return kApplicationName;
    return GetCategoryPath(tree->Items.Item(index));
}

std::string GetCategoryFolder(TTreeNode* node) {
    // A node's Data points to its folder text; a null pointer or an empty text means the host's
    // default folder.
    const auto* folder = node ? static_cast<const QString*>(node->Data) : nullptr;
    if (!folder || folder->IsEmpty()) return DefaultFolder();
    return folder->Str();
}

int FindCategoryIndex(const std::string& path) {
    TTreeView* tree = CategoryTree();
    // Returns 0, the first item, for an empty path, for no tree, or when no path matches.
    if (!tree || path.empty()) return 0;
    for (int i = 0; i < tree->Items.Count(); ++i)
        if (GetCategoryPathByIndex(i) == path) return i;
    return 0;
}

TTreeNode* FindCategoryNode(const std::string& path) {
    TTreeView* tree = CategoryTree();
    if (!tree) return nullptr;
    // Unlike FindCategoryIndex, this compares every node's own path, including the first one's,
    // and falls back to the first node.
    if (!path.empty())
        for (int i = 0; i < tree->Items.Count(); ++i)
            if (GetCategoryPath(tree->Items.Item(i)) == path) return tree->Items.Item(i);
    return tree->Items.GetFirstNode();
}

// ---- the form ----

TfrmJob::TfrmJob(TComponent* AOwner) : TForm(AOwner) {
    Name = "frmJob";
    SetCaption("Add New Job");
    BorderStyle = bsDialog;
    SetBounds(0, 0, 640, 600);

    // Two sheets: the job's fields, and the extra trackers.
    pcMain = new TPageControl(this);
    pcMain->Name = "pcMain";
    pcMain->SetParent(this);
    pcMain->SetBounds(6, 6, 628, 544);
    TabSheet1 = new TTabSheet(this);
    TabSheet1->Name = "TabSheet1";
    TabSheet1->SetCaption("General Settings");
    TabSheet1->SetPageControl(pcMain);
    TabSheet2 = new TTabSheet(this);
    TabSheet2->Name = "TabSheet2";
    TabSheet2->SetCaption("Additional Tracker");
    TabSheet2->SetPageControl(pcMain);
    pcMain->SetActivePage(TabSheet1);

    // Rows of 34 pixels: the toolkit's edits and spin buttons are taller than the classic ones.
    constexpr int kRow = 34;
    constexpr int kField = 90;    // where the fields of the first rows begin
    constexpr int kRight = 330;   // the second column of counts
    constexpr int kNumber = 186;  // a count's edit, from the first column
    // 330 + 166 = 496: the edit position for a count in the second column.
    constexpr int kRightNumber = kRight + 166;
    TWinControl* g = TabSheet1;
    int y = 10;
    // Labels sit 6 pixels lower than their row so that they line up with the 28-pixel edits.
    Label1 = AddLabel(g, "Label1", "Torrent:", 8, y + 6, 80);
    edTorrent = AddEdit(g, "edTorrent", kField, y, 370);
    btBrowseTorrent = AddButton(g, "btBrowseTorrent", "Browse", 466, y, 86);
    y += kRow;
    Label2 = AddLabel(g, "Label2", "Refer:", 8, y + 6, 80);
    edRefer = AddEdit(g, "edRefer", kField, y, 462);
    y += kRow;
    Label3 = AddLabel(g, "Label3", "Category:", 8, y + 6, 80);
    cbCategory = new TComboBoxEx(this);
    cbCategory->Name = "cbCategory";
    cbCategory->SetParent(g);
    cbCategory->SetBounds(kField, y, 370, 28);
    cbCategory->Style = csExDropDownList;
    btEditCategory = AddButton(g, "btEditCategory", "Edit", 466, y, 86);
    y += kRow;
    Label4 = AddLabel(g, "Label4", "Save To:", 8, y + 6, 80);
    cbSaveTo = new TComboBox(this);
    cbSaveTo->Name = "cbSaveTo";
    cbSaveTo->SetParent(g);
    cbSaveTo->SetBounds(kField, y, 370, 28);
    cbSaveTo->Style = csDropDown;
    cbSaveTo->SetText("/");
    btBrowsePath = AddButton(g, "btBrowsePath", "Browse", 466, y, 86);
    y += kRow;
    Label5 = AddLabel(g, "Label5", "Rename:", 8, y + 6, 80);
    edRename = AddEdit(g, "edRename", kField, y, 462);

    // An extra 8 pixels separate the text fields from the counts.
    y += kRow + 8;
    // A count: its label, its edit and the up-down bound to the edit.
    auto count = [&](TLabel*& label, const char* labelName, const char* caption, int left,
                     int labelWidth, int editLeft, TEdit*& edit, const char* editName,
                     TUpDown*& upDown, const char* upDownName, int min, int max, int position) {
        label = AddLabel(g, labelName, caption, left, y + 6, labelWidth);
        edit = AddEdit(g, editName, editLeft, y, 54);
        upDown = AddUpDown(g, upDownName, edit, min, max, position);
    };
    // Each count has its own range and starting position; here the downloader count runs from 1 to
    // 128 and starts at 8.
    count(Label6, "Label6", "Downloader Count:", 8, 140, 8 + kNumber, Edit3, "Edit3", udDownloader,
          "udDownloader", 1, 128, 8);
    count(Label7, "Label7", "Uploader Count:", kRight, 128, kRightNumber, Edit2, "Edit2",
          udUploader, "udUploader", 1, 128, 6);
    y += kRow;
    count(Label8, "Label8", "Max Download Speed (k/s):", 8, 140, 8 + kNumber, Edit5, "Edit5",
          udDownloadSpeed, "udDownloadSpeed", 1, 10240, 100);
    count(Label9, "Label9", "Max Upload Speed (k/s):", kRight, 128, kRightNumber, Edit6, "Edit6",
          udUploadSpeed, "udUploadSpeed", 1, 10240, 100);
    y += kRow;
    count(Label11, "Label11", "Max cache pieces:", 8, 140, 8 + kNumber, Edit9, "Edit9",
          udCachePiece, "udCachePiece", 1, 1024, 60);
    y += kRow;
    // The long ratio label takes 420 pixels, so its edit is placed in the second column's edit
    // position.
    count(Label10, "Label10", "Choke the Peer When Upload/Download Ratio Reach:", 8, 420,
          kRightNumber, Edit8, "Edit8", udRatio, "udRatio", 2, 10240, 5);
    y += kRow;
    cbReseed = new TCheckBox(this);
    cbReseed->Name = "cbReseed";
    cbReseed->SetParent(g);
    cbReseed->SetBounds(8, y + 2, 420, 26);
    cbReseed->SetCaption("After download finished, turn to be a seed for (hours):");
    cbReseed->SetChecked(true);
    Edit1 = AddEdit(g, "Edit1", kRightNumber, y, 54);
    // The seed hours use Edit1 and run from 1 to 1024, starting at 12.
    udSeed = AddUpDown(g, "udSeed", Edit1, 1, 1024, 12);
    y += kRow;
    cbAllocate = new TCheckBox(this);
    cbAllocate->Name = "cbAllocate";
    cbAllocate->SetParent(g);
    cbAllocate->SetBounds(8, y + 2, 420, 26);
    cbAllocate->SetCaption("Allocate disk space before downloading.");

    y += kRow;
    GroupBox1 = new TGroupBox(this);
    GroupBox1->Name = "GroupBox1";
    GroupBox1->SetParent(g);
    GroupBox1->SetBounds(8, y, 544, 52);
    GroupBox1->SetCaption("Job Type:");
    // Each radio button is owned by the form but placed inside the group box, which keeps the
    // three together as one choice.
    auto radio = [this](const char* name, const char* caption, int left) {
        auto* r = new TRadioButton(this);
        r->Name = name;
        r->SetParent(GroupBox1);
        r->SetBounds(left, 20, 160, 26);
        r->SetCaption(caption);
        return r;
    };
    rbManual = radio("rbManual", "&Manual", 12);
    rbImmediately = radio("rbImmediately", "&Immediately", 190);
    rbSchedule = radio("rbSchedule", "&Schedule", 368);
    // Immediately is the starting choice, matching RadioType's fallback.
    rbImmediately->SetChecked(true);
    // Moves past the 52-pixel group box, plus a gap.
    y += 60;
    Label12 = AddLabel(g, "Label12", "Comment:", 8, y + 4, 80);
    mmComment = new TMemo(this);
    mmComment->Name = "mmComment";
    mmComment->SetParent(g);
    mmComment->SetBounds(kField, y, 462, 44);

    TWinControl* t = TabSheet2;
    Label14 = AddLabel(
        t, "Label14",
        "Select Additional Tracker(s) for the job (only checked tracker(s) will be added):", 8, 8,
        544);
    lvTracker = new TListView(this);
    lvTracker->Name = "lvTracker";
    lvTracker->SetParent(t);
    lvTracker->SetBounds(8, 30, 544, 340);
    lvTracker->ViewStyle = vsReport;
    lvTracker->Checkboxes = true;
    lvTracker->GridLines = true;
    lvTracker->MultiSelect = true;
    // Rows can only be changed through edTrackerName, edTracker and the Add, Replace and Delete
    // buttons.
    lvTracker->ReadOnly = true;
    lvTracker->RowSelect = true;
    lvTracker->Columns = {{"Name", 140}, {"Tracker", 380}};
    edTrackerName = AddEdit(t, "edTrackerName", 8, 380, 150);
    // Sample texts that show the expected form of a name and an announce address.
    edTrackerName->SetText("EXAMPLE");
    edTracker = AddEdit(t, "edTracker", 164, 380, 388);
    edTracker->SetText("http://tracker.example:6969/announce");
    Button1 = AddButton(t, "Button1", "Add", 8, 418, 100);
    Button2 = AddButton(t, "Button2", "Replace", 114, 418, 100);
    Button3 = AddButton(t, "Button3", "Delete", 220, 418, 100);
    Button4 = AddButton(t, "Button4", "Select All Tracker", 8, 456, 176);
    Button5 = AddButton(t, "Button5", "Invert Selection", 190, 456, 176);
    Button6 = AddButton(t, "Button6", "Deselect All Tracker", 372, 456, 180);

    btDefault = AddButton(this, "btDefault", "Save As Default", 6, 560, 140);
    btOK = AddButton(this, "btOK", "&OK", 458, 560, 84);
    btOK->Default = true;
    btCancel = AddButton(this, "btCancel", "&Cancel", 550, 560, 84);
    // Only Cancel closes the dialog by itself; OK sets mrOk in btOKClick, and only after its
    // checks pass.
    btCancel->ModalResult = mrCancel;
    btCancel->Cancel = true;

    oDialog = new TOpenDialog(this);
    oDialog->Name = "oDialog";
    oDialog->DefaultExt = "torrent";
    oDialog->Filter = "BitTorrent|*.torrent|All Files|*.*";

    // Each event is routed to the member handler of the same name.
    btOK->OnClick = [this](TObject* s) { btOKClick(s); };
    btDefault->OnClick = [this](TObject* s) { btDefaultClick(s); };
    btBrowseTorrent->OnClick = [this](TObject* s) { btBrowseTorrentClick(s); };
    btBrowsePath->OnClick = [this](TObject* s) { btBrowsePathClick(s); };
    btEditCategory->OnClick = [this](TObject* s) { btEditCategoryClick(s); };
    cbCategory->OnClick = [this](TObject* s) { cbCategoryClick(s); };
    pcMain->OnChange = [this](TObject* s) { pcMainChange(s); };
    lvTracker->OnSelectItem = [this](TObject* s, TListItem* i, bool sel) {
        lvTrackerSelectItem(s, i, sel);
    };
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };
    Button4->OnClick = [this](TObject* s) { Button4Click(s); };
    Button5->OnClick = [this](TObject* s) { Button5Click(s); };
    Button6->OnClick = [this](TObject* s) { Button6Click(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    FinishCreate();
}

TLabel* TfrmJob::AddLabel(TWinControl* parent, const char* name, const char* caption, int left,
                          int top, int width) {
    // The fixed heights are labels 16, edits 28 and buttons 30 pixels.
    return PlaceCaptioned<TLabel>(this, parent, name, caption, left, top, width, 16);
}

TEdit* TfrmJob::AddEdit(TWinControl* parent, const char* name, int left, int top, int width) {
    return PlaceControl<TEdit>(this, parent, name, left, top, width, 28);
}

TButton* TfrmJob::AddButton(TWinControl* parent, const char* name, const char* caption, int left,
                            int top, int width) {
    return PlaceCaptioned<TButton>(this, parent, name, caption, left, top, width, 30);
}

TUpDown* TfrmJob::AddUpDown(TWinControl* parent, const char* name, TEdit* edit, int min, int max,
                            int position) {
    auto* u = new TUpDown(this);
    u->Name = name;
    u->SetParent(parent);
    // Placed 2 pixels to the right of its edit, with the edit's top and height.
    u->SetBounds(edit->Left() + edit->Width() + 2, edit->Top(), 64, edit->Height());
    u->Thousands = false;
    u->Wrap = false;
    u->SetMin(min);
    u->SetMax(max);
    u->SetAssociate(edit);
    // The position is set after the range and the associated edit, so the edit shows the starting
    // value.
    u->SetPosition(position);
    return u;
}

void TfrmJob::FormCreate(TObject* Sender) {
    ApplyLanguageToForm(this);
    // The row painter is taken from the host at creation, so a form created without a host never
    // gets one.
    if (gHost) lvTracker->OnCustomDrawItem = gHost->RowPainter();
}

void TfrmJob::btOKClick(TObject* Sender) {
    // Runs before any check, so tracker edits are kept even when a later check keeps the dialog
    // open.
    StoreTrackerList(this);
    const std::string torrent = Trim(edTorrent->Text());
    if (torrent.empty()) {
        StayOnField(this, edTorrent);
        return;
    }
    // A torrent file that does not parse would only become a job that fails; one that the
    // running job already holds is not read again. So would a text that is neither a file nor an
    // address that a job fetches: its job would retry a fetch that cannot succeed for an hour.
    CheckedTorrent.clear();
    CheckedInfoHash.Clear();
    // A disabled source field means a running job, and its source is not checked again.
    if (edTorrent->Enabled()) {
        const QJobSource source = SortJobSource(torrent, SourceFolder);
        // The entry's own source, which already has a stored copy, passes even when JobCanTake
        // refuses it.
        if (!JobCanTake(source) && torrent != KeptSource) {
            MessageBox(this, JobSourceRefusal(torrent, source.Kind), Application()->Title,
                       MB_OK | MB_ICONERROR);
            StayOnField(this, edTorrent);
            return;
        }
        if (source.Kind == jsoFile) {
            QTorrentFileCheck check = CheckTorrentFile(source.Path.c_str());
            if (!check.Parses) {
                // Each unparsable path is recorded only once. ShowJobDialog hands the list to its
                // caller.
                if (std::find(UnparsableTorrents.begin(), UnparsableTorrents.end(), source.Path) ==
                    UnparsableTorrents.end())
                    UnparsableTorrents.push_back(source.Path);
                MessageBox(this, torrent + "\n\nThe torrent could not be parsed.",
                           Application()->Title, MB_OK | MB_ICONERROR);
                StayOnField(this, edTorrent);
                return;
            }
            // Kept so that ShowJobDialog can reuse the hash instead of reading the file again.
            CheckedTorrent = source.Path;
            CheckedInfoHash = std::move(check.InfoHash);
        }
    }
    const std::string folder = Trim(cbSaveTo->Text());
    // An empty folder, or one that cannot be made, keeps the dialog open on the folder field.
    if (folder.empty() || !ForceFolder(WithSlash(folder).c_str(), true)) {
        StayOnField(this, cbSaveTo);
        return;
    }
    SetModalResult(mrOk);
}

void TfrmJob::pcMainChange(TObject* Sender) {
    // Any page change counts. ApplyExtraTrackers replaces a job's trackers only when this is set,
    // so a job whose tracker page was never opened keeps its list.
    TrackerPageShown = true;
}

void TfrmJob::cbCategoryClick(TObject* Sender) {
    const int index = cbCategory->ItemIndex();
    // Guards against no selection and against a stale index.
    if (index < 0 || index >= cbCategory->ItemCount()) return;
    // A category without a folder stands for the default one; an empty folder text empties the
    // field.
    const auto* folder = static_cast<const QString*>(cbCategory->ComboItem(index).Data);
    cbSaveTo->SetText(folder ? folder->Str() : DefaultFolder());
}

void TfrmJob::btDefaultClick(TObject* Sender) {
    if (!gHost) return;
    // Writes straight into the host's default job options; nothing is saved to disk here.
    QJobOption& o = gHost->AppOptions().FOption;
    std::string folder = Trim(cbSaveTo->Text());
    // A folder that cannot be created is cleared here, so that the check below keeps the old
    // SaveTo.
    if (!folder.empty() && !ForceFolder(WithSlash(folder).c_str(), true)) folder.clear();
    o.Category = ToQ(GetCategoryPathByIndex(cbCategory->ItemIndex()));
    // A folder that cannot be made keeps the default one.
    if (!folder.empty()) o.SaveTo = ToQ(folder);
    o.Type = RadioType(this);
    ReadLimits(this, o.Control);
    o.Control.Allocate = cbAllocate->Checked();
    // Both are made to end in "/"; an empty Rename stays empty.
    o.SaveTo = ToQ(WithSlash(o.SaveTo.Str()));
    o.Rename = ToQ(WithSlash(o.Rename.Str()));
    // Clamps the limits just read from the up-downs into their allowed ranges.
    o.Control.ForceRange();
}

void TfrmJob::btBrowseTorrentClick(TObject* Sender) {
    if (oDialog->Execute()) edTorrent->SetText(oDialog->FileName);
}

void TfrmJob::btBrowsePathClick(TObject* Sender) {
    std::string folder = Trim(cbSaveTo->Text());
    // A cancelled dialog or an empty choice leaves the field untouched.
    if (!BrowseForFolder(this, folder, MessageText(miSELECTFOLDER)) || folder.empty()) return;
    folder = WithSlash(folder);
    cbSaveTo->SetText(folder);
    if (gHost) gHost->AddRecentPath(ToQ(folder));
}

void TfrmJob::btEditCategoryClick(TObject* Sender) {
    // After an edit, the combo is rebuilt and the first item is selected, because the previous
    // index may no longer exist.
    if (!ShowCategoryEditor()) return;
    FillCategoryCombo(this, true);
    cbCategory->SetItemIndex(0);
}

void TfrmJob::lvTrackerSelectItem(TObject* Sender, TListItem* Item, bool Selected) {
    // Only a newly selected row fills the edits; deselecting one changes nothing.
    if (!Item || !Selected) return;
    edTrackerName->SetText(Trim(Item->Caption()));
    edTracker->SetText(Item->SubItems().Count() > 0 ? Item->SubItems().Strings(0) : std::string());
}

void TfrmJob::Button1Click(TObject* Sender) {
    const std::string url = Trim(edTracker->Text());
    // A row needs a URL; its name may be empty.
    if (url.empty()) return;
    TListItem* row = lvTracker->Items.Add();
    row->SetCaption(Trim(edTrackerName->Text()));
    row->SubItems().Add(url);
    TrackerListChanged = true;
}

void TfrmJob::Button2Click(TObject* Sender) {
    // Acts on the single row that Selected returns, even when several are selected.
    TListItem* row = lvTracker->Selected();
    const std::string url = Trim(edTracker->Text());
    if (!row || url.empty()) return;
    row->SetCaption(Trim(edTrackerName->Text()));
    if (row->SubItems().Count() > 0)
        row->SubItems().SetString(0, url);
    else
        row->SubItems().Add(url);
    TrackerListChanged = true;
}

void TfrmJob::Button3Click(TObject* Sender) {
    TListItems& rows = lvTracker->Items;
    bool deleted = false;
    // Removes every selected row between BeginUpdate and EndUpdate, so the list is redrawn once at
    // the end.
    rows.BeginUpdate();
    // Goes from the last row down, so a deletion never shifts rows still to be checked; with rows
    // 1 and 2 selected, row 2 goes first, then row 1.
    for (int i = rows.Count(); i-- > 0;)
        if (rows[i]->Selected()) {
            rows.Delete(i);
            deleted = true;
        }
    rows.EndUpdate();
    if (deleted) TrackerListChanged = true;
}

namespace {

// The check marks of every tracker row: the job's choice, not the program's list.
void MarkTrackerRows(TfrmJob* form, int how) {
    // how > 0 checks every row, how == 0 unchecks every row, and how < 0 inverts each row.
    TListItems& rows = form->lvTracker->Items;
    for (int i = 0; i < rows.Count(); ++i)
        rows[i]->SetChecked(how < 0 ? !rows[i]->Checked() : how > 0);
}

}  // namespace

void TfrmJob::Button4Click(TObject* Sender) {
    MarkTrackerRows(this, 1);
}

void TfrmJob::Button5Click(TObject* Sender) {
    MarkTrackerRows(this, -1);
}

void TfrmJob::Button6Click(TObject* Sender) {
    MarkTrackerRows(this, 0);
}

// ---- filling and write-back ----

bool LoadFromJob(TfrmJob* form, QItemTagEx* entry) {
    // With no entry, a temporary entry built from the default options fills the form; it is freed
    // on return, and the call always returns true.
    if (!entry) {
        // A new job: the default options, and the clipboard's link when it names a torrent.
        std::string clip;
        GetClipboardText(clip);
        // The clipboard is kept only when the host says it names a monitored extension; otherwise
        // the new job starts without a source.
        if (!gHost || !gHost->HasMonitoredExtension(clip)) clip.clear();
        const QString source = ToQ(clip);
        std::unique_ptr<QItemTagEx> temp(
            QClientCore::NewJobEntry(gHost ? &gHost->AppOptions() : nullptr, source, QString(),
                                     IsHttpUrl(clip) ? source : QString()));
        return LoadFromJob(form, temp.get());
    }
    const QJobOption& o = entry->Option;
    form->edTorrent->SetText(entry->Torrent.Str());
    form->edRefer->SetText(o.Refer.Str());
    // An unknown category falls back to index 0.
    form->cbCategory->SetItemIndex(FindCategoryIndex(o.Category.Str()));
    form->cbSaveTo->SetText(o.SaveTo.Str());
    form->edRename->SetText(o.Rename.Str());
    SetMemoText(form->mmComment, o.Comment.Str());
    if (o.Type == jtManual)
        form->rbManual->SetChecked(true);
    else if (o.Type == jtScheduled)
        form->rbSchedule->SetChecked(true);
    else
        form->rbImmediately->SetChecked(true);
    // The entry keeps the clamped limits even when the user then cancels.
    entry->Option.Control.ForceRange();
    const QJobControl& c = entry->Option.Control;
    form->udDownloader->SetPosition(c.MaxDownload);
    form->udUploader->SetPosition(c.MaxUpload);
    form->udDownloadSpeed->SetPosition(c.DownloadSpeed);
    form->udUploadSpeed->SetPosition(c.UploadSpeed);
    form->udCachePiece->SetPosition(c.CacheSize);
    form->udRatio->SetPosition(c.UploadRatio);
    form->udSeed->SetPosition(c.ReseedTime);
    form->cbReseed->SetChecked(c.Reseed);
    form->cbAllocate->SetChecked(c.Allocate);
    return true;
}

bool SaveToJob(TfrmJob* form, QItemTagEx* entry) {
    // False leaves the entry unchanged when there is no entry or no source text.
    if (!entry) return false;
    const std::string torrent = Trim(form->edTorrent->Text());
    if (torrent.empty()) return false;
    QJobOption& o = entry->Option;
    // A running job keeps its source, folders, category, type and allocation.
    if (!Running(entry)) {
        const std::string category = GetCategoryPathByIndex(form->cbCategory->ItemIndex());
        const std::string folder = Trim(form->cbSaveTo->Text());
        // A failed move keeps the job's folder, so that the job looks for its data where it is.
        const bool moved = !gHost || gHost->MoveJobFiles(entry, ToQ(category), ToQ(folder), true);
        // A file keeps the path that names it from any folder; anything else is fetched.
        const QJobSource source = SortJobSource(torrent, form->SourceFolder);
        entry->Torrent = ToQ(source.Kind == jsoFile ? source.Path : torrent);
        // Anything that is not a file is marked as a link.
        entry->IsLink = source.Kind != jsoFile;
        o.Refer = ToQ(Trim(form->edRefer->Text()));
        o.Category = ToQ(category);
        if (moved) o.SaveTo = ToQ(folder);
        o.Rename = ToQ(Trim(form->edRename->Text()));
        o.Type = RadioType(form);
        o.Control.Allocate = form->cbAllocate->Checked();
    }
    o.Comment = ToQ(MemoText(form->mmComment));
    ReadLimits(form, o.Control);
    // The retry count and delay come from the engine on every save, not from the dialog.
    o.Control.ErrorRetry = Engine().ErrorRetry;
    o.Control.ErrorDelay = Engine().ErrorDelay;
    // The stored folders end in "/", whether or not they were just changed.
    o.SaveTo = ToQ(WithSlash(o.SaveTo.Str()));
    o.Rename = ToQ(WithSlash(o.Rename.Str()));
    o.Control.ForceRange();
    // For a running job, the new limits are copied into its thread's shared block, and
    // LimitsChanged is set to 1 after the copy.
    if (entry->Thread) {
        QJobSharedAccess shared = entry->Thread->Shared();
        shared->Limits = o.Control;
        shared->LimitsChanged = 1;
    }
    return true;
}

void FillTrackerList(TfrmJob* form, QItemTagEx* entry) {
    // Cleared here so that rows added by this fill do not count as edits.
    form->TrackerListChanged = false;
    if (!gHost) return;
    QAnnounceList& list = gHost->TrackerList();
    TListItems& rows = form->lvTracker->Items;
    rows.BeginUpdate();
    for (int32_t i = 0; i < list.Count(); ++i) {
        const QAnnounce* a = list.Get(i);
        // A null tracker ends the fill early.
        if (!a) break;
        TListItem* row = rows.Add();
        row->SetCaption(a->name.Str());
        row->SubItems().Add(a->url.Str());
        if (!entry) continue;
        // A row starts checked when its URL exactly matches one of the job's extra trackers.
        for (int32_t k = 0; k < entry->ExTracker.Count(); ++k) {
            const QString* url = entry->ExTracker.Get(k);
            if (url && *url == a->url) {
                row->SetChecked(true);
                break;
            }
        }
    }
    rows.EndUpdate();
}

void ApplyExtraTrackers(TfrmJob* form, QItemTagEx* entry) {
    // Does nothing unless the tracker page was shown, so the job's list is replaced only when the
    // user could have seen it.
    if (!form->TrackerPageShown || !entry) return;
    entry->ExTracker.Clear();
    const TListItems& rows = form->lvTracker->Items;
    for (int i = 0; i < rows.Count(); ++i) {
        if (!rows[i]->Checked()) continue;
        const std::string url = RowUrl(rows[i]);
        // Rows without a URL are skipped, even when checked.
        if (!url.empty()) entry->ExTracker.Add(url.c_str(), int32_t(url.size()), 0);
    }
    if (entry->Thread) {
        QJobSharedAccess shared = entry->Thread->Shared();
        // The flag is cleared before the list is copied and set only after the copy is finished.
        shared->trackerListChanged = 0;
        shared->trackerList.Assign(entry->ExTracker);
        shared->trackerListChanged = 1;
    }
}

void StoreTrackerList(TfrmJob* form) {
    // Runs only when rows were edited. The host's list is then rebuilt from every row that has a
    // URL, with checked and unchecked rows treated alike.
    if (!form->TrackerListChanged || !gHost) return;
    QAnnounceList& list = gHost->TrackerList();
    list.Clear();
    const TListItems& rows = form->lvTracker->Items;
    for (int i = 0; i < rows.Count(); ++i) {
        const std::string url = RowUrl(rows[i]);
        if (url.empty()) continue;
        list.Add(ToQ(url), ToQ(rows[i]->Caption()), 0, kTrackerInterval, 0);
    }
    form->TrackerListChanged = false;
}

void EnableForJobState(TfrmJob* form, QItemTagEx* entry) {
    // A running job locks its source, folders, category, type and allocation; the limits, comment
    // and trackers stay editable.
    const bool enabled = !Running(entry);
    TControl* const controls[] = {form->edTorrent,    form->btBrowseTorrent, form->edRefer,
                                  form->cbCategory,   form->btEditCategory,  form->cbSaveTo,
                                  form->btBrowsePath, form->edRename,        form->cbAllocate,
                                  form->GroupBox1,    form->rbManual,        form->rbImmediately,
                                  form->rbSchedule};
    for (TControl* c : controls) c->SetEnabled(enabled);
}

void FillSaveToList(TfrmJob* form) {
    if (!gHost) return;
    const QStringList& paths = gHost->PathList();
    // A combo already holding as many items as the host's list is treated as filled and left as it
    // is.
    if (form->cbSaveTo->Items.Count() == paths.Count()) return;
    form->cbSaveTo->Clear();
    for (int32_t i = 0; i < paths.Count(); ++i) {
        const QString* p = paths.Get(i);
        // Empty paths are skipped.
        if (p && !p->IsEmpty()) form->cbSaveTo->Items.Add(p->Str());
    }
}

void AddCategoryItems(TComboBoxEx* combo, TTreeNode* node, int indent) {
    if (!combo || !node || indent < 0) return;
    // Each item carries its node's image and Data, which is the folder pointer that
    // cbCategoryClick reads. The indent grows by 2 with each level.
    combo->ItemsEx.AddItem(node->Text(), node->ImageIndex(), node->ImageIndex(), -1, indent,
                           node->Data);
    for (int i = 0; i < node->Count(); ++i) AddCategoryItems(combo, node->Item(i), indent + 2);
}

void FillCategoryCombo(TfrmJob* form, bool force) {
    // The combo is emptied only when forced or when the host reports a changed tree; a combo that
    // still has items is kept.
    if (force || (gHost && gHost->CategoryTreeChanged())) form->cbCategory->Clear();
    if (form->cbCategory->ItemCount() > 0) return;
    TTreeView* tree = CategoryTree();
    if (!tree) return;
    // Folder images are attached only when there is a host.
    if (gHost) form->cbCategory->Images = gHost->FolderImages();
    for (TTreeNode* n = tree->Items.GetFirstNode(); n; n = n->GetNextSibling())
        AddCategoryItems(form->cbCategory, n, 0);
}

// ---- entry points ----

TfrmJob* JobForm() {
    return gJobForm;
}

void FreeJobForm() {
    delete gJobForm;
    gJobForm = nullptr;
}

TfrmJob* GetJobForm() {
    // The first call creates the shared form and fills its categories.
    if (!gJobForm) {
        gJobForm = new TfrmJob(nullptr);
        FillCategoryCombo(gJobForm, true);
    }
    if (gJobForm->Modal()) {
        // A second dialog (a link handed over while the user edits a job) opens on its own.
        gJobForm->BringToFront();
        return new TfrmJob(nullptr);
    }
    return gJobForm;
}

QItemTagEx* ShowJobDialog(QItemTagEx* entry, std::vector<std::string>* unparsable) {
    // Only an entry with a source, a stored copy and a folder counts as complete; only such an
    // entry is shown again in its category.
    const bool complete = entry && !entry->Torrent.IsEmpty() && !entry->LocalTorrent.IsEmpty() &&
                          !entry->Option.SaveTo.IsEmpty();
    TfrmJob* form = GetJobForm();
    // True when GetJobForm returned a second form; that form is deleted at the end.
    const bool temporary = form != gJobForm;
    form->pcMain->SetActivePage(form->TabSheet1);
    // The form is reused between calls, so the old rows are removed first.
    form->lvTracker->Items.Clear();
    FillTrackerList(form, entry);
    FillCategoryCombo(form, false);
    FillSaveToList(form);
    LoadFromJob(form, entry);
    // An empty folder field falls back to the host's default folder.
    if (Trim(form->cbSaveTo->Text()).empty()) form->cbSaveTo->SetText(DefaultFolder());
    EnableForJobState(form, entry);
    // The per-show state is reset so that nothing carries over from an earlier use of the shared
    // form.
    form->TrackerPageShown = false;
    form->CheckedTorrent.clear();
    form->CheckedInfoHash.Clear();
    form->UnparsableTorrents.clear();
    // KeptSource is set only when the entry already has a stored copy.
    form->KeptSource = entry && !entry->LocalTorrent.IsEmpty() ? entry->Torrent.Str() : "";
    // A source that a road brings was made absolute where it was given, if it names a file; a
    // name typed into an empty dialog is looked for in the program's working folder.
    form->SourceFolder = entry ? std::string() : sys::CurrentFolder();

    QItemTagEx* result = nullptr;
    QItemTagEx* created = nullptr;
    if (form->ShowModal() == mrOk) {
        // A new entry is created only after OK, and it is freed below if saving or importing
        // fails.
        QItemTagEx* job = entry ? entry : (created = QClientCore::NewJobEntry(nullptr));
        // True when the job had no stored copy before this import.
        const bool importedNow = job->LocalTorrent.IsEmpty();
        if (SaveToJob(form, job) && ImportTorrentFile(job, Running(job))) {
            // The job's stored copy is the file OK read or was copied from it just now: the hash
            // found there is the copy's, and adding the job need not read the file again.
            if (importedNow && job->ExInfoHash.IsEmpty() &&
                job->Torrent.Str() == form->CheckedTorrent)
                job->ExInfoHash = form->CheckedInfoHash;
            if (complete && !Running(job) && gHost) gHost->ShowJobIfInCategory(job);
            if (gHost) gHost->AddRecentPath(job->Option.SaveTo);
            ApplyExtraTrackers(form, job);
            result = job;
        }
    }
    if (!result) delete created;
    // The list is moved out and then cleared in every case, so the shared form starts the next
    // show empty.
    if (unparsable) *unparsable = std::move(form->UnparsableTorrents);
    form->UnparsableTorrents.clear();
    // Only the temporary second form is deleted here; the shared form stays for the next call.
    if (temporary) delete form;
    return result;
}
