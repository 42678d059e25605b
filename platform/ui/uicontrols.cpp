/*
 * Implements the control tree. Changes to geometry, visibility, text and colour are stored in the
 * control and passed to the window's peer when there is one. Windowless controls repaint by asking
 * their parent to invalidate their rectangle. TWinControl keeps the child list, the tab order and
 * the peer, and makes or drops peers down the tree through HandleNeeded and DestroyHandle. Mouse
 * input from a peer enters at MouseInput, goes to a windowless child (or to the one holding
 * capture), and becomes events through Perform and Dispatch. Layer-drawn surfaces are painted by
 * PaintTo, which fills the background and draws each graphic child through PaintOn.
 */
#include "platform/ui/uicontrols.h"

#include <algorithm>

#include "platform/ui/uimenus.h"

namespace {
// One backend serves the whole program; with none installed, HandleNeeded makes no peers.
TUiBackend* gBackend = nullptr;
}

TUiBackend* UiBackend() {
    return gBackend;
}
void SetUiBackend(TUiBackend* backend) {
    gBackend = backend;
}

// ---- TControl ----

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    ForgetDragControl(this);
    // Detaching from the parent removes this pointer from the parent's child, tab, capture and
    // mouse-over lists.
    if (FParent) FParent->RemoveControl(this);
}

void TControl::SetBounds(int l, int t, int w, int h) {
    UpdateBounds(l, t, w, h, false);
}

void TControl::SetBoundsByUser(int l, int t, int w, int h) {
    UpdateBounds(l, t, w, h, true);
}

void TControl::UpdateBounds(int l, int t, int w, int h, bool fromPeer) {
    // Unchanged bounds do nothing: no BoundsChanged, no repaint and no OnResize.
    if (l == FLeft && t == FTop && w == FWidth && h == FHeight) return;
    bool resized = w != FWidth || h != FHeight;
    // The old rectangle is kept so the parent of a windowless control repaints where it was as
    // well as where it now is.
    TRect old = BoundsRect();
    FLeft = l;
    FTop = t;
    FWidth = w;
    FHeight = h;
    BoundsChanged(fromPeer);
    // Windowed controls repaint through their own peer. Only windowless ones invalidate their old
    // and new rectangles on the parent.
    if (FParent && !dynamic_cast<TWinControl*>(this)) {
        FParent->InvalidateRect(old);
        Invalidate();
    }
    // OnResize fires only when the size changes; a move alone does not fire it.
    if (resized) Resize();
}

void TControl::SetParent(TWinControl* p) {
    if (p == FParent) return;
    // Leaving the old parent first keeps the control in at most one parent's lists. InsertControl
    // then sets FParent.
    if (FParent) FParent->RemoveControl(this);
    if (p) p->InsertControl(this);
}

void TControl::SetVisible(bool v) {
    if (v == FVisible) return;
    // Invalidate skips invisible controls. So hiding invalidates before the flag drops, and
    // showing invalidates after it is set, and the rectangle is repainted in both cases.
    if (!v) Invalidate();
    FVisible = v;
    if (v) Invalidate();
    if (TWinPeer* p = Peer()) p->VisibleChanged();
}

bool TControl::Showing() const {
    // A hidden ancestor makes every control below it not showing.
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FVisible) return false;
    return true;
}

void TControl::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    Invalidate();
    if (TWinPeer* p = Peer()) p->EnabledChanged();
}

void TControl::SetCaption(const std::string& s) {
    if (s == FText) return;
    FText = s;
    Invalidate();
    if (TWinPeer* p = Peer()) p->TextChanged();
}

void TControl::SetColor(TColor c) {
    if (c == FColor) return;
    FColor = c;
    Invalidate();
    if (TWinPeer* p = Peer()) p->ColorChanged();
}

void TControl::FontChanged() {
    Invalidate();
    if (TWinPeer* p = Peer()) p->FontChanged();
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

void TControl::Invalidate() {
    if (FParent && FVisible) FParent->InvalidateRect(BoundsRect());
}

void TControl::Dispatch(TMessage& m) {
    // WParam carries the shift state; LParam packs the point in client coordinates.
    TShiftState shift = TShiftState(m.WParam);
    int x = LParamX(m.LParam), y = LParamY(m.LParam);
    switch (m.Msg) {
        case WM_MOUSEMOVE:
            MouseMove(shift, x, y);
            break;
        case WM_LBUTTONDOWN:
            // Marks a press that a later left release inside the control may turn into a click.
            FClicked = true;
            MouseDown(mbLeft, shift | ssLeft, x, y);
            break;
        case WM_RBUTTONDOWN:
            MouseDown(mbRight, shift | ssRight, x, y);
            break;
        case WM_MBUTTONDOWN:
            MouseDown(mbMiddle, shift | ssMiddle, x, y);
            break;
        case WM_LBUTTONDBLCLK:
            // The second press of a double click arrives only as this message: it is no press
            // that a release may turn into a click.
            FClicked = false;
            DblClick();
            MouseDown(mbLeft, shift | ssLeft | ssDouble, x, y);
            break;
        case WM_RBUTTONDBLCLK:
            DblClick();
            MouseDown(mbRight, shift | ssRight | ssDouble, x, y);
            break;
        case WM_MBUTTONDBLCLK:
            DblClick();
            MouseDown(mbMiddle, shift | ssMiddle | ssDouble, x, y);
            break;
        case WM_LBUTTONUP:
            // A click needs a press on this control and a release inside its client rectangle.
            // Click fires before MouseUp, and a release outside sends only MouseUp.
            if (FClicked) {
                FClicked = false;
                if (ClientRect().Contains(x, y)) Click();
            }
            MouseUp(mbLeft, shift, x, y);
            break;
        case WM_RBUTTONUP:
            MouseUp(mbRight, shift, x, y);
            break;
        case WM_MBUTTONUP:
            MouseUp(mbMiddle, shift, x, y);
            break;
        default:
            break;
    }
}

intptr_t TControl::Perform(uint32_t msg, intptr_t wparam, intptr_t lparam) {
    // The handler writes its answer into Result, which starts at 0.
    TMessage m{msg, wparam, lparam, 0};
    Dispatch(m);
    return m.Result;
}

TPoint TControl::ClientToScreen(TPoint p) const {
    // Adds each control's offset up the chain: (5, 5) in a child at (10, 20) of a top control at
    // (100, 50) becomes (115, 75).
    for (const TControl* c = this; c; c = c->FParent) p = TPoint{p.x + c->FLeft, p.y + c->FTop};
    return p;
}

bool TControl::RequestHint(THintInfo& info) {
    info.HintControl = this;
    info.HintStr = FHint;
    info.CursorRect = ClientRect();
    // A non-zero answer to CM_HINTSHOW vetoes the hint. A handler may also rewrite HintStr or
    // CursorRect in `info` before ShowHint and the text decide.
    if (Perform(CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info)) != 0) return false;
    return ShowHint && !info.HintStr.empty();
}

// ---- TGraphicControl ----

void TGraphicControl::PaintOn(TBitmap& surface, TPoint origin, const TRect& clip) {
    // `origin` is where the parent's client (0, 0) lies on the surface; the control's corner is
    // that point plus Left and Top.
    TPoint o{origin.x + Left(), origin.y + Top()};
    TRect r = IntersectRect(Bounds(o.x, o.y, Width(), Height()), clip);
    // A control wholly outside the clip returns before Paint; otherwise drawing is limited to the
    // visible part.
    if (r.IsEmpty()) return;
    FCanvas.Attach(&surface, o, r);
    FCanvas.Font = Font;
    FCanvas.Brush.Color = Color();
    Paint();
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Owned components go first, while this object is still whole.
    DestroyComponents();
    while (!FControls.empty()) FControls.back()->SetParent(nullptr);
    // The peer goes last, after each windowed child's peer was dropped by RemoveControl.
    FPeer.reset();
}

void TWinControl::InsertControl(TControl* c) {
    c->FParent = this;
    FControls.push_back(c);
    // An aligned child is laid out at once against the current client rectangle.
    if (c->Align != alNone) AlignControls();
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        FTabList.push_back(w);
        // A child added to a parent that already has a window gets its own peer at once, and the
        // parent's peer re-reads its children.
        if (HandleAllocated()) {
            w->HandleNeeded();
            if (FPeer) FPeer->ChildrenChanged();
        }
    } else {
        c->Invalidate();
    }
}

void TWinControl::RemoveControl(TControl* c) {
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        // The windowed child's peer, and every peer below it, is dropped as the child leaves the
        // tree.
        w->DestroyHandle();
        FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
    } else {
        c->Invalidate();
    }
    // Capture and mouse-over are cleared so mouse routing never reaches a removed control.
    if (FCaptureControl == c) FCaptureControl = nullptr;
    if (FMouseControl == c) FMouseControl = nullptr;
    FControls.erase(std::remove(FControls.begin(), FControls.end(), c), FControls.end());
    c->FParent = nullptr;
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled) const {
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl* c = *it;
        // Only windowless children are hit-tested. The list is walked from the end, so the last
        // added child wins where children overlap.
        if (dynamic_cast<TWinControl*>(c)) continue;
        if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
        // A point on the right or bottom edge still belongs to the control, as the toolkit's
        // hit test takes it.
        if (p.x >= c->Left() && p.x <= c->Left() + c->Width() && p.y >= c->Top() &&
            p.y <= c->Top() + c->Height())
            return c;
    }
    return nullptr;
}

void TWinControl::HandleNeeded() {
    // Nothing is done when a peer exists, no backend is installed, or the control is being
    // destroyed.
    if (FPeer || !UiBackend() || ComponentState() & csDestroying) return;
    if (Parent() && !Parent()->HandleAllocated()) {
        // Peers are made from the top down. Making the parent's peer can make this one through the
        // parent's child loop, hence the second check.
        Parent()->HandleNeeded();
        if (FPeer) return;
    }
    FPeer = UiBackend()->CreatePeer(this);
    // The loop runs over a copy, so it does not depend on FControls staying unchanged while peers
    // are made.
    for (TControl* c : std::vector<TControl*>(FControls))
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->HandleNeeded();
    if (FPeer) FPeer->ChildrenChanged();
}

int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& list = Parent()->FTabList;
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int index) {
    if (!Parent()) return;
    auto& list = Parent()->FTabList;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Clamped after removal: with 3 windowed siblings, index 9 puts the control last, at 2.
    index = std::clamp(index, 0, int(list.size()));
    list.insert(list.begin() + index, this);
    if (Parent()->FPeer) Parent()->FPeer->ChildrenChanged();
}

void TWinControl::SetFocus() {
    if (FPeer) FPeer->SetFocus();
}

void TWinControl::DestroyHandle() {
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
    FPeer.reset();
}

void TWinControl::InvalidateRect(const TRect& r) {
    if (FPeer) {
        // With a peer, the peer repaints. A layer-painted control without one passes the rectangle
        // to its parent, shifted by its own position. A native control without a peer drops the
        // request.
        FPeer->Invalidate(r);
    } else if (Parent() && PaintsSurface()) {
        // Drawn on the parent's surface: pass the rectangle up.
        Parent()->InvalidateRect(OffsetRect(r, Left(), Top()));
    }
}

void TWinControl::Invalidate() {
    InvalidateRect(ClientRect());
}

void TWinControl::BoundsChanged(bool fromPeer) {
    // Children are realigned on every move or resize. The peer is told only when the change came
    // from the program.
    AlignControls();
    if (FPeer && !fromPeer) FPeer->BoundsChanged();
}

void TWinControl::AlignControls() {
    TRect r = ClientRect();
    // Edges go in a fixed order, and each aligned control takes its height or width off the
    // remaining rectangle. In a 200x100 client, a 20-high top child and a 30-wide left child leave
    // alClient at (30, 20), 170x80.
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient})
        for (TControl* c : std::vector<TControl*>(FControls)) {
            if (c->Align != align || !c->Visible()) continue;
            switch (align) {
                case alTop:
                    c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
                    r.Top += c->Height();
                    break;
                case alBottom:
                    c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
                    r.Bottom -= c->Height();
                    break;
                case alLeft:
                    c->SetBounds(r.Left, r.Top, c->Width(), r.Height());
                    r.Left += c->Width();
                    break;
                case alRight:
                    c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height());
                    r.Right -= c->Width();
                    break;
                default:
                    // Clamped at 0 so that edge controls which use up the whole client never give
                    // the client control a negative size.
                    c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
                    break;
            }
        }
}

void TWinControl::PaintBackground(TCanvas& canvas) {
    canvas.Brush.Color = Color();
    canvas.Brush.Style = bsSolid;
    canvas.FillRect(ClientRect());
}

void TWinControl::PaintTo(TBitmap& surface, TPoint origin) {
    TRect clip = IntersectRect(Bounds(origin.x, origin.y, Width(), Height()),
                               Rect(0, 0, surface.Width(), surface.Height()));
    if (clip.IsEmpty()) return;
    TCanvas canvas(&surface, origin, clip);
    canvas.Font = Font;
    PaintBackground(canvas);
    for (TControl* c : FControls) {
        // Hidden controls are still drawn while in design mode.
        if (!c->Visible() && !c->IsDesigning()) continue;
        // Drawn in child order, so later children overdraw earlier ones. Native children and
        // children with their own peer paint in their own windows and are skipped.
        if (auto* g = dynamic_cast<TGraphicControl*>(c))
            g->PaintOn(surface, origin, clip);
        else if (auto* w = dynamic_cast<TWinControl*>(c);
                 w && w->PaintsSurface() && !w->HandleAllocated())
            w->PaintTo(surface, TPoint{origin.x + w->Left(), origin.y + w->Top()});
    }
}

void TWinControl::SetMouseControl(TControl* c) {
    if (c == FMouseControl) return;
    TControl* old = FMouseControl;
    FMouseControl = c;
    // The old control gets leave before the new one gets enter.
    if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
    if (c) c->Perform(CM_MOUSEENTER, 0, 0);
}

void TWinControl::MouseInput(uint32_t msg, TShiftState shift, int x, int y) {
    bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
                msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
    bool up = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP;
    // A captured control gets every event, even outside its bounds. Otherwise the child under the
    // pointer gets the event and becomes the mouse-over control.
    TControl* target = FCaptureControl;
    if (!target) {
        target = ControlAtPos(TPoint{x, y});
        SetMouseControl(target);
    }
    if (!target) target = this;
    // Any press captures a windowless target; the window itself never holds capture.
    if (down && target != this) FCaptureControl = target;
    int cx = x, cy = y;
    // The point is moved into the target's client coordinates.
    if (target != this) {
        cx -= target->Left();
        cy -= target->Top();
    }
    target->Perform(msg, intptr_t(shift), PointToLParam(cx, cy));
    // Capture ends only on a release whose shift state shows no button still down. Mouse-over is
    // then taken afresh from the pointer's position.
    if (up && (shift & (ssLeft | ssRight | ssMiddle)) == 0) {
        FCaptureControl = nullptr;
        SetMouseControl(ControlAtPos(TPoint{x, y}));
    }
    if (msg == WM_MOUSEMOVE && FPeer) {
        // The hint of the control under the mouse, asked again on every move.
        TControl* hinted = FMouseControl ? FMouseControl : this;
        THintInfo info;
        // The pointer in the hinted control's coordinates.
        info.CursorPos =
            TPoint{hinted == this ? x : x - hinted->Left(), hinted == this ? y : y - hinted->Top()};
        if (hinted->RequestHint(info)) {
            TRect area = info.CursorRect;
            // CursorRect comes back in the child's coordinates and is moved into this window's
            // coordinates for the peer.
            if (hinted != this) area = OffsetRect(area, hinted->Left(), hinted->Top());
            FPeer->SetToolTip(info.HintStr, area);
        } else {
            // Empty text with an empty rectangle removes the tooltip.
            FPeer->SetToolTip("", TRect{});
        }
    }
}

void TWinControl::MouseExit() {
    // While a child holds capture it stays the mouse control until the release.
    if (!FCaptureControl) SetMouseControl(nullptr);
    // A hint left behind would be shown over whatever the pointer went to next.
    if (FPeer) FPeer->SetToolTip("", TRect{});
}

// ---- TCustomControl ----

void TCustomControl::PaintBackground(TCanvas& canvas) {
    TWinControl::PaintBackground(canvas);
    // The canvas handed in is bound to this paint's surface, so Paint draws over the background
    // just filled.
    FCanvas = canvas;
    Paint();
}
