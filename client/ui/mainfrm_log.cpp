// The "Log" page: the selected job's new log lines appended with their times, and the page's
// menu (the program-wide log level, copying lines as text, selecting and clearing the log).
#include "client/core/qdetailrows.h"
#include "client/ui/listrows.h"
#include "client/ui/mainfrm.h"
#include "engine/qengineoptions.h"

void QDetailPages::ShowJobLog(QItemTagEx* entry) {
    QWorkThread* t = entry ? entry->Thread : nullptr;
    TListView* view = V.Log;
    std::vector<QLogRow> rows;
    {
        // Never waits for the job: a busy one keeps what its page shows.
        QJobTryLock held(t);
        if (!held) return;
        QJobSharedAccess s = t->Shared();
        const bool reset = s->LogReset != 0;
        s->LogReset = 0;
        int32_t shown = view->Items.Count();
        // The engine emptied the log (or the user cleared it): the page starts over.
        if (reset && shown != 0) {
            view->Items.Clear();
            shown = 0;
        }
        CollectNewLogRows(s->JobLog, shown, rows);
    }
    if (rows.empty()) return;
    view->Items.BeginUpdate();
    for (const QLogRow& r : rows) {
        TListItem* row = GetListRow(view, view->Items.Count());
        row->SetCaption(r.Time);
        row->SubItems().SetString(0, r.Text);
        row->Data = reinterpret_cast<void*>(static_cast<intptr_t>(r.Kind));
        row->SetImageIndex(LogKindImage(r.Kind));
    }
    view->Items.EndUpdate();
    if (view->Items.Count() > 0) view->Items[view->Items.Count() - 1]->MakeVisible(true);
}

std::string ListViewToText(TListView* view, bool all) {
    std::string text;
    if (!view || view->Items.Count() == 0) return text;
    const int cells = int(view->Columns.size()) - 1;
    for (int i = 0; i < view->Items.Count(); ++i) {
        TListItem* row = view->Items[i];
        if (!all && !row->Selected()) continue;
        text += row->Caption();
        text += " ; ";
        for (int k = 0; k < cells && k < row->SubItems().Count(); ++k)
            text += row->SubItems().Strings(k);
        text += " ;;\n";
    }
    return text;
}

void TfrmMain::NoLog1Click(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    Engine().LogLevel = item->Tag;
    Core.AppOption.EventLog = item->Tag;
}

void TfrmMain::pmLoggerPopup(TObject*) {
    const int32_t level = Engine().LogLevel;
    TMenuItem* item = level >= 3   ? DetailedLog1
                      : level >= 2 ? TypicalLog1
                      : level >= 1 ? MinimunLog1
                                   : NoLog1;
    item->SetChecked(true);
}

void TfrmMain::CopyEventlog1Click(TObject* Sender) {
    Clipboard()->SetAsText(ListViewToText(lvLog, Sender == CopyEventlog1));
}

void TfrmMain::SelectAll2Click(TObject*) {
    lvLog->Items.BeginUpdate();
    for (int i = 0; i < lvLog->Items.Count(); ++i) lvLog->Items[i]->SetSelected(true);
    lvLog->Items.EndUpdate();
}

void TfrmMain::ClearLog1Click(TObject*) {
    TListItem* row = JobRows->Selected();
    auto* entry = row ? static_cast<QItemTagEx*>(row->Data) : nullptr;
    if (!entry || !entry->Thread) return;
    QJobSharedAccess s = entry->Thread->Shared();
    s->LogReset = 1;
    s->JobLog.Clear();
}
