/*
 * Skinned buttons, check boxes and radio boxes drawn from shared images: the button skin strip,
 * the check-cell strip and an image list of radio cells. The first constructor that needs each
 * image draws it from the skin resources, and function-local statics keep it for every instance.
 * QSkinButton follows a state (normal, hot, down, disabled) from mouse messages, GetImage picks
 * the matching cell, and Paint stretches that cell over the control and draws the caption.
 * QBitmapButton swaps in a user glyph strip placed by an alignment rule. QCheckBox and QRadioBox
 * draw a small cell at the left, indexed by state plus 4 when checked. A probe registered during
 * static initialisation lets the UI probe read and set check boxes.
 */
#include "components/qskinbuttons.h"

#include <cstring>

#include "components/qskinbitmaps.h"
#include "platform/probe/uiprobe.h"
#include "platform/ui/uiforms.h"

// ---- shared images ----

namespace {

// The cell size is derived in LoadSkin: a quarter of the strip's width by its full height.
struct SkinImage {
    TBitmap bitmap;
    int cellWidth = 0;
    int cellHeight = 0;
};
SkinImage& Skin() {
    static SkinImage skin;
    return skin;
}

// The cell is the strip's height over 12; 156 gives 13.
struct CheckImage {
    TBitmap bitmap;
    int cell = 0;
};
CheckImage& Check() {
    static CheckImage check;
    return check;
}

// Created without owner on first use, like the other shared images never freed before exit.
TImageList*& RadioList() {
    static TImageList* list = nullptr;
    return list;
}

constexpr uint32_t kCaptionFlags = DT_VCENTER | DT_SINGLELINE;

// The colour-key copy when asked for and bound, else an opaque (stretched) copy.
void CopyImage(bool transparent, TCanvas& dest, int x, int y, int w, int h, TBitmap& src, int sx,
               int sy, int sw, int sh) {
    // The key colour is the source's top-left pixel, so that pixel must be see-through; the skin
    // and check cells have the key colour in their corners. Without a bound TransparentBltProc the
    // copy is opaque.
    if (transparent && TransparentBltProc)
        TransparentBltProc(dest, x, y, w, h, src.Canvas(), sx, sy, sw, sh, src.Pixel(0, 0));
    else
        StretchBlt(dest, x, y, w, h, src.Canvas(), sx, sy, sw, sh, cmSrcCopy);
}

}  // namespace

// Null until a skin has been loaded.
TBitmap* SkinButtonBitmap() {
    return Skin().bitmap.Empty() ? nullptr : &Skin().bitmap;
}

TSize SkinButtonCell() {
    return TSize{Skin().cellWidth, Skin().cellHeight};
}

TBitmap* CheckBoxBitmap() {
    return Check().bitmap.Empty() ? nullptr : &Check().bitmap;
}

TImageList* RadioBoxImages() {
    return RadioList();
}

// An unknown id or an empty drawing leaves the previous skin in place; a 300 x 22 strip gives 75 x
// 22 cells.
bool LoadSkin(int resourceId) {
    TBitmap loaded;
    if (!LoadSkinBitmap(resourceId, loaded) || loaded.Empty()) return false;
    SkinImage& skin = Skin();
    skin.bitmap = loaded;
    skin.cellWidth = loaded.Width() / 4;
    skin.cellHeight = loaded.Height();
    return true;
}

// Splits the strip into count equal cells across (Horizontal) or down, dropping leftover pixels;
// the 13 x 104 radio strip with count 8 gives eight 13 x 13 images. A count larger than the
// strip's length makes the cell 0 and fails.
bool BitmapToImageList(const TBitmap* source, TImageList* list, int count, bool Horizontal) {
    if (!source || source->Empty() || !list || count < 1) return false;
    int cell = (Horizontal ? source->Width() : source->Height()) / count;
    if (cell < 1) return false;
    int cw = Horizontal ? cell : source->Width();
    int ch = Horizontal ? source->Height() : cell;
    // Canvas and Pixel are reached through a non-const bitmap.
    TBitmap& src = const_cast<TBitmap&>(*source);
    // The layer's list keeps one key colour for all its images; every cell here shares it.
    list->Clear();
    list->Width = cw;
    list->Height = ch;
    list->BkColor = src.Pixel(0, 0);
    TBitmap one(cw, ch);
    for (int i = 0; i < count; ++i) {
        BitBlt(one.Canvas(), 0, 0, cw, ch, src.Canvas(), Horizontal ? i * cw : 0,
               Horizontal ? 0 : i * ch, cmSrcCopy);
        list->Add(one);
    }
    return true;
}

// ---- QSkinButton ----

QSkinButton::QSkinButton(TComponent* AOwner) : QBaseControl(AOwner), FHilightFont(Font) {
    // The skin is loaded only when none is there yet, so one set earlier by LoadSkin is kept.
    if (!SkinButtonBitmap()) LoadSkin(kResButtonSkin);
    if (IsDesigning()) SetBounds(0, 0, 73, 22);
}

// Repaints even when the state is unchanged.
void QSkinButton::SetState(QButtonState s) {
    FState = s;
    Invalidate();
}

// Activating resets to normal and deactivating shows the disabled cell; FActive also gates Click.
void QSkinButton::SetActive(bool v) {
    if (v == FActive) return;
    FActive = v;
    SetState(v ? qbsNormal : qbsDisabled);
}

void QSkinButton::SetDown(bool v) {
    if (v == FDown) return;
    FDown = v;
    if (Visible()) Invalidate();
}

void QSkinButton::SetHilightFont(const TFont* font) {
    if (font && font != &FHilightFont) FHilightFont = *font;
}

// A disabled button ignores enter and leave, keeping its disabled look and firing no enter or
// leave event.
void QSkinButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
        case CM_MOUSEENTER:
            if (FState == qbsDisabled) return;
            SetState(qbsHot);
            if (OnMouseEnter) OnMouseEnter(this);
            return;
        case CM_MOUSELEAVE:
            if (FState == qbsDisabled) return;
            SetState(qbsNormal);
            if (OnMouseLeave) OnMouseLeave(this);
            return;
        default:
            QBaseControl::Dispatch(Message);
    }
}

// While disabled, mouse presses never reach the base handler.
void QSkinButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (FState == qbsDisabled) return;
    SetState(qbsDown);
    QBaseControl::MouseDown(Button, Shift, X, Y);
}

void QSkinButton::MouseMove(TShiftState Shift, int X, int Y) {
    if (FState == qbsDisabled) return;
    // Only normal turns hot, so a pressed button stays down while dragged.
    if (FState == qbsNormal) SetState(qbsHot);
    QBaseControl::MouseMove(Shift, X, Y);
}

void QSkinButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (FState == qbsDisabled) return;
    // Normal even with the mouse still over the button: the next move makes it hot.
    SetState(qbsNormal);
    QBaseControl::MouseUp(Button, Shift, X, Y);
}

// Walks up the Parent chain to the top control and, when that is a form, sets its modal result
// before the base click runs.
void QSkinButton::Click() {
    if (!FActive || !Visible()) return;
    if (ModalResult != qmrNone) {
        TControl* top = this;
        while (top->Parent()) top = top->Parent();
        if (auto* form = dynamic_cast<TCustomForm*>(top)) form->SetModalResult(int(ModalResult));
    }
    QBaseControl::Click();
}

// Handled is set only when the click is really taken.
void QSkinButton::DoClick(bool& Handled) {
    if (!FActive || !Visible()) return;
    Handled = true;
    Click();
}

TBitmap* QSkinButton::GetImage(int& SrcX, int& SrcY, int& Width, int& Height, bool& DrawCaption,
                               bool& OffsetWhenDown) {
    TBitmap* skin = SkinButtonBitmap();
    if (!skin) return nullptr;
    // The cells lie side by side, each cellWidth wide.
    int cell = Skin().cellWidth;
    // Cells lie in state order; a button held Down shows the down cell while normal.
    int index = FState == qbsNormal && FDown ? int(qbsDown) : int(FState);
    SrcX = index * cell;
    SrcY = 0;
    Width = cell;
    Height = Skin().cellHeight;
    DrawCaption = true;
    OffsetWhenDown = true;
    return skin;
}

// True without a handler; otherwise the handler's callDefault, which starts false, so the handler
// must set it to get the default painting.
bool QSkinButton::CallOnDraw() {
    if (!OnDraw) return true;
    bool callDefault = false;
    OnDraw(this, Canvas(), Rect(0, 0, QBaseControl::Width(), QBaseControl::Height()), FState,
           callDefault);
    return callDefault;
}

void QSkinButton::Paint() {
    if (!CallOnDraw()) return;
    int sx = 0, sy = 0, w = 0, h = 0;
    bool drawCaption = true, offset = true;
    TBitmap* image = GetImage(sx, sy, w, h, drawCaption, offset);
    if (!image || image->Empty()) return;
    StretchBlt(Canvas(), 0, 0, QBaseControl::Width(), QBaseControl::Height(), image->Canvas(), sx,
               sy, w, h, cmSrcCopy);
    if (drawCaption && !Caption().empty()) DrawCaption(offset, 0, true);
}

void QSkinButton::SelectCaptionFont(bool hilight) {
    TCanvas& c = Canvas();
    c.TransparentText = true;
    c.Font = hilight ? FHilightFont : Font;
    if (FState == qbsDisabled) c.Font.Color = clGrayText;
}

void QSkinButton::DrawCaption(bool OffsetWhenDown, int Left, bool Centre) {
    TRect r = Rect(Left, 0, QBaseControl::Width(), QBaseControl::Height());
    // While down the text box starts at (1, 1), one pixel right and down for a box that starts at
    // the origin.
    if (OffsetWhenDown && FState == qbsDown) r.Left = r.Top = 1;
    SelectCaptionFont(UseHilight && FState == qbsHot);
    Canvas().DrawText(Caption(), r, kCaptionFlags | (Centre ? DT_CENTER : 0));
}

// ---- QBitmapButton ----

QBitmapButton::QBitmapButton(TComponent* AOwner) : QSkinButton(AOwner) {}

void QBitmapButton::SetStretch(bool v) {
    if (v == FStretch) return;
    FStretch = v;
    Changed();
}

// The glyph is copied by assignment; null empties it, which makes GetImage fall back to the skin
// strip.
void QBitmapButton::SetGlyph(const TBitmap* b) {
    if (b == &FGlyph) return;
    if (b)
        FGlyph = *b;
    else
        FGlyph.SetSize(0, 0);
    Changed();
}

void QBitmapButton::SetNumGlyphs(int32_t v) {
    // Clamped to at least 1, so the division in GetImage never divides by zero.
    if (v < 1) v = 1;
    if (v == FNumGlyphs) return;
    FNumGlyphs = v;
    Changed();
}

void QBitmapButton::SetGlyphAlign(QGlyphAlign v) {
    if (v == FGlyphAlign) return;
    FGlyphAlign = v;
    Changed();
}

void QBitmapButton::SetGlyphDistance(int32_t v) {
    if (v < 0) v = 0;
    if (v == FGlyphDistance) return;
    FGlyphDistance = v;
    Changed();
}

void QBitmapButton::SetGlyphTop(int32_t v) {
    if (v == FGlyphTop) return;
    FGlyphTop = v;
    Changed();
}

TBitmap* QBitmapButton::GetImage(int& SrcX, int& SrcY, int& Width, int& Height, bool& DrawCaption,
                                 bool& OffsetWhenDown) {
    // The glyph strip holds FNumGlyphs cells side by side, and a state without its own cell uses
    // cell 0. With four glyphs in 120 pixels, c is 30 and the hot state gives SrcX 30; with three
    // glyphs the disabled state uses cell 0.
    TBitmap* source = FGlyph.Empty() ? SkinButtonBitmap() : &FGlyph;
    if (!source) return nullptr;
    int c = source->Width() / FNumGlyphs;
    int index = 0;
    switch (FState) {
        case qbsNormal:
            index = FNumGlyphs > 1 && Down() ? 2 : 0;
            break;
        case qbsHot:
            index = FNumGlyphs > 1 ? 1 : 0;
            break;
        case qbsDown:
            index = FNumGlyphs > 2 ? 2 : 0;
            break;
        case qbsDisabled:
            index = FNumGlyphs > 3 ? 3 : 0;
            break;
    }
    SrcX = index * c;
    SrcY = 0;
    Width = c;
    Height = source->Height();
    DrawCaption = true;
    OffsetWhenDown = true;
    return source;
}

void QBitmapButton::Paint() {
    if (!CallOnDraw()) return;
    TBitmap* image = nullptr;
    int sx = 0, sy = 0, w = 0, h = 0;
    bool drawCaption = true, offset = true;
    if (FNumGlyphs <= 2) {
        // One or two glyphs: the whole bitmap is the image, whatever the state.
        if (FGlyph.Empty()) return;
        image = &FGlyph;
        w = FGlyph.Width();
        h = FGlyph.Height();
    } else {
        image = GetImage(sx, sy, w, h, drawCaption, offset);
        if (!image || image->Empty()) return;
    }
    const int W = QBaseControl::Width(), H = QBaseControl::Height();
    TRect text;
    // The image fills the control, and the text box starts FGlyphTop from the top.
    if (FStretch) {
        CopyImage(Transparent(), Canvas(), 0, 0, W, H, *image, sx, sy, w, h);
        text = Rect(0, FGlyphTop, W, H);
    } else {
        // FGlyphTop is the glyph's margin from the edge it sits on. For qalTop with W 100, w 20, h
        // 16, FGlyphTop 4 and FGlyphDistance 2, the glyph is at (40, 4) and the text starts at y
        // 22.
        int gx = 0, gy = 0;
        switch (FGlyphAlign) {
            case qalTop:
                gx = (W - w) / 2;
                gy = FGlyphTop;
                text = Rect(0, FGlyphTop + h + FGlyphDistance, W, H);
                break;
            case qalLeft:
                gx = FGlyphTop;
                gy = (H - h) / 2;
                text = Rect(FGlyphTop + w + FGlyphDistance, 0, W, H);
                break;
            case qalBottom:
                gx = (W - w) / 2;
                gy = H - FGlyphTop - h;
                text = Rect(0, 0, W, gy - FGlyphDistance);
                break;
            case qalRight:
                gx = W - FGlyphTop - w;
                gy = (H - h) / 2;
                text = Rect(0, 0, gx - FGlyphDistance, H);
                break;
            case qalCenter:
                gx = (W - w) / 2;
                gy = (H - FGlyphTop - h) / 2;
                text = Rect(0, 0, W, H);
                break;
        }
        CopyImage(Transparent(), Canvas(), gx, gy, w, h, *image, sx, sy, w, h);
    }
    if (!drawCaption || Caption().empty()) return;
    // Pressed text moves one pixel right and down.
    if (FState == qbsDown) text = OffsetRect(text, 1, 1);
    // The highlight font is used whenever hot, without the base class's UseHilight check.
    SelectCaptionFont(FState == qbsHot);
    Canvas().DrawText(Caption(), text, TextFormat);
}

// ---- QCheckBox ----

QCheckBox::QCheckBox(TComponent* AOwner) : QSkinButton(AOwner) {
    CheckImage& check = Check();
    // The shared strip is drawn once; later boxes reuse it.
    if (check.bitmap.Empty() && LoadSkinBitmap(kResCheckBox, check.bitmap))
        check.cell = check.bitmap.Height() / 12;
    // At design time the box is one pixel taller than a cell.
    if (IsDesigning()) SetBounds(0, 0, 73, check.cell + 1);
}

void QCheckBox::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    Invalidate();
}

void QCheckBox::SetCaptionIndent(int32_t v) {
    if (v == FCaptionIndent) return;
    FCaptionIndent = v;
    Invalidate();
}

// Toggles first, then calls TControl::Click directly, so no ModalResult is applied.
void QCheckBox::Click() {
    if (!Active() || !Visible()) return;
    SetChecked(!FChecked);
    TControl::Click();
}

void QCheckBox::Paint() {
    CheckImage& check = Check();
    if (check.bitmap.Empty()) return;
    // The cell size is computed again if it is still zero.
    if (check.cell <= 0) {
        check.cell = check.bitmap.Height() / 12;
        if (check.cell <= 0) return;
    }
    int cell = check.cell;
    // The state gives 0..3, plus 4 when checked; hot and checked is 5, read from y 65 with
    // 13-pixel cells.
    int index = int(FState) + (FChecked ? 4 : 0);
    // The box is centred vertically at the left edge, and the caption starts after it plus the
    // indent.
    CopyImage(Transparent(), Canvas(), 0, (Height() - cell) / 2, cell, cell, check.bitmap, 0,
              index * cell, cell, cell);
    if (!Caption().empty()) DrawCaption(false, cell + FCaptionIndent, false);
}

// ---- QRadioBox ----

QRadioBox::QRadioBox(TComponent* AOwner) : QCheckBox(AOwner) {
    // The radio list is built once with eight cells and has no owner.
    TImageList*& list = RadioList();
    if (list && list->Count() >= 8) return;
    TBitmap strip;
    if (!LoadSkinBitmap(kResRadioBox, strip)) return;
    if (!list) list = new TImageList(nullptr);
    BitmapToImageList(&strip, list, 8, false);
}

// Checking clears every other box under the same parent whose class is exactly QRadioBox;
// unchecking touches nobody else.
void QRadioBox::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    if (v && Parent()) {
        TWinControl* parent = Parent();
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            if (c == this || std::strcmp(c->ClassName(), "QRadioBox") != 0) continue;
            auto* other = dynamic_cast<QRadioBox*>(c);
            if (!other || !other->FChecked) continue;
            // Cleared directly: no setter, so no cascade and no event.
            other->FChecked = false;
            other->Invalidate();
        }
    }
    Invalidate();
}

void QRadioBox::Click() {
    if (!Active() || !Visible()) return;
    // A click only ever checks; it never unchecks.
    if (!FChecked) SetChecked(true);
    TControl::Click();
}

void QRadioBox::Paint() {
    TImageList* list = RadioList();
    if (!list || list->Count() == 0) return;
    int index = int(FState) + (FChecked ? 4 : 0);
    list->Draw(Canvas(), 0, (Height() - list->Height) / 2, index);
    if (!Caption().empty()) DrawCaption(false, list->Width + CaptionIndent(), false);
}

namespace {

// The probe reads and sets a skinned check box's mark; a click flips it as the mouse does.
class QCheckBoxProbe : public TProbeKind {
  public:
    bool Describes(TComponent* c) const override { return dynamic_cast<QCheckBox*>(c); }
    bool Checked(TComponent* c) const override { return static_cast<QCheckBox*>(c)->Checked(); }
    // Accepts only "0" or "1", and changes the mark through Click, as a user's click would.
    bool SetValue(TComponent* c, const std::string& value) const override {
        if (value != "0" && value != "1") return false;
        if (static_cast<QCheckBox*>(c)->Checked() != (value == "1")) return Click(c);
        return true;
    }
    bool Click(TComponent* c) const override {
        auto* box = static_cast<QCheckBox*>(c);
        // A disabled box refuses the click and the call reports failure.
        if (!box->Enabled()) return false;
        box->Click();
        return true;
    }
};
// Registered during static initialisation.
const TProbeKindRegistration kProbe(std::make_unique<QCheckBoxProbe>());

}  // namespace
