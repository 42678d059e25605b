/*
 * Lays a tool bar's buttons and other children out in one row and manages their pressed states.
 * Button setters that change style, parent or visibility ask the bar to ArrangeButtons again, and
 * a flag guards that call against re-entry. Image, flatness and edge changes reach the peer
 * through LookChanged. Grouped check buttons act together: pressing one releases its neighbours in
 * the same contiguous run.
 */
#include "platform/ui/uitoolbar.h"

namespace {
// Width of the edge that EdgeBorders draws on a side.
constexpr int kEdge = 2;
constexpr int kSeparatorWidth = 8;
}  // namespace

// ---- TToolButton ----

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 23, 22);
}

TToolBar* TToolButton::ToolBar() const {
    return dynamic_cast<TToolBar*>(Parent());
}

void TToolButton::SetImageIndex(int v) {
    if (v == FImageIndex) return;
    FImageIndex = v;
    Invalidate();
}

void TToolButton::SetStyle(TToolButtonStyle v) {
    if (v == FStyle) return;
    bool wasSeparator = IsSeparator();
    FStyle = v;
    // A button that turns into a separator takes the separator width once; ArrangeButtons then
    // keeps whatever width a separator has.
    if (IsSeparator() && !wasSeparator) SetWidth(kSeparatorWidth);
    Invalidate();
    if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetDown(bool v) {
    if (v == FDown) return;
    FDown = v;
    // Only pressing releases the rest of the group; releasing leaves the others as they are.
    if (v) ReleaseGroup();
    Invalidate();
}

void TToolButton::ReleaseGroup() {
    TToolBar* bar = ToolBar();
    if (!bar || !Grouped || FStyle != tbsCheck) return;
    // The group is the run of grouped check buttons around this one.
    int count = bar->ButtonCount(), self = -1;
    for (int i = 0; i < count; ++i)
        if (bar->Buttons(i) == this) self = i;
    auto member = [&](int i) {
        TToolButton* b = bar->Buttons(i);
        return b->Grouped && b->Style() == tbsCheck;
    };
    // Each direction stops at the first button that is not a grouped check button; SetDown(false)
    // on a neighbour never reaches ReleaseGroup again.
    for (int i = self - 1; i >= 0 && member(i); --i) bar->Buttons(i)->SetDown(false);
    for (int i = self + 1; i < count && member(i); ++i) bar->Buttons(i)->SetDown(false);
}

void TToolButton::UserClick() {
    if (!Enabled() || IsSeparator()) return;
    // A check button toggles, except that a grouped one already down stays down unless AllowAllUp
    // is set; OnClick runs either way.
    if (FStyle == tbsCheck && !(FDown && Grouped && !AllowAllUp)) SetDown(!FDown);
    Click();
}

void TToolButton::SetParent(TWinControl* p) {
    TToolBar* old = ToolBar();
    TGraphicControl::SetParent(p);
    // The old bar first closes the gap the button left, then the new bar places it.
    if (old && old != p) old->ArrangeButtons();
    if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetVisible(bool v) {
    if (v == Visible()) return;
    TGraphicControl::SetVisible(v);
    if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

// ---- TToolBar ----

TToolBar::TToolBar(TComponent* AOwner) : TNativeControl(AOwner) {
    Align = alTop;
    SetBounds(0, 0, 150, 29);
}

void TToolBar::LookChanged() {
    if (auto* p = PeerAs<TToolBarPeer>()) p->LookChanged();
}

void TToolBar::SetImages(TImageList* v) {
    if (v == FImages) return;
    FImages = v;
    LookChanged();
}

void TToolBar::SetFlat(bool v) {
    if (v == FFlat) return;
    FFlat = v;
    LookChanged();
}

void TToolBar::SetEdgeBorders(TEdgeBorders v) {
    if (v == FEdgeBorders) return;
    FEdgeBorders = v;
    // Edges shift where the first button starts, so the row is placed again before the peer
    // redraws.
    ArrangeButtons();
    LookChanged();
}

void TToolBar::SetButtonSize(int w, int h) {
    if (w == FButtonWidth && h == FButtonHeight) return;
    FButtonWidth = w;
    FButtonHeight = h;
    ArrangeButtons();
}

void TToolBar::SetIndent(int v) {
    if (v == FIndent) return;
    FIndent = v;
    ArrangeButtons();
}

int TToolBar::ButtonCount() const {
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        n += dynamic_cast<TToolButton*>(Controls(i)) != nullptr;
    return n;
}

TToolButton* TToolBar::Buttons(int index) const {
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TToolButton*>(Controls(i)); b && index-- == 0) return b;
    return nullptr;
}

TToolButton* TToolBar::ButtonAtPos(TPoint p) const {
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TToolButton*>(Controls(i));
            b && b->Visible() && b->BoundsRect().Contains(p.x, p.y))
            return b;
    return nullptr;
}

void TToolBar::ArrangeButtons() {
    // Placing a child moves it, which may come back here through its own setters.
    if (FArranging) return;
    FArranging = true;
    // E.g. with indent 0 and a left edge, a button 23 wide goes at 2, a separator after it at 25,
    // and the next button at 33.
    int x = FIndent + ((FEdgeBorders & ebLeft) ? kEdge : 0);
    int y = (FEdgeBorders & ebTop) ? kEdge : 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible()) continue;
        if (auto* b = dynamic_cast<TToolButton*>(c)) {
            // Buttons take the bar's button size while separators keep their own width; other
            // controls keep their size, and every child shares one top.
            int w = b->IsSeparator() ? b->Width() : FButtonWidth;
            b->SetBounds(x, y, w, FButtonHeight);
            x += w;
        } else {
            c->SetBounds(x, y, c->Width(), c->Height());
            x += c->Width();
        }
    }
    FArranging = false;
}

void TToolBar::Loaded() {
    TNativeControl::Loaded();
    // Once loading finishes, the row is placed again.
    ArrangeButtons();
}

void TToolBar::BoundsChanged(bool fromPeer) {
    TNativeControl::BoundsChanged(fromPeer);
    // Every change of the bar's bounds places the row again.
    ArrangeButtons();
}
