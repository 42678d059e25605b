// The "Favorite Sites" page: the rows of lvFavour (the only copy of the sites while the program
// runs), sites.torrent, and the page's tool bar.
#include "client/core/msgtable.h"
#include "client/core/qsites.h"
#include "client/ui/mainfrm.h"
#include "client/ui/ssite.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uishell.h"

namespace {

QSite SiteOfRow(const TListItem* row) {
    const TListSubItems& cells = row->SubItems();
    return {row->Caption(), cells.Count() > 0 ? cells.Strings(0) : std::string(),
            cells.Count() > 1 ? cells.Strings(1) : std::string()};
}

std::vector<QSite> SiteRows(const TListView* view) {
    std::vector<QSite> sites;
    for (int i = 0; i < view->Items.Count(); ++i) sites.push_back(SiteOfRow(view->Items[i]));
    return sites;
}

void SetSiteRow(TListItem* row, const std::string& name, const std::string& url,
                const std::string& comment) {
    row->SetCaption(name);
    TListSubItems& cells = row->SubItems();
    while (cells.Count() < 2) cells.Add(std::string());
    cells.SetString(0, url);
    cells.SetString(1, comment);
}

}  // namespace

int QSitesPage::Ask(int id) const {
    return MessageBox(Window, MessageText(TMessageId(id)), Application()->Title,
                      MB_YESNO | MB_ICONWARNING);
}

std::string QSitesPage::FilePath() const {
    return SitesFilePath(Core.ProgramFolder.Str());
}

int QSitesPage::FindByUrl(const std::string& url) const {
    return FindSiteByUrl(SiteRows(View), url);
}

bool QSitesPage::Add(const std::string& name, const std::string& url, bool skip,
                     const std::string& comment) {
    if (url.empty()) return false;
    if (!skip) {
        int found = FindByUrl(url);
        // No keeps both: the new row is added below as if none had been found.
        if (found >= 0 && Ask(miQUERYSITE) == IDYES) {
            TListItem* row = View->Items[found];
            SetSiteRow(row, name, SiteOfRow(row).Url, comment);
            return true;
        }
    }
    SetSiteRow(View->Items.Add(), name, NormalizeSiteUrl(url), comment);
    return true;
}

void QSitesPage::Load() {
    std::vector<QSite> sites;
    if (!ReadSitesFile(FilePath().c_str(), sites)) return;
    TListItems& rows = View->Items;
    rows.BeginUpdate();
    rows.Clear();
    // Loaded addresses are normalised as added ones are; an empty one adds nothing.
    for (const QSite& s : sites) Add(s.Name, s.Url, true, s.Comment);
    rows.EndUpdate();
    SelectionChanged(nullptr, false);
}

bool QSitesPage::Save() const {
    return WriteSitesFile(SiteRows(View), FilePath().c_str());
}

void QSitesPage::AddFromUrl(const QString& url) {
    if (!StartupComplete || !Core.AppOption.Collect || url.IsEmpty()) return;
    std::string host, site;
    if (!SiteOfAddress(url.Str(), host, site)) return;
    // Looked for as it is stored, so that a host address without a path is found again.
    if (FindByUrl(NormalizeSiteUrl(site)) < 0) Add(host, site, true, "");
}

void QSitesPage::SelectionChanged(TListItem* Item, bool Selected) {
    Buttons.Delete->SetEnabled(View->SelCount() > 0);
    Buttons.Edit->SetEnabled(Item && Selected);
    Buttons.Launch->SetEnabled(Item && Selected);
}

void QSitesPage::EditSelected() {
    TListItem* row = View->Selected();
    if (!row) return;
    const int index = row->Index();
    QSite site = SiteOfRow(row);
    const std::string name = site.Name;
    if (!ShowSiteDialog(site.Name, site.Url, site.Comment)) return;
    // The dialog's wait may have let the list change; only the same row takes the edit. The
    // address is kept as typed.
    if (index >= View->Items.Count() || View->Items[index]->Caption() != name) return;
    SetSiteRow(View->Items[index], site.Name, site.Url, site.Comment);
}

void QSitesPage::DeleteSelected() {
    if (View->SelCount() == 0 || Ask(miQUERYDELSITE) != IDYES) return;
    TListItems& rows = View->Items;
    rows.BeginUpdate();
    for (int i = rows.Count() - 1; i >= 0; --i)
        if (rows[i]->Selected()) rows.Delete(i);
    rows.EndUpdate();
    SelectionChanged(nullptr, false);
}

void QSitesPage::LaunchSelected() {
    TListItem* row = View->Selected();
    if (!row) return;
    std::string target = SiteLaunchTarget(SiteOfRow(row).Url);
    // No browser is not reported.
    if (!target.empty()) ShellOpen(target);
}

void TfrmMain::lvFavourSelectItem(TObject*, TListItem* Item, bool Selected) {
    Sites->SelectionChanged(Item, Selected);
}

void TfrmMain::sbAddSiteClick(TObject*) {
    std::string name, url, comment;
    if (ShowSiteDialog(name, url, comment)) Sites->Add(name, url, false, comment);
}

void TfrmMain::sbEditSiteClick(TObject*) {
    Sites->EditSelected();
}

void TfrmMain::sbDeleteSiteClick(TObject*) {
    Sites->DeleteSelected();
}

void TfrmMain::sbLaunchSiteClick(TObject*) {
    Sites->LaunchSelected();
}

void TfrmMain::svSaveSiteClick(TObject*) {
    if (!Sites->Save())
        MessageBox(this, MessageText(miSAVESITEERROR), Application()->Title, MB_OK | MB_ICONERROR);
}
