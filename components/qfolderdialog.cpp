/*
 * Runs the platform folder picker modally over the owning form, starting at Folder when that
 * folder exists. A non-empty choice is stored in Folder with a trailing slash.
 */
#include "components/qfolderdialog.h"

#include "platform/sys/sysfile.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uishell.h"

bool QFolderDialog::Execute() {
    TFolderPicker* picker = FolderPicker();
    if (!picker) return false;
    auto* owner = dynamic_cast<TCustomForm*>(Owner());
    // The picker opens at Folder only when it names an existing folder.
    std::string initial =
        (!Folder.empty() && sys::IsDirectory(Folder.c_str())) ? Folder : std::string();
    std::string chosen;
    if (!picker->Browse(owner, Title, initial, chosen) || chosen.empty()) return false;
    Folder = chosen;
    // For example, "/home/a" becomes "/home/a/".
    if (Folder.back() != '/') Folder += '/';
    return true;
}
