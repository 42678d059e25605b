/*
 * Keeps a status bar's panel list and paints it. Each panel setter ignores an unchanged value and
 * otherwise calls back into its bar, which forwards layout or text changes to the peer when one
 * exists. PanelRect lays the panels out left to right from their widths. PaintBackground uses
 * PanelRect to draw bevels and aligned text, and it hands owner-drawn panels to PaintOwnerDrawn,
 * which runs OnDrawPanel on the bar's own canvas.
 */
#include "platform/ui/uistatusbar.h"

namespace {
// Gap between two panels, and the bar's edge above them.
constexpr int kGap = 2;
constexpr int kTopEdge = 2;
}  // namespace

// ---- TStatusPanel ----

void TStatusPanel::SetText(const std::string& v) {
    if (v == FText) return;
    FText = v;
    // A text change reaches the peer as an update of this one panel, whereas the other setters
    // report a layout change.
    FBar->PanelTextChanged(FIndex);
}

void TStatusPanel::LayoutChanged() {
    FBar->PanelsChanged();
}

void TStatusPanel::SetWidth(int v) {
    if (v == FWidth) return;
    FWidth = v;
    LayoutChanged();
}

void TStatusPanel::SetAlignment(TAlignment v) {
    if (v == FAlignment) return;
    FAlignment = v;
    LayoutChanged();
}

void TStatusPanel::SetStyle(TStatusPanelStyle v) {
    if (v == FStyle) return;
    FStyle = v;
    LayoutChanged();
}

void TStatusPanel::SetBevel(TStatusPanelBevel v) {
    if (v == FBevel) return;
    FBevel = v;
    LayoutChanged();
}

// ---- TStatusPanels ----

TStatusPanel* TStatusPanels::Add() {
    FItems.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(FBar)));
    // The new panel's index is its position, 0 for the first panel added.
    FItems.back()->FIndex = Count() - 1;
    Changed();
    return FItems.back().get();
}

TStatusPanel* TStatusPanels::Items(int index) const {
    return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}

void TStatusPanels::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    FItems.erase(FItems.begin() + index);
    // Panels after the removed one move down, so their stored indices are renumbered to match.
    for (int i = index; i < Count(); ++i) FItems[size_t(i)]->FIndex = i;
    Changed();
}

void TStatusPanels::Clear() {
    if (FItems.empty()) return;
    FItems.clear();
    Changed();
}

void TStatusPanels::Changed() {
    FBar->PanelsChanged();
}

// ---- TStatusBar ----

TStatusBar::TStatusBar(TComponent* AOwner) : TNativeControl(AOwner) {
    Align = alBottom;
    SetBounds(0, 0, 200, 19);
}

void TStatusBar::PanelsChanged() {
    // Without a peer the change stays in the model only.
    if (auto* p = PeerAs<TStatusBarPeer>()) p->PanelsChanged();
}

void TStatusBar::PanelTextChanged(int index) {
    if (auto* p = PeerAs<TStatusBarPeer>()) p->PanelTextChanged(index);
}

TRect TStatusBar::PanelRect(int index) const {
    if (index < 0 || index >= Panels.Count()) return TRect{};
    int left = 0;
    // Each earlier panel adds its width plus kGap; with widths 50, 80, 60 on a bar 300 wide, panel
    // 1 spans 52 to 132 and panel 2 spans 134 to 300.
    for (int i = 0; i < index; ++i) left += Panels[i]->Width() + kGap;
    // The last panel reaches the right edge, whatever its width.
    int right = index == Panels.Count() - 1 ? Width() : left + Panels[index]->Width();
    return Rect(left, kTopEdge, right, Height());
}

void TStatusBar::PaintOwnerDrawn(int index, TBitmap& surface, TPoint origin, const TRect& rect) {
    TStatusPanel* panel = Panels[index];
    if (!panel) return;
    // The rectangle is moved from bar to surface coordinates and cut to the surface; if nothing is
    // left, DrawPanel is not called.
    TRect clip = IntersectRect(OffsetRect(rect, origin.x, origin.y),
                               Rect(0, 0, surface.Width(), surface.Height()));
    if (clip.IsEmpty()) return;
    FCanvas.Attach(&surface, origin, clip);
    // The canvas is reset to the bar's font and colour, a default pen, copy mode and opaque text,
    // so each handler call starts from the same state whatever the previous one left.
    FCanvas.Font = Font;
    FCanvas.Brush.Color = Color();
    FCanvas.Brush.Style = bsSolid;
    FCanvas.Pen = TPen();
    FCanvas.CopyMode = cmSrcCopy;
    FCanvas.TransparentText = false;
    DrawPanel(panel, rect);
}

void TStatusBar::DrawPanel(TStatusPanel* Panel, const TRect& Rect) {
    if (OnDrawPanel) OnDrawPanel(this, Panel, Rect);
}

void TStatusBar::PaintBackground(TCanvas& canvas) {
    TNativeControl::PaintBackground(canvas);
    for (int i = 0; i < Panels.Count(); ++i) {
        TStatusPanel* panel = Panels[i];
        TRect r = PanelRect(i);
        if (panel->Bevel() != pbNone) {
            bool lowered = panel->Bevel() == pbLowered;
            // A lowered bevel has shadow on the top and left and white on the bottom and right; a
            // raised one swaps the two colours.
            canvas.Pen.Color = lowered ? clBtnShadow : clWhite;
            canvas.MoveTo(r.Left, r.Bottom - 1);
            canvas.LineTo(r.Left, r.Top);
            canvas.LineTo(r.Right, r.Top);
            canvas.Pen.Color = lowered ? clWhite : clBtnShadow;
            canvas.MoveTo(r.Right - 1, r.Top + 1);
            canvas.LineTo(r.Right - 1, r.Bottom - 1);
            canvas.LineTo(r.Left, r.Bottom - 1);
        }
        // Content stays one pixel inside the bevel, whether or not one is drawn.
        TRect inner = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
        if (panel->Style() == psOwnerDraw) {
            PaintOwnerDrawn(i, *canvas.Surface(), canvas.Origin(), inner);
            continue;
        }
        if (panel->Text().empty()) continue;
        // The panel's alignment value indexes this table directly.
        const uint32_t align[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
        // Text keeps a further two-pixel margin on each side and is centred vertically on a single
        // line.
        TRect text = Rect(inner.Left + 2, inner.Top, inner.Right - 2, inner.Bottom);
        canvas.Font = Font;
        canvas.TransparentText = true;
        canvas.DrawText(panel->Text(), text,
                        align[panel->Alignment()] | DT_VCENTER | DT_SINGLELINE);
    }
}
