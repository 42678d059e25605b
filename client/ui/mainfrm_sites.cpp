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

int Ask(TfrmMain* form, TMessageId id) {
    return MessageBox(form, MessageText(id), Application()->Title, MB_YESNO | MB_ICONWARNING);
}

}  // namespace

std::string SitesFilePath(TfrmMain* form) {
    return SitesFilePath(form->Core.ProgramFolder.Str());
}

int FindSiteByUrl(TfrmMain* form, const std::string& url) {
    return FindSiteByUrl(SiteRows(form->lvFavour), url);
}

bool AddSite(TfrmMain* form, const std::string& name, const std::string& url, bool skip,
             const std::string& comment) {
    if (url.empty()) return false;
    if (!skip) {
        int found = FindSiteByUrl(form, url);
        // No keeps both: the new row is added below as if none had been found.
        if (found >= 0 && Ask(form, miQUERYSITE) == IDYES) {
            TListItem* row = form->lvFavour->Items[found];
            SetSiteRow(row, name, SiteOfRow(row).Url, comment);
            return true;
        }
    }
    SetSiteRow(form->lvFavour->Items.Add(), name, NormalizeSiteUrl(url), comment);
    return true;
}

void LoadSites(TfrmMain* form) {
    std::vector<QSite> sites;
    if (!ReadSitesFile(SitesFilePath(form).c_str(), sites)) return;
    TListItems& rows = form->lvFavour->Items;
    rows.BeginUpdate();
    rows.Clear();
    // Loaded addresses are normalised as added ones are; an empty one adds nothing.
    for (const QSite& s : sites) AddSite(form, s.Name, s.Url, true, s.Comment);
    rows.EndUpdate();
    form->lvFavourSelectItem(form->lvFavour, nullptr, false);
}

bool SaveSites(TfrmMain* form) {
    return WriteSitesFile(SiteRows(form->lvFavour), SitesFilePath(form).c_str());
}

void AddSiteFromUrl(TfrmMain* form, const QString& url) {
    if (!StartupComplete || !form->Core.AppOption.Collect || url.IsEmpty()) return;
    std::string host, site;
    if (!SiteOfAddress(url.Str(), host, site)) return;
    // Looked for as it is stored, so that a host address without a path is found again.
    if (FindSiteByUrl(form, NormalizeSiteUrl(site)) < 0) AddSite(form, host, site, true, "");
}

void TfrmMain::lvFavourSelectItem(TObject*, TListItem* Item, bool Selected) {
    sbDeleteSite->SetEnabled(lvFavour->SelCount() > 0);
    sbEditSite->SetEnabled(Item && Selected);
    sbLaunchSite->SetEnabled(Item && Selected);
}

void TfrmMain::sbAddSiteClick(TObject*) {
    std::string name, url, comment;
    if (ShowSiteDialog(name, url, comment)) AddSite(this, name, url, false, comment);
}

void TfrmMain::sbEditSiteClick(TObject*) {
    TListItem* row = lvFavour->Selected();
    if (!row) return;
    const int index = row->Index();
    QSite site = SiteOfRow(row);
    const std::string name = site.Name;
    if (!ShowSiteDialog(site.Name, site.Url, site.Comment)) return;
    // The dialog's wait may have let the list change; only the same row takes the edit. The
    // address is kept as typed.
    if (index >= lvFavour->Items.Count() || lvFavour->Items[index]->Caption() != name) return;
    SetSiteRow(lvFavour->Items[index], site.Name, site.Url, site.Comment);
}

void TfrmMain::sbDeleteSiteClick(TObject*) {
    if (lvFavour->SelCount() == 0 || Ask(this, miQUERYDELSITE) != IDYES) return;
    TListItems& rows = lvFavour->Items;
    rows.BeginUpdate();
    for (int i = rows.Count() - 1; i >= 0; --i)
        if (rows[i]->Selected()) rows.Delete(i);
    rows.EndUpdate();
    lvFavourSelectItem(lvFavour, nullptr, false);
}

void TfrmMain::sbLaunchSiteClick(TObject*) {
    TListItem* row = lvFavour->Selected();
    if (!row) return;
    std::string target = SiteLaunchTarget(SiteOfRow(row).Url);
    // No browser is not reported.
    if (!target.empty()) ShellOpen(target);
}

void TfrmMain::svSaveSiteClick(TObject*) {
    if (!SaveSites(this))
        MessageBox(this, MessageText(miSAVESITEERROR), Application()->Title, MB_OK | MB_ICONERROR);
}
