/*
 * Keeps a combo box's items, selected index and edit text in the control itself, and tells the
 * peer of each change through TComboBoxPeer when a peer exists. Program calls such as
 * SetItemIndex, SetCaption and Clear fire no events. UserSelect and UserTyped carry the user's
 * input and fire OnClick and OnChange. TComboItems and TComboExItems hold only the combo pointer
 * and route every edit through InsertItem, DeleteItem and ChangeItem, so the index bookkeeping and
 * the peer notices happen in one place.
 */
#include "platform/ui/uicombobox.h"

#include <algorithm>

// ---- TCustomCombo ----

void TCustomCombo::SelectionChanged() {
    if (auto* p = PeerAs<TComboBoxPeer>()) p->SelectionChanged();
}

void TCustomCombo::SetItemIndex(int index) {
    // Any index outside -1..ItemCount()-1 means no selection: with 3 items, both 3 and -5 become
    // -1.
    if (index < -1 || index >= ItemCount()) index = -1;
    std::string text = index >= 0 ? FItems[size_t(index)].Caption : std::string();
    // The text is compared as well as the index, so SetItemIndex(-1) while free text is shown
    // still clears that text and tells the peer.
    if (index == FItemIndex && text == FText) return;
    FItemIndex = index;
    FText = text;
    SelectionChanged();
}

void TCustomCombo::SetCaption(const std::string& s) {
    // In a list-only combo the text must be an item's caption. The first case-insensitive match is
    // selected; with no match, SetItemIndex(-1) selects nothing and empties the text.
    if (ListOnly()) {
        int found = -1;
        for (int i = 0; i < ItemCount() && found < 0; ++i)
            if (SameText(FItems[size_t(i)].Caption, s)) found = i;
        SetItemIndex(found);
        return;
    }
    if (s == FText) return;
    FText = s;
    // The selection survives only while the text still equals its caption exactly. Case counts
    // here, unlike in the list-only lookup.
    if (FItemIndex >= 0 && FItems[size_t(FItemIndex)].Caption != s) FItemIndex = -1;
    SelectionChanged();
}

void TCustomCombo::Clear() {
    // Taken before clearing, so the peer gets ItemsCleared only when there were items.
    // SelectionChanged goes out either way, because the text may have been non-empty.
    bool had = !FItems.empty();
    FItems.clear();
    FItemIndex = -1;
    FText.clear();
    if (auto* p = PeerAs<TComboBoxPeer>()) {
        if (had) p->ItemsCleared();
        p->SelectionChanged();
    }
}

int TCustomCombo::InsertItem(int index, TComboExItem item) {
    // Out-of-range positions append or prepend: with 2 items, 7 becomes 2 and -1 becomes 0.
    index = std::clamp(index, 0, ItemCount());
    FItems.insert(FItems.begin() + index, std::move(item));
    // Inserting at or before the selection moves it down, so it keeps naming the same item:
    // selection 1, insert at 1, selection becomes 2.
    if (FItemIndex >= index) ++FItemIndex;
    if (auto* p = PeerAs<TComboBoxPeer>()) p->ItemInserted(index);
    return index;
}

void TCustomCombo::DeleteItem(int index) {
    if (index < 0 || index >= ItemCount()) return;
    FItems.erase(FItems.begin() + index);
    // The peer hears of the deletion before the selection is adjusted, so any SelectionChanged it
    // gets comes after ItemDeleted.
    if (auto* p = PeerAs<TComboBoxPeer>()) p->ItemDeleted(index);
    // A selection after the removed row shifts up by one; a selection before it is untouched.
    if (FItemIndex > index) {
        --FItemIndex;
    } else if (FItemIndex == index) {
        // The shown item went: nothing is selected, and a list shows nothing.
        FItemIndex = -1;
        // An editable combo keeps its text as free text.
        if (ListOnly()) FText.clear();
        SelectionChanged();
    }
}

void TCustomCombo::ChangeItem(int index, TComboExItem item) {
    if (index < 0 || index >= ItemCount()) return;
    FItems[size_t(index)] = std::move(item);
    // The edit text follows the new caption of the selected item. The peer gets only ItemChanged,
    // not SelectionChanged.
    if (index == FItemIndex) FText = FItems[size_t(index)].Caption;
    if (auto* p = PeerAs<TComboBoxPeer>()) p->ItemChanged(index);
}

void TCustomCombo::UserSelect(int index) {
    if (index < 0 || index >= ItemCount()) return;
    // There is no change test here: picking the item that is already selected still fires OnClick
    // and OnChange.
    FItemIndex = index;
    FText = FItems[size_t(index)].Caption;
    Click();
    if (OnChange) OnChange(this);
}

void TCustomCombo::UserTyped(const std::string& text) {
    // A list-only combo takes no typed text, and unchanged text fires nothing.
    if (ListOnly() || text == FText) return;
    FText = text;
    if (FItemIndex >= 0 && FItems[size_t(FItemIndex)].Caption != text) FItemIndex = -1;
    if (OnChange) OnChange(this);
}

void TCustomCombo::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    TCanvas& canvas = FCanvas;
    // Brush and font are set before OnDrawItem runs, so a handler that only draws text still gets
    // the state's colours.
    canvas.Brush.Color = (state & odSelected) ? clHighlight : Color();
    canvas.Brush.Style = bsSolid;
    canvas.Font = Font;
    if (state & odSelected) canvas.Font.Color = clHighlightText;
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    canvas.FillRect(rect);
    if (index >= 0 && index < ItemCount()) {
        // The text is drawn transparent so the fill just drawn shows behind it. The 2-pixel inset
        // keeps the caption off the left edge.
        canvas.TransparentText = true;
        TRect r = rect;
        r.Left += 2;
        canvas.DrawText(FItems[size_t(index)].Caption, r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
}

// ---- TComboItems ----

TComboItems::TComboItems(TCustomCombo* combo) : FCombo(combo) {}

int TComboItems::Count() const {
    return FCombo->ItemCount();
}

const std::string& TComboItems::Strings(int index) const {
    return FCombo->ComboItem(index).Caption;
}

void TComboItems::SetString(int index, const std::string& s) {
    // Items are replaced whole: copy the item, change one field, then write it back through
    // ChangeItem so the peer and the edit text follow.
    TComboExItem item = FCombo->ComboItem(index);
    item.Caption = s;
    FCombo->ChangeItem(index, std::move(item));
}

TObject* TComboItems::Objects(int index) const {
    // Data is an untyped pointer; this casts back what Add or SetObject stored there.
    return static_cast<TObject*>(FCombo->ComboItem(index).Data);
}

void TComboItems::SetObject(int index, TObject* o) {
    TComboExItem item = FCombo->ComboItem(index);
    item.Data = o;
    FCombo->ChangeItem(index, std::move(item));
}

int TComboItems::Add(const std::string& s, TObject* o) {
    TComboExItem item;
    item.Caption = s;
    item.Data = o;
    return FCombo->InsertItem(Count(), std::move(item));
}

void TComboItems::Insert(int index, const std::string& s) {
    TComboExItem item;
    item.Caption = s;
    FCombo->InsertItem(index, std::move(item));
}

void TComboItems::Delete(int index) {
    FCombo->DeleteItem(index);
}

void TComboItems::Clear() {
    FCombo->Clear();
}

int TComboItems::IndexOf(const std::string& s) const {
    // The match ignores case through SameText, and the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (SameText(Strings(i), s)) return i;
    return -1;
}

// ---- TComboExItems ----

int TComboExItems::AddItem(const std::string& Caption, int ImageIndex, int SelectedImageIndex,
                           int OverlayImageIndex, int Indent, void* Data) {
    // Appends at Count(); negative indents are stored as 0.
    return FCombo->InsertItem(Count(), TComboExItem{Caption, ImageIndex, SelectedImageIndex,
                                                    OverlayImageIndex, std::max(Indent, 0), Data});
}

void TComboExItems::SetItem(int index, const TComboExItem& item) {
    FCombo->ChangeItem(index, item);
}

void TComboExItems::Delete(int index) {
    FCombo->DeleteItem(index);
}

void TComboExItems::Clear() {
    FCombo->Clear();
}
