// List views: a wx list in virtual report mode. wx asks for the texts, images, check boxes and
// colours of the rows it draws, so no row is copied into it and a refresh touches only the
// rows in sight; wx keeps the scroll position, focus and hover. Selection lives in the model:
// the program's changes are set on the rows they touch, the user's are read back once the
// event is handled (wx does not report every row a click deselects).
#include <wx/listctrl.h>

#include "platform/ui/uilistview.h"
#include "platform/wx/uiwximagelist.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class VirtualList : public wxListCtrl {
  public:
    VirtualList(wxWindow* parent, TListView* view, const wxPoint& pos, const wxSize& size,
                long style)
        : wxListCtrl(parent, wxID_ANY, pos, size, style), view_(view) {}

    wxString OnGetItemText(long item, long column) const override {
        if (!Valid(item)) return wxString();
        TListItem* row = view_->Items.Item(int(item));
        if (column == 0) return ToWx(row->Caption());
        const TListSubItems& sub = row->SubItems();
        return column - 1 < sub.Count() ? ToWx(sub.Strings(int(column - 1))) : wxString();
    }
    int OnGetItemImage(long item) const override { return OnGetItemColumnImage(item, 0); }
    int OnGetItemColumnImage(long item, long column) const override {
        if (!Valid(item)) return -1;
        TListItem* row = view_->Items.Item(int(item));
        return column == 0 ? row->ImageIndex() : row->SubItemImages(int(column - 1));
    }
    wxItemAttr* OnGetItemAttr(long item) const override {
        if (!Valid(item)) return nullptr;
        TColor background, text;
        view_->CustomDrawRow(int(item), background, text);
        attr_.SetBackgroundColour(ToWxColour(background));
        attr_.SetTextColour(ToWxColour(text));
        return &attr_;
    }
    bool OnGetItemIsChecked(long item) const override {
        return Valid(item) && view_->Items.Item(int(item))->Checked();
    }

  private:
    bool Valid(long item) const { return item >= 0 && item < view_->Items.Count(); }
    TListView* view_;
    mutable wxItemAttr attr_;
};

class WxListViewPeer : public WxWindowPeer<TListViewPeer> {
  public:
    WxListViewPeer(TListView* view, wxWindow* parent) : WxWindowPeer(view), view_(view) {
        long style = wxLC_REPORT | wxLC_VIRTUAL;
        if (!view->MultiSelect) style |= wxLC_SINGLE_SEL;
        if (view->GridLines) style |= wxLC_HRULES | wxLC_VRULES;
        if (!view->ShowColumnHeaders) style |= wxLC_NO_HEADER;
        list_ = new VirtualList(parent, view, Pos(view), Size(view), style);
        if (view->Checkboxes) list_->EnableCheckBoxes();
        ImagesChanged();
        ColumnsChanged();
        list_->SetItemCount(view->Items.Count());
        SyncSelection(0, view->Items.Count() - 1);

        for (auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED})
            list_->Bind(type, [this](wxListEvent&) { ScheduleReadSelection(); });
        // A right press on a row outside the selection selects that row alone before the
        // context menu opens, whose items act on the selection: the model takes it at once.
        for (wxWindow* child : list_->GetChildren())
            child->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
                e.Skip();
                SelectForMenu(e.GetPosition());
            });
        for (auto type : {wxEVT_LIST_ITEM_CHECKED, wxEVT_LIST_ITEM_UNCHECKED})
            list_->Bind(type, [this, type](wxListEvent& e) {
                view_->SetCheckedByUser(int(e.GetIndex()), type == wxEVT_LIST_ITEM_CHECKED);
                list_->RefreshItem(e.GetIndex());
            });
        // wx reports the drag gesture once the pointer has moved far enough with a row
        // pressed; the layer follows the drag from there (the row is selected already).
        list_->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent&) {
            if (view_->DragMode == dmAutomatic) view_->BeginDrag(true);
        });
        list_->Bind(wxEVT_LIST_COL_CLICK,
                    [this](wxListEvent& e) { view_->ColumnClick(e.GetColumn()); });
        list_->Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& e) {
            int column = e.GetColumn();
            // The new width is in place once the drag's event is handled.
            list_->CallAfter([this, column] {
                view_->SetColumnWidthByUser(column, list_->GetColumnWidth(column));
            });
        });
        // Double clicks anywhere on the rows' window (mouse events do not reach the list).
        for (wxWindow* child : list_->GetChildren())
            if (static_cast<void*>(child) == static_cast<void*>(list_->m_mainWin))
                child->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
                    e.Skip();
                    view_->DblClick();
                });
        Attach(list_);
    }

    void ColumnsChanged() override {
        const auto& columns = view_->Columns;
        if (list_->GetColumnCount() != int(columns.size())) list_->DeleteAllColumns();
        for (size_t i = 0; i < columns.size(); ++i) {
            wxListItem c;
            c.SetText(ToWx(columns[i].Caption));
            c.SetWidth(columns[i].Width);
            c.SetImage(columns[i].ImageIndex);
            c.SetAlign(columns[i].Alignment == taCenter         ? wxLIST_FORMAT_CENTRE
                       : columns[i].Alignment == taRightJustify ? wxLIST_FORMAT_RIGHT
                                                                : wxLIST_FORMAT_LEFT);
            if (int(i) < list_->GetColumnCount())
                list_->SetColumn(long(i), c);
            else
                list_->InsertColumn(long(i), c);
        }
    }
    void ImagesChanged() override {
        TImageList* images = view_->SmallImages();
        if (!images) {
            list_->SetSmallImages({});
            list_->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
            return;
        }
        list_->SetSmallImages(ToWxBundles(*images));
    }
    void RowCountChanged() override {
        int count = view_->Items.Count();
        list_->SetItemCount(count);
        // wx keeps selections by position: rows that moved take their selection along.
        if (view_->SelCount() > 0 || list_->GetSelectedItemCount() > 0) SyncSelection(0, count - 1);
        list_->Refresh();
    }
    void RowsChanged(int first, int last) override { list_->RefreshItems(first, last); }
    void SelectionChanged(int first, int last) override { SyncSelection(first, last); }
    void MakeVisible(int index) override { list_->EnsureVisible(index); }
    TRect ItemRect(int index) override {
        wxRect r;
        if (!list_->GetItemRect(index, r, wxLIST_RECT_LABEL)) return TRect{};
        return Bounds(r.x, r.y, r.width, r.height);
    }
    void ColorChanged() override {
        list_->SetBackgroundColour(ToWxColour(view_->Color()));
        list_->Refresh();
    }

  private:
    // Sets wx's selection of the rows first..last to the model's.
    void SyncSelection(int first, int last) {
        for (int i = first; i <= last; ++i) {
            bool selected = view_->Items.Item(i)->Selected();
            if (selected != (list_->GetItemState(i, wxLIST_STATE_SELECTED) != 0))
                list_->SetItemState(i, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
    }
    // The user changed the selection: the model reads the whole of it once wx is done.
    void ScheduleReadSelection() {
        if (readPending_) return;
        readPending_ = true;
        list_->CallAfter([this] {
            if (readPending_) ReadSelection();
        });
    }
    // The row under a right press (the point in the list's rows window) joins the selection
    // alone unless it is selected already.
    void SelectForMenu(wxPoint p) {
        int flags = 0;
        long row = list_->HitTest(p, flags);
        if (row < 0 || row >= list_->GetItemCount()) return;
        if (!list_->GetItemState(row, wxLIST_STATE_SELECTED)) {
            for (long i = -1;
                 (i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
                list_->SetItemState(i, 0, wxLIST_STATE_SELECTED);
            list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
        ReadSelection();
    }
    void ReadSelection() {
        readPending_ = false;
        std::vector<int> selected;
        for (long i = -1;
             (i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
            selected.push_back(int(i));
        view_->SetSelectionByUser(selected);
    }
    TListView* view_;
    VirtualList* list_;
    bool readPending_ = false;
};

}  // namespace

void RegisterWxListViewPeer(TWxPeerRegistry& r) {
    r.Add("ListView", &MakeWxPeer<WxListViewPeer, TListView>);
}
