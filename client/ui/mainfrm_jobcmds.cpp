// The job commands of the main window: starting and stopping the selected job or every job, the
// queue order, the comment, the row selection and the double click on a row.
#include "client/core/qjobcommands.h"
#include "client/ui/mainfrm.h"
#include "client/ui/scomment.h"

namespace {

QItemTagEx* EntryOf(TListItem* row) {
    return row ? static_cast<QItemTagEx*>(row->Data) : nullptr;
}

// The "Downloads" node is selected: its rows follow the jobs that run or wait.
bool DownloadsView(TfrmMain* form) {
    TTreeNode* node = form->tvFolder->Selected();
    return node && node->AbsoluteIndex() == 1;
}

// The selected job with the command's set-up, then started through the driver.
void StartSelected(TfrmMain* form, QStartCommand command) {
    TListItem* row = form->JobRows->Selected();
    QItemTagEx* entry = EntryOf(row);
    if (!entry) return;
    const bool started = RunStartCommand(form->Core, entry, command);
    // Outside "Downloads" a started job leaves the view until it is filled again.
    if (started && !DownloadsView(form)) {
        row->Delete();
        return;
    }
    form->Details->ShowJobControls(row, true);
}

// A row shows another job: its cells are written afresh from that job alone.
void ShowEntryInRow(TfrmMain* form, TListItem* row, QItemTagEx* entry) {
    row->Data = entry;
    for (int i = 0; i < row->SubItems().Count(); ++i) row->SubItems().SetString(i, "");
    form->JobRows->Refresh(row, false);
}

// Swaps the selected job with the row above (-1) or below (+1) it, in the view and in the queue.
void MoveSelectedBy(TfrmMain* form, int step) {
    TListItem* row = form->JobRows->Selected();
    if (!row) return;
    const int neighbour = row->Index() + step;
    if (neighbour < 0 || neighbour >= form->lvJobList->Items.Count()) return;
    TListItem* other = form->lvJobList->Items[neighbour];
    QItemTagEx* a = EntryOf(row);
    QItemTagEx* b = EntryOf(other);
    if (!SwapJobEntries(form->Core, a, b)) return;
    // The selection stays on the row's place, which now shows the other job.
    ShowEntryInRow(form, row, b);
    ShowEntryInRow(form, other, a);
    form->JobRows->Refresh(form->JobRows->Selected(), true);
}

// Puts the selected job first (`top`) or last in the queue and its row at the same end.
void MoveSelectedToEnd(TfrmMain* form, bool top) {
    TListView* view = form->lvJobList;
    TListItem* row = form->JobRows->Selected();
    if (!row) return;
    if (top ? row->Index() == 0 : row->Index() == view->Items.Count() - 1) return;
    QItemTagEx* entry = EntryOf(row);
    if (entry && MoveJobToEnd(form->Core, entry, top)) {
        row->Data = nullptr;
        TListItem* moved = top ? view->Items.Insert(0) : view->Items.Add();
        moved->Data = entry;
        PadRowSubItems(view, moved);
        form->JobRows->Refresh(moved, false);
    }
    DeleteRowsWithoutEntry(view);
    form->JobRows->Refresh(form->JobRows->Selected(), true);
}

}  // namespace

void PadRowSubItems(TListView* view, TListItem* row) {
    const int want = int(view->Columns.size()) - 1;
    while (row->SubItems().Count() < want) row->SubItems().Add("");
}

void DeleteRowsWithoutEntry(TListView* view) {
    QRowsUpdate update(view);
    for (int i = view->Items.Count() - 1; i >= 0; --i)
        if (!view->Items[i]->Data) view->Items.Delete(i);
}

void TfrmMain::Start2Click(TObject*) {
    StartSelected(this, scStart);
}

void TfrmMain::ScheduleDownload2Click(TObject*) {
    StartSelected(this, scSchedule);
}

void TfrmMain::Upload2Click(TObject*) {
    StartSelected(this, scUpload);
}

void TfrmMain::UploadFastCheck1Click(TObject*) {
    StartSelected(this, scUploadFastCheck);
}

void TfrmMain::CheckDownloads2Click(TObject*) {
    StartSelected(this, scCheckDownloads);
}

void TfrmMain::DownloadAgain2Click(TObject*) {
    StartSelected(this, scDownloadAgain);
}

void TfrmMain::Stop2Click(TObject*) {
    TListItem* row = JobRows->Selected();
    Core.StopJob(EntryOf(row));
    if (row) StatusLine->UpdateCommandStates(row);
}

void TfrmMain::StopAll2Click(TObject*) {
    StopAllCommand(Core);
    // One tick at once, so that the counters and the views show every job stopped.
    tUpdateTimer(nullptr);
}

void TfrmMain::MoveUp2Click(TObject*) {
    MoveSelectedBy(this, -1);
}

void TfrmMain::MoveDown2Click(TObject*) {
    MoveSelectedBy(this, 1);
}

void TfrmMain::MoveTop2Click(TObject*) {
    MoveSelectedToEnd(this, true);
}

void TfrmMain::MoveBottom2Click(TObject*) {
    MoveSelectedToEnd(this, false);
}

void TfrmMain::Comment2Click(TObject*) {
    QItemTagEx* entry = EntryOf(JobRows->Selected());
    if (!entry) return;
    std::string comment = entry->Option.Comment.Str();
    if (ShowCommentDialog(comment)) entry->Option.Comment = QString(std::string_view(comment));
}

void TfrmMain::SelectAll1Click(TObject*) {
    for (int i = 0; i < lvJobList->Items.Count(); ++i) lvJobList->Items[i]->SetSelected(true);
}

void TfrmMain::InvertSelection1Click(TObject*) {
    for (int i = 0; i < lvJobList->Items.Count(); ++i) {
        TListItem* row = lvJobList->Items[i];
        row->SetSelected(!row->Selected());
    }
}

void TfrmMain::lvJobListDblClick(TObject* Sender) {
    TListItem* row = JobRows->Selected();
    QItemTagEx* entry = EntryOf(row);
    switch (Core.AppOption.DoubleClick) {
        case 1:
            if (entry && (entry->SeenRunning || Core.IsWaiting(entry)))
                Stop2Click(Sender);
            else if (row)
                Start2Click(Sender);
            break;
        case 2:
            if (entry) EditTorrent2Click(Sender);
            break;
        case 3:
            if (entry) Launch2Click(Sender);
            break;
        default:
            Explorer2Click(Sender);
            break;
    }
}
