// The job list view (lvJobList): which entries the selected category shows, and each row
// filled in place from its entry.
#pragma once
#include "client/core/qclientcore.h"
#include "client/ui/maincategories.h"
#include "client/ui/maindetails.h"
#include "platform/ui/uilistview.h"
#include "platform/ui/uitreeview.h"

class QJobRows {
  public:
    QJobRows(TListView* view, TTreeView* tree, QClientCore& core, QCategoryTree& categories,
             QDetailPages& details, QStatusLine& status)
        : View(view),
          Tree(tree),
          Core(core),
          Categories(categories),
          Details(details),
          Status(status) {}

    TListItem* Selected() const { return View->Selected(); }
    // A new row for the entry (none for an entry without a source).
    TListItem* Add(QItemTagEx* entry);
    // The row half rewrites the row from its entry; with `details` the detail pages follow (a
    // null row, or one without an entry, empties them).
    void Refresh(TListItem* row, bool details);
    // The rows of the selected category, changed in place (rows whose entries stay keep their
    // selection) and drawn once; recounts the deleted entries.
    void Fill();
    // Adds or takes away the entry's row after a change of its category.
    void ShowIfInCategory(QItemTagEx* entry);
    // The tick's "Downloads" rows: finished jobs leave or get a category, the others follow
    // their jobs, then the selected row and its pages.
    void RefreshDownloads();

  private:
    TListView* View;
    TTreeView* Tree;
    QClientCore& Core;
    QCategoryTree& Categories;
    QDetailPages& Details;
    QStatusLine& Status;
};
