/*
 * Builds the whole main window in code: image lists, menus, pop-up menus, the tool bar, the status
 * bar, the left side with the category tree and favourite sites, the job list and the detail
 * pages. Each control's events are routed to the form's handlers through lambdas. CreateParts then
 * builds the helper objects (status line, detail pages, category tree, job rows, add road, sites,
 * stores, language, tray) over those controls. The constructor also installs the window as the job
 * dialog's and category editor's host and sets the global hooks, and the destructor removes them
 * before the controls go. QJobHost at the end adapts the dialog's host calls to the window.
 */
#include "client/ui/mainfrm.h"

#include "client/core/qjobfiles.h"
#include "client/ui/mainimages.h"
#include "client/ui/smulti.h"
#include "client/ui/sshut.h"
#include "platform/sys/sysfile.h"

// Set by the constructor and cleared by the destructor only while it still points to that window.
TfrmMain* MainWindow = nullptr;

namespace {

// Shortcut values as the form stores them.
constexpr TShortCut kCtrlO = scCtrl | 'O';
constexpr TShortCut kCtrlQ = scCtrl | 'Q';
constexpr TShortCut kCtrlS = scCtrl | 'S';
constexpr TShortCut kCtrlP = scCtrl | 'P';
constexpr TShortCut kCtrlA = scCtrl | 'A';
constexpr TShortCut kCtrlDel = scCtrl | VK_DELETE;
constexpr TShortCut kInsert = VK_INSERT;

// Gives a new control its name and alignment, then its parent. A null parent leaves it unparented.
// It returns the control with its own type, so callers can go on setting members of that type.
template <class T>
T* Place(T* control, const char* name, TWinControl* parent, TAlign align) {
    control->Name = name;
    control->Align = align;
    if (parent) control->SetParent(parent);
    return control;
}

}  // namespace

// The order matters. CreateComponents makes every control and part before any handler or hook can
// reach them. MainWindow and the hooks are set before FinishCreate, so they already point to this
// window while FormCreate runs.
TfrmMain::TfrmMain(TComponent* AOwner) : TForm(AOwner), Core(this) {
    Name = "frmMain";
    SetCaption("Quorlavin");
    SetBounds(0, 0, 790, 560);
    CreateComponents();
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    MainWindow = this;
    SetFormTranslator([this](TComponent* form) {
        // With no language file loaded (FileCount 0), forms keep the captions they were built
        // with.
        if (Language->FileCount > 0) mLanguage->ApplyToForm(form, form->ClassName(), true);
    });
    SetAddMultiJobRoad([this](const QString& source, const QString& comment, const QString& refer) {
        // AddRoad exists by now, because CreateParts ran inside CreateComponents. Whether
        // FromSource added a job is dropped here.
        AddRoad->FromSource(source, comment, refer);
    });
    SetSaveBeforePowerOff([this] { SaveFiles(false, true); });
    // The one FJobHost serves both the job dialog and the category editor, so the destructor
    // removes it from both.
    SetJobDialogHost(&FJobHost);
    SetCategoryEditorHost(&FJobHost);
    // Loading runs FormCreate, which reads the program's files.
    FinishCreate();
}

TfrmMain::~TfrmMain() {
    // The timer and the tray icon go before the records their handlers read.
    if (JobDialogHost() == &FJobHost) {
        FreeJobForm();
        SetJobDialogHost(nullptr);
    }
    QTrayPart::DestroyMiniWindow();
    UpdateNotice->Stop();
    // The reset happens before the clipboard chain is left and before the components are
    // destroyed.
    PowerLocks.reset();  // its listener saves through the window
    LeaveClipboardChain();
    if (CategoryEditorHost() == &FJobHost) {
        FreeCategoryEditor();
        SetCategoryEditorHost(nullptr);
    }
    // The three hooks hold lambdas that capture this, so they are cleared only while this window
    // is still MainWindow. A later window's hooks are left alone.
    if (MainWindow == this) {
        SetFormTranslator(nullptr);
        SetAddMultiJobRoad(nullptr);
        SetSaveBeforePowerOff(nullptr);
    }
    DestroyComponents();
    // MainWindow is cleared last, after the controls are gone.
    if (MainWindow == this) MainWindow = nullptr;
}

// Makes a menu item owned by the form and appends it to `parent`. A zero shortcut sets none. A
// null handler leaves OnClick unset, as for PauseResume1, CheckNewVersion1 or Help2, which get no
// handler here. The lambda binds the member pointer to this form.
TMenuItem* TfrmMain::Item(TMenuItem* parent, const char* name, const char* caption,
                          void (TfrmMain::*handler)(TObject*), TShortCut shortcut) {
    auto* item = new TMenuItem(this);
    item->Name = name;
    item->SetCaption(caption);
    if (shortcut) item->SetShortCut(shortcut);
    if (handler) item->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
    parent->Add(item);
    return item;
}

// An unnamed item captioned "-" serves as the separator line.
void TfrmMain::Line(TMenuItem* parent) {
    auto* item = new TMenuItem(this);
    item->SetCaption("-");
    parent->Add(item);
}

// A null hint (ToolButton30) leaves the button without a hint and ShowHint off. A null handler
// leaves OnClick unset, as for tbPause and tbShutdown.
TToolButton* TfrmMain::Button(TToolBar* bar, const char* name, const char* hint, int image,
                              void (TfrmMain::*handler)(TObject*)) {
    auto* b = new TToolButton(this);
    b->Name = name;
    if (hint) {
        b->SetHint(hint);
        b->ShowHint = true;
    }
    b->SetImageIndex(image);
    if (handler) b->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
    b->SetParent(bar);
    return b;
}

TToolButton* TfrmMain::Separator(TToolBar* bar, const char* name) {
    auto* b = new TToolButton(this);
    // A null name becomes the empty name, so separators stay unnamed. Every separator is 8 pixels
    // wide.
    b->Name = name ? name : "";
    b->SetStyle(tbsSeparator);
    b->SetWidth(8);
    b->SetParent(bar);
    return b;
}

// Every report view starts read-only, row-selecting, multi-selecting and gridded, and it takes the
// row painter lvTorrentCustomDrawItem. `tag` is stored as given: 7 for the job list, 2 for
// favourites, peers and files, 1 for information and log. lvLog removes the painter again after it
// is made.
TListView* TfrmMain::ReportView(const char* name, TWinControl* parent, int tag) {
    auto* v = Place(new TListView(this), name, parent, alClient);
    v->ViewStyle = vsReport;
    v->ReadOnly = true;
    v->RowSelect = true;
    v->MultiSelect = true;
    v->GridLines = true;
    v->Tag = tag;
    v->OnCustomDrawItem = [this](TObject* s, TListItem* i, TCustomDrawState st, bool& d) {
        lvTorrentCustomDrawItem(s, i, st, d);
    };
    return v;
}

// A flat tool bar at the top of a detail or site page, with ilGlyph's images and edges above and
// below.
TToolBar* TfrmMain::PageToolBar(const char* name, TWinControl* page) {
    auto* bar = Place(new TToolBar(this), name, page, alTop);
    bar->SetImages(ilGlyph);
    bar->SetFlat(true);
    bar->SetEdgeBorders(ebTop | ebBottom);
    return bar;
}

// A 16-pixel vertical scroll bar at a page's right edge, used beside the piece and peer paint
// boxes.
TScrollBar* TfrmMain::VerticalBar(const char* name, TWinControl* page) {
    auto* bar = Place(new TScrollBar(this), name, page, alRight);
    bar->Kind = sbVertical;
    bar->SetWidth(16);
    return bar;
}

// The image lists are drawn first, because the menus, tool bars, tree and views created below take
// them.
void TfrmMain::CreateComponents() {
    ilFolder = new TImageList(this);
    ilFolder->Name = "ilFolder";
    ilGlyph = new TImageList(this);
    ilGlyph->Name = "ilGlyph";
    ilPieces = new TImageList(this);
    ilPieces->Name = "ilPieces";
    DrawFolderImages(*ilFolder);
    DrawGlyphImages(*ilGlyph);
    DrawPieceImages(*ilPieces);

    CreateMenus();
    CreatePopups();
    // A menu command shows the image of the tool button that does the same.
    for (TMenu* m : std::initializer_list<TMenu*>{MainMenu1, pmOperation, pmTray})
        m->Images = ilGlyph;
    // The indices into ilGlyph match those of the tool buttons with the same command. For example,
    // Start1 and Start2 use 3 like tbStart, and Delete1 uses 9 like tbDelete.
    const std::pair<TMenuItem*, int> menuImages[] = {
        {OpenTorrent1, 0},     {ExitBitTorrent1, 26}, {AddTorrent1, 0},     {EditTorrent1, 12},
        {Delete1, 9},          {SelectAll1, 21},      {Start1, 3},          {Stop1, 4},
        {PauseResume1, 1},     {Upload1, 2},          {Preferrence1, 19},   {Help2, 17},
        {AboutQuorlavin1, 18}, {Start2, 3},           {Stop2, 4},           {PauseResume2, 1},
        {Upload2, 2},          {AddTorrent2, 0},      {EditTorrent2, 12},   {Delete2, 9},
        {Comment2, 16},        {Launch2, 41},         {Explorer2, 14},      {AddJob2, 0},
        {Preferrence2, 19},    {About1, 18},          {ExitQuorlavin1, 26},
    };
    for (const auto& [item, image] : menuImages) item->ImageIndex = image;
    // The bars come before the side and list panels, so that alTop and alBottom take their edges
    // before pnLeft and pnRight align into the rest.
    CreateToolBar();
    CreateStatusBar();
    CreateLeftSide();
    CreateJobList();
    CreateDetailPages();
    BindFileCommands();
    BindJobRequests();

    stTrayIcon = new QTrayIcon(this);
    stTrayIcon->Name = "stTrayIcon";
    stTrayIcon->SetHint("Quorlavin");
    stTrayIcon->BalloonTitle = "Quorlavin";
    stTrayIcon->SetPopupMenu(pmTray);
    // The tray menu opens when the right button is released.
    stTrayIcon->PopupMenuOn = imRightClickUp;
    // RestoreOn stays imClick, which no mouse message of the icon becomes: the left button's
    // release alone shows or hides the window (stTrayIconMouseUp).
    stTrayIcon->RestoreOn = imClick;
    stTrayIcon->SetVisible(true);
    stTrayIcon->OnMinimize = [this](TObject* s) { stTrayIconMinimize(s); };
    stTrayIcon->OnRestore = [this](TObject* s) { stTrayIconRestore(s); };
    stTrayIcon->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        stTrayIconMouseUp(s, b, sh, x, y);
    };

    // Off until the first job starts.
    tUpdate = new TTimer(this);
    tUpdate->Name = "tUpdate";
    // Created disabled. Its handler is tUpdateTimer.
    tUpdate->SetInterval(1050);
    tUpdate->SetEnabled(false);
    tUpdate->OnTimer = [this](TObject* s) { tUpdateTimer(s); };

    // Posted messages wait for the event loop's next turn.
    FPostTimer = new TTimer(this);
    // Disabled at creation. At a 1 ms interval, it fires on the loop's first turn after it is
    // enabled.
    FPostTimer->SetInterval(1);
    FPostTimer->SetEnabled(false);
    FPostTimer->OnTimer = [this](TObject*) { DeliverPostedMessages(); };

    oDialog = new TOpenDialog(this);
    oDialog->Name = "oDialog";
    oDialog->Filter = "BitTorrent|*.torrent|All Files|*.*";
    oDialog->DefaultExt = "torrent";
    // Multi-select lets several torrent files be opened at once. Both the folder and the file must
    // exist before the dialog closes.
    oDialog->Options =
        ofHideReadOnly | ofAllowMultiSelect | ofPathMustExist | ofFileMustExist | ofEnableSizing;

    sJobList = new TSaveDialog(this);
    sJobList->Name = "sJobList";
    sJobList->Filter = "Quorlavin Job List|*.torrent|All Files|*.*";
    sJobList->DefaultExt = "torrent";
    // Saving over an existing job list asks first.
    sJobList->Options = ofOverwritePrompt;

    mLanguage = new QLanguage(this);
    mLanguage->Name = "mLanguage";
    mLanguage->OnLanguageLoaded = [this](TObject* s) { mLanguageLanguageLoaded(s); };
    // CreateParts runs last, because it reads pointers to controls made above: tool buttons,
    // StatusBar1, stTrayIcon, pmTray, the lists, the tree and mLanguage.
    CreateParts();
}

void TfrmMain::CreateParts() {
    // The last brace group holds the Peers page's six controls, made disabled in
    // CreateDetailPages.
    QCommandControls commands{
        tbStart, tbPause,
        tbStop,  tbDelete,
        tbEdit,  tbComment,
        tbRun,   {tbStopPeer, tbResetListen, tbUpdatePeer, pnGood, cbSelectedPeer}};
    // StatusLine is built first, because Details, JobRows and AddRoad keep references to it.
    // Categories and Details come before JobRows, and JobRows before AddRoad, for the same reason.
    StatusLine = std::make_unique<QStatusLine>(StatusBar1, stTrayIcon, Core, commands);
    Details =
        std::make_unique<QDetailPages>(QDetailViews{lvJobList, tcTorrent, nbTorrent, lvTorrent,
                                                    pbLog, lvPeers, pbPeer, lvFiles, lvLog, this},
                                       *StatusLine);
    Categories = std::make_unique<QCategoryTree>(tvFolder, Core);
    JobRows =
        std::make_unique<QJobRows>(lvJobList, tvFolder, Core, *Categories, *Details, *StatusLine);
    AddRoad = std::make_unique<QAddJobRoad>(Core, *JobRows, *StatusLine);
    Sites = std::make_unique<QSitesPage>(
        lvFavour, QSiteButtons{sbDeleteSite, sbEditSite, sbLaunchSite}, this, Core);
    Stores = std::make_unique<QMainStores>(Core);
    Language = std::make_unique<QLanguageMenu>(mLanguageList, mLanguage, Core,
                                               [this](TObject* s) { EnglishDefault1Click(s); });
    Tray = std::make_unique<QTrayPart>(this, Core, stTrayIcon, pmTray, ilGlyph,
                                       [this](TObject* s) { OpenHideQuorlavin1Click(s); });
    UpdateNotice = std::make_unique<QUpdateNotice>();
    PowerLocks = std::make_unique<QPowerInhibitors>();
}

void TfrmMain::CreateMenus() {
    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = "MainMenu1";
    TMenuItem* root = MainMenu1->Items();
    File1 = Item(root, "File1", "&File");
    OpenTorrent1 =
        Item(File1, "OpenTorrent1", "Open Torrent File", &TfrmMain::OpenTorrent1Click, kCtrlO);
    Line(File1);
    OpenJobList1 = Item(File1, "OpenJobList1", "&Open Job List...", &TfrmMain::OpenJobList1Click);
    ImportFileList1 =
        Item(File1, "ImportFileList1", "Merge Job List...", &TfrmMain::ImportFileList1Click);
    SaveJoblist1 = Item(File1, "SaveJoblist1", "Save Job List", &TfrmMain::SaveJoblist1Click);
    SaveJobListAs1 =
        Item(File1, "SaveJobListAs1", "Save Job List As...", &TfrmMain::SaveJobListAs1Click);
    Line(File1);
    ExitBitTorrent1 =
        Item(File1, "ExitBitTorrent1", "&Exit BitTorrent", &TfrmMain::ExitBitTorrent1Click, kCtrlQ);

    Edit1 = Item(root, "Edit1", "&Edit");
    // Add Job here, in the pop-up, on the tool bar and in the tray menu all run AddTorrent2Click.
    AddTorrent1 = Item(Edit1, "AddTorrent1", "Add Job", &TfrmMain::AddTorrent2Click, kInsert);
    EditTorrent1 = Item(Edit1, "EditTorrent1", "Edit Job", &TfrmMain::EditTorrent2Click);
    Delete1 = Item(Edit1, "Delete1", "Delete Job", &TfrmMain::Delete2Click, kCtrlDel);
    DeleteAllDownloaded1 = Item(Edit1, "DeleteAllDownloaded1", "Delete All Downloaded",
                                &TfrmMain::DeleteAllDownloaded1Click);
    Line(Edit1);
    SelectAll1 = Item(Edit1, "SelectAll1", "Select All", &TfrmMain::SelectAll1Click, kCtrlA);
    InvertSelection1 =
        Item(Edit1, "InvertSelection1", "&Invert Selection", &TfrmMain::InvertSelection1Click);
    Line(Edit1);
    EditCategory1 = Item(Edit1, "EditCategory1", "Edit Category", &TfrmMain::EditCategory1Click);

    View1 = Item(root, "View1", "&View");
    ToolBar2 = Item(View1, "ToolBar2", "&ToolBar", &TfrmMain::ToolBar2Click);
    ToolBar2->SetChecked(true);
    StatusBar2 = Item(View1, "StatusBar2", "StatusBar", &TfrmMain::StatusBar2Click);
    StatusBar2->SetChecked(true);
    ShowHideMiniBar2 =
        Item(View1, "ShowHideMiniBar2", "Show/Hide MiniBar", &TfrmMain::ShowHideMiniBar1Click);

    Download1 = Item(root, "Download1", "&Download");
    Start1 = Item(Download1, "Start1", "Start", &TfrmMain::Start2Click, kCtrlS);
    Stop1 = Item(Download1, "Stop1", "Stop", &TfrmMain::Stop2Click, kCtrlP);
    PauseResume1 = Item(Download1, "PauseResume1", "Pause/Resume");
    Line(Download1);
    StartAll1 = Item(Download1, "StartAll1", "Start All", &TfrmMain::StartAll2Click);
    StopAll1 = Item(Download1, "StopAll1", "Stop All", &TfrmMain::StopAll2Click);
    Line(Download1);
    Upload1 = Item(Download1, "Upload1", "Upload as seed", &TfrmMain::Upload2Click);

    Option1 = Item(root, "Option1", "&Option");
    Preferrence1 = Item(Option1, "Preferrence1", "&Preferences...", &TfrmMain::Preferrence1Click);
    Line(Option1);
    CheckNewVersion1 = Item(Option1, "CheckNewVersion1", "Check New Version");
    FastResumeJob1 = Item(Option1, "FastResumeJob1", "Fast Resume Job");
    ShowBalloon1 = Item(Option1, "ShowBalloon1", "Show Balloon");
    Line(Option1);
    mLanguageList = Item(Option1, "mLanguageList", "&Language");
    EnglishDefault1 = Item(mLanguageList, "EnglishDefault1", "English (Default)",
                           &TfrmMain::EnglishDefault1Click);
    // The English entry is a radio item and starts checked.
    EnglishDefault1->RadioItem = true;
    EnglishDefault1->SetChecked(true);

    Help1 = Item(root, "Help1", "&Help");
    Help2 = Item(Help1, "Help2", "Visit Our Website");
    Line(Help1);
    AboutQuorlavin1 = Item(Help1, "AboutQuorlavin1", "&About Quorlavin");
    // Assigning the main menu to the form's Menu puts the bar on the window.
    Menu = MainMenu1;
}

void TfrmMain::CreatePopups() {
    pmOperation = new TPopupMenu(this);
    pmOperation->Name = "pmOperation";
    pmOperation->OnPopup = [this](TObject* s) { pmOperationPopup(s); };
    TMenuItem* op = pmOperation->Items();
    Start2 = Item(op, "Start2", "Start Download", &TfrmMain::Start2Click);
    Stop2 = Item(op, "Stop2", "Stop Download", &TfrmMain::Stop2Click);
    PauseResume2 = Item(op, "PauseResume2", "Pause/Resume");
    ScheduleDownload2 =
        Item(op, "ScheduleDownload2", "Schedule Download", &TfrmMain::ScheduleDownload2Click);
    Line(op);
    StartAll2 = Item(op, "StartAll2", "Start All Downloads", &TfrmMain::StartAll2Click);
    StopAll2 = Item(op, "StopAll2", "Stop All Downloads", &TfrmMain::StopAll2Click);
    Line(op);
    Upload2 = Item(op, "Upload2", "Upload (Normal Check)", &TfrmMain::Upload2Click);
    UploadFastCheck1 =
        Item(op, "UploadFastCheck1", "Upload (Fast Check)", &TfrmMain::UploadFastCheck1Click);
    CheckDownloads2 =
        Item(op, "CheckDownloads2", "Check Downloads", &TfrmMain::CheckDownloads2Click);
    DownloadAgain2 = Item(op, "DownloadAgain2", "Download Again", &TfrmMain::DownloadAgain2Click);
    Line(op);
    AddTorrent2 = Item(op, "AddTorrent2", "Add...", &TfrmMain::AddTorrent2Click);
    EditTorrent2 = Item(op, "EditTorrent2", "Edit...", &TfrmMain::EditTorrent2Click);
    Delete2 = Item(op, "Delete2", "Delete...", &TfrmMain::Delete2Click);
    Comment2 = Item(op, "Comment2", "Comment...", &TfrmMain::Comment2Click);
    Line(op);
    MoveUp2 = Item(op, "MoveUp2", "Move Job Up", &TfrmMain::MoveUp2Click);
    MoveDown2 = Item(op, "MoveDown2", "Move Job Down", &TfrmMain::MoveDown2Click);
    MoveTop2 = Item(op, "MoveTop2", "Move To Top", &TfrmMain::MoveTop2Click);
    MoveBottom2 = Item(op, "MoveBottom2", "Move To Bottom", &TfrmMain::MoveBottom2Click);
    Line(op);
    Launch2 = Item(op, "Launch2", "Launch Download File", &TfrmMain::Launch2Click);
    Explorer2 = Item(op, "Explorer2", "Explorer The Folder", &TfrmMain::Explorer2Click);
    // A submenu without a handler of its own. Its five items below share CopyFileName1Click.
    Copy1 = Item(op, "Copy1", "&Copy Job Info");
    CopyFileName1 = Item(Copy1, "CopyFileName1", "Copy &File Name", &TfrmMain::CopyFileName1Click);
    CopyTorrentLink1 =
        Item(Copy1, "CopyTorrentLink1", "Copy Torrent File Name", &TfrmMain::CopyFileName1Click);
    CopyRefer1 = Item(Copy1, "CopyRefer1", "Copy Torrent Refer", &TfrmMain::CopyFileName1Click);
    CopyComment1 =
        Item(Copy1, "CopyComment1", "Copy Torrent Comment", &TfrmMain::CopyFileName1Click);
    CopyLocalTorrent1 =
        Item(Copy1, "CopyLocalTorrent1", "Copy Local Torrent File", &TfrmMain::CopyFileName1Click);
    // The five copy items differ only by Tag: CopyFileName1 gets 1, CopyTorrentLink1 2, CopyRefer1
    // 3, CopyComment1 4 and CopyLocalTorrent1 5.
    int tag = 0;
    for (TMenuItem* m :
         {CopyFileName1, CopyTorrentLink1, CopyRefer1, CopyComment1, CopyLocalTorrent1})
        m->Tag = ++tag;

    pmTray = new TPopupMenu(this);
    pmTray->Name = "pmTray";
    pmTray->OnPopup = [this](TObject* s) { pmTrayPopup(s); };
    TMenuItem* tr = pmTray->Items();
    OpenHideQuorlavin1 =
        Item(tr, "OpenHideQuorlavin1", "Open/Hide Quorlavin", &TfrmMain::OpenHideQuorlavin1Click);
    OpenHideQuorlavin1->Default = true;
    Line(tr);
    MonitorClipboard1 =
        Item(tr, "MonitorClipboard1", "Monitor Clipboard", &TfrmMain::MonitorClipboard1Click);
    ShowHideMiniBar1 =
        Item(tr, "ShowHideMiniBar1", "Show/Hide MiniBar", &TfrmMain::ShowHideMiniBar1Click);
    Line(tr);
    StartAllJobs1 = Item(tr, "StartAllJobs1", "Start All Jobs", &TfrmMain::StartAll2Click);
    StopAllJobs1 = Item(tr, "StopAllJobs1", "Stop All Jobs", &TfrmMain::StopAll2Click);
    Line(tr);
    AddJob2 = Item(tr, "AddJob2", "Add Job...", &TfrmMain::AddTorrent2Click);
    AddJobList1 = Item(tr, "AddJobList1", "Merge Job List...", &TfrmMain::ImportFileList1Click);
    Line(tr);
    EditCategory2 = Item(tr, "EditCategory2", "Edit Category...", &TfrmMain::EditCategory1Click);
    Line(tr);
    // Each speed submenu's six items share one handler, N50K1Click for download and N10ks1Click
    // for upload.
    DownloadSpeed1 = Item(tr, "DownloadSpeed1", "Download Speed ");
    N50K1 = Item(DownloadSpeed1, "N50K1", "10 k/s", &TfrmMain::N50K1Click);
    N301 = Item(DownloadSpeed1, "N301", "30 k/s", &TfrmMain::N50K1Click);
    N50K2 = Item(DownloadSpeed1, "N50K2", "50 k/s", &TfrmMain::N50K1Click);
    N100K1 = Item(DownloadSpeed1, "N100K1", "100 k/s", &TfrmMain::N50K1Click);
    N200K1 = Item(DownloadSpeed1, "N200K1", "200 k/s", &TfrmMain::N50K1Click);
    Unlimited1 = Item(DownloadSpeed1, "Unlimited1", "1024 k/s", &TfrmMain::N50K1Click);
    UploadSpeed1 = Item(tr, "UploadSpeed1", "Upload Speed");
    N10ks1 = Item(UploadSpeed1, "N10ks1", "10 k/s", &TfrmMain::N10ks1Click);
    N30ks1 = Item(UploadSpeed1, "N30ks1", "30 k/s", &TfrmMain::N10ks1Click);
    N50ks1 = Item(UploadSpeed1, "N50ks1", "50 k/s", &TfrmMain::N10ks1Click);
    N100ks1 = Item(UploadSpeed1, "N100ks1", "100 k/s", &TfrmMain::N10ks1Click);
    N200ks1 = Item(UploadSpeed1, "N200ks1", "200 k/s", &TfrmMain::N10ks1Click);
    N1024ks1 = Item(UploadSpeed1, "N1024ks1", "1024 k/s", &TfrmMain::N10ks1Click);
    const int32_t rates[] = {10, 30, 50, 100, 200, 1024};
    TMenuItem* down[] = {N50K1, N301, N50K2, N100K1, N200K1, Unlimited1};
    TMenuItem* up[] = {N10ks1, N30ks1, N50ks1, N100ks1, N200ks1, N1024ks1};
    // Both submenus take the same figures in the same order, so each item's Tag equals the number
    // in its caption. For example, the third item of either list ("50 k/s") gets 50, and
    // Unlimited1 ("1024 k/s") gets 1024.
    for (int i = 0; i < 6; ++i) down[i]->Tag = up[i]->Tag = rates[i];
    Line(tr);
    ShowBalloon2 = Item(tr, "ShowBalloon2", "Show Balloon");
    Preferrence2 = Item(tr, "Preferrence2", "Preference...", &TfrmMain::Preferrence1Click);
    About1 = Item(tr, "About1", "About");
    Line(tr);
    ExitQuorlavin1 = Item(tr, "ExitQuorlavin1", "Exit Quorlavin", &TfrmMain::ExitBitTorrent1Click);

    pmLogger = new TPopupMenu(this);
    pmLogger->Name = "pmLogger";
    pmLogger->OnPopup = [this](TObject* s) { pmLoggerPopup(s); };
    TMenuItem* lg = pmLogger->Items();
    DetailedLog1 = Item(lg, "DetailedLog1", "Detailed Log", &TfrmMain::NoLog1Click);
    TypicalLog1 = Item(lg, "TypicalLog1", "Typical Log", &TfrmMain::NoLog1Click);
    MinimunLog1 = Item(lg, "MinimunLog1", "Minimun Log", &TfrmMain::NoLog1Click);
    NoLog1 = Item(lg, "NoLog1", "No Log", &TfrmMain::NoLog1Click);
    const int32_t levels[] = {4, 2, 1, 0};
    TMenuItem* logItems[] = {DetailedLog1, TypicalLog1, MinimunLog1, NoLog1};
    // All four log items share NoLog1Click and are radio items. Their Tags run 4, 2, 1, 0 from
    // Detailed to No Log.
    for (int i = 0; i < 4; ++i) {
        logItems[i]->RadioItem = true;
        logItems[i]->Tag = levels[i];
    }
    // Typical Log, with Tag 2, is the level checked at start.
    TypicalLog1->SetChecked(true);
    Line(lg);
    CopySelected1 = Item(lg, "CopySelected1", "Copy Selected", &TfrmMain::CopyEventlog1Click);
    CopyEventlog1 = Item(lg, "CopyEventlog1", "Copy All log", &TfrmMain::CopyEventlog1Click);
    SelectAll2 = Item(lg, "SelectAll2", "Select All log", &TfrmMain::SelectAll2Click);
    Line(lg);
    ClearLog1 = Item(lg, "ClearLog1", "Clear Log", &TfrmMain::ClearLog1Click);
    // pmLogger is not in CreateComponents' loop, so it takes ilGlyph here. Only SelectAll2 gets an
    // image.
    pmLogger->Images = ilGlyph;
    SelectAll2->ImageIndex = 21;  // as Select All in the Edit menu
}

void TfrmMain::CreateToolBar() {
    ToolBar1 = Place(new TToolBar(this), "ToolBar1", this, alTop);
    // A 40-pixel bar holds the 36-pixel buttons.
    ToolBar1->SetHeight(40);
    ToolBar1->SetButtonSize(36, 36);
    ToolBar1->SetFlat(true);
    ToolBar1->SetImages(ilGlyph);
    tbAdd = Button(ToolBar1, "tbAdd", "Add Job", 0, &TfrmMain::AddTorrent2Click);
    tbEdit = Button(ToolBar1, "tbEdit", "Edit Job Properties", 12, &TfrmMain::EditTorrent2Click);
    tbDelete = Button(ToolBar1, "tbDelete", "Delete Job", 9, &TfrmMain::Delete2Click);
    // tbFind has its own handler, tbFindClick, and uses the same image as tbDelete.
    tbFind = Button(ToolBar1, "tbFind", "Find job", 9, &TfrmMain::tbFindClick);
    Separator(ToolBar1, nullptr);
    tbStart = Button(ToolBar1, "tbStart", "Start", 3, &TfrmMain::Start2Click);
    tbPause = Button(ToolBar1, "tbPause", "Pause/Resume", 1);
    tbStop = Button(ToolBar1, "tbStop", "Stop", 4, &TfrmMain::Stop2Click);
    Separator(ToolBar1, nullptr);
    tbComment = Button(ToolBar1, "tbComment", "Comment", 16, &TfrmMain::Comment2Click);
    tbRun = Button(ToolBar1, "tbRun", "Launch Download File", 41, &TfrmMain::Launch2Click);
    tbViewFolder =
        Button(ToolBar1, "tbViewFolder", "Explorer The Folder", 14, &TfrmMain::Explorer2Click);
    tbOption = Button(ToolBar1, "tbOption", "Preferences", 19, &TfrmMain::Preferrence1Click);
    // A check-style button. AllowAllUp lets a second click release it, so it toggles.
    tbShutdown = Button(ToolBar1, "tbShutdown", "Shutdown when all jobs are done", 25);
    tbShutdown->SetStyle(tbsCheck);
    tbShutdown->AllowAllUp = true;
    Separator(ToolBar1, nullptr);
    ToolButton6 = Button(ToolBar1, "ToolButton6", "Visit Our Website", 17);
    ToolButton19 = Button(ToolBar1, "ToolButton19", "Help", 18);
    ToolButton15 =
        Button(ToolBar1, "ToolButton15", "Exit Quorlavin", 26, &TfrmMain::ExitBitTorrent1Click);
    // The seven job command buttons start disabled. The same buttons are handed to QStatusLine in
    // CreateParts.
    for (TToolButton* b : {tbEdit, tbDelete, tbStart, tbPause, tbStop, tbComment, tbRun})
        b->SetEnabled(false);
    // A 160×36 panel placed among the tool buttons, filled by the wave bar.
    pnMainBar = new TPanel(this);
    pnMainBar->Name = "pnMainBar";
    pnMainBar->SetBounds(0, 0, 160, 36);
    pnMainBar->SetParent(ToolBar1);
    wbMainBar = Place(new QWaveBar(this), "wbMainBar", pnMainBar, alClient);
}

void TfrmMain::CreateStatusBar() {
    StatusBar1 = Place(new TStatusBar(this), "StatusBar1", this, alBottom);
    StatusBar1->SetHeight(19);
    // Six panels adding up to 1048 pixels, with panel 2 left as owner-drawn.
    const int widths[] = {300, 148, 100, 75, 75, 350};
    const TAlignment aligns[] = {taLeftJustify, taCenter, taLeftJustify,
                                 taCenter,      taCenter, taLeftJustify};
    for (int i = 0; i < 6; ++i) {
        TStatusPanel* p = StatusBar1->Panels.Add();
        p->SetWidth(widths[i]);
        p->SetAlignment(aligns[i]);
    }
    // Panel 2 is painted by StatusBar1DrawPanel. The others show their text as set.
    StatusBar1->Panels[2]->SetStyle(psOwnerDraw);
    StatusBar1->OnDrawPanel = [this](TStatusBar* b, TStatusPanel* p, const TRect& r) {
        StatusBar1DrawPanel(b, p, r);
    };
    StatusBar1->OnResize = [this](TObject* s) { StatusBar1Resize(s); };
}

void TfrmMain::CreateLeftSide() {
    pnLeft = Place(new TPanel(this), "pnLeft", this, alLeft);
    // The left side is 190 pixels wide. The 25-pixel vertical tab strip sits at its left, and the
    // notebook fills the rest.
    pnLeft->SetWidth(190);
    tcLeft = Place(new QTabControl(this), "tcLeft", pnLeft, alLeft);
    tcLeft->SetWidth(25);
    tcLeft->SetTransparent(true);
    tcLeft->TabIndent = 16;
    TStringList leftTabs;
    leftTabs.Add("Job List");
    leftTabs.Add("Favorite Sites");
    // The tabs are listed in the same order as nbLeft's pages below, so tab 0 is "Job List" and
    // tab 1 is "Favorite Sites".
    tcLeft->SetTabs(&leftTabs);
    tcLeft->SetTabIndex(0);
    tcLeft->OnChange = [this](TObject* s) { tcLeftChange(s); };
    nbLeft = Place(new TNotebook(this), "nbLeft", pnLeft, alClient);
    TPage* jobs = nbLeft->AddPage("Job List");
    TPage* sites = nbLeft->AddPage("Favorite Sites");
    nbLeft->SetPageIndex(0);

    tvFolder = Place(new TTreeView(this), "tvFolder", jobs, alClient);
    tvFolder->SetImages(ilFolder);
    // HideSelection off keeps the chosen category highlighted while focus is in the job list.
    tvFolder->HideSelection = false;
    tvFolder->OnChange = [this](TObject* s, TTreeNode* n) { tvFolderChange(s, n); };
    tvFolder->OnEdited = [this](TObject* s, TTreeNode* n, std::string& t) {
        tvFolderEdited(s, n, t);
    };
    tvFolder->OnDragOver = [this](TObject* s, TObject* src, int x, int y, TDragState st, bool& a) {
        tvFolderDragOver(s, src, x, y, st, a);
    };
    tvFolder->OnDragDrop = [this](TObject* s, TObject* src, int x, int y) {
        tvFolderDragDrop(s, src, x, y);
    };
    // A node's Data is its category's folder text, owned by the tree.
    tvFolder->OnDeletion = [](TObject*, TTreeNode* n) {
        // Casting back to QString* is what frees the text a node owns. A folderless category's
        // Data is null, and deleting null does nothing. Nulling Data keeps a later read from
        // reaching freed text.
        delete static_cast<QString*>(n->Data);
        n->Data = nullptr;
    };

    ToolBar5 = PageToolBar("ToolBar5", sites);
    sbAddSite = Button(ToolBar5, "sbAddSite", "Add new site", 0, &TfrmMain::sbAddSiteClick);
    svSaveSite = Button(ToolBar5, "svSaveSite", "Save Sites.", 17, &TfrmMain::svSaveSiteClick);
    sbDeleteSite =
        Button(ToolBar5, "sbDeleteSite", "Delete selected sites.", 9, &TfrmMain::sbDeleteSiteClick);
    sbEditSite = Button(ToolBar5, "sbEditSite", "Edit site.", 12, &TfrmMain::sbEditSiteClick);
    sbLaunchSite =
        Button(ToolBar5, "sbLaunchSite", "Launch site.", 41, &TfrmMain::sbLaunchSiteClick);
    // The three per-site buttons start disabled. They are handed to QSitesPage in CreateParts.
    for (TToolButton* b : {sbDeleteSite, sbEditSite, sbLaunchSite}) b->SetEnabled(false);
    lvFavour = ReportView("lvFavour", sites, 2);
    lvFavour->Columns = {{"Site", 160}, {"URL", 200}, {"Comment", 250}};
    lvFavour->ColumnsChanged();
    // The favourites, information, files and log views all share the job list's resize handler.
    lvFavour->OnResize = [this](TObject* s) { lvJobListResize(s); };
    lvFavour->OnSelectItem = [this](TObject* s, TListItem* i, bool on) {
        lvFavourSelectItem(s, i, on);
    };
    // A double-click on a site does the same as the Launch button.
    lvFavour->OnDblClick = [this](TObject* s) { sbLaunchSiteClick(s); };

    // Created after pnLeft with the same alLeft alignment, so it lines up beside pnLeft. pnRight,
    // made next as alClient, fills what remains.
    Splitter1 = Place(new TSplitter(this), "Splitter1", this, alLeft);
    Splitter1->SetWidth(4);
}

void TfrmMain::CreateJobList() {
    pnRight = Place(new TPanel(this), "pnRight", this, alClient);
    // pnDetails is placed at the bottom first and Splitter2 after it, so the splitter sits just
    // above the pane. lvJobList, aligned to the client, takes the space left above.
    pnDetails = Place(new TPanel(this), "pnDetails", pnRight, alBottom);
    pnDetails->SetHeight(190);
    Splitter2 = Place(new TSplitter(this), "Splitter2", pnRight, alBottom);
    Splitter2->SetHeight(4);
    // HideSelection off keeps the selected rows visible while the detail pages have focus.
    lvJobList = ReportView("lvJobList", pnRight, 7);
    lvJobList->HideSelection = false;
    // Automatic drag mode lets a row be dragged. The tree's OnDragOver and OnDragDrop above
    // receive such drags.
    lvJobList->DragMode = dmAutomatic;
    lvJobList->SetSmallImages(ilFolder);
    lvJobList->PopupMenu = pmOperation;
    // Each column is given as caption, width, alignment and header image in ilFolder, where -1
    // means no image.
    lvJobList->Columns = {
        {"", 32, taLeftJustify, 14},        {"File", 160, taLeftJustify, 1},
        {"Size", 70, taCenter, -1},         {"Finished", 100, taCenter, -1},
        {"(seed/peer)", 120, taCenter, 11}, {"(KB/s)", 85, taCenter, 10},
        {"Estimate", 80, taCenter, -1},     {"Original Torrent", 200, taLeftJustify, -1},
        {"Job Time", 80, taLeftJustify, -1}};
    lvJobList->ColumnsChanged();
    lvJobList->OnDblClick = [this](TObject* s) { lvJobListDblClick(s); };
    lvJobList->OnResize = [this](TObject* s) { lvJobListResize(s); };
    lvJobList->OnSelectItem = [this](TObject* s, TListItem* i, bool sel) {
        lvJobListSelectItem(s, i, sel);
    };
}

void TfrmMain::CreateDetailPages() {
    tcTorrent = Place(new QTabControl(this), "tcTorrent", pnDetails, alLeft);
    tcTorrent->SetWidth(33);
    tcTorrent->SetHint("Job Status");
    tcTorrent->ShowHint = true;
    tcTorrent->SetTransparent(true);
    tcTorrent->SetColor(0xDFC5B3);
    tcTorrent->TabIndent = 16;
    TStringList tabs;
    // The tabs follow QDetailPage's order (dpInformation to dpLog) and nbTorrent's page order, so
    // one index names the same page in all three.
    for (const char* t : {"Job Information", "Pieces", "Peers", "Files", "Log"}) tabs.Add(t);
    tcTorrent->SetTabs(&tabs);
    tcTorrent->SetTabIndex(0);
    tcTorrent->OnChange = [this](TObject* s) { tcTorrentChange(s); };
    // The init-capture gives the lambda its own QDetailSplit. Because the lambda is mutable, the
    // user's chosen split lasts from one resize to the next without a form member.
    pnRight->OnResize = [this, split = QDetailSplit()](TObject*) mutable {
        FitDetailPane(pnRight, pnDetails, Splitter2, tcTorrent, split);
        // The window is never made so small that this side loses its least height, or the job
        // list its image and file name columns: its lists and scroll bars would be given less
        // than GTK can draw them in. The bars above and below and the left side count as they
        // are now (one hidden counts no more).
        constexpr int kJobListLeastWidth = 192;
        // Skipped while pnRight has no size yet. The minimum swaps pnRight's current size for the
        // least this side needs. For example, a 790-wide window with a 596-wide pnRight gets 790 −
        // 596 + 192 = 386 as its least width.
        if (pnRight->Height() > 0 && pnRight->Width() > 0)
            SetMinClientSize(
                Width() - pnRight->Width() + kJobListLeastWidth,
                Height() - pnRight->Height() + DetailSideLeastHeight(Splitter2, tcTorrent));
    };
    // Runs the handler once now, so the pane is fitted before the first resize event arrives.
    pnRight->OnResize(pnRight);
    tcTorrent->OnDrawTab = [this](TObject* s, TCanvas& c, int i, const TRect& r) {
        tcTorrentDrawTab(s, c, i, r);
    };
    nbTorrent = Place(new TNotebook(this), "nbTorrent", pnDetails, alClient);
    TPage* info = nbTorrent->AddPage("Job Information");
    TPage* pieces = nbTorrent->AddPage("Pieces");
    TPage* peers = nbTorrent->AddPage("Peers");
    TPage* files = nbTorrent->AddPage("Files");
    TPage* log = nbTorrent->AddPage("Log");
    nbTorrent->SetPageIndex(0);

    // lvTorrent is the Information view handed to QDetailPages. It keeps the two columns Title and
    // Information.
    lvTorrent = ReportView("lvTorrent", info, 1);
    lvTorrent->HideSelection = false;
    lvTorrent->Columns = {{"Title", 200}, {"Information", 300}};
    lvTorrent->ColumnsChanged();
    lvTorrent->OnResize = [this](TObject* s) { lvJobListResize(s); };

    sbLog = VerticalBar("sbLog", pieces);
    // The Pieces page's bar starts with a page size of 0. sbLogChange follows its moves.
    sbLog->SetPageSize(0);
    sbLog->OnChange = [this](TObject* s) { sbLogChange(s); };
    pbLog = Place(new TPaintBox(this), "pbLog", pieces, alClient);
    pbLog->OnPaint = [this](TObject* s) { pbLogPaint(s); };

    ToolBar3 = PageToolBar("ToolBar3", peers);
    tbStopPeer =
        Button(ToolBar3, "tbStopPeer", "Close selected peer(s).", 4, &TfrmMain::tbStopPeerClick);
    tbResetListen = Button(ToolBar3, "tbResetListen", "Reset All Connections", 42);
    tbUpdatePeer = Button(ToolBar3, "tbUpdatePeer", "Update Peer Info", 33);
    pnGood = new TPanel(this);
    pnGood->Name = "pnGood";
    pnGood->SetBounds(0, 0, 109, 22);
    pnGood->SetCaption("Poor (0%)");
    pnGood->Font.Color = clRed;
    pnGood->SetParent(ToolBar3);
    cbSelectedPeer = new TCheckBox(this);
    cbSelectedPeer->Name = "cbSelectedPeer";
    cbSelectedPeer->SetCaption("Show selected peer's finish status only");
    cbSelectedPeer->SetBounds(0, 0, 240, 22);
    cbSelectedPeer->SetParent(ToolBar3);
    // These five Peers page controls start disabled. They are the last group of QCommandControls
    // given to QStatusLine.
    for (TControl* c : std::initializer_list<TControl*>{tbStopPeer, tbResetListen, tbUpdatePeer,
                                                        pnGood, cbSelectedPeer})
        c->SetEnabled(false);
    lvPeers = ReportView("lvPeers", peers, 2);
    // Unlike the other report views, the peer list is set to a fixed 537 pixels on the left.
    // Splitter3, sbPeer and pbPeer then take its right side in that order.
    lvPeers->Align = alLeft;
    lvPeers->SetWidth(537);
    lvPeers->SetSmallImages(ilGlyph);
    // The first column's header shows the peers' icon, as the Peers tab does: the file image of
    // the Files list's header would say nothing of a peer.
    lvPeers->Columns = {{"", 28, taLeftJustify, 32},
                        {"", 28, taCenter, 3},
                        {"Peer Address", 160, taLeftJustify, -1},
                        {"(Bytes)", 100, taCenter, 2},
                        {"(Bytes)", 100, taCenter, 1},
                        {"Speed (KB/s)", 90, taCenter, -1},
                        {"Elasped", 90, taCenter, -1},
                        {"(Que)", 78, taCenter, 2},
                        {"(Que)", 78, taCenter, 1},
                        {"ID", 50, taLeftJustify, -1}};
    lvPeers->ColumnsChanged();
    Splitter3 = Place(new TSplitter(this), "Splitter3", peers, alLeft);
    Splitter3->SetWidth(4);
    sbPeer = VerticalBar("sbPeer", peers);
    sbPeer->SetPageSize(0);
    sbPeer->OnChange = [this](TObject* s) { sbPeerChange(s); };
    // Toggling the selected-peer box runs the same handler as scrolling the peer bar.
    cbSelectedPeer->OnClick = [this](TObject* s) { sbPeerChange(s); };
    lvPeers->OnSelectItem = [this](TObject* s, TListItem* i, bool on) {
        lvPeersSelectItem(s, i, on);
    };
    pbPeer = Place(new TPaintBox(this), "pbPeer", peers, alClient);
    pbPeer->OnPaint = [this](TObject* s) { pbPeerPaint(s); };

    ToolBar4 = PageToolBar("ToolBar4", files);
    tbResumeFile = Button(ToolBar4, "tbResumeFile", "Resume selected file(s)", 27);
    tbPauseFile = Button(ToolBar4, "tbPauseFile", "Pause selected file(s)", 28);
    tbResumeAll = Button(ToolBar4, "tbResumeAll", "Download All Files", 3);
    tbPauseAll = Button(ToolBar4, "tbPauseAll", "Pause All Files", 4);
    // tbPauseAll alone gets Tag 1. None of the Files page's buttons gets a handler here.
    tbPauseAll->Tag = 1;
    tbSelectAll = Button(ToolBar4, "tbSelectAll", "Select All", 21);
    tbInvertSelect = Button(ToolBar4, "tbInvertSelect", "Invert select", 22);
    tbExplorer = Button(ToolBar4, "tbExplorer", "Explorer files", 14);
    tbExecute = Button(ToolBar4, "tbExecute", "Open selected file", 41);
    ToolButton30 = Button(ToolBar4, "ToolButton30", nullptr, 7);
    lvFiles = ReportView("lvFiles", files, 2);
    lvFiles->HideSelection = false;
    lvFiles->SetSmallImages(ilGlyph);
    lvFiles->Columns = {{"", 28, taLeftJustify, 6}, {"Size (Bytes)", 120}, {"FileName", 300}};
    lvFiles->ColumnsChanged();
    lvFiles->OnResize = [this](TObject* s) { lvJobListResize(s); };

    lvLog = ReportView("lvLog", log, 1);
    lvLog->HideSelection = false;
    // The log view drops the row painter that ReportView gave it, so its rows draw in the
    // control's own way.
    lvLog->OnCustomDrawItem = nullptr;
    lvLog->SetColor(0xF2D0D0);
    lvLog->SetSmallImages(ilGlyph);
    // The log's pop-up holds the log levels and its copy, select and clear commands.
    lvLog->PopupMenu = pmLogger;
    lvLog->Columns = {{"Time", 150}, {"Event log", 300}};
    lvLog->ColumnsChanged();
    lvLog->OnResize = [this](TObject* s) { lvJobListResize(s); };
}

namespace {

// The core's move of a job's data, out of reach of the host's own name.
bool MoveJobData(QClientHost* host, QItemTagEx* entry, const QString& category,
                 const QString& folder) {
    // Here, outside QJobHost, the unqualified name finds the four-argument MoveJobFiles that takes
    // the host. Inside the class, the member of the same name would hide it.
    return MoveJobFiles(host, entry, category, folder);
}

}  // namespace

// The last parameter is unnamed and ignored, so the move is asked for whatever the dialog passes.
bool TfrmMain::QJobHost::MoveJobFiles(QItemTagEx* entry, const QString& category,
                                      const QString& folder, bool) {
    // The data follow whenever they are on disk; a failure is shown in a box of the window.
    return MoveJobData(F, entry, category, folder);
}

void TfrmMain::QJobHost::ShowJobIfInCategory(QItemTagEx* entry) {
    // Forwarded to JobRows, which decides whether the edited job's row belongs in the category
    // shown.
    F->JobRows->ShowIfInCategory(entry);
}

// The lambda captures the form pointer, not the host. It draws with the same painter ReportView
// gives the window's report views, and it is only usable while the form lives.
TLVCustomDrawItemEvent TfrmMain::QJobHost::RowPainter() {
    TfrmMain* form = F;
    return [form](TObject* s, TListItem* i, TCustomDrawState st, bool& d) {
        form->lvTorrentCustomDrawItem(s, i, st, d);
    };
}
