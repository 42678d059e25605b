// The "Favorite Sites" page: the rows of lvFavour, the only copy of the sites while the program
// runs, and sites.torrent in the program folder.
#pragma once
#include <string>

#include "client/core/qclientcore.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uilistview.h"
#include "platform/ui/uitoolbar.h"

// The page's buttons that need a selected site.
struct QSiteButtons {
    TToolButton* Delete;
    TToolButton* Edit;
    TToolButton* Launch;
};

class QSitesPage {
  public:
    QSitesPage(TListView* view, const QSiteButtons& buttons, TCustomForm* window,
               const QClientCore& core)
        : View(view), Buttons(buttons), Window(window), Core(core) {}

    // The program folder's sites.torrent.
    std::string FilePath() const;
    // The first row whose address equals `url` with letters in any case; -1 for none or "".
    int FindByUrl(const std::string& url) const;
    // Adds a row with the address normalised; unless `skip`, an address already listed asks
    // first whether to rename that row instead (No adds the row all the same). False for an
    // empty `url`.
    bool Add(const std::string& name, const std::string& url, bool skip,
             const std::string& comment);
    // Replaces the rows with sites.torrent's; a missing or unreadable file leaves them as they are.
    void Load();
    // Writes the rows to sites.torrent; false, with the former file kept, when that fails.
    bool Save() const;
    // Records the site of a torrent's web address (while collecting, after start-up).
    void AddFromUrl(const QString& url);
    // The buttons follow the selection.
    void SelectionChanged(TListItem* item, bool selected);
    // Edit, delete (after a question) and open the selected sites.
    void EditSelected();
    void DeleteSelected();
    void LaunchSelected();

  private:
    int Ask(int id) const;
    TListView* View;
    QSiteButtons Buttons;
    TCustomForm* Window;
    const QClientCore& Core;
};
