// Commands of the main window that open a job's data with the desktop.
#include "client/core/qjobcommands.h"
#include "client/ui/mainfrm.h"
#include "platform/ui/uishell.h"

namespace {

QItemTagEx* SelectedJob(TfrmMain* form) {
    TListItem* row = form->JobRows->Selected();
    return row ? static_cast<QItemTagEx*>(row->Data) : nullptr;
}

// The selected category node's folder, or the default folder for a node without one.
QString SelectedCategoryFolder(TfrmMain* form) {
    TTreeNode* node = form->tvFolder->Selected();
    if (node && node->Data) return *static_cast<QString*>(node->Data);
    return form->Core.DefaultFolder;
}

}  // namespace

void TfrmMain::Launch2Click(TObject*) {
    QString target = LaunchTarget(SelectedJob(this));
    if (!target.IsEmpty()) ShellOpen(target.Str());
}

void TfrmMain::Explorer2Click(TObject*) {
    QString folder = ExplorerFolder(SelectedJob(this), SelectedCategoryFolder(this));
    if (!folder.IsEmpty()) ShellOpen(folder.Str());
}
