// The Files page's three pairs of commands: chosen files of a running job downloaded or
// skipped, the file rows selected or inverted, and one file (or the job's data) opened or shown
// in its folder.
#include "client/core/qfilecommands.h"
#include "client/ui/mainfrm.h"
#include "engine/qworkthread.h"
#include "platform/ui/uishell.h"

namespace {

QItemTagEx* SelectedEntry(TfrmMain* form) {
    TListItem* row = form->JobRows->Selected();
    return row ? static_cast<QItemTagEx*>(row->Data) : nullptr;
}

}  // namespace

void TfrmMain::BindFileCommands() {
    TfrmMain* form = this;
    auto bind = [form](TToolButton* b, void (TfrmMain::*handler)(TObject*)) {
        b->OnClick = [form, handler](TObject* s) { (form->*handler)(s); };
    };
    bind(form->tbResumeFile, &TfrmMain::tbResumeFileClick);
    bind(form->tbPauseFile, &TfrmMain::tbResumeFileClick);
    bind(form->tbSelectAll, &TfrmMain::tbSelectAllClick);
    bind(form->tbInvertSelect, &TfrmMain::tbSelectAllClick);
    bind(form->tbExplorer, &TfrmMain::tbExplorerClick);
    bind(form->tbExecute, &TfrmMain::tbExplorerClick);
}

void TfrmMain::tbResumeFileClick(TObject* Sender) {
    QItemTagEx* entry = SelectedEntry(this);
    // A job never started in this run has no thread to take the choice.
    QWorkThread* t = entry ? entry->Thread : nullptr;
    if (!t) return;
    const uint8_t skip = Sender == tbPauseFile ? 1 : 0;
    // Held for the whole click, so that the job takes up every choice of it at one service point.
    QJobSharedAccess held = t->Shared();
    for (int i = 0; i < lvFiles->Items.Count(); ++i) {
        TListItem* row = lvFiles->Items[i];
        if (!row->Selected()) continue;
        // The row carries its file's number: nameless files have no row, so the row's own index
        // can name another file.
        t->SetFileFilter(int32_t(reinterpret_cast<intptr_t>(row->Data)), skip, QString());
    }
}

void TfrmMain::tbSelectAllClick(TObject* Sender) {
    const int count = lvFiles->Items.Count();
    if (count == 0) return;
    if (Sender == tbSelectAll) {
        for (int i = 0; i < count; ++i) lvFiles->Items[i]->SetSelected(true);
        return;
    }
    lvFiles->Items.BeginUpdate();
    for (int i = 0; i < count; ++i) {
        TListItem* row = lvFiles->Items[i];
        row->SetSelected(!row->Selected());
    }
    lvFiles->Items.EndUpdate();
}

void TfrmMain::tbExplorerClick(TObject* Sender) {
    TListItem* row = lvFiles->Selected();
    QString rowPath;
    if (row && row->SubItems().Count() > 1)
        rowPath = QString(std::string_view(row->SubItems().Strings(1)));
    QString target =
        FilesPageTarget(SelectedEntry(this), row ? &rowPath : nullptr, Sender == tbExplorer);
    if (!target.IsEmpty()) ShellOpen(target.Str());
}
