/*
 * Draws a strip of overlapping tabs, vertical or horizontal, with images cut from shared skin
 * sheets, and lets the user pick a tab with the mouse. Tabs are placed every kTabLong - TabIndent
 * pixels, so each tab covers the start of the next. TabRect and TabAtPos use that same step. Paint
 * draws the unselected tabs first and the selected one last into an off-screen buffer, then copies
 * the buffer to the screen. A mouse press, SwitchPage and the probe each ask OnChanging before
 * calling SetTabIndex. MouseInControl holds the hovered tab, which is used for both the hover
 * image and the hint.
 */
#include "components/qtabcontrol.h"

#include "components/qskinbitmaps.h"
#include "platform/probe/uiprobe.h"

namespace {
constexpr int kTabLong = 63;
constexpr int kTabShort = 33;
// Cell positions in a tab sheet, counted along the tab's long side in steps of kTabLong.
enum { kImageNormal = 0, kImageHover = 1, kImageSelected = 2 };
}  // namespace

QTabControl::QTabControl(TComponent* AOwner) : QBaseControl(AOwner) {
    SetColor(clWindow);
    // The shared sheets are made by the first tab control that needs them.
    for (int id : {kResVerticalTabs, kResHorizontalTabs, kResVerticalMask, kResHorizontalMask})
        SkinBitmap(id);
    // At design time a new control is one tab wide (kTabShort) and 189 pixels long.
    if (IsDesigning()) SetBounds(Left(), Top(), 33, 189);
}

void QTabControl::SetTabs(const TStringList* list) {
    FTabs.Clear();
    if (list) FTabs.Assign(*list);
    // A non-empty list keeps the old index even if it is now past the end; Paint checks the range
    // before drawing the selected tab.
    if (FTabs.Count() == 0) FTabIndex = -1;
    Invalidate();
}

void QTabControl::SetTabText(int index, const std::string& text) {
    // An index out of range or unchanged text does nothing, so there is no repaint.
    if (index < 0 || index >= FTabs.Count() || FTabs.Strings(index) == text) return;
    FTabs.SetString(index, text);
    Invalidate();
}

void QTabControl::SetTabIndex(int index) {
    if (index == FTabIndex) return;
    FTabIndex = index;
    // While the form is loading, the index is only stored, with no repaint and no OnChange.
    if (IsLoading()) return;
    Invalidate();
    if (OnChange) OnChange(this);
}

void QTabControl::Loaded() {
    QBaseControl::Loaded();
    SetTabIndex(FTabIndex);
}

int QTabControl::TabAtPos(int X, int Y) const {
    // A point exactly on the right or bottom edge still counts as inside.
    if (X < 0 || Y < 0 || X > Width() || Y > Height()) return -1;
    // Tabs overlap by TabIndent, so the step is shorter than a tab. With the defaults it is 63 -
    // 16 = 47, and Y = 50 gives tab 1, because the tail of tab 0 lies under the start of tab 1.
    int step = kTabLong - TabIndent;
    // A TabIndent of kTabLong or more makes the step zero or negative, and then no tab is
    // reported.
    if (step <= 0) return -1;
    int index = Vertical ? Y / step : X / step;
    return index < FTabs.Count() ? index : -1;
}

TRect QTabControl::TabRect(int index) const {
    // With the defaults, tab 2 starts at 2 * 47 = 94 and ends at 94 + 63 = 157.
    int offset = index * (kTabLong - TabIndent);
    return Vertical ? Bounds(0, offset, kTabShort, kTabLong)
                    : Bounds(offset, 0, kTabLong, kTabShort);
}

int QTabControl::StripLength() const {
    if (FTabs.Count() == 0) return 0;
    // The last tab reaches furthest, so its far edge is the strip length; three default tabs give
    // 157.
    TRect last = TabRect(FTabs.Count() - 1);
    return Vertical ? last.Bottom : last.Right;
}

void QTabControl::DrawTabImage(TCanvas& dest, const TRect& r, int image) {
    TBitmap* sheet = SkinBitmap(Vertical ? kResVerticalTabs : kResHorizontalTabs);
    if (!sheet) return;
    // Cells lie side by side along the long side, so in the vertical sheet the selected cell (2)
    // starts at y = 126.
    int sx = Vertical ? 0 : image * kTabLong;
    int sy = Vertical ? image * kTabLong : 0;
    int sw = Vertical ? kTabShort : kTabLong;
    int sh = Vertical ? kTabLong : kTabShort;
    if (!Transparent()) {
        StretchBlt(dest, r.Left, r.Top, r.Width(), r.Height(), sheet->Canvas(), sx, sy, sw, sh,
                   cmSrcCopy);
        return;
    }
    // Mask and paint: AND the mask (black on the tab) into the destination, then OR the
    // sheet (black off the tab) over it.
    TBitmap* mask = SkinBitmap(Vertical ? kResVerticalMask : kResHorizontalMask);
    // Without a usable mask, only the OR pass runs.
    if (mask && !mask->Empty())
        StretchBlt(dest, r.Left, r.Top, r.Width(), r.Height(), mask->Canvas(), 0, 0, mask->Width(),
                   mask->Height(), cmSrcAnd);
    StretchBlt(dest, r.Left, r.Top, r.Width(), r.Height(), sheet->Canvas(), sx, sy, sw, sh,
               cmSrcPaint);
}

void QTabControl::Paint() {
    // Falls back to an indent of 6 so that the step stays positive (see TabAtPos).
    if (TabIndent >= kTabLong) TabIndent = 6;
    TCanvas& canvas = Canvas();
    // With no tabs, only the background is painted and the buffer is left unchanged.
    if (FTabs.Count() == 0) {
        canvas.Brush.Color = Color();
        canvas.Brush.Style = bsSolid;
        canvas.FillRect(ClientRect());
        return;
    }
    // The buffer is rebuilt only when the control's size has changed.
    if (!FBuffer || FBuffer->Width() != Width() || FBuffer->Height() != Height())
        FBuffer = std::make_unique<TBitmap>(Width(), Height());
    TCanvas& back = FBuffer->Canvas();
    back.Brush.Color = Color();
    back.Brush.Style = bsSolid;
    back.FillRect(Rect(0, 0, Width(), Height()));
    back.Font = Font;
    auto drawCaption = [&](int i) {
        if (!OnDrawTab) return;
        TRect r = TabRect(i);
        // The caption rectangle stops TabIndent short of the far end, which is the part the next
        // tab covers.
        if (Vertical)
            r.Bottom -= TabIndent;
        else
            r.Right -= TabIndent;
        OnDrawTab(this, back, i, r);
    };
    for (int i = 0; i < FTabs.Count(); ++i) {
        if (i == FTabIndex) continue;
        DrawTabImage(back, TabRect(i), i == MouseInControl ? kImageHover : kImageNormal);
        drawCaption(i);
    }
    // The selected tab goes last, on top of its neighbours.
    if (FTabIndex >= 0 && FTabIndex < FTabs.Count()) {
        DrawTabImage(back, TabRect(FTabIndex), kImageSelected);
        drawCaption(FTabIndex);
    }
    BitBlt(canvas, 0, 0, Width(), Height(), back, 0, 0, cmSrcCopy);
}

void QTabControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    QBaseControl::MouseDown(Button, Shift, X, Y);
    int index = TabAtPos(X, Y);
    // Any mouse button selects. A press on the selected tab, or outside every tab, does nothing.
    if (index < 0 || index == FTabIndex) return;
    bool allow = true;
    if (OnChanging) OnChanging(this, index, allow);
    if (allow) SetTabIndex(index);
}

bool QTabControl::SwitchPage(int delta) {
    int count = FTabs.Count();
    if (count < 2 || !Enabled()) return false;
    // Wraps both ways. With 3 tabs, index 0 and delta -1 give ((-1 % 3) + 3) % 3 = 2; with no
    // selection (-1) and delta 1, tab 0 is chosen.
    int index = ((FTabIndex + delta) % count + count) % count;
    bool allow = true;
    if (OnChanging) OnChanging(this, index, allow);
    if (allow) SetTabIndex(index);
    // Returns false when OnChanging vetoed the change.
    return allow;
}

void QTabControl::MouseMove(TShiftState Shift, int X, int Y) {
    QBaseControl::MouseMove(Shift, X, Y);
    int index = TabAtPos(X, Y);
    // Repaints only when the hovered tab changes; -1 means no tab.
    if (index == MouseInControl) return;
    MouseInControl = index;
    if (!IsLoading()) Invalidate();
}

void QTabControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
        case CM_MOUSELEAVE:
            if (MouseInControl >= 0) {
                MouseInControl = -1;
                if (!IsLoading()) Invalidate();
            }
            break;
        case CM_HINTSHOW: {
            auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
            Message.Result = 1;  // no hint
            if (!info || FTabs.Count() == 0 || !ShowHint || info->HintControl != this) break;
            const bool onTab = MouseInControl >= 0 && MouseInControl < FTabs.Count();
            info->HintStr = onTab ? FTabs.Strings(MouseInControl) : Hint();
            // A tab's hint is that tab's: the next tab asks for its own.
            if (onTab) info->CursorRect = TabRect(MouseInControl);
            // Keeps the low 20 bits of the milliseconds; the default HintTime of 2 gives 2000.
            info->ReshowTimeout = (HintTime * 1000) & 0xFFFFF;
            // Empty text, whether from a tab or from Hint, leaves the result at 1, so no hint is
            // shown.
            if (!info->HintStr.empty()) Message.Result = 0;
            break;
        }
        default:
            QBaseControl::Dispatch(Message);
    }
}

namespace {

// The probe reads the tabs as pages, and picks one as a click on its tab does.
class QTabControlProbe : public TProbeKind {
  public:
    bool Describes(TComponent* c) const override { return dynamic_cast<QTabControl*>(c); }
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        auto* tabs = static_cast<QTabControl*>(c);
        for (int i = 0; i < tabs->Tabs().Count(); ++i)
            lines.push_back(
                ProbeItemLine("page", i, i == tabs->TabIndex(), tabs->Tabs().Strings(i)));
    }
    bool SetValue(TComponent* c, const std::string& value) const override {
        if (value.size() < 2 || value[0] != '#') return false;
        // Accepts only '#' followed by digits. "#2" selects page 2, while "#2a" fails the digit
        // check even though atoi would read 2.
        int index = std::atoi(value.c_str() + 1);
        return value.find_first_not_of("0123456789", 1) == std::string::npos &&
               SelectPage(c, index);
    }
    bool SelectPage(TComponent* c, int index) const override {
        auto* tabs = static_cast<QTabControl*>(c);
        if (index < 0 || index >= tabs->Tabs().Count() || !tabs->Enabled()) return false;
        // Selecting the current page counts as success, and so does a change that OnChanging
        // vetoes. True means only that the index was valid and the control was enabled.
        if (index == tabs->TabIndex()) return true;
        bool allow = true;
        if (tabs->OnChanging) tabs->OnChanging(tabs, index, allow);
        if (allow) tabs->SetTabIndex(index);
        return true;
    }
};
const TProbeKindRegistration kProbe(std::make_unique<QTabControlProbe>());

}  // namespace
