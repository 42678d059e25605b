#include "platform/ui/uimenus.h"

#include <algorithm>

#include "platform/ui/uibackend.h"

TMenuItem::~TMenuItem() {
    if (UiBackend()) UiBackend()->MenuItemDestroyed(this);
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

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item || item == this) return;
    if (item->FParent) item->FParent->Remove(item);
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
    if (OnPopup) OnPopup(this);
    if (UiBackend()) UiBackend()->Popup(this, X, Y);
}
