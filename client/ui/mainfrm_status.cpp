// The status bar's texts with the buffer pool's automatic packing, and the enabled state of the
// job commands (the main tool bar, the "Peers" page and the job list's popup menu) from the
// selected job.
#include "client/core/qdetailrows.h"
#include "client/core/quserini.h"
#include "client/ui/mainfrm.h"
#include "storage/qnotices.h"
#include "toolkit/qmemorypool.h"

namespace {

QItemTagEx* EntryOf(TListItem* row) {
    return row ? static_cast<QItemTagEx*>(row->Data) : nullptr;
}

}  // namespace

void QStatusLine::Update(bool balloon) {
    int64_t used = 0;
    const int64_t total = MemPoolUsage(GlobalMemoryPool(), used);
    const QStatusBarTexts t = BuildStatusBarTexts(Core, total, used, AutoPack);
    TStatusBar* bar = Bar;
    bar->Panels[3]->SetText(t.Download);
    bar->Panels[4]->SetText(t.Upload);
    bar->Panels[5]->SetText("  " + t.Counts);
    bar->Panels[1]->SetText(t.Pool);
    if (balloon && __atomic_load_n(&ShowToolTipFlag, __ATOMIC_RELAXED)) {
        Tray->BalloonType = btBalloonInfo;
        Tray->ShowBalloon(t.Counts);
    }
    if (t.Pack) MemPoolPack(GlobalMemoryPool());
}

int QStatusLine::TextsWidth() const {
    QClientCore sample;
    sample.RunningCount = sample.DownloadingCount = 1;
    sample.DownloadRate = sample.UploadRate = QRate{99, 9};
    const QStatusBarTexts t = BuildStatusBarTexts(sample, 99999LL * 1024, 99999LL * 1024, 0);
    TCanvas measure;
    measure.Font = Bar->Font;
    // Each panel's margins and bevel, and the gaps between the panels.
    constexpr int kPanelRoom = 16;
    int width = Bar->Panels[2]->Width() + kPanelRoom;
    for (const std::string& text : {t.Pool, t.Download, t.Upload, "  " + t.Counts})
        width += measure.TextWidth(text) + kPanelRoom;
    return width;
}

void QStatusLine::SetProgress(int32_t percent) {
    if (percent == Progress) return;
    Progress = percent;
    Bar->Invalidate();
}

void QStatusLine::UpdateCommandStates(TListItem* row) {
    QItemTagEx* entry = EntryOf(row);
    const QCommandStates s = JobCommandStates(row != nullptr, entry, JobThreadPaused(entry));
    Commands.Pause->SetImageIndex(s.PauseImage);
    Commands.Start->SetEnabled(s.Start);
    Commands.Pause->SetEnabled(s.Pause);
    Commands.Stop->SetEnabled(s.Stop);
    Commands.Delete->SetEnabled(s.Delete);
    Commands.Edit->SetEnabled(s.Edit);
    Commands.Comment->SetEnabled(s.Comment);
    Commands.Run->SetEnabled(s.Run);
    for (TControl* c : Commands.Peers) c->SetEnabled(s.PeerControls);
}

void TfrmMain::pmOperationPopup(TObject*) {
    TListItem* row = JobRows->Selected();
    QItemTagEx* entry = EntryOf(row);
    // The job commands of the menu act on the row it was opened for.
    pmOperation->Tag = row ? row->Index() : -1;
    const bool active = JobIsActive(entry);
    const bool idle = entry && !active;
    PauseResume2->ImageIndex = JobThreadPaused(entry) ? 0 : 1;
    Start2->SetEnabled(idle);
    Stop2->SetEnabled(active);
    PauseResume2->SetEnabled(entry && entry->SeenRunning);
    StartAll2->SetEnabled(lvJobList->Items.Count() > 0);
    StopAll2->SetEnabled(Core.RunningCount > 0);
    for (TMenuItem* m : {ScheduleDownload2, Delete2, CheckDownloads2, DownloadAgain2, Launch2,
                         Upload2, UploadFastCheck1})
        m->SetEnabled(idle);
    EditTorrent2->SetEnabled(entry != nullptr);
    for (TMenuItem* m : {MoveUp2, MoveDown2, MoveTop2, MoveBottom2, Comment2})
        m->SetEnabled(row && entry);
}
