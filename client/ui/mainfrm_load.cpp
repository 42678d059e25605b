// The main window's start-up load and its periodic driver's window side.
#include <algorithm>

#include "client/core/qconfigfile.h"
#include "client/core/qimport.h"
#include "client/core/qjoblistfile.h"
#include "client/core/quserini.h"
#include "client/ui/mainfrm.h"
#include "client/ui/sshut.h"
#include "platform/sys/sysfile.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uiscreen.h"

namespace {

// The value that follows `key` in config.torrent, or null.
QElement* ConfigValue(QElement* root, const char* key) {
    QElement* item = root ? root->Find(key) : nullptr;
    return item && !item->hasInteger ? root->Next(item) : nullptr;
}

}  // namespace

void TfrmMain::InitMain() {
    // A failing step ends the steps up to the job list; the job list still loads.
    try {
        Core.InitFolders(QString(std::string_view(sys::ProgramFolder())));
        LoadConfigFile(Core);
        Categories->Build(ConfigValue(Core.ConfigRoot, "Folder"));
        Sites->Load();
        Stores->LoadTrackers();
    } catch (...) {
    }
    LoadStartupJobList(Core);
    if (!Core.ViewStatusBar) {
        StatusBar1->Hide();
        StatusBar2->SetChecked(false);
    }
    if (!Core.ViewToolBar) {
        ToolBar1->Hide();
        ToolBar2->SetChecked(false);
    }
}

bool QMainStores::OpenJobList(const std::string& path, bool replace) {
    TBusyCursor busy;  // a replace waits for every job to stop
    return LoadJobList(Core, QString(std::string_view(path)), replace);
}

bool QMainStores::WriteJobList(const std::string& path) const {
    return SaveJobList(Core, QString(std::string_view(path)));
}

std::string QMainStores::JobListPath() const {
    return JobListFilePath(Core).Str();
}

void TfrmMain::FormCreate(TObject*) {
    InitMain();
    // The first width holds the status bar's texts in the desktop's font, within the screen.
    if (int need = StatusLine->TextsWidth(); need > Width())
        SetBounds(Left(), Top(), std::min(need, WorkAreaRect().Width()), Height());
    nbTorrent->SetPageIndex(0);
    tvFolder->SetSelected(tvFolder->Items[1]);
    Categories->UpdateTrashImage();
    StatusLine->UpdateCommandStates(nullptr);
    LoadUserIni(Core.UserIniPath().Str());
    if (!NoClipboard) JoinClipboardChain();
}

void TfrmMain::tUpdateTimer(TObject*) {
    Core.tUpdateTimer();
    Details->RefreshWaiting();
    PowerLocks->Update(Core.RunningCount, Core.QueuedDownloadCount, Core.ScheduledCount,
                       DenyHibernate, DenyShutdown);
}

namespace {

// The import and the countdown that the host calls of the same names stand for.
void ImportBeforeStart(QItemTagEx* entry) {
    ImportTorrentFile(entry, entry && entry->SeenRunning);
}

void ShowCountdown(int32_t seconds) {
    ShowShutdownDialog(seconds);
}

}  // namespace

void TfrmMain::ImportTorrentFile(QItemTagEx* entry) {
    ImportBeforeStart(entry);
}

void TfrmMain::EnableUpdateTimer() {
    tUpdate->SetEnabled(true);
}

void TfrmMain::UpdateStatusBar() {
    StatusLine->Update(false);
}

void TfrmMain::UpdateCaptionTexts() {
    Tray->UpdateCaptionTexts();
}

void TfrmMain::CheckNewVersion() {
    UpdateNotice->Check();
}

void TfrmMain::AddSpeedGraphSamples(uint32_t download, uint32_t upload) {
    wbMainBar->AddValue(int32_t(download));
    wbMainBar->AddValue(int32_t(upload));
}

void TfrmMain::ShowShutdownDialog(int32_t seconds) {
    ShowCountdown(seconds);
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
