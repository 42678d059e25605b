// Steps of the main window that later work fills in; each keeps the road running meanwhile.
#include "client/ui/mainfrm.h"

void SaveSites(TfrmMain*) {}
void LoadSites(TfrmMain*) {}
void AddSiteFromUrl(TfrmMain*, const QString&) {}

void TfrmMain::pmTrayPopup(TObject*) {}
void TfrmMain::stTrayIconMinimize(TObject*) {}
void TfrmMain::stTrayIconRestore(TObject*) {}
void TfrmMain::stTrayIconMouseUp(TObject*, TMouseButton, TShiftState, int, int) {}
