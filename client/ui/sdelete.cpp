/*
 * A delete-jobs dialog with three check boxes: the trash move starts checked, and while it is
 * checked and enabled the two delete boxes are disabled. ShowDeleteJobDialog reuses one kept form,
 * so box states carry over between calls, or makes a temporary form when the kept one is already
 * open. It enables the trash box by `trashAllowed`, syncs the delete boxes through cbTrashClick,
 * and reads the answers after OK.
 */
#include "client/ui/sdelete.h"

#include <memory>

#include "client/ui/formlanguage.h"

TfrmDeleteJob* frmDeleteJob = nullptr;

namespace {

TCheckBox* AddBox(TfrmDeleteJob* form, const char* name, const char* caption, int top) {
    auto* b = new TCheckBox(form);
    b->Name = name;
    b->SetParent(form);
    b->SetCaption(caption);
    b->SetBounds(16, top, 330, 20);
    return b;
}

TButton* AddButton(TfrmDeleteJob* form, const char* name, const char* caption, int left,
                   int modalResult) {
    auto* b = new TButton(form);
    b->Name = name;
    b->SetParent(form);
    b->SetCaption(caption);
    b->SetBounds(left, 104, 88, 26);
    b->ModalResult = modalResult;
    return b;
}

}  // namespace

TfrmDeleteJob::TfrmDeleteJob(TComponent* AOwner) : TForm(AOwner) {
    Name = "frmDeleteJob";
    SetCaption("Delete job");
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    Font.Name = "Verdana";
    Font.Size = 8;
    SetBounds(0, 0, 362, 142);

    cbTorrent = AddBox(this, "cbTorrent", "Delete &Job(s) from job list", 12);
    // Starts disabled; cbTrashClick enables it when the trash move is unchecked or its box is
    // disabled.
    cbTorrent->SetEnabled(false);
    cbDownloaded = AddBox(this, "cbDownloaded", "Delete &downloaded file(s).", 38);
    cbDownloaded->SetEnabled(false);
    cbTrash = AddBox(this, "cbTrash", "&Move job(s) and downloaded file(s) to trashbox.", 64);
    cbTrash->SetChecked(true);
    cbTrash->OnClick = [this](TObject* s) { cbTrashClick(s); };
    Button1 = AddButton(this, "Button1", "&OK", 84, mrOk);
    Button1->Default = true;
    Button2 = AddButton(this, "Button2", "&Cancel", 190, mrCancel);
    Button2->Cancel = true;
    OnCreate = [this](TObject* s) { FormCreate(s); };
    FinishCreate();
}

void TfrmDeleteJob::FormCreate(TObject*) {
    ApplyLanguageToForm(this);
}

void TfrmDeleteJob::cbTrashClick(TObject*) {
    // When the trash box is disabled, both delete boxes become usable whatever its check mark.
    cbTorrent->SetEnabled(!(cbTrash->Enabled() && cbTrash->Checked()));
    cbDownloaded->SetEnabled(cbTorrent->Enabled());
}

bool ShowDeleteJobDialog(bool& deleteJobs, bool& deleteFiles, bool& moveToTrash,
                         bool trashAllowed) {
    if (!frmDeleteJob) frmDeleteJob = new TfrmDeleteJob(nullptr);
    // A second request while the dialog is open gets a form of its own.
    std::unique_ptr<TfrmDeleteJob> temporary;
    TfrmDeleteJob* form = frmDeleteJob;
    if (form->Visible() || form->Modal()) {
        temporary = std::make_unique<TfrmDeleteJob>(nullptr);
        form = temporary.get();
    }
    form->cbTrash->SetEnabled(trashAllowed);
    // Called directly so the delete boxes match the trash box's new enabled state before the form
    // shows.
    form->cbTrashClick(form->cbTrash);
    deleteJobs = deleteFiles = moveToTrash = false;
    if (form->ShowModal() != mrOk) return false;
    // A checked trash box counts only when allowed, and then the delete boxes are not read at all.
    moveToTrash = trashAllowed && form->cbTrash->Checked();
    if (!moveToTrash) {
        deleteJobs = form->cbTorrent->Checked();
        deleteFiles = form->cbDownloaded->Checked();
    }
    // OK with nothing chosen returns false.
    return deleteJobs || deleteFiles || moveToTrash;
}
