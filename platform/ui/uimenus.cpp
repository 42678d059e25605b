/*
 * Builds menu shortcuts and their text, and keeps the tree of menu items. Each setter stores only
 * a changed value and reports the item to the backend through Changed. Insert and Remove keep
 * every child's FParent in step with its parent's FItems. Popup menus run OnPopup before the
 * backend shows them.
 */
#include "platform/ui/uimenus.h"

#include <algorithm>

#include "platform/ui/uibackend.h"

TShortCut ShortCut(uint16_t key, TShiftState shift) {
    // Only the low byte of the key is kept; the modifier flags sit above it without overlap.
    TShortCut s = TShortCut(key & 0xFF);
    if (shift & ssShift) s |= scShift;
    if (shift & ssCtrl) s |= scCtrl;
    if (shift & ssAlt) s |= scAlt;
    return s;
}

std::string ShortCutToText(TShortCut shortcut) {
    int key = shortcut & 0xFF;
    std::string name;
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        name = std::string(1, char(key));
    } else if (key >= VK_F1 && key < VK_F1 + 12) {
        name = "F" + std::to_string(key - VK_F1 + 1);
    } else {
        // Keys that are not digits, letters, F1 to F12 or in this table get no name.
        static const std::pair<uint16_t, const char*> kNames[] = {
            {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},    {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
            {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},    {VK_END, "End"},
            {VK_HOME, "Home"},   {VK_LEFT, "Left"},  {VK_UP, "Up"},        {VK_RIGHT, "Right"},
            {VK_DOWN, "Down"},   {VK_INSERT, "Ins"}, {VK_DELETE, "Del"}};
        for (const auto& [k, n] : kNames)
            if (k == key) name = n;
    }
    // With no name there is no text at all, not even the modifiers, so scNone (key 0) gives an
    // empty string.
    if (name.empty()) return std::string();
    std::string text;
    // Modifiers always come in the order Shift, Ctrl, Alt: Ctrl and Shift with S gives
    // "Shift+Ctrl+S".
    if (shortcut & scShift) text += "Shift+";
    if (shortcut & scCtrl) text += "Ctrl+";
    if (shortcut & scAlt) text += "Alt+";
    return text + name;
}

TMenuItem::~TMenuItem() {
    if (UiBackend()) UiBackend()->MenuItemDestroyed(this);
    // Children are detached here rather than deleted, so their own destructors later find no
    // parent to remove themselves from.
    for (TMenuItem* child : FItems) child->FParent = nullptr;
    if (FParent) FParent->Remove(this);
}

void TMenuItem::Changed() {
    if (UiBackend()) UiBackend()->MenuChanged(this);
}

void TMenuItem::SetCaption(const std::string& s) {
    if (s == FCaption) return;
    FCaption = s;
    Changed();
}

void TMenuItem::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    // Checking a radio item unchecks the radio siblings with the same GroupIndex; those calls pass
    // false, so they go no further than the siblings.
    if (v && RadioItem && FParent)
        for (TMenuItem* sibling : FParent->FItems)
            if (sibling != this && sibling->RadioItem && sibling->GroupIndex == GroupIndex)
                sibling->SetChecked(false);
    Changed();
}

void TMenuItem::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    Changed();
}

void TMenuItem::SetVisible(bool v) {
    if (v == FVisible) return;
    FVisible = v;
    Changed();
}

void TMenuItem::SetShortCut(TShortCut v) {
    if (v == FShortCut) return;
    FShortCut = v;
    Changed();
}

TMenuItem* TMenuItem::FindShortCut(TShortCut shortcut) {
    // A hidden or disabled item hides its whole subtree from the search.
    if (shortcut == scNone || !FVisible || !FEnabled) return nullptr;
    // Only items without children match; an item with children is searched through instead.
    if (FShortCut == shortcut && FItems.empty()) return this;
    for (TMenuItem* child : FItems)
        if (TMenuItem* found = child->FindShortCut(shortcut)) return found;
    return nullptr;
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item || item == this) return;
    // An item that already has a parent is moved here, so it is never in two lists.
    if (item->FParent) item->FParent->Remove(item);
    // An out-of-range index is clamped: Insert(9, x) on three children appends at 3.
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    Changed();
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
    Changed();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TMenuItem::Click() {
    if (!FEnabled) return;
    if (OnClick) OnClick(this);
}

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(this)) {}

void TPopupMenu::Popup(int X, int Y) {
    // OnPopup runs before the backend shows the menu, so the handler can still change the items.
    if (OnPopup) OnPopup(this);
    if (UiBackend()) UiBackend()->Popup(this, X, Y);
}
