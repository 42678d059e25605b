// The main window's start-up load and its periodic driver's window side.
#include "client/core/qconfigfile.h"
#include "client/core/qimport.h"
#include "client/core/qjoblistfile.h"
#include "client/core/qpowerlocks.h"
#include "client/core/quserini.h"
#include "client/ui/mainfrm.h"
#include "client/ui/sshut.h"
#include "platform/sys/sysfile.h"
#include "platform/ui/uidialogs.h"

namespace {

// The value that follows `key` in config.torrent, or null.
QElement* ConfigValue(QElement* root, const char* key) {
    QElement* item = root ? root->Find(key) : nullptr;
    return item && !item->hasInteger ? root->Next(item) : nullptr;
}

}  // namespace

void InitMain(TfrmMain* form) {
    // A failing step ends the steps up to the job list; the job list still loads.
    try {
        form->Core.InitFolders(QString(std::string_view(sys::ProgramFolder())));
        LoadConfigFile(form->Core);
        BuildCategoryTree(form, ConfigValue(form->Core.ConfigRoot, "Folder"), nullptr);
        LoadSites(form);
        LoadTrackerList(form);
    } catch (...) {
    }
    LoadStartupJobList(form->Core);
    if (!form->Core.ViewStatusBar) {
        form->StatusBar1->Hide();
        form->StatusBar2->SetChecked(false);
    }
    if (!form->Core.ViewToolBar) {
        form->ToolBar1->Hide();
        form->ToolBar2->SetChecked(false);
    }
}

bool LoadJobList(TfrmMain* form, const std::string& path, bool replace) {
    TBusyCursor busy;  // a replace waits for every job to stop
    return ::LoadJobList(form->Core, QString(std::string_view(path)), replace);
}

bool SaveJobList(TfrmMain* form, const std::string& path) {
    return ::SaveJobList(form->Core, QString(std::string_view(path)));
}

std::string JobListFilePath(TfrmMain* form) {
    return ::JobListFilePath(form->Core).Str();
}

void TfrmMain::FormCreate(TObject*) {
    InitMain(this);
    nbTorrent->SetPageIndex(0);
    tvFolder->SetSelected(tvFolder->Items[1]);
    UpdateTrashImage(this);
    UpdateCommandStates(this, nullptr);
    LoadUserIni(Core.UserIniPath().Str());
    if (!NoClipboard) JoinClipboardChain();
}

namespace {

// The window's logind locks: sleep held off while jobs work, the session's end delayed while
// one runs. The process end gives them back.
QPowerInhibitors& PowerLocks() {
    static QPowerInhibitors* locks = new QPowerInhibitors;
    return *locks;
}

}  // namespace

void TfrmMain::tUpdateTimer(TObject*) {
    Core.tUpdateTimer();
    PowerLocks().Update(Core.RunningCount, Core.QueuedDownloadCount, Core.ScheduledCount,
                        DenyHibernate);
}

void TfrmMain::ImportTorrentFile(QItemTagEx* entry) {
    ::ImportTorrentFile(entry, entry && entry->SeenRunning);
}

void TfrmMain::EnableUpdateTimer() {
    tUpdate->SetEnabled(true);
}

void TfrmMain::UpdateStatusBar() {
    ::UpdateStatusBar(this, false);
}

void TfrmMain::UpdateCaptionTexts() {
    ::UpdateCaptionTexts(this);
}

void TfrmMain::CheckNewVersion() {
    ::CheckNewVersion(this);
}

void TfrmMain::AddSpeedGraphSamples(uint32_t download, uint32_t upload) {
    wbMainBar->AddValue(int32_t(download));
    wbMainBar->AddValue(int32_t(upload));
}

void TfrmMain::ShowShutdownDialog(int32_t seconds) {
    ::ShowShutdownDialog(seconds);
}

void TfrmMain::ToolBar2Click(TObject*) {
    ToolBar2->SetChecked(!ToolBar2->Checked());
    Core.ViewToolBar = ToolBar2->Checked();
    ToolBar1->SetVisible(Core.ViewToolBar);
}

void TfrmMain::StatusBar2Click(TObject*) {
    StatusBar2->SetChecked(!StatusBar2->Checked());
    Core.ViewStatusBar = StatusBar2->Checked();
    StatusBar1->SetVisible(Core.ViewStatusBar);
}

void TfrmMain::StatusBar1Resize(TObject*) {
    if (StatusBar1->Width() > 750) StatusBar1->Panels[0]->SetWidth(StatusBar1->Width() - 750);
}
