/*
 * Keeps a list view's model (rows, sub-item texts and images, checks, selection) and tells the
 * control's peer what changed. Edits go through TListItems::RowsChanged, SelectionChanged or
 * CountChanged, which widen a dirty range or set a flag and then flush to the peer unless an
 * update is open. Flush sends one row-count change after rows were added, removed or reordered;
 * otherwise it sends the changed ranges. Reads and changes of selection first pull the user's
 * current choice from the peer with TakeUserSelection, and the peer hears RowsWillMove before rows
 * shift.
 */
#include "platform/ui/uilistview.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/uigraphics.h"

// ---- TListSubItems ----

void TListSubItems::SetString(int index, const std::string& s) {
    // The same text again leaves the row unmarked, so no repaint is asked for.
    if (FTexts[size_t(index)] == s) return;
    FTexts[size_t(index)] = s;
    FItem->Changed();
}

int TListSubItems::Add(const std::string& s) {
    Insert(Count(), s);
    return Count() - 1;
}

void TListSubItems::Insert(int index, const std::string& s) {
    // An out-of-range index is clamped, so Add appends and a negative index inserts at the front.
    index = std::clamp(index, 0, Count());
    FTexts.insert(FTexts.begin() + index, s);
    // FImages can be shorter than FTexts because only SetSubItemImages grows it. A slot is
    // inserted only where images reach this index, so later images stay with their texts: texts 3
    // and images [a,b], insert at 1, gives [a,-1,b].
    if (size_t(index) < FImages.size()) FImages.insert(FImages.begin() + index, -1);
    FItem->Changed();
}

void TListSubItems::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    FTexts.erase(FTexts.begin() + index);
    if (size_t(index) < FImages.size()) FImages.erase(FImages.begin() + index);
    FItem->Changed();
}

void TListSubItems::Clear() {
    if (FTexts.empty() && FImages.empty()) return;
    FTexts.clear();
    FImages.clear();
    FItem->Changed();
}

// An index past the stored images reads -1, the same as no image.
int TListSubItems::Images(int index) const {
    return index >= 0 && size_t(index) < FImages.size() ? FImages[size_t(index)] : -1;
}

// ---- TListItem ----

TListView* TListItem::ListView() const {
    return FOwner->Owner();
}

void TListItem::Changed() {
    // A change to one item marks only its own row.
    FOwner->RowsChanged(FIndex, FIndex);
}

void TListItem::SetCaption(const std::string& s) {
    if (s == FCaption) return;
    FCaption = s;
    Changed();
}

void TListItem::SetImageIndex(int v) {
    if (v == FImageIndex) return;
    FImageIndex = v;
    Changed();
}

void TListItem::SetSubItemImages(int index, int image) {
    // Only an existing sub-item takes an image, and the same image again changes nothing.
    if (index < 0 || index >= FSubItems.Count() || FSubItems.Images(index) == image) return;
    auto& images = FSubItems.FImages;
    // Padding with -1 leaves the sub-items before it without an image.
    if (images.size() <= size_t(index)) images.resize(size_t(index) + 1, -1);
    images[size_t(index)] = image;
    Changed();
}

bool TListItem::Selected() const {
    // Taking the control's selection first makes FSelected reflect the user's latest choice.
    ListView()->TakeUserSelection();
    return FSelected;
}

void TListItem::SetSelected(bool v) {
    TListView* view = ListView();
    // The user's latest choice first: the program's change is made on it, not on the one
    // before it.
    view->TakeUserSelection();
    if (v == FSelected) return;
    // With single selection, every other selected item is cleared through SetSelected, so its
    // count, peer range and OnSelectItem are handled too. This item is not yet selected, so the
    // loop cannot find it.
    if (v && !view->MultiSelect)
        while (TListItem* other = view->Selected()) other->SetSelected(false);
    FSelected = v;
    // FSelCount lets Selected and SelCount skip the scan when nothing is selected.
    FOwner->FSelCount += v ? 1 : -1;
    FOwner->SelectionChanged(FIndex, FIndex);
    view->SelectItem(this, v);
}

void TListItem::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    Changed();
}

void TListItem::MakeVisible(bool) {
    // Without a peer nothing happens, and the flag is ignored.
    if (auto* p = ListView()->PeerAs<TListViewPeer>()) p->MakeVisible(FIndex);
}

TRect TListItem::DisplayRect(TDisplayCode) const {
    auto* p = ListView()->PeerAs<TListViewPeer>();
    // Without a peer the rectangle is empty.
    return p ? p->ItemRect(FIndex) : TRect{};
}

void TListItem::Delete() {
    FOwner->Delete(FIndex);
}

// ---- TListItems ----

TListItems::~TListItems() = default;

TListItem* TListItems::Insert(int index) {
    // The control's selection is read while its rows still stand where the model's do.
    FOwner->TakeUserSelection();
    RowsWillMove();
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, std::unique_ptr<TListItem>(new TListItem(this)));
    FItems[size_t(index)]->FSerial = ++FNextSerial;
    // Every row from the insertion point shifts down by one, so each is renumbered.
    for (int i = index; i < Count(); ++i) FItems[size_t(i)]->FIndex = i;
    CountChanged();
    return Item(index);
}

void TListItems::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    TListItem* row = Item(index);
    FOwner->TakeUserSelection();
    // A selection handler run by that read may have moved the rows.
    if (index >= Count() || Item(index) != row) {
        auto it =
            std::find_if(FItems.begin(), FItems.end(),
                         [row](const std::unique_ptr<TListItem>& p) { return p.get() == row; });
        if (it == FItems.end()) return;
        index = int(it - FItems.begin());
    }
    RowsWillMove();
    // The count must drop with a selected row, or SelCount would overstate.
    if (FItems[size_t(index)]->FSelected) --FSelCount;
    FItems.erase(FItems.begin() + index);
    for (int i = index; i < Count(); ++i) FItems[size_t(i)]->FIndex = i;
    CountChanged();
}

void TListItems::Clear() {
    // No read of the control first: no row, and so no selection, outlives the clearing.
    if (FItems.empty()) return;
    RowsWillMove();
    FItems.clear();
    FSelCount = 0;
    CountChanged();
}

void TListItems::EndUpdate() {
    // An EndUpdate with no open update does nothing; the last one flushes everything gathered
    // meanwhile.
    if (FUpdateCount > 0 && --FUpdateCount == 0) Flush();
}

namespace {
void Widen(int& first, int& last, int a, int b) {
    // A first of -1 marks an empty range. Empty plus (4,4) gives 4..4, then (2,2) gives 2..4.
    first = first < 0 ? a : std::min(first, a);
    last = std::max(last, b);
}
}  // namespace

void TListItems::RowsChanged(int first, int last) {
    Widen(FDirtyFirst, FDirtyLast, first, last);
    if (!Updating()) Flush();
}

void TListItems::SelectionChanged(int first, int last) {
    Widen(FSelFirst, FSelLast, first, last);
    if (!Updating()) Flush();
}

void TListItems::RowsWillMove() {
    if (!InStepWithPeer()) return;
    if (auto* p = FOwner->PeerAs<TListViewPeer>()) p->RowsWillMove();
}

void TListItems::CountChanged() {
    FCountDirty = true;
    if (!Updating()) Flush();
}

void TListItems::Flush() {
    auto* p = FOwner->PeerAs<TListViewPeer>();
    if (p && (FCountDirty || FOrderDirty)) {
        // A count or order change makes the peer re-read every row, which covers any ranges.
        p->RowCountChanged();
    } else if (p) {
        // Ranges are clipped to the rows that still exist, and a range starting past the end is
        // dropped.
        int last = Count() - 1;
        if (FDirtyFirst >= 0 && FDirtyFirst <= last)
            p->RowsChanged(FDirtyFirst, std::min(FDirtyLast, last));
        if (FSelFirst >= 0 && FSelFirst <= last)
            p->SelectionChanged(FSelFirst, std::min(FSelLast, last));
    }
    // Everything is reset after each flush, with or without a peer, so stale ranges never carry
    // over.
    FDirtyFirst = FDirtyLast = FSelFirst = FSelLast = -1;
    FCountDirty = FOrderDirty = false;
}

// ---- TListView ----

TListView::~TListView() {
    // The peer asks for rows while it lives: it goes before them.
    DestroyHandle();
}

void TListView::Notification(TComponent* AComponent, TOperation Operation) {
    TNativeControl::Notification(AComponent, Operation);
    // The image list is going away, so the pointer and its free notification are dropped.
    if (Operation == opRemove && AComponent == FSmallImages) SetSmallImages(nullptr);
}

void TListView::ColumnsChanged() {
    if (auto* p = PeerAs<TListViewPeer>()) p->ColumnsChanged();
}

void TListView::SetSmallImages(TImageList* images) {
    if (images == FSmallImages) return;
    if (FSmallImages) FSmallImages->RemoveFreeNotification(this);
    FSmallImages = images;
    if (images) images->FreeNotification(this);
    if (auto* p = PeerAs<TListViewPeer>()) p->ImagesChanged();
}

TListItem* TListView::Selected() const {
    TakeUserSelection();
    // With nothing selected, the scan is skipped.
    if (Items.FSelCount == 0) return nullptr;
    for (int i = 0; i < Items.Count(); ++i)
        if (Items.Item(i)->FSelected) return Items.Item(i);
    return nullptr;
}

int TListView::SelCount() const {
    TakeUserSelection();
    return Items.FSelCount;
}

void TListView::TakeUserSelection() const {
    if (!Items.InStepWithPeer()) return;
    if (auto* p = PeerAs<TListViewPeer>()) p->TakeUserSelection();
}

void TListView::SelectItem(TListItem* item, bool selected) {
    if (OnSelectItem) OnSelectItem(this, item, selected);
}

// `selected` must be ascending, because it is merged against the rows in one pass. Rows 0..3 with
// {1,3} mark rows 1 and 3 as selected now. Losses are applied before gains.
void TListView::SetSelectionByUser(const std::vector<int>& selected) {
    std::vector<TListItem*> lost, gained;
    size_t next = 0;
    for (int i = 0; i < Items.Count(); ++i) {
        while (next < selected.size() && selected[next] < i) ++next;
        bool now = next < selected.size() && selected[next] == i;
        TListItem* item = Items.Item(i);
        if (item->FSelected && !now) lost.push_back(item);
        if (!item->FSelected && now) gained.push_back(item);
    }
    // A handler may change the rows; the rest of the change is then stale and is dropped.
    size_t count = size_t(Items.Count());
    for (auto* list : {&lost, &gained})
        for (TListItem* item : *list) {
            // A handler that added, removed or moved rows ends the pass, since the item lists
            // refer to the old rows.
            if (size_t(Items.Count()) != count || Items.Item(item->FIndex) != item) return;
            bool now = list == &gained;
            // An item a handler already set to its new state is skipped, with no second
            // notification.
            if (item->FSelected == now) continue;
            item->FSelected = now;
            Items.FSelCount += now ? 1 : -1;
            SelectItem(item, now);
        }
}

void TListView::SetCheckedByUser(int index, bool checked) {
    if (index < 0 || index >= Items.Count()) return;
    // Only the model is updated: no Changed and no flush, because the control already shows the
    // user's check.
    Items.Item(index)->FChecked = checked;
}

void TListView::ColumnClick(int index) {
    if (index >= 0 && index < int(Columns.size()) && OnColumnClick)
        OnColumnClick(this, &Columns[size_t(index)]);
}

void TListView::AlphaSort() {
    auto& rows = Items.FItems;
    if (rows.size() < 2) return;
    TakeUserSelection();
    Items.RowsWillMove();
    // OnCompare's result below zero puts `a` first. Without it, captions compare byte by byte
    // ignoring ASCII case; stable_sort keeps equal rows in their prior order.
    auto compare = [this](const std::unique_ptr<TListItem>& a,
                          const std::unique_ptr<TListItem>& b) {
        int result = 0;
        if (OnCompare) {
            OnCompare(this, a.get(), b.get(), 0, result);
            return result < 0;
        }
        const std::string &x = a->Caption(), &y = b->Caption();
        return std::lexicographical_compare(
            x.begin(), x.end(), y.begin(), y.end(),
            [](unsigned char c, unsigned char d) { return std::tolower(c) < std::tolower(d); });
    };
    std::stable_sort(rows.begin(), rows.end(), compare);
    for (int i = 0; i < Items.Count(); ++i) rows[size_t(i)]->FIndex = i;
    // The peer takes the rows in their new order, with their selections, as after a count
    // change.
    Items.FOrderDirty = true;
    if (!Items.Updating()) Items.Flush();
}

void TListView::SetColumnWidthByUser(int index, int width) {
    if (index >= 0 && index < int(Columns.size())) Columns[size_t(index)].Width = width;
}

void TListView::CustomDrawRow(int index, TColor& background, TColor& text) {
    // The row is drawn in the control's colour and font unless the handler changes them.
    background = Color();
    text = Font.Color;
    if (!OnCustomDrawItem || index < 0 || index >= Items.Count()) return;
    TListItem* item = Items.Item(index);
    // The canvas is set to the defaults, then read back after the handler, so the handler picks
    // colours through Brush.Color and Font.Color.
    FCanvas.Brush.Color = background;
    FCanvas.Brush.Style = bsSolid;
    FCanvas.Font = Font;
    bool defaultDraw = true;
    OnCustomDrawItem(this, item, item->FSelected ? cdsSelected : 0, defaultDraw);
    background = FCanvas.Brush.Color;
    text = FCanvas.Font.Color;
}
