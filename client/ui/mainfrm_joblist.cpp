// The job list view: which entries the selected category shows, the rows filled in place from
// their entries, and the small list-view operations the main window's views share.
#include "client/core/qdetailrows.h"
#include "client/core/qjobrows.h"
#include "client/ui/mainfrm.h"

namespace {

// How the selected node filters the job list.
struct QNodeFilter {
    QFolderNodeKind Kind = fnRoot;
    QString Path;
};

bool SelectedFilter(TfrmMain* form, QNodeFilter& filter) {
    TTreeNode* node = form->tvFolder->Selected();
    if (!node) return false;
    filter.Kind = ClassifyFolderNode(node->AbsoluteIndex(), form->tvFolder->Items.Count());
    if (filter.Kind == fnCategory) filter.Path = QString(std::string_view(GetCategoryPath(node)));
    return true;
}

TListItem* RowOf(TListView* view, const QItemTagEx* entry) {
    for (int i = 0; i < view->Items.Count(); ++i)
        if (view->Items[i]->Data == entry) return view->Items[i];
    return nullptr;
}

void PadSubItems(TListView* view, TListItem* row) {
    int want = int(view->Columns.size()) - 1;
    while (row->SubItems().Count() < want) row->SubItems().Add("");
}

}  // namespace

TListItem* SelectedJobRow(TfrmMain* form) {
    return form ? form->lvJobList->Selected() : nullptr;
}

TListItem* GetListRow(TListView* view, int index) {
    if (!view || index < 0) return nullptr;
    TListItem* row = index < view->Items.Count() ? view->Items[index] : view->Items.Add();
    PadSubItems(view, row);
    return row;
}

void TrimListViewRows(TListView* view, int count) {
    if (!view) return;
    if (count <= 0) {
        if (view->Items.Count() > 0) view->Items.Clear();
        return;
    }
    while (view->Items.Count() > count) view->Items.Delete(view->Items.Count() - 1);
}

TListItem* AddJobRow(TListView* view, QItemTagEx* entry) {
    if (!view || !entry || entry->Torrent.IsEmpty()) return nullptr;
    TListItem* row = view->Items.Add();
    row->SetImageIndex(0);
    row->Data = entry;
    PadSubItems(view, row);
    RefreshViews(MainWindow, row, false);
    return row;
}

void RefreshViews(TfrmMain* form, TListItem* row, bool details) {
    if (!form) return;
    if (details) RefreshDetailPages(form, row);
    if (!row || !row->Data) return;
    auto* entry = static_cast<QItemTagEx*>(row->Data);
    TTreeNode* node = FindCategoryNode(entry->Option.Category.Str());
    QJobRow data;
    // The cells that a stopped entry leaves alone keep what the row shows.
    for (int i = 0; i < kJobColumns && i < row->SubItems().Count(); ++i)
        data.SubItems[i] = QString(std::string_view(row->SubItems().Strings(i)));
    RefreshJobRow(*entry, data, node ? node->ImageIndex() : 0);
    row->SetImageIndex(data.RowImage);
    row->SetSubItemImages(jcName, data.CategoryImage);
    for (int i = 0; i < kJobColumns && i < row->SubItems().Count(); ++i)
        if (row->SubItems().Strings(i) != data.SubItems[i].View())
            row->SubItems().SetString(i, data.SubItems[i].Str());
    if (details) {
        const int32_t percent = JobProgressPercent(*entry);
        if (percent >= 0) SetStatusProgress(form, percent);
    }
}

void FillJobListView(TfrmMain* form) {
    QNodeFilter filter;
    if (!SelectedFilter(form, filter)) return;
    TListView* view = form->lvJobList;
    view->Items.Clear();
    view->Items.BeginUpdate();
    form->Core.DeletedCount = 0;
    for (int32_t i = 0; i < form->Core.JobList.count; ++i) {
        QItemTagEx* entry = form->Core.JobAt(i);
        if (!entry) continue;
        if (entry->ExDeleted) ++form->Core.DeletedCount;
        if (NodeShowsEntry(filter.Kind, filter.Path, *entry)) AddJobRow(view, entry);
    }
    view->Items.EndUpdate();
    UpdateTrashImage(form);
}

void ShowJobIfInCategory(TfrmMain* form, QItemTagEx* entry) {
    if (!form || !entry || entry->SeenRunning) return;
    QNodeFilter filter;
    if (!SelectedFilter(form, filter)) return;
    bool shown = NodeShowsEntry(filter.Kind, filter.Path, *entry);
    TListItem* row = RowOf(form->lvJobList, entry);
    if (shown && !row)
        AddJobRow(form->lvJobList, entry);
    else if (!shown && row)
        row->Delete();
}

void TfrmMain::RefreshDownloadsView() {
    TTreeNode* node = tvFolder->Selected();
    if (!node || node->AbsoluteIndex() != 1) return;
    for (int i = lvJobList->Items.Count() - 1; i >= 0; --i) {
        TListItem* row = lvJobList->Items[i];
        auto* entry = static_cast<QItemTagEx*>(row->Data);
        if (!entry) continue;
        if (entry->ExFinished >= 100 && !entry->SeenRunning) {
            std::string category = entry->Option.Category.Str();
            int index = category.empty() ? 0 : FindCategoryIndex(category);
            // FindCategoryIndex gives the root for an unknown path too.
            bool known = index > 0 || (!category.empty() && GetCategoryPathByIndex(0) == category);
            QFolderNodeKind kind = ClassifyFolderNode(index, tvFolder->Items.Count());
            // An entry without a category folder of its own is given the first one.
            if (!known || kind == fnRoot || kind == fnDownloads) {
                if (tvFolder->Items.Count() < 2) BuildCategoryTree(this, nullptr, nullptr);
                TTreeNode* first = tvFolder->Items[2];
                if (!first || !first->Data) first = tvFolder->Items.GetFirstNode();
                entry->Option.Category = QString(std::string_view(GetCategoryPath(first)));
            }
            if (Core.AppOption.MoveDownloaded)
                row->Delete();
            else if (entry->Status.State != jsNotRunning)
                RefreshViews(this, row, false);
        } else if (entry->SeenRunning || entry->Status.State != jsNotRunning) {
            RefreshViews(this, row, false);
        }
    }
    RefreshViews(this, SelectedJobRow(this), true);
}

void TfrmMain::lvTorrentCustomDrawItem(TObject* Sender, TListItem* Item, TCustomDrawState,
                                       bool& DefaultDraw) {
    auto* view = dynamic_cast<TListView*>(Sender);
    if (!view || !Item || view->ViewStyle != vsReport) return;
    view->Canvas().Brush.Color = (Item->Index() & 1) ? TColor(0xFDE6E6) : TColor(0xFFFFFF);
    // The backend paints the row on the brush's colour; a canvas bound to a surface is filled
    // here as well (asking the view for the row's rectangle costs a layout of the row).
    if (view->Canvas().Surface()) view->Canvas().FillRect(Item->DisplayRect(drLabel));
    DefaultDraw = true;
}

void TfrmMain::lvJobListResize(TObject* Sender) {
    auto* view = dynamic_cast<TListView*>(Sender);
    if (!view) return;
    int count = int(view->Columns.size());
    if (view->Tag < 0 || view->Tag >= count) return;
    int others = 0;
    for (int i = 0; i < count; ++i)
        if (i != view->Tag) others += view->Columns[size_t(i)].Width;
    int w = view->Width() - others - 30;
    if (w > 0 && view->Columns[size_t(view->Tag)].Width != w) {
        view->Columns[size_t(view->Tag)].Width = w;
        view->ColumnsChanged();
    }
}

void TfrmMain::tvFolderChange(TObject*, TTreeNode*) {
    FillJobListView(this);
    if (lvJobList->Items.Count() > 0)
        lvJobList->Items[lvJobList->Items.Count() - 1]->MakeVisible(false);
    RefreshViews(this, nullptr, true);
}

void TfrmMain::EditTorrent2Click(TObject*) {
    TListItem* row = SelectedJobRow(this);
    auto* entry = row ? static_cast<QItemTagEx*>(row->Data) : nullptr;
    if (!entry) return;
    if (ShowJobDialog(entry) && !entry->Torrent.IsEmpty() && !entry->LocalTorrent.IsEmpty() &&
        !entry->Option.SaveTo.IsEmpty())
        StartJobAndRefresh(this, entry);
}

void TfrmMain::StartAll2Click(TObject*) {
    // Only the jobs the view shows start; over the running limit they wait in view order.
    for (int i = 0; i < lvJobList->Items.Count(); ++i) {
        auto* entry = static_cast<QItemTagEx*>(lvJobList->Items[i]->Data);
        if (!entry) continue;
        entry->Option.Type = jtImmediately;
        Core.StartJob(entry, false);
    }
    TTreeNode* node = tvFolder->Selected();
    if (!node || node->AbsoluteIndex() != 1) FillJobListView(this);
}
