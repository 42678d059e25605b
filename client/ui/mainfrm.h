// The client's one main window: the job list with its category tree, the detail pages, the
// menus, the tool bar, the status bar and the notification-area icon, and the records the whole
// client works on for the run (options, job list, download folders, trackers, counters).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/qclientcore.h"
#include "client/core/qpowerlocks.h"
#include "client/ui/formlanguage.h"
#include "client/ui/jobfrm.h"
#include "client/ui/listrows.h"
#include "client/ui/mainadding.h"
#include "client/ui/maincategories.h"
#include "client/ui/maindetails.h"
#include "client/ui/mainjoblist.h"
#include "client/ui/mainlanguage.h"
#include "client/ui/mainshell.h"
#include "client/ui/mainsites.h"
#include "client/ui/mainstatus.h"
#include "client/ui/mainstores.h"
#include "client/ui/maintray.h"
#include "client/ui/mainupdate.h"
#include "client/ui/sabout.h"
#include "client/ui/sbrowse.h"
#include "components/qfolderdialog.h"
#include "components/qlanguage.h"
#include "components/qtabcontrol.h"
#include "components/qtrayicon.h"
#include "components/qwavebar.h"
#include "engine/qappoption.h"
#include "engine/qitemtag.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uilistview.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uipages.h"
#include "platform/ui/uiscrollbar.h"
#include "platform/ui/uisplitter.h"
#include "platform/ui/uistatusbar.h"
#include "platform/ui/uistdctrls.h"
#include "platform/ui/uitoolbar.h"
#include "platform/ui/uitreeview.h"
#include "storage/qannounce.h"
#include "toolkit/qbencode.h"
#include "toolkit/qstring.h"
#include "toolkit/stllist.h"

// The message the window posts to itself to add handed-over sources outside the hand-over;
// both parameters carry the window's own handle.
constexpr uint32_t WM_ADDSOURCES = WM_USER + 0x112;
constexpr uint32_t WM_COPYDATA = 0x004A;
// A change of the clipboard, as the clipboard watch delivers it to the window.
constexpr uint32_t WM_DRAWCLIPBOARD = 0x0308;

// The hand-over record of a second start, as WM_COPYDATA carries it in LParam.
struct COPYDATASTRUCT {
    uintptr_t dwData;    // the number of handed-over sources
    uint32_t cbData;     // the bytes at lpData, the terminating zero included
    const void* lpData;  // the packed lines
};

// The window owns the client's records (Core) and answers the core's calls as its QClientHost.
class TfrmMain : public TForm, public QClientHost {
  public:
    // Creates the components and the four records with their defaults; loads nothing until
    // the form's creation (FormCreate).
    explicit TfrmMain(TComponent* AOwner);
    ~TfrmMain() override;
    const char* ClassName() const override { return "TfrmMain"; }
    void Dispatch(TMessage& Message) override;

    // The options, job list, download folders, counters, rates and folders of the run; it goes
    // after everything else the window holds.
    QClientCore Core;

    // ---- components ----
    TMainMenu* MainMenu1;
    TMenuItem* File1;
    TMenuItem* OpenTorrent1;
    TMenuItem* OpenJobList1;
    TMenuItem* ImportFileList1;
    TMenuItem* SaveJoblist1;
    TMenuItem* SaveJobListAs1;
    TMenuItem* ExitBitTorrent1;
    TMenuItem* Edit1;
    TMenuItem* AddTorrent1;
    TMenuItem* EditTorrent1;
    TMenuItem* Delete1;
    TMenuItem* DeleteAllDownloaded1;
    TMenuItem* SelectAll1;
    TMenuItem* InvertSelection1;
    TMenuItem* EditCategory1;
    TMenuItem* View1;
    TMenuItem* ToolBar2;
    TMenuItem* StatusBar2;
    TMenuItem* ShowHideMiniBar2;
    TMenuItem* Download1;
    TMenuItem* Start1;
    TMenuItem* PauseResume1;
    TMenuItem* Stop1;
    TMenuItem* StartAll1;
    TMenuItem* StopAll1;
    TMenuItem* Upload1;
    TMenuItem* Option1;
    TMenuItem* Preferrence1;
    TMenuItem* CheckNewVersion1;
    TMenuItem* FastResumeJob1;
    TMenuItem* ShowBalloon1;
    TMenuItem* mLanguageList;
    TMenuItem* EnglishDefault1;
    TMenuItem* Help1;
    TMenuItem* Help2;
    TMenuItem* AboutQuorlavin1;

    TToolBar* ToolBar1;
    TToolButton* tbAdd;
    TToolButton* tbEdit;
    TToolButton* tbDelete;
    TToolButton* tbFind;
    TToolButton* ToolButton6;
    TToolButton* tbStart;
    TToolButton* tbPause;
    TToolButton* tbStop;
    TToolButton* ToolButton19;
    TToolButton* tbComment;
    TToolButton* tbRun;
    TToolButton* tbViewFolder;
    TToolButton* tbOption;
    TToolButton* tbShutdown;
    TToolButton* ToolButton15;
    TPanel* pnMainBar;
    QWaveBar* wbMainBar;

    TPanel* pnLeft;
    QTabControl* tcLeft;
    TNotebook* nbLeft;
    TTreeView* tvFolder;
    TToolBar* ToolBar5;
    TToolButton* sbAddSite;
    TToolButton* svSaveSite;
    TToolButton* sbDeleteSite;
    TToolButton* sbEditSite;
    TToolButton* sbLaunchSite;
    TListView* lvFavour;
    TSplitter* Splitter1;

    TPanel* pnRight;
    TListView* lvJobList;
    TSplitter* Splitter2;
    TPanel* pnDetails;
    QTabControl* tcTorrent;
    TNotebook* nbTorrent;
    TListView* lvTorrent;
    TPaintBox* pbLog;
    TScrollBar* sbLog;
    TToolBar* ToolBar3;
    TToolButton* tbStopPeer;
    TToolButton* tbResetListen;
    TToolButton* tbUpdatePeer;
    TPanel* pnGood;
    TCheckBox* cbSelectedPeer;
    TListView* lvPeers;
    TSplitter* Splitter3;
    TPaintBox* pbPeer;
    TScrollBar* sbPeer;
    TToolBar* ToolBar4;
    TToolButton* tbResumeFile;
    TToolButton* tbPauseFile;
    TToolButton* tbResumeAll;
    TToolButton* tbPauseAll;
    TToolButton* tbSelectAll;
    TToolButton* tbInvertSelect;
    TToolButton* tbExplorer;
    TToolButton* tbExecute;
    TToolButton* ToolButton30;
    TListView* lvFiles;
    TListView* lvLog;

    TStatusBar* StatusBar1;

    TPopupMenu* pmOperation;
    TMenuItem* Start2;
    TMenuItem* Stop2;
    TMenuItem* PauseResume2;
    TMenuItem* ScheduleDownload2;
    TMenuItem* StartAll2;
    TMenuItem* StopAll2;
    TMenuItem* Upload2;
    TMenuItem* UploadFastCheck1;
    TMenuItem* CheckDownloads2;
    TMenuItem* DownloadAgain2;
    TMenuItem* AddTorrent2;
    TMenuItem* EditTorrent2;
    TMenuItem* Delete2;
    TMenuItem* Comment2;
    TMenuItem* MoveUp2;
    TMenuItem* MoveDown2;
    TMenuItem* MoveTop2;
    TMenuItem* MoveBottom2;
    TMenuItem* Launch2;
    TMenuItem* Explorer2;
    TMenuItem* Copy1;
    TMenuItem* CopyFileName1;
    TMenuItem* CopyTorrentLink1;
    TMenuItem* CopyRefer1;
    TMenuItem* CopyComment1;
    TMenuItem* CopyLocalTorrent1;

    TPopupMenu* pmTray;
    TMenuItem* OpenHideQuorlavin1;
    TMenuItem* MonitorClipboard1;
    TMenuItem* ShowHideMiniBar1;
    TMenuItem* StartAllJobs1;
    TMenuItem* StopAllJobs1;
    TMenuItem* AddJob2;
    TMenuItem* AddJobList1;
    TMenuItem* EditCategory2;
    TMenuItem* DownloadSpeed1;
    TMenuItem* N50K1;
    TMenuItem* N301;
    TMenuItem* N50K2;
    TMenuItem* N100K1;
    TMenuItem* N200K1;
    TMenuItem* Unlimited1;
    TMenuItem* UploadSpeed1;
    TMenuItem* N10ks1;
    TMenuItem* N30ks1;
    TMenuItem* N50ks1;
    TMenuItem* N100ks1;
    TMenuItem* N200ks1;
    TMenuItem* N1024ks1;
    TMenuItem* ShowBalloon2;
    TMenuItem* Preferrence2;
    TMenuItem* About1;
    TMenuItem* ExitQuorlavin1;

    TPopupMenu* pmLogger;
    TMenuItem* DetailedLog1;
    TMenuItem* TypicalLog1;
    TMenuItem* MinimunLog1;
    TMenuItem* NoLog1;
    TMenuItem* CopySelected1;
    TMenuItem* CopyEventlog1;
    TMenuItem* SelectAll2;
    TMenuItem* ClearLog1;

    QTrayIcon* stTrayIcon;
    TTimer* tUpdate;
    TOpenDialog* oDialog;
    TSaveDialog* sJobList;
    TImageList* ilFolder;
    TImageList* ilGlyph;
    TImageList* ilPieces;
    QLanguage* mLanguage;

    // ---- parts ----
    // Each concern of the window, told the components and records it works on; made once the
    // components exist.
    std::unique_ptr<QStatusLine> StatusLine;
    std::unique_ptr<QDetailPages> Details;
    std::unique_ptr<QCategoryTree> Categories;
    std::unique_ptr<QJobRows> JobRows;
    std::unique_ptr<QAddJobRoad> AddRoad;
    std::unique_ptr<QSitesPage> Sites;
    std::unique_ptr<QMainStores> Stores;
    std::unique_ptr<QLanguageMenu> Language;
    std::unique_ptr<QTrayPart> Tray;
    std::unique_ptr<QUpdateNotice> UpdateNotice;
    // The window's logind locks: sleep held off while jobs work, the session's end delayed while
    // one runs and refused while one runs under "DenyShutdown".
    std::unique_ptr<QPowerInhibitors> PowerLocks;

    // ---- own fields ----
    // Set while a piece or peer map paints itself, so that its scroll bar asks for no repaint.
    uint8_t PaintBusy = 0;
    // Set while the window watches the clipboard: from its creation (unless "NoClipboard") to
    // the first road out that stops the jobs.
    bool ClipboardJoined = false;

    // Applies the options to the running program: the core's engine side, then the menu checks,
    // graph colours, the shut-down button and the shell integration.
    void ApplyOptions();
    // Writes jobs.torrent, sites.torrent, tracker.torrent, user.ini and config.torrent in this
    // order (failures silent); unless `keepRunning`, then stops every job and waits for it, and
    // with `exit` ends the process with 0.
    void SaveFiles(bool exit, bool keepRunning);
    // The preferences dialog was accepted: the options applied, the files saved, every job
    // running on.
    void PreferencesAccepted();

    // ---- handlers ----
    void FormCreate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void tUpdateTimer(TObject* Sender);
    void OpenTorrent1Click(TObject* Sender);
    void AddTorrent2Click(TObject* Sender);
    void EditTorrent2Click(TObject* Sender);
    void ImportFileList1Click(TObject* Sender);
    void ExitBitTorrent1Click(TObject* Sender);
    void Launch2Click(TObject* Sender);
    void Explorer2Click(TObject* Sender);
    void OpenJobList1Click(TObject* Sender);
    void SaveJoblist1Click(TObject* Sender);
    void SaveJobListAs1Click(TObject* Sender);
    void ToolBar2Click(TObject* Sender);
    void StatusBar2Click(TObject* Sender);
    void StatusBar1Resize(TObject* Sender);
    void StatusBar1DrawPanel(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect);
    void lvTorrentCustomDrawItem(TObject* Sender, TListItem* Item, TCustomDrawState State,
                                 bool& DefaultDraw);
    void lvJobListResize(TObject* Sender);
    void lvJobListDblClick(TObject* Sender);
    void lvJobListSelectItem(TObject* Sender, TListItem* Item, bool Selected);
    void tvFolderChange(TObject* Sender, TTreeNode* Node);
    void tvFolderEdited(TObject* Sender, TTreeNode* Node, std::string& S);
    void tvFolderDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State,
                          bool& Accept);
    void tvFolderDragDrop(TObject* Sender, TObject* Source, int X, int Y);
    void EditCategory1Click(TObject* Sender);
    void tcTorrentChange(TObject* Sender);
    void tcTorrentDrawTab(TObject* Sender, TCanvas& ACanvas, int Index, const TRect& ARect);
    void pbLogPaint(TObject* Sender);
    void sbLogChange(TObject* Sender);
    void tbStopPeerClick(TObject* Sender);
    // The Files page's pairs: chosen files skipped or not, rows selected or inverted, a file
    // (or the job's data) opened or shown in its folder.
    void tbResumeFileClick(TObject* Sender);
    void tbSelectAllClick(TObject* Sender);
    void tbExplorerClick(TObject* Sender);
    // Requests to the selected running job, left under its lock for its next service point.
    void tbPauseClick(TObject* Sender);
    // The tool bar's "Find job" button: it has no action of its own.
    void tbFindClick(TObject* Sender);
    void tbResumeAllClick(TObject* Sender);
    void tbResetListenClick(TObject* Sender);
    void tbUpdatePeerClick(TObject* Sender);
    // Option toggles: each sets the option, the flag other threads read and its control.
    void ShowBalloon1Click(TObject* Sender);
    void tbShutdownClick(TObject* Sender);
    void CheckNewVersion1Click(TObject* Sender);
    void FastResumeJob1Click(TObject* Sender);
    void Help2Click(TObject* Sender);
    void ToolButton19Click(TObject* Sender);
    void AboutQuorlavin1Click(TObject* Sender);
    void tcLeftDrawTab(TObject* Sender, TCanvas& ACanvas, int Index, const TRect& ARect);
    void pbPeerPaint(TObject* Sender);
    void sbPeerChange(TObject* Sender);
    void lvPeersSelectItem(TObject* Sender, TListItem* Item, bool Selected);
    void NoLog1Click(TObject* Sender);
    void CopyEventlog1Click(TObject* Sender);
    void SelectAll2Click(TObject* Sender);
    void ClearLog1Click(TObject* Sender);
    void tcLeftChange(TObject* Sender);
    void pmOperationPopup(TObject* Sender);
    void pmTrayPopup(TObject* Sender);
    void pmLoggerPopup(TObject* Sender);
    void stTrayIconMinimize(TObject* Sender);
    void stTrayIconRestore(TObject* Sender);
    void stTrayIconMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void OpenHideQuorlavin1Click(TObject* Sender);
    void ShowHideMiniBar1Click(TObject* Sender);
    // The speed items: all download items share N50K1Click, all upload items N10ks1Click.
    void N50K1Click(TObject* Sender);
    void N10ks1Click(TObject* Sender);
    // The "&Copy Job Info" items, told apart by their Tag.
    void CopyFileName1Click(TObject* Sender);
    void StartAll2Click(TObject* Sender);
    void StopAll2Click(TObject* Sender);
    void Start2Click(TObject* Sender);
    void Stop2Click(TObject* Sender);
    void ScheduleDownload2Click(TObject* Sender);
    void Upload2Click(TObject* Sender);
    void UploadFastCheck1Click(TObject* Sender);
    void CheckDownloads2Click(TObject* Sender);
    void DownloadAgain2Click(TObject* Sender);
    void MoveUp2Click(TObject* Sender);
    void MoveDown2Click(TObject* Sender);
    void MoveTop2Click(TObject* Sender);
    void MoveBottom2Click(TObject* Sender);
    void Delete2Click(TObject* Sender);
    void DeleteAllDownloaded1Click(TObject* Sender);
    void Comment2Click(TObject* Sender);
    void SelectAll1Click(TObject* Sender);
    void InvertSelection1Click(TObject* Sender);
    void MonitorClipboard1Click(TObject* Sender);
    void lvFavourSelectItem(TObject* Sender, TListItem* Item, bool Selected);
    void sbAddSiteClick(TObject* Sender);
    void sbEditSiteClick(TObject* Sender);
    void sbDeleteSiteClick(TObject* Sender);
    void sbLaunchSiteClick(TObject* Sender);
    void svSaveSiteClick(TObject* Sender);
    void mLanguageLanguageLoaded(TObject* Sender);
    void EnglishDefault1Click(TObject* Sender);
    void Preferrence1Click(TObject* Sender);

    // ---- the core's calls ----
    void EnableUpdateTimer() override;
    void ImportTorrentFile(QItemTagEx* entry) override;
    void RefreshDownloadsView() override;
    void UpdateStatusBar() override;
    void UpdateCaptionTexts() override;
    void CheckNewVersion() override;
    void AddSpeedGraphSamples(uint32_t download, uint32_t upload) override;
    void ShowShutdownDialog(int32_t seconds) override;
    void ShowJobExists() override;
    void ShowNewJobRow(QItemTagEx* entry) override;
    void RemoveJobRow(QItemTagEx* entry) override;
    void SaveJobList() override;
    void AddSiteFromUrl(const QString& url) override;
    void ShowFileOperationError(const QString& text) override;

    // The window's messages (handled before the form's own dispatch).
    void OnCopyData(TMessage& Message);
    void OnAddPostedSources(TMessage& Message);
    void OnQueryEndSession(TMessage& Message);
    // A clipboard text with a monitored extension that is no job's source yet opens the job
    // dialog for it, once start-up is complete and while "Monitor" is on.
    void OnDrawClipboard(TMessage& Message);
    // The clipboard watch, started unless "NoClipboard" is set, and stopped again.
    void JoinClipboardChain();
    void LeaveClipboardChain();
    // The session ends (a stop signal, delivered through the event loop): the end-of-session
    // road without a question, then the process ends with 0.
    void EndSession();
    // Listens for logind's shut-down: the files are saved (the jobs run on, since the shut-down
    // may still be cancelled) before the delay lock is given back.
    void WatchShutdown();

    // The window's handle as the hand-over messages carry it.
    intptr_t Handle() const { return reinterpret_cast<intptr_t>(this); }
    // In place of PostMessage to the window itself: the message is dispatched later from the
    // event loop, after the handler that posted it has returned.
    void PostMessage(uint32_t msg, intptr_t wparam, intptr_t lparam);
    // Dispatches the messages posted so far (the event loop's turn; tests call it directly).
    void DeliverPostedMessages();
    int PostedMessageCount() const { return int(FPosted.size()); }

  private:
    TMenuItem* Item(TMenuItem* parent, const char* name, const char* caption,
                    void (TfrmMain::*handler)(TObject*) = nullptr, TShortCut shortcut = scNone);
    void Line(TMenuItem* parent);
    TToolButton* Button(TToolBar* bar, const char* name, const char* hint, int image,
                        void (TfrmMain::*handler)(TObject*) = nullptr);
    TToolButton* Separator(TToolBar* bar, const char* name);
    TListView* ReportView(const char* name, TWinControl* parent, int tag);
    // A flat tool bar of glyphs at the top of a page, and a page's vertical scroll bar.
    TToolBar* PageToolBar(const char* name, TWinControl* page);
    TScrollBar* VerticalBar(const char* name, TWinControl* page);
    void CreateComponents();
    void CreateMenus();
    void CreateToolBar();
    void CreateLeftSide();
    void CreateJobList();
    void CreateDetailPages();
    void CreateStatusBar();
    void CreatePopups();
    void CreateParts();
    // Wires the Files page's buttons, and the job requests, option toggles, pages and left tabs.
    void BindFileCommands();
    void BindJobRequests();
    // The start-up load: folders, config.torrent, category tree, sites, trackers, job list.
    void InitMain();
    // What the job dialog and the category editor read of the window.
    class QJobHost : public TJobDialogHost, public TCategoryEditorHost {
      public:
        explicit QJobHost(TfrmMain* form) : F(form) {}
        TTreeView* CategoryTree() override { return F->tvFolder; }
        TImageList* FolderImages() override { return F->ilFolder; }
        bool CategoryTreeChanged() override { return F->Core.JobListChanged; }
        QString DefaultFolder() override { return F->Core.DefaultFolder; }
        QStringList& PathList() override { return F->Core.PathList; }
        QAnnounceList& TrackerList() override { return F->Stores->TrackerList; }
        QAppOption& AppOptions() override { return F->Core.AppOption; }
        bool JobRunning(const QItemTagEx* entry) override { return entry->SeenRunning; }
        bool MoveJobFiles(QItemTagEx* entry, const QString& category, const QString& folder,
                          bool move) override;
        void AddRecentPath(const QString& folder) override { F->Core.AddDownloadFolder(folder); }
        void ShowJobIfInCategory(QItemTagEx* entry) override;
        TLVCustomDrawItemEvent RowPainter() override;
        QElement* CategoryTreeToNode(TTreeView* view) override;
        void BuildCategoryTree(QElement* value, TTreeView* view) override;
        void SetDefaultFolder(const std::string& folder) override;
        void FillJobListView() override;

      private:
        TfrmMain* F;
    };
    QJobHost FJobHost{this};
    std::vector<TMessage> FPosted;
    TTimer* FPostTimer = nullptr;
};

// The main window while it exists, else null.
extern TfrmMain* MainWindow;

// The local help page: the program folder's "help/QVfaq.htm".
QString FaqPagePath(const QString& programFolder);

// How the exit roads end the process (_exit once every file is flushed); tests record instead.
using TProcessExit = std::function<void(int code)>;
void SetProcessExit(TProcessExit exit);

// ---- peer map ----
// The verdict on how completely a job's pieces can be had, from the share (in percent) held
// by a connected peer or by the job: the caption of pnGood and its font colour.
void LinkQualityVerdict(int32_t health, std::string& caption, TColor& color);
