// The preferences dialog's form: four pages of boxes, its two buttons and the colour dialog.
#include "client/ui/soption.h"

#include "client/ui/formparts.h"

// The kept preferences form; FreeOptionForm deletes it and resets this to null.
TfrmOption* frmOption = nullptr;

namespace {

// Rows of the pages: the toolkit's check boxes and edits are taller than the classic ones.
constexpr int kRow = 30;
constexpr int kCountRow = 36;  // a row holding an edit with its up-down
// Width of the numeric edits that carry an up-down.
constexpr int kNumberWidth = 64;
// The groups' width: room for the texts in the desktop's font.
constexpr int kGroupWidth = 560;

}  // namespace

// All four pages are built before the handlers are wired, because cbGetAddress, the two colour
// panels, Button3, Button4 and btTest are made by the page builders and must exist by then.
TfrmOption::TfrmOption(TComponent* AOwner) : TForm(AOwner) {
    Name = "frmOption";
    SetCaption("Preference");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    SetBounds(0, 0, 600, 620);

    PageControl1 = new TPageControl(this);
    PageControl1->Name = "PageControl1";
    PageControl1->SetParent(this);
    // The page control ends at y 566, leaving the row at y 578 for OK and Cancel.
    PageControl1->SetBounds(6, 6, 588, 560);
    TabSheet1 = AddSheet("TabSheet1", "General");
    TabSheet2 = AddSheet("TabSheet2", "Torrent");
    TabSheet3 = AddSheet("TabSheet3", "Others");
    TabSheet4 = AddSheet("TabSheet4", "Advanced");
    // The General page is the one shown first.
    PageControl1->SetActivePage(TabSheet1);
    CreateGeneralPage();
    CreateTorrentPage();
    CreateOthersPage();
    CreateAdvancedPage();

    Button1 = AddButton(this, "Button1", "&OK", 412, 578, 86);
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Button2 = AddButton(this, "Button2", "&Cancel", 506, 578, 86);
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;

    cDialog = new TColorDialog(this);
    cDialog->Name = "cDialog";
    // Opens the colour dialog with its custom-colour part expanded.
    cDialog->Options = cdFullOpen;

    cbGetAddress->OnClick = [this](TObject* s) { cbGetAddressClick(s); };
    pnDownloadColor->OnClick = [this](TObject* s) { pnDownloadColorClick(s); };
    pnUploadColor->OnClick = [this](TObject* s) { pnUploadColorClick(s); };
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };
    Button4->OnClick = [this](TObject* s) { Button4Click(s); };
    btTest->OnClick = [this](TObject* s) { btTestClick(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    FinishCreate();
}

void TfrmOption::CreateGeneralPage() {
    TWinControl* g = TabSheet1;
    // Each row moves y down by kRow, or by kCountRow when it holds an edit with an up-down.
    int y = 10;
    cbMinimizedStart = AddCheck(g, "cbMinimizedStart", "Start Main Window Minimized.", 10, y, 500);
    y += kRow;
    cbStartup = AddCheck(g, "cbStartup", "Startup with Windows start up.", 10, y, 500);
    y += kRow;
    cbStartDownload =
        AddCheck(g, "cbStartDownload", "Start downloading on program startup.", 10, y, 500);
    y += kRow;
    // The check box sits 3 pixels and the label 8 pixels below the edit's top so their texts line
    // up with the taller edit.
    cbAutoSave = AddCheck(g, "cbAutoSave", "Automatically Save Job List Every ", 10, y + 3, 270);
    Edit1 = AddEdit(g, "Edit1", 284, y, kNumberWidth);
    // Range 1 to 100, starting at 1, placed just right of Edit1.
    udEverySave = AddUpDown(g, "udEverySave", Edit1, 1, 100);
    Label1 = AddLabel(g, "Label1", "Jobs.", 420, y + 8, 60);
    y += kCountRow;
    cbBackup = AddCheck(g, "cbBackup", "Backup Job List When Program exit.", 10, y, 500);
    y += kRow;
    cbMoveDownloaded =
        AddCheck(g, "cbMoveDownloaded", "Move job to 'Downloaded' once it's finished.", 10, y, 500);
    y += kRow;
    cbCollect =
        AddCheck(g, "cbCollect", "Automatically collect web address as My Favorite", 10, y, 500);
    y += kRow;
    cbWebBrowser = AddCheck(g, "cbWebBrowser", "Add 'Download Using Quorlavin' to my Web Browser.",
                            10, y, 500);
    y += kRow;
    cbQuitOnClose =
        AddCheck(g, "cbQuitOnClose", "Quit Application on close main window.", 10, y, 500);
    // Eight extra pixels before the group.
    y += kRow + 8;
    GroupBox1 = AddGroup(g, "GroupBox1", "When double click item:", 10, y, kGroupWidth, 96);
    // The four radio buttons share GroupBox1 as parent, so only one can be on; they sit two per
    // row at y 24 and 58.
    rbStartStop = AddRadio(GroupBox1, "rbStartStop", "Start/Stop Job.", 12, 24, 240);
    rbEditJob = AddRadio(GroupBox1, "rbEditJob", "Edit Job Properties.", 264, 24, 240);
    rbLaunch = AddRadio(GroupBox1, "rbLaunch", "Launch Downloaded File.", 12, 58, 240);
    rbExplorer = AddRadio(GroupBox1, "rbExplorer", "Explorer Downloaded File(s).", 264, 58, 240);
}

void TfrmOption::CreateTorrentPage() {
    // Rows inside the group use y relative to the group, starting at 24.
    GroupBox2 = AddGroup(TabSheet2, "GroupBox2", "Connections:", 10, 6, kGroupWidth, 316);
    TWinControl* g = GroupBox2;
    int y = 24;
    Label2 = AddLabel(g, "Label2", "Number of retries per torrent:", 10, y + 8, 220);
    Edit2 = AddEdit(g, "Edit2", 234, y, kNumberWidth);
    // 0 to 10240 retries; the delay beside it runs 1 to 128.
    udErrorRetry = AddUpDown(g, "udErrorRetry", Edit2, 0, 10240);
    Label3 = AddLabel(g, "Label3", "Delay:", 376, y + 8, 50);
    Edit7 = AddEdit(g, "Edit7", 428, y, 40);
    udErrorDelay = AddUpDown(g, "udErrorDelay", Edit7, 1, 128);
    y += kCountRow;
    Label4 = AddLabel(g, "Label4", "Max simultaneous running job(s):", 10, y + 8, 220);
    Edit3 = AddEdit(g, "Edit3", 234, y, kNumberWidth);
    udMaxRunning = AddUpDown(g, "udMaxRunning", Edit3, 1, 100);
    y += kCountRow;
    cbRememberSeeds = AddCheck(g, "cbRememberSeeds", "Remember seeds for each job.", 10, y, 240);
    cbQuitOnEmpty =
        AddCheck(g, "cbQuitOnEmpty", "Treat empty tracker response as error.", 254, y, 260);
    y += kRow;
    cbGetAddress = AddCheck(g, "cbGetAddress", "Get Address Automatically.", 10, y + 3, 240);
    // A plain edit, despite its cb prefix.
    cbAddress = AddEdit(g, "cbAddress", 254, y, 250);
    y += kCountRow;
    Label5 = AddLabel(g, "Label5", "Default local port for upload (1-65535):", 10, y + 8, 270);
    // A plain edit without an up-down.
    edDefaultPort = AddEdit(g, "edDefaultPort", 284, y, 90);
    y += kCountRow;
    cbDisableUpload = AddCheck(
        g, "cbDisableUpload", "Disable upload service (check it when after firewall).", 10, y, 500);
    y += kRow;
    Label6 = AddLabel(g, "Label6", "Global Limitation of Download Speed:", 10, y + 8, 270);
    Edit8 = AddEdit(g, "Edit8", 284, y, kNumberWidth);
    // Both speed limits run 0 to 10240.
    udDownloadSpeed = AddUpDown(g, "udDownloadSpeed", Edit8, 0, 10240);
    Label7 = AddLabel(g, "Label7", "k/s.", 420, y + 8, 60);
    y += kCountRow;
    Label8 = AddLabel(g, "Label8", "Global Limitation of Upload Speed:", 10, y + 8, 270);
    Edit9 = AddEdit(g, "Edit9", 284, y, kNumberWidth);
    udUploadSpeed = AddUpDown(g, "udUploadSpeed", Edit9, 0, 10240);
    Label9 = AddLabel(g, "Label9", "k/s.", 420, y + 8, 60);

    // Rows below the group go on the sheet itself, starting at y 332, just under the group's
    // bottom at 6 + 316 = 322.
    TWinControl* t = TabSheet2;
    y = 332;
    cbAllocate = AddCheck(t, "cbAllocate", "Allocate disk space before downloading.", 10, y, 500);
    y += kRow;
    cbReseed = AddCheck(t, "cbReseed", "When download done, keep alive as a seed:", 10, y + 3, 300);
    Edit11 = AddEdit(t, "Edit11", 330, y, kNumberWidth);
    udReseedTime = AddUpDown(t, "udReseedTime", Edit11, 1, 1024);
    Label10 = AddLabel(t, "Label10", "Hours.", 466, y + 8, 70);
    y += kCountRow + 4;
    Label11 = AddLabel(t, "Label11", "Save Path:", 10, y + 8, 100);
    edSaveTo = AddEdit(t, "edSaveTo", 112, y, 364);
    // Button3 and Button4 stand beside the two path edits; their clicks go to Button3Click and
    // Button4Click.
    Button3 = AddButton(t, "Button3", "...", 482, y, 40);
    y += kCountRow;
    Label12 = AddLabel(t, "Label12", "Torrent Path:", 10, y + 8, 100);
    edTorrentPath = AddEdit(t, "edTorrentPath", 112, y, 364);
    Button4 = AddButton(t, "Button4", "...", 482, y, 40);
}

void TfrmOption::CreateOthersPage() {
    TWinControl* o = TabSheet3;
    // Controls inside a group use coordinates relative to it.
    GroupBox4 = AddGroup(o, "GroupBox4", "Monitor:", 10, 6, kGroupWidth, 64);
    cbMonitor = AddCheck(GroupBox4, "cbMonitor", "Monitor Clipboard:", 10, 27, 170);
    edMonitorExt = AddEdit(GroupBox4, "edMonitorExt", 184, 24, 320);
    cbBindContext =
        AddCheck(o, "cbBindContext", "Bind to .torrent file's context menu.", 10, 78, 500);
    // Each radio set has its own group, so the event-log level and the default job type are chosen
    // independently.
    GroupBox6 = AddGroup(o, "GroupBox6", "Event log:", 10, 110, kGroupWidth, 60);
    rbDetailed = AddRadio(GroupBox6, "rbDetailed", "Detailed", 12, 26, 118);
    rbTypical = AddRadio(GroupBox6, "rbTypical", "Typical", 136, 26, 118);
    rbMinimun = AddRadio(GroupBox6, "rbMinimun", "Minimun", 260, 26, 118);
    rbNone = AddRadio(GroupBox6, "rbNone", "None", 384, 26, 118);

    GroupBox5 = AddGroup(o, "GroupBox5", "Glyph:", 10, 176, kGroupWidth, 110);
    Label13 = AddLabel(GroupBox5, "Label13", "Scale:", 10, 32, 50);
    Edit13 = AddEdit(GroupBox5, "Edit13", 62, 24, kNumberWidth);
    udScale = AddUpDown(GroupBox5, "udScale", Edit13, 1, 1024);
    Label14 = AddLabel(GroupBox5, "Label14", "KB/s", 198, 32, 50);
    cbDisableGlyph = AddCheck(GroupBox5, "cbDisableGlyph", "Disable Speed Glyph.", 260, 28, 240);
    Label15 = AddLabel(GroupBox5, "Label15", "Download Speed:", 10, 74, 120);
    // The two colour panels respond to clicks wired in the constructor.
    pnDownloadColor = AddColorPanel(GroupBox5, "pnDownloadColor", "Download Speed", 132, 66);
    Label16 = AddLabel(GroupBox5, "Label16", "Upload Speed:", 270, 74, 100);
    pnUploadColor = AddColorPanel(GroupBox5, "pnUploadColor", "Upload Speed", 372, 66);

    GroupBox3 = AddGroup(o, "GroupBox3", "Default Job Type:", 10, 292, kGroupWidth, 60);
    rbManual = AddRadio(GroupBox3, "rbManual", "Manual", 12, 26, 150);
    rbImmediatelly = AddRadio(GroupBox3, "rbImmediatelly", "Immediatelly", 176, 26, 150);
    rbScheduled = AddRadio(GroupBox3, "rbScheduled", "Scheduled", 340, 26, 150);
    int y = 360;
    cbMiniBar = AddCheck(o, "cbMiniBar", "Show Mini StatusBar when hide main window.", 10, y, 500);
    y += kRow;
    cbFreeMemory =
        AddCheck(o, "cbFreeMemory", "Free memory when memory is lower than (MB):", 10, y + 3, 340);
    Edit6 = AddEdit(o, "Edit6", 354, y, kNumberWidth);
    // Range 0 to 4096.
    udFreeRatio = AddUpDown(o, "udFreeRatio", Edit6, 0, 4096);
    y += kCountRow;
    cbShutdown = AddCheck(o, "cbShutdown", "Shutdown my computer when job done.", 10, y, 500);
    y += kRow;
    cbHangup = AddCheck(o, "cbHangup", "Hangup when job done.", 10, y, 500);
    // Made like the others but hidden.
    cbHangup->SetVisible(false);
}

void TfrmOption::CreateAdvancedPage() {
    TWinControl* a = TabSheet4;
    cbProxy = AddCheck(a, "cbProxy", "Use HTTP Proxy", 10, 8, 300);
    // Groups 7 and 8 have empty captions; cbProxy and cbPortMap above them serve as their
    // headings.
    GroupBox7 = AddGroup(a, "GroupBox7", "", 10, 36, kGroupWidth, 150);
    Label17 = AddLabel(GroupBox7, "Label17", "Server:", 10, 26, 56);
    edProxyServer = AddEdit(GroupBox7, "edProxyServer", 68, 18, 220);
    Label18 = AddLabel(GroupBox7, "Label18", "Port:", 304, 26, 44);
    edProxyPort = AddEdit(GroupBox7, "edProxyPort", 350, 18, 90);
    Label19 = AddLabel(GroupBox7, "Label19", "User:", 10, 62, 56);
    edProxyUser = AddEdit(GroupBox7, "edProxyUser", 68, 54, 220);
    Label20 = AddLabel(GroupBox7, "Label20", "Pass:", 304, 62, 44);
    edProxyPass = AddEdit(GroupBox7, "edProxyPass", 350, 54, 160);
    // Shows '*' for each typed character.
    edProxyPass->PasswordChar = '*';
    btTest = AddButton(GroupBox7, "btTest", "Test", 10, 100, 90);
    // Starts empty and in maroon.
    edProxyStatus = AddLabel(GroupBox7, "edProxyStatus", "", 110, 108, 400);
    edProxyStatus->Font.Color = clMaroon;

    cbPortMap = AddCheck(a, "cbPortMap", "Force specify IP:", 10, 196, 300);
    GroupBox8 = AddGroup(a, "GroupBox8", "", 10, 224, kGroupWidth, 84);
    Label21 = AddLabel(GroupBox8, "Label21", "IP:", 10, 26, 30);
    edPortMapAddress = AddEdit(GroupBox8, "edPortMapAddress", 44, 18, 300);
    Label22 = AddLabel(GroupBox8, "Label22",
                       "Note: The IP will be reported to the Tracker as your IP.", 10, 58, 500);

    int y = 318;
    cbFastUpdate =
        AddCheck(a, "cbFastUpdate", "Enable Fast Seed Detect, Detect Interval:", 10, y + 3, 320);
    Edit12 = AddEdit(a, "Edit12", 334, y, 80);
    // Range 60 to 3600. Thousands is switched back on here after AddUpDown turned it off.
    udFastInterval = AddUpDown(a, "udFastInterval", Edit12, 60, 3600);
    udFastInterval->Thousands = true;
    Label23 = AddLabel(a, "Label23", "sec.", 486, y + 8, 40);
    y += kCountRow;
    cbAutoPack =
        AddCheck(a, "cbAutoPack", "Pack Mem Pool when it's usage is less than:", 10, y + 3, 320);
    Edit14 = AddEdit(a, "Edit14", 334, y, kNumberWidth);
    udAutoPack = AddUpDown(a, "udAutoPack", Edit14, 0, 100);
    Label24 = AddLabel(a, "Label24", "%", 470, y + 8, 30);
    y += kCountRow;
    cbDenyHibernate =
        AddCheck(a, "cbDenyHibernate",
                 "Prevent system from entering hibernate mode when job running.", 10, y, 510);
    y += kRow;
    cbAutoAdjust =
        AddCheck(a, "cbAutoAdjust", "Adjust itself to low priority when job is done.", 10, y, 510);
}

// Each sheet joins PageControl1 in creation order, so the tabs read General, Torrent, Others,
// Advanced.
TTabSheet* TfrmOption::AddSheet(const char* name, const char* caption) {
    auto* s = new TTabSheet(this);
    s->Name = name;
    s->SetCaption(caption);
    s->SetPageControl(PageControl1);
    return s;
}

TLabel* TfrmOption::AddLabel(TWinControl* parent, const char* name, const char* caption, int left,
                             int top, int width) {
    // Labels are 16 high; the pages put them 8 below the top of the edit beside them.
    return PlaceCaptioned<TLabel>(this, parent, name, caption, left, top, width, 16);
}

TEdit* TfrmOption::AddEdit(TWinControl* parent, const char* name, int left, int top, int width) {
    // Edits are 28 high, the height AddUpDown copies for its arrows.
    return PlaceControl<TEdit>(this, parent, name, left, top, width, 28);
}

TCheckBox* TfrmOption::AddCheck(TWinControl* parent, const char* name, const char* caption,
                                int left, int top, int width) {
    return PlaceCaptioned<TCheckBox>(this, parent, name, caption, left, top, width, 24);
}

TButton* TfrmOption::AddButton(TWinControl* parent, const char* name, const char* caption, int left,
                               int top, int width) {
    return PlaceCaptioned<TButton>(this, parent, name, caption, left, top, width, 30);
}

TGroupBox* TfrmOption::AddGroup(TWinControl* parent, const char* name, const char* caption,
                                int left, int top, int width, int height) {
    auto* g = new TGroupBox(this);
    g->Name = name;
    g->SetParent(parent);
    g->SetBounds(left, top, width, height);
    g->SetCaption(caption);
    return g;
}

TRadioButton* TfrmOption::AddRadio(TWinControl* parent, const char* name, const char* caption,
                                   int left, int top, int width) {
    auto* r = new TRadioButton(this);
    r->Name = name;
    r->SetParent(parent);
    r->SetBounds(left, top, width, 24);
    r->SetCaption(caption);
    return r;
}

// The up-down sits 2 pixels right of its edit, 64 wide and as tall as the edit. For Edit1 at left
// 284 and width 64, it lands at 350. Thousands is off, and the position starts at `min`, so a
// fresh edit shows the minimum.
TUpDown* TfrmOption::AddUpDown(TWinControl* parent, const char* name, TEdit* edit, int min,
                               int max) {
    auto* u = new TUpDown(this);
    u->Name = name;
    u->SetParent(parent);
    u->SetBounds(edit->Left() + edit->Width() + 2, edit->Top(), 64, edit->Height());
    u->Thousands = false;
    u->SetMin(min);
    u->SetMax(max);
    u->SetAssociate(edit);
    u->SetPosition(min);
    return u;
}

TPanel* TfrmOption::AddColorPanel(TWinControl* parent, const char* name, const char* caption,
                                  int left, int top) {
    auto* p = new TPanel(this);
    p->Name = name;
    p->SetParent(parent);
    // A fixed 124 by 30 panel captioned with its speed name.
    p->SetBounds(left, top, 124, 30);
    p->SetCaption(caption);
    return p;
}

void FreeOptionForm() {
    // Deleting null does nothing, so this may be called even when no form was made.
    delete frmOption;
    frmOption = nullptr;
}
