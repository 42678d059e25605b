// Deleting jobs from the main window: the selected jobs into the trash, out of the list or with
// their downloaded data, and every job out of the list at once.
#include "client/core/msgtable.h"
#include "client/core/qjobcommands.h"
#include "client/core/qjobfiles.h"
#include "client/ui/mainfrm.h"
#include "client/ui/sdelete.h"
#include "platform/ui/uidialogs.h"

void TfrmMain::Delete2Click(TObject*) {
    if (!JobRows->Selected()) return;
    TTreeNode* selected = tvFolder->Selected();
    const bool trashView = selected && selected->AbsoluteIndex() == tvFolder->Items.Count() - 1;
    bool deleteJobs = false, deleteFiles = false, moveToTrash = !trashView;
    if (!ShowDeleteJobDialog(deleteJobs, deleteFiles, moveToTrash, !trashView)) return;

    if (tvFolder->Items.Count() <= 1) Categories->Build(nullptr, nullptr);
    TTreeNode* trash = tvFolder->Items[tvFolder->Items.Count() - 1];
    const QString trashPath{std::string_view(GetCategoryPathByIndex(trash->AbsoluteIndex()))};
    std::string folder = GetCategoryFolder(trash);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const QString trashFolder{std::string_view(folder)};

    bool changed = false;
    for (int i = 0; i < lvJobList->Items.Count(); ++i) {
        TListItem* row = lvJobList->Items[i];
        auto* entry = static_cast<QItemTagEx*>(row->Data);
        if (!row->Selected() || !entry) continue;
        changed = true;
        if (moveToTrash) {
            // As a drop on the trash node: a running job keeps running and its data stay where
            // it writes them, a waiting one leaves its queue.
            DropJobOnCategory(Core, entry, trashPath, trashFolder, true);
            continue;
        }
        if (entry->Thread && entry->SeenRunning) Core.StopJob(entry);
        // Only the job's own data path is deleted: an unsafe name deletes nothing.
        if (deleteFiles) DeleteJobData(this, *entry);
        if (deleteJobs) {
            DeleteJobListFiles(*entry);
            row->Data = nullptr;
            Core.JobList.Remove(entry);
            delete entry;
        }
    }
    if (changed) {
        lvJobList->Items.BeginUpdate();
        for (int i = lvJobList->Items.Count() - 1; i >= 0; --i) {
            auto* entry = static_cast<QItemTagEx*>(lvJobList->Items[i]->Data);
            if (!entry || (!trashView && entry->ExDeleted)) lvJobList->Items.Delete(i);
        }
        lvJobList->Items.EndUpdate();
    }
    StatusLine->UpdateCommandStates(JobRows->Selected());
    Categories->UpdateTrashImage();
}

void TfrmMain::DeleteAllDownloaded1Click(TObject*) {
    if (MessageBox(this, MessageText(miDELETEALL), Application()->Title,
                   MB_YESNO | MB_ICONHAND | MB_DEFBUTTON2) != IDYES)
        return;
    // Only the list goes: the stored torrents and every downloaded file stay on disk.
    Core.ClearJobs(true);
    Stores->WriteJobList(std::string());
    JobRows->Fill();
    JobRows->Refresh(nullptr, true);
    StatusLine->UpdateCommandStates(nullptr);
}
