// Steps of the main window that later work fills in; each keeps the road running meanwhile.
#include "client/ui/mainfrm.h"
#include "toolkit/qmemorystream.h"

void SaveSites(TfrmMain*) {}
void SaveTrackerList(TfrmMain*) {}
// Until the category editor writes its tree, the list read at start-up is written back as it
// came, so a save loses no category.
QElement* CategoryTreeToElement(TfrmMain* form) {
    QElement* folders = form->ConfigRoot ? form->ConfigRoot->Find("Folder") : nullptr;
    folders = folders && !folders->hasInteger ? form->ConfigRoot->Next(folders) : nullptr;
    QMemoryStream bytes;
    if (!folders || !BencodeEncode(folders, bytes)) return nullptr;
    return BencodeParse(bytes.c_str(), bytes.length);
}
void LoadTrackerList(TfrmMain*) {}
void SetAutoRun(bool) {}
void RegisterTorrentFileType(bool) {}
void RegisterBrowserMenu(TfrmMain*, bool) {}
void LoadSites(TfrmMain*) {}
void AddSiteFromUrl(TfrmMain*, const QString&) {}
void LoadStartupLanguage(TfrmMain*) {}

bool MoveJobFiles(QItemTagEx* entry, const QString& category, const QString& folder, bool,
                  TfrmMain*) {
    if (!entry || entry->SeenRunning || category.IsEmpty() || folder.IsEmpty()) return true;
    auto slashed = [](const QString& s) {
        return s.IsEmpty() || s.View().back() == '/' ? s : QString::ConcatCStr(s, "/");
    };
    if (!(entry->Option.Category == category)) entry->Option.Category = category;
    entry->Option.SaveTo = slashed(entry->Option.SaveTo);
    entry->Option.Rename = slashed(entry->Option.Rename);
    // The data are not moved yet: the job takes the new folder.
    entry->Option.SaveTo = slashed(folder);
    return true;
}

void TfrmMain::tcLeftChange(TObject*) {
    nbLeft->SetPageIndex(tcLeft->TabIndex());
}
void TfrmMain::pmTrayPopup(TObject*) {}
void TfrmMain::stTrayIconMinimize(TObject*) {}
void TfrmMain::stTrayIconRestore(TObject*) {}
void TfrmMain::stTrayIconMouseUp(TObject*, TMouseButton, TShiftState, int, int) {}
void TfrmMain::mLanguageLanguageLoaded(TObject*) {}
