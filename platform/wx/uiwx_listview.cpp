// List views: a wx list in virtual report mode. wx asks for the texts, images, check boxes and
// colours of the rows it draws, so no row is copied into it and a refresh touches only the
// rows in sight; wx keeps the scroll position, focus and hover. Selection lives in the model:
// the program's changes are set on the rows they touch; the user's are read back whole (wx
// does not report every row a click deselects, nor a Shift click's range) at each selection
// event, and again whenever the model asks after a click or key reached the list, so a command
// that follows at once reads the row just clicked.
#include <wx/listctrl.h>

#include "platform/ui/uilistview.h"
#include "platform/wx/uiwx.h"
#include "platform/wx/uiwximagelist.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class VirtualList : public wxListCtrl {
  public:
    VirtualList(wxWindow* parent, TListView* view, const wxPoint& pos, const wxSize& size,
                long style)
        : wxListCtrl(parent, wxID_ANY, pos, size, style), view_(view) {}
    // The paint under way counts the model's rows it draws here (tests watch it).
    TListPaint* paint = nullptr;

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
        // wx asks once for each row it draws.
        if (paint) ++paint->Drawn;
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
            list_->Bind(type, [this](wxListEvent&) {
                if (syncing_) return;
                unread_ = true;
                ReadSelection();
                ScheduleReadSelection();
            });
        rows_ = list_;
        for (wxWindow* child : list_->GetChildren())
            if (static_cast<void*>(child) == static_cast<void*>(list_->m_mainWin)) rows_ = child;
        // The rows' window takes the clicks and keys that select; these handlers run before
        // wx's own.
        for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN,
                          wxEVT_LEFT_DCLICK})
            rows_->Bind(type, [this](wxMouseEvent& e) {
                e.Skip();
                // wx drops a click while the rows' layout waits for the idle time after a
                // change of the count (a job's row added or gone a moment before): laid out
                // now, the click selects the row under the pointer.
                list_->Update();
                InputArrives();
            });
        for (auto type : {wxEVT_KEY_DOWN, wxEVT_CHAR})
            rows_->Bind(type, [this](wxKeyEvent& e) {
                e.Skip();
                InputArrives();
            });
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
        rows_->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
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
    void RowsWillMove() override {
        // Not frozen: nothing paints before the count follows in the same handler, and a
        // frozen list that its window redraws meanwhile (the layout below draws) is left out of
        // the picture, a grey hole where the list was.
        focusRow_ = SerialAt(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
        topRow_ = SerialAt(list_->GetTopItem());
    }
    void RowCountChanged() override {
        int count = view_->Items.Count();
        {
            ScopedFlag guard(syncing_);
            list_->SetItemCount(count);
            // Laid out at once: wx lays a new count out at its next idle time, and a paint
            // before it draws no row at all (the list blinked empty at every change).
            list_->Update();
            KeepPlaces(count);
            // wx keeps selections by position: rows that moved take their selection along.
            if (view_->SelCount() > 0 || list_->GetSelectedItemCount() > 0)
                SyncSelection(0, count - 1);
        }
        list_->Refresh();
    }
    void RowsChanged(int first, int last) override { list_->RefreshItems(first, last); }
    void SelectionChanged(int first, int last) override { SyncSelection(first, last); }
    void MakeVisible(int index) override { list_->EnsureVisible(index); }
    void TakeUserSelection() override {
        // Not while a read or the program's own change is under way.
        if (!unread_ || reading_ || syncing_) return;
        unread_ = false;
        ReadSelection();
    }
    TRect ItemRect(int index) override {
        wxRect r;
        if (!list_->GetItemRect(index, r, wxLIST_RECT_LABEL)) return TRect{};
        return Bounds(r.x, r.y, r.width, r.height);
    }
    void ColorChanged() override {
        list_->SetBackgroundColour(ToWxColour(view_->Color()));
        list_->Refresh();
    }

    // Tests: each paint of the rows from now on, as TListPaint says (null: no more).
    void WatchPaints(std::vector<TListPaint>* paints) {
        if (!paintsBound_) {
            paintsBound_ = true;
            rows_->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
                e.Skip();
                if (!paints_) return;
                EndPaintRecord();
                paints_->push_back(TListPaint{
                    view_->Items.Count(), int(list_->GetItemCount()), 0, int(list_->GetTopItem()),
                    int(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED))});
                list_->paint = &paints_->back();
                // wx draws the rows right after this handler: the record closes once it has.
                list_->CallAfter([this] { EndPaintRecord(); });
            });
        }
        EndPaintRecord();
        paints_ = paints;
    }

  private:
    void EndPaintRecord() { list_->paint = nullptr; }
    // The serial of the model's row at a wx index (0: none).
    uint64_t SerialAt(long index) const {
        return index >= 0 && index < view_->Items.Count() ? view_->Items.Item(int(index))->Serial()
                                                          : 0;
    }
    // The index of the model's row with that serial, -1 when it has gone.
    int IndexOf(uint64_t serial) const {
        if (serial == 0) return -1;
        for (int i = 0; i < view_->Items.Count(); ++i)
            if (view_->Items.Item(i)->Serial() == serial) return i;
        return -1;
    }
    // The row that held the focus holds it again, and the row at the top of the view is at the
    // top again, where the rows moved around them.
    void KeepPlaces(int count) {
        const int focus = IndexOf(focusRow_), top = IndexOf(topRow_);
        focusRow_ = topRow_ = 0;
        if (focus >= 0 && focus < count &&
            list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED) != focus)
            list_->SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        if (top >= 0 && top < count && list_->GetTopItem() != top) {
            list_->Scroll(-1, top);
            // wx keeps the rows in sight it found before the scroll until its scroll event;
            // setting the count again makes it find them anew.
            list_->SetItemCount(count);
            list_->Update();
        }
    }
    // Raises a flag for its scope.
    struct ScopedFlag {
        explicit ScopedFlag(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
        ~ScopedFlag() { flag_ = was_; }
        bool& flag_;
        bool was_;
    };
    // Sets wx's selection of the rows first..last to the model's; the events wx sends for it
    // are no input of the user's.
    void SyncSelection(int first, int last) {
        ScopedFlag guard(syncing_);
        for (int i = first; i <= last; ++i) {
            bool selected = view_->Items.Item(i)->Selected();
            if (selected != (list_->GetItemState(i, wxLIST_STATE_SELECTED) != 0))
                list_->SetItemState(i, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
        FocusSelectedRow(first, last);
    }
    // wx takes a lone selected row for its focused one: a plain click then clears the focused
    // row alone, and a row the program selected away from it stays selected beside the row
    // clicked (so a command took the row selected before). The focus goes to a selected row,
    // as a click would have put it: one of first..last if any.
    void FocusSelectedRow(int first, int last) {
        if (view_->SelCount() == 0) return;
        long focus = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        if (focus >= 0 && list_->GetItemState(focus, wxLIST_STATE_SELECTED)) return;
        TListItem* row = nullptr;
        for (int i = first; i <= last && !row; ++i)
            if (view_->Items.Item(i)->Selected()) row = view_->Items.Item(i);
        if (!row) row = view_->Selected();
        if (row) list_->SetItemState(row->Index(), wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    }
    // A click or key reached the rows: wx may change the selection while it handles it, and
    // not always with an event, so the model asks before it next reads its selection, and
    // reads it once wx is done in any case (so that OnSelectItem follows a silent change).
    void InputArrives() {
        if (syncing_) return;
        unread_ = true;
        ScheduleReadSelection();
    }
    void ScheduleReadSelection() {
        if (readScheduled_) return;
        readScheduled_ = true;
        list_->CallAfter([this] {
            readScheduled_ = false;
            TakeUserSelection();
        });
    }
    // The row under a right press (the point in the list's rows window) joins the selection
    // alone unless it is selected already.
    void SelectForMenu(wxPoint p) {
        int flags = 0;
        long row = list_->HitTest(p, flags);
        if (row < 0 || row >= list_->GetItemCount()) return;
        if (!list_->GetItemState(row, wxLIST_STATE_SELECTED)) {
            ScopedFlag guard(syncing_);
            for (long i = -1;
                 (i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
                list_->SetItemState(i, 0, wxLIST_STATE_SELECTED);
            list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
        ReadSelection();
    }
    // The model takes wx's selection as the user's (its OnSelectItem handlers run now).
    void ReadSelection() {
        // Rows the program has not shown wx yet have no selection in it to read.
        if (list_->GetItemCount() != view_->Items.Count()) return;
        std::vector<int> selected;
        for (long i = -1;
             (i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
            selected.push_back(int(i));
        ScopedFlag guard(reading_);
        view_->SetSelectionByUser(selected);
    }
    TListView* view_;
    VirtualList* list_;
    wxWindow* rows_ = nullptr;
    // Input may have changed wx's selection since the model last read it.
    bool unread_ = false;
    bool readScheduled_ = false;
    // The program's selection is being set on wx.
    bool syncing_ = false;
    // The model is taking wx's selection.
    bool reading_ = false;
    // Between RowsWillMove and RowCountChanged: these rows (by serial) held the focus and the
    // top of the view.
    uint64_t focusRow_ = 0, topRow_ = 0;
    bool paintsBound_ = false;
    std::vector<TListPaint>* paints_ = nullptr;
};

}  // namespace

bool WatchListViewPaints(TWinControl* view, std::vector<TListPaint>* paints) {
    auto* peer = view ? dynamic_cast<WxListViewPeer*>(view->Peer()) : nullptr;
    if (!peer) return false;
    peer->WatchPaints(paints);
    return true;
}

void RegisterWxListViewPeer(TWxPeerRegistry& r) {
    r.Add("ListView", &MakeWxPeer<WxListViewPeer, TListView>);
}
