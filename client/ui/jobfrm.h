// The job dialog: the properties of one job (source, folders, category, type, limits, comment)
// and its additional trackers, through which every job added while the program runs passes.
// Unit jobfrm also holds the small helpers that the dialogs and the main window share: the
// clipboard text, the http test and the category paths over the main window's tvFolder.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/uicombobox.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uistdctrls.h"
#include "platform/ui/uiupdown.h"
#include "toolkit/qstring.h"

class QAnnounceList;
class QAppOption;
class QItemTagEx;
class QStringList;
class TImageList;
class TTreeNode;
class TTreeView;

// What the dialog reads and asks of the main window. The main window installs itself with
// SetJobDialogHost once its records exist.
//
// tvFolder's layout: node 0 the root ("Quorlavin"), node 1 "Downloads", the last node
// "TrashBox"; a node's Data is its category's folder text (a QString owned by the tree, ending
// in "/") or null for a category without a folder.
class TJobDialogHost {
  public:
    virtual ~TJobDialogHost() = default;
    virtual TTreeView* CategoryTree() = 0;   // tvFolder
    virtual TImageList* FolderImages() = 0;  // ilFolder
    // Set when the tree was built or changed; never cleared.
    virtual bool CategoryTreeChanged() = 0;
    // "DefaultFolder", ending in "/".
    virtual QString DefaultFolder() = 0;
    // "PathList": the recent save-to folders.
    virtual QStringList& PathList() = 0;
    // The program's tracker list (tracker.torrent).
    virtual QAnnounceList& TrackerList() = 0;
    virtual QAppOption& AppOptions() = 0;
    // The running mark: set while the job has been started and not stopped.
    virtual bool JobRunning(const QItemTagEx* entry) = 0;
    // Moves the job's data when its folder changes; false when a move failed.
    virtual bool MoveJobFiles(QItemTagEx* entry, const QString& category, const QString& folder,
                              bool move) = 0;
    // Creates the folder and remembers it in the path list.
    virtual void AddRecentPath(const QString& folder) = 0;
    // Places the row of an edited job again for the category shown.
    virtual void ShowJobIfInCategory(QItemTagEx* entry) = 0;
    // The row painter of the main window's list views (none: default colours).
    virtual TLVCustomDrawItemEvent RowPainter() { return nullptr; }
    // The text ends in one of the options' monitored extensions ("MonitorExt").
    virtual bool HasMonitoredExtension(const std::string& text);
};
void SetJobDialogHost(TJobDialogHost* host);
TJobDialogHost* JobDialogHost();

class TfrmJob : public TForm {
  public:
    explicit TfrmJob(TComponent* AOwner);
    const char* ClassName() const override { return "TfrmJob"; }

    TPageControl* pcMain;
    TTabSheet* TabSheet1;  // "General Settings"
    TTabSheet* TabSheet2;  // "Additional Tracker"

    TLabel* Label1;
    TEdit* edTorrent;
    TButton* btBrowseTorrent;
    TLabel* Label2;
    TEdit* edRefer;
    TLabel* Label3;
    TComboBoxEx* cbCategory;
    TButton* btEditCategory;
    TLabel* Label4;
    TComboBox* cbSaveTo;
    TButton* btBrowsePath;
    TLabel* Label5;
    TEdit* edRename;
    TLabel* Label6;
    TEdit* Edit3;
    TUpDown* udDownloader;
    TLabel* Label7;
    TEdit* Edit2;
    TUpDown* udUploader;
    TLabel* Label8;
    TEdit* Edit5;
    TUpDown* udDownloadSpeed;
    TLabel* Label9;
    TEdit* Edit6;
    TUpDown* udUploadSpeed;
    TLabel* Label10;
    TEdit* Edit8;
    TUpDown* udRatio;
    TLabel* Label11;
    TEdit* Edit9;
    TUpDown* udCachePiece;
    TCheckBox* cbReseed;
    TEdit* Edit1;
    TUpDown* udSeed;
    TCheckBox* cbAllocate;
    TGroupBox* GroupBox1;
    TRadioButton* rbManual;
    TRadioButton* rbImmediately;
    TRadioButton* rbSchedule;
    TLabel* Label12;
    TMemo* mmComment;

    TLabel* Label14;
    TListView* lvTracker;
    TEdit* edTrackerName;
    TEdit* edTracker;
    TButton* Button1;  // "Add"
    TButton* Button2;  // "Replace"
    TButton* Button3;  // "Delete"
    TButton* Button4;  // "Select All Tracker"
    TButton* Button5;  // "Invert Selection"
    TButton* Button6;  // "Deselect All Tracker"

    TButton* btDefault;
    TButton* btOK;
    TButton* btCancel;
    TOpenDialog* oDialog;

    // The tracker rows were added, replaced or deleted since they were last filled.
    bool TrackerListChanged = false;
    // The user changed pages since the dialog was opened: only then does OK replace the job's
    // additional trackers.
    bool TrackerPageShown = false;
    // The torrent file that OK's check read last and the info hash it found there: a job whose
    // stored copy is made from that file takes the hash, so adding it reads the file only once.
    std::string CheckedTorrent;
    QString CheckedInfoHash;
    // The torrent files that OK's check refused as unparsable since the dialog was opened.
    std::vector<std::string> UnparsableTorrents;
    // The source of a job that holds its stored copy already: OK does not ask that its file
    // still be there, as the job reads its copy.
    std::string KeptSource;
    // Where a relative path typed into the dialog is looked for: empty when the road that opened
    // the dialog brought its source, which it made absolute where it was given.
    std::string SourceFolder;

    void FormCreate(TObject* Sender);
    void btOKClick(TObject* Sender);
    void pcMainChange(TObject* Sender);
    void cbCategoryClick(TObject* Sender);
    void btDefaultClick(TObject* Sender);
    void btBrowseTorrentClick(TObject* Sender);
    void btBrowsePathClick(TObject* Sender);
    void btEditCategoryClick(TObject* Sender);
    void lvTrackerSelectItem(TObject* Sender, TListItem* Item, bool Selected);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void Button5Click(TObject* Sender);
    void Button6Click(TObject* Sender);

  private:
    TLabel* AddLabel(TWinControl* parent, const char* name, const char* caption, int left, int top,
                     int width);
    TEdit* AddEdit(TWinControl* parent, const char* name, int left, int top, int width);
    TButton* AddButton(TWinControl* parent, const char* name, const char* caption, int left,
                       int top, int width);
    TUpDown* AddUpDown(TWinControl* parent, const char* name, TEdit* edit, int min, int max,
                       int position);
};

// Shows the job dialog for `entry`, or for a new job filled from the default job options and
// the clipboard when `entry` is null. Returns the entry the dialog was accepted for (a new one,
// the caller's from then on, when null was given) or null. The caller's entry stays the
// caller's in every case. `unparsable`, when given, receives the torrent files that OK refused
// as unparsable while the dialog was open, whatever its outcome.
QItemTagEx* ShowJobDialog(QItemTagEx* entry, std::vector<std::string>* unparsable = nullptr);
// The shared form, made on first use; while it is open, a new temporary form.
TfrmJob* GetJobForm();
// The shared form when it exists, else null.
TfrmJob* JobForm();
// Frees the shared form (at the end of the program).
void FreeJobForm();

// Filling and write-back.
bool LoadFromJob(TfrmJob* form, QItemTagEx* entry);
bool SaveToJob(TfrmJob* form, QItemTagEx* entry);
void FillTrackerList(TfrmJob* form, QItemTagEx* entry);
void ApplyExtraTrackers(TfrmJob* form, QItemTagEx* entry);
void EnableForJobState(TfrmJob* form, QItemTagEx* entry);
void FillSaveToList(TfrmJob* form);
void StoreTrackerList(TfrmJob* form);
void FillCategoryCombo(TfrmJob* form, bool force);
void AddCategoryItems(TComboBoxEx* combo, TTreeNode* node, int indent);

// Shared helpers.
// The clipboard's text, cut to 1023 characters; empty when it holds none.
void GetClipboardText(std::string& text);
// "Quorlavin.Downloads.Movies": the node names from the root down, joined by "."; the
// application name for null.
std::string GetCategoryPath(TTreeNode* node);
// The path of tvFolder's node at an absolute index; the root's path for an index not above 0
// or past the end.
std::string GetCategoryPathByIndex(int index);
// The node's folder; the default folder for null or a node without one.
std::string GetCategoryFolder(TTreeNode* node);
// The first absolute index whose path equals `path` exactly; 0 (the root) when none does.
int FindCategoryIndex(const std::string& path);
// The first node whose path equals `path` exactly; the root when none does.
TTreeNode* FindCategoryNode(const std::string& path);
