// Small operations on the rows of a report view that the main window's lists share.
#pragma once
#include <string>

#include "platform/ui/uilistview.h"

// Holds a view's row changes for its scope: the control takes them as one change when it ends
// (each row added or deleted alone has the control lay its rows out anew).
class QRowsUpdate {
  public:
    explicit QRowsUpdate(TListView* view) : View(view) {
        if (View) View->Items.BeginUpdate();
    }
    ~QRowsUpdate() {
        if (View) View->Items.EndUpdate();
    }
    QRowsUpdate(const QRowsUpdate&) = delete;
    QRowsUpdate& operator=(const QRowsUpdate&) = delete;

  private:
    TListView* View;
};

// The row at `index`, or a new row appended when the index is at or past the end, padded with
// empty sub-items; null for a null view or a negative index.
TListItem* GetListRow(TListView* view, int index);
// Deletes rows from the end until `count` remain; 0 or less clears the view.
void TrimListViewRows(TListView* view, int count);
// Pads the row with empty sub-items to one fewer than the view's columns.
void PadRowSubItems(TListView* view, TListItem* row);
// Deletes every row without an entry, from the last row to the first.
void DeleteRowsWithoutEntry(TListView* view);
// The rows (all, or the selected ones) as "caption ; cells ;;" lines.
std::string ListViewToText(TListView* view, bool all);
