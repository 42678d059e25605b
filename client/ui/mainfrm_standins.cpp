// Steps of the main window that later work fills in; each keeps the road running meanwhile.
#include "client/ui/mainfrm.h"

void SaveSites(TfrmMain*) {}
void LoadSites(TfrmMain*) {}
void AddSiteFromUrl(TfrmMain*, const QString&) {}
