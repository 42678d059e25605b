// The main window's requests to the selected running job (pause, all files on or off, reset
// connections, ask the trackers again), the four option toggles with the flags that other
// threads read, the pages the window opens, and the left tabs.
#include "client/ui/mainfrm.h"
#include "client/ui/sabout.h"
#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/ui/uishell.h"
#include "storage/qnotices.h"
#include "storage/qstorageoptions.h"
#include "toolkit/qutility.h"

namespace {

// The selected job's thread while the job runs a start of this session; a request left on any
// other job would only wait for a start that may never come.
QWorkThread* SelectedRunningThread(TfrmMain* form) {
    TListItem* row = form->JobRows->Selected();
    auto* entry = row ? static_cast<QItemTagEx*>(row->Data) : nullptr;
    return entry && entry->Thread && entry->SeenRunning ? entry->Thread : nullptr;
}

void StoreFlag(uint8_t& flag, bool on) {
    __atomic_store_n(&flag, uint8_t(on ? 1 : 0), __ATOMIC_RELAXED);
}

}  // namespace

QString FaqPagePath(const QString& programFolder) {
    return QString::ConcatCStr(programFolder, "help/QVfaq.htm");
}

void TfrmMain::BindJobRequests() {
    TfrmMain* form = this;
    auto bind = [form](TComponent* c, void (TfrmMain::*handler)(TObject*)) {
        TNotifyEvent event = [form, handler](TObject* s) { (form->*handler)(s); };
        if (auto* b = dynamic_cast<TToolButton*>(c))
            b->OnClick = event;
        else if (auto* m = dynamic_cast<TMenuItem*>(c))
            m->OnClick = event;
    };
    bind(form->tbPause, &TfrmMain::tbPauseClick);
    bind(form->PauseResume1, &TfrmMain::tbPauseClick);
    bind(form->PauseResume2, &TfrmMain::tbPauseClick);
    bind(form->tbResumeAll, &TfrmMain::tbResumeAllClick);
    bind(form->tbPauseAll, &TfrmMain::tbResumeAllClick);
    bind(form->tbResetListen, &TfrmMain::tbResetListenClick);
    bind(form->tbUpdatePeer, &TfrmMain::tbUpdatePeerClick);
    bind(form->ShowBalloon1, &TfrmMain::ShowBalloon1Click);
    bind(form->ShowBalloon2, &TfrmMain::ShowBalloon1Click);
    bind(form->tbShutdown, &TfrmMain::tbShutdownClick);
    bind(form->CheckNewVersion1, &TfrmMain::CheckNewVersion1Click);
    bind(form->FastResumeJob1, &TfrmMain::FastResumeJob1Click);
    bind(form->Help2, &TfrmMain::Help2Click);
    bind(form->ToolButton6, &TfrmMain::Help2Click);
    bind(form->ToolButton19, &TfrmMain::ToolButton19Click);
    bind(form->AboutQuorlavin1, &TfrmMain::AboutQuorlavin1Click);
    bind(form->About1, &TfrmMain::AboutQuorlavin1Click);
    form->tcLeft->OnDrawTab = [form](TObject* s, TCanvas& c, int i, const TRect& r) {
        form->tcLeftDrawTab(s, c, i, r);
    };
}

// ---- requests to the running job ----

void TfrmMain::tbFindClick(TObject*) {}

void TfrmMain::tbPauseClick(TObject*) {
    QWorkThread* t = SelectedRunningThread(this);
    if (!t) return;
    t->TogglePause();
    StatusLine->UpdateCommandStates(JobRows->Selected());
}

void TfrmMain::tbResumeAllClick(TObject* Sender) {
    auto* button = dynamic_cast<TToolButton*>(Sender);
    QWorkThread* t = SelectedRunningThread(this);
    if (!button || !t) return;
    QJobSharedAccess s = t->Shared();
    s->AllFilesRequest = 1;
    s->AllFilesSelected = button->Tag == 0 ? 1 : 0;
    // A choice for the whole job overrides the file choices still waiting.
    s->FileFilterList.ForEachAndFree(&DeleteFileFilterItem, nullptr);
}

void TfrmMain::tbResetListenClick(TObject*) {
    QWorkThread* t = SelectedRunningThread(this);
    if (!t) return;
    QJobSharedAccess s = t->Shared();
    s->ResetConnectionsRequest = 1;
    // Every peer goes with the reset; the ones asked to close have nothing left to name.
    s->PeersToClose.ForEachAndFree(nullptr, nullptr);
}

void TfrmMain::tbUpdatePeerClick(TObject*) {
    QWorkThread* t = SelectedRunningThread(this);
    if (!t) return;
    t->Shared()->UpdatePeersRequest = 1;
}

// ---- option toggles: the option, the flag other threads read, and the control together ----

void TfrmMain::ShowBalloon1Click(TObject*) {
    const bool on = !Core.AppOption.ShowToolTip;
    Core.AppOption.ShowToolTip = on;
    StoreFlag(ShowToolTipFlag, on);
    ShowBalloon1->SetChecked(on);
}

void TfrmMain::tbShutdownClick(TObject*) {
    const bool on = !Core.AppOption.Shutdown;
    Core.AppOption.Shutdown = on;
    Engine().Shutdown = on;
    tbShutdown->SetDown(on);
}

void TfrmMain::CheckNewVersion1Click(TObject*) {
    const bool on = !Core.AppOption.CheckNewVersion;
    Core.AppOption.CheckNewVersion = on;
    CheckNewVersionEnabled = on;
    CheckNewVersion1->SetChecked(on);
}

void TfrmMain::FastResumeJob1Click(TObject*) {
    const bool on = !Core.AppOption.FastResumeJob;
    Core.AppOption.FastResumeJob = on;
    StoreFlag(FastResumeJobFlag, on);
    FastResumeJob1->SetChecked(on);
}

// ---- pages ----

void TfrmMain::Help2Click(TObject*) {
    ShellOpen(kProductPageUrl);
}

void TfrmMain::ToolButton19Click(TObject*) {
    ShellOpen(FaqPagePath(Core.ProgramFolder).Str());
}

void TfrmMain::AboutQuorlavin1Click(TObject*) {
    ShowAboutDialog(FormatVersionTag());
}

// ---- the left tabs ----

void TfrmMain::tcLeftChange(TObject*) {
    nbLeft->SetPageIndex(tcLeft->TabIndex());
}

void TfrmMain::tcLeftDrawTab(TObject*, TCanvas& ACanvas, int Index, const TRect& ARect) {
    // "Job List", "Favorite Sites", and a third tab's icon; any other index draws as the first.
    static const int kIcons[] = {1, 18, 17};
    const int image = kIcons[Index >= 0 && Index < 3 ? Index : 0];
    const bool hot = Index == tcLeft->MouseInControl && Index != tcLeft->TabIndex();
    const int w = ARect.Right - ARect.Left, h = ARect.Bottom - ARect.Top;
    // A hovered tab's icon sits one pixel lower and further right.
    const int x = ARect.Left + (w - 16) / 2 + (hot ? 3 : 2);
    const int y = ARect.Top + (h - 16) / 2 - (hot ? 1 : 2);
    ilFolder->Draw(ACanvas, x, y, image);
}
