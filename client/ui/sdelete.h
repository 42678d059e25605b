// The question asked before the selected jobs are deleted: remove them from the list, delete
// their downloaded files, or move jobs and files into the trash category.
#pragma once

#include "platform/ui/uiforms.h"
#include "platform/ui/uistdctrls.h"

class TfrmDeleteJob : public TForm {
  public:
    explicit TfrmDeleteJob(TComponent* AOwner);
    const char* ClassName() const override { return "TfrmDeleteJob"; }

    TCheckBox* cbTorrent;
    TCheckBox* cbDownloaded;
    TCheckBox* cbTrash;
    TButton* Button1;
    TButton* Button2;

    void FormCreate(TObject* Sender);
    // The two delete boxes are usable only while the trash move is not chosen.
    void cbTrashClick(TObject* Sender);
};

// The shared form, made on first use and kept so its boxes keep their states; null before.
extern TfrmDeleteJob* frmDeleteJob;

// Asks what to delete. The three answers are always written (false unless chosen); the trash
// move is answered only when `trashAllowed`, and the delete boxes only without it. True when the
// user pressed OK and at least one answer is true.
bool ShowDeleteJobDialog(bool& deleteJobs, bool& deleteFiles, bool& moveToTrash, bool trashAllowed);
