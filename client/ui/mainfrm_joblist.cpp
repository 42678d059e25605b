// The job list view: which entries the selected category shows, the rows filled in place from
// their entries, and the small list-view operations the main window's views share.
#include <unordered_set>
#include <vector>

#include "client/core/qdetailrows.h"
#include "client/core/qjobrows.h"
#include "client/ui/listrows.h"
#include "client/ui/mainfrm.h"

namespace {

// How the selected node filters the job list.
struct QNodeFilter {
    QFolderNodeKind Kind = fnRoot;
    QString Path;
};

bool SelectedFilter(TTreeView* tree, QNodeFilter& filter) {
    TTreeNode* node = tree->Selected();
    if (!node) return false;
    filter.Kind = ClassifyFolderNode(node->AbsoluteIndex(), tree->Items.Count());
    if (filter.Kind == fnCategory) filter.Path = QString(std::string_view(GetCategoryPath(node)));
    return true;
}

TListItem* RowOf(TListView* view, const QItemTagEx* entry) {
    for (int i = 0; i < view->Items.Count(); ++i)
        if (view->Items[i]->Data == entry) return view->Items[i];
    return nullptr;
}

}  // namespace

TListItem* GetListRow(TListView* view, int index) {
    if (!view || index < 0) return nullptr;
    TListItem* row = index < view->Items.Count() ? view->Items[index] : view->Items.Add();
    PadRowSubItems(view, row);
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

TListItem* QJobRows::Add(QItemTagEx* entry) {
    if (!entry || entry->Torrent.IsEmpty()) return nullptr;
    TListItem* row = View->Items.Add();
    row->SetImageIndex(0);
    row->Data = entry;
    PadRowSubItems(View, row);
    Refresh(row, false);
    return row;
}

void QJobRows::Refresh(TListItem* row, bool details) {
    if (details) Details.Refresh(row);
    if (!row || !row->Data) return;
    auto* entry = static_cast<QItemTagEx*>(row->Data);
    TTreeNode* node = FindCategoryNode(entry->Option.Category.Str());
    QJobRow data;
    // The cells that a stopped entry leaves alone keep what the row shows, and so does the
    // image of a job that is busy just then.
    data.RowImage = row->ImageIndex();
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
        if (percent >= 0) Status.SetProgress(percent);
    }
}

void QJobRows::Fill() {
    QNodeFilter filter;
    if (!SelectedFilter(Tree, filter)) return;
    std::vector<QItemTagEx*> shown;
    Core.DeletedCount = 0;
    for (int32_t i = 0; i < Core.JobList.count; ++i) {
        QItemTagEx* entry = Core.JobAt(i);
        if (!entry) continue;
        if (entry->ExDeleted) ++Core.DeletedCount;
        if (!entry->Torrent.IsEmpty() && NodeShowsEntry(filter.Kind, filter.Path, *entry))
            shown.push_back(entry);
    }
    // The rows change in place, drawn once at the end: a row whose entry stays keeps its
    // selection, and the focus and the view stay on the rows the user had there.
    TListItems& rows = View->Items;
    rows.BeginUpdate();
    const std::unordered_set<const void*> stays(shown.begin(), shown.end());
    for (int i = rows.Count() - 1; i >= 0; --i)
        if (!stays.count(rows[i]->Data)) rows.Delete(i);
    for (int i = 0; i < int(shown.size()); ++i) {
        TListItem* row = i < rows.Count() ? rows[i] : nullptr;
        if (row && row->Data == shown[size_t(i)]) {
            Refresh(row, false);
            continue;
        }
        // A new entry, or one whose row stands further down (that row goes at the end).
        row = rows.Insert(i);
        row->SetImageIndex(0);
        row->Data = shown[size_t(i)];
        PadRowSubItems(View, row);
        Refresh(row, false);
    }
    while (rows.Count() > int(shown.size())) rows.Delete(rows.Count() - 1);
    rows.EndUpdate();
    Categories.UpdateTrashImage();
}

void QJobRows::ShowIfInCategory(QItemTagEx* entry) {
    if (!entry || entry->SeenRunning) return;
    QNodeFilter filter;
    if (!SelectedFilter(Tree, filter)) return;
    bool shown = NodeShowsEntry(filter.Kind, filter.Path, *entry);
    TListItem* row = RowOf(View, entry);
    if (shown && !row)
        Add(entry);
    else if (!shown && row)
        row->Delete();
}

void QJobRows::RefreshDownloads() {
    TTreeNode* node = Tree->Selected();
    if (!node || node->AbsoluteIndex() != 1) return;
    // The rows that leave go together, and the list is drawn once after.
    View->Items.BeginUpdate();
    for (int i = View->Items.Count() - 1; i >= 0; --i) {
        TListItem* row = View->Items[i];
        auto* entry = static_cast<QItemTagEx*>(row->Data);
        if (!entry) continue;
        if (entry->ExFinished >= 100 && !entry->SeenRunning) {
            std::string category = entry->Option.Category.Str();
            int index = category.empty() ? 0 : FindCategoryIndex(category);
            // FindCategoryIndex gives the root for an unknown path too.
            bool known = index > 0 || (!category.empty() && GetCategoryPathByIndex(0) == category);
            QFolderNodeKind kind = ClassifyFolderNode(index, Tree->Items.Count());
            // An entry without a category folder of its own is given the first one.
            if (!known || kind == fnRoot || kind == fnDownloads) {
                if (Tree->Items.Count() < 2) Categories.Build(nullptr);
                TTreeNode* first = Tree->Items[2];
                if (!first || !first->Data) first = Tree->Items.GetFirstNode();
                entry->Option.Category = QString(std::string_view(GetCategoryPath(first)));
            }
            if (Core.AppOption.MoveDownloaded)
                row->Delete();
            else if (entry->Status.State != jsNotRunning)
                Refresh(row, false);
        } else if (entry->SeenRunning || entry->Status.State != jsNotRunning) {
            Refresh(row, false);
        }
    }
    View->Items.EndUpdate();
    Refresh(Selected(), true);
}

void TfrmMain::RefreshDownloadsView() {
    JobRows->RefreshDownloads();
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
    JobRows->Fill();
    if (lvJobList->Items.Count() > 0)
        lvJobList->Items[lvJobList->Items.Count() - 1]->MakeVisible(false);
    JobRows->Refresh(nullptr, true);
}

void TfrmMain::EditTorrent2Click(TObject*) {
    TListItem* row = JobRows->Selected();
    auto* entry = row ? static_cast<QItemTagEx*>(row->Data) : nullptr;
    if (!entry) return;
    if (ShowJobDialog(entry) && !entry->Torrent.IsEmpty() && !entry->LocalTorrent.IsEmpty() &&
        !entry->Option.SaveTo.IsEmpty())
        AddRoad->StartAndRefresh(entry);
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
    if (!node || node->AbsoluteIndex() != 1) JobRows->Fill();
}
