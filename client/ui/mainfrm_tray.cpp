// The main window's side of the notification-area icon: hiding to it and coming back from it,
// the tray menu's check marks, the two speed submenus that set the program-wide caps, and the
// job menu's items that put one text of the selected job on the clipboard.
#include <cstring>

#include "client/ui/mainfrm.h"
#include "engine/qengineoptions.h"

namespace {

// The dialogs that come back above the main window when it returns from the tray; the about
// box, the tip and the shut-down countdown stay where they are.
constexpr const char* kForwardDialogs[] = {"TfrmAddMulti",  "TfrmBrowse",   "TfrmComment",
                                           "TfrmDeleteJob", "TfrmJob",      "TfrmOption",
                                           "TfrmSite",      "TfrmAutoClose"};

bool ComesForward(const TCustomForm* form) {
    for (const char* name : kForwardDialogs)
        if (std::strcmp(form->ClassName(), name) == 0) return true;
    return false;
}

// The rate of a speed item (its Tag, KB/s); 0 for anything that is not an item with a positive
// rate, which the handlers ignore.
int32_t RateOf(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    return item && item->Tag > 0 ? item->Tag : 0;
}

// A limit that is no item's rate (the default 300, or 0 for none) checks nothing.
void CheckRate(TMenuItem* submenu, int32_t rate) {
    for (int i = 0; i < submenu->Count(); ++i)
        submenu->Items(i)->SetChecked(submenu->Items(i)->Tag == rate);
}

}  // namespace

void TfrmMain::stTrayIconMinimize(TObject*) {
    SetVisible(false);
    Tray->UpdateCaptionTexts();
    StatusLine->Update(true);
}

void TfrmMain::stTrayIconRestore(TObject*) {
    SetVisible(true);
    Tray->UpdateCaptionTexts();
    // A dialog shown modally is on the screen too, though its form is not marked visible.
    for (int i = 0; TCustomForm* form = Screen()->Forms(i); ++i)
        if (form != this && (form->Visible() || form->Modal()) && ComesForward(form))
            form->BringToFront();
}

void TfrmMain::stTrayIconMouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
    // The right button opens the tray menu through the icon itself.
    if (Button == mbLeft) OpenHideQuorlavin1Click(nullptr);
}

void TfrmMain::pmTrayPopup(TObject*) {
    MonitorClipboard1->SetChecked(Core.AppOption.Monitor);
    ShowHideMiniBar1->SetChecked(Core.AppOption.MiniBar);
    ShowBalloon2->SetChecked(Core.AppOption.ShowToolTip);
    CheckRate(DownloadSpeed1, Core.AppOption.DownloadSpeed);
    CheckRate(UploadSpeed1, Core.AppOption.UploadSpeed);
}

// Nothing is saved here: the options reach config.torrent with the next save, and running jobs
// take the new cap at their next rate computation.
void TfrmMain::N50K1Click(TObject* Sender) {
    const int32_t rate = RateOf(Sender);
    if (rate <= 0) return;
    Core.AppOption.DownloadSpeed = rate;
    Engine().GlobalDownloadLimit = rate;
}

void TfrmMain::N10ks1Click(TObject* Sender) {
    const int32_t rate = RateOf(Sender);
    if (rate <= 0) return;
    Core.AppOption.UploadSpeed = rate;
    Engine().GlobalUploadLimit = rate;
}

void TfrmMain::CopyFileName1Click(TObject* Sender) {
    TListItem* row = JobRows->Selected();
    auto* entry = row ? static_cast<QItemTagEx*>(row->Data) : nullptr;
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!entry || !item) return;
    const QString* field = nullptr;
    switch (item->Tag) {
        case 1:
            field = &entry->ExRecommend;
            break;
        case 2:
            field = &entry->Torrent;
            break;
        case 3:
            field = &entry->Option.Refer;
            break;
        case 4:
            field = &entry->Option.Comment;
            break;
        case 5:
            field = &entry->LocalTorrent;
            break;
        default:
            return;
    }
    Clipboard()->SetAsText(field->Str());
}
