#include "components/qskinbuttons.h"

#include <gtest/gtest.h>

#include <string>

#include "components/qskinbitmaps.h"
#include "platform/ui/uistdctrls.h"
#include "tests/components/blocktext.h"
#include "tests/components/testform.h"

namespace {

constexpr TColor kForm = 0x336699;

template <class T>
class Counting : public T {
  public:
    using T::T;
    void Invalidate() override {
        ++invalidates;
        T::Invalidate();
    }
    int invalidates = 0;
};

// The bounding box of the pixels of `colour` inside `area` of a snapshot.
TRect BoxOf(const TBitmap& shot, const TRect& area, TColor colour) {
    TRect box{area.Right, area.Bottom, area.Left, area.Top};
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x)
            if (shot.Pixel(x, y) == colour) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

// Whether the control's area of the snapshot shows skin cell `cell` stretched over it.
bool ShowsSkinCell(const TBitmap& shot, const TControl& c, int cell) {
    TBitmap* skin = SkinButtonBitmap();
    TSize sz = SkinButtonCell();
    for (int j = 0; j < c.Height(); ++j)
        for (int i = 0; i < c.Width(); ++i) {
            TColor want = skin->Pixel(cell * sz.cx + i * sz.cx / c.Width(), j * sz.cy / c.Height());
            if (shot.Pixel(c.Left() + i, c.Top() + j) != want) return false;
        }
    return true;
}

struct QSkinButtonTest : ::testing::Test {
    TTestForm form;
    Counting<QSkinButton>* button = nullptr;
    std::string log;
    void SetUp() override {
        button = new Counting<QSkinButton>(&form);
        button->SetParent(&form);
        button->SetBounds(20, 30, 150, 44);
        LoadedTree(&form);
        button->OnClick = [this](TObject*) { log += "click "; };
        button->OnMouseEnter = [this](TObject*) { log += "enter "; };
        button->OnMouseLeave = [this](TObject*) { log += "leave "; };
        button->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
            log += "down ";
        };
        button->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { log += "up "; };
        button->OnMouseMove = [this](TObject*, TShiftState, int, int) { log += "move "; };
    }
};

TEST_F(QSkinButtonTest, StateMachineFollowsTheMouseAndDisabledSwallowsIt) {
    enum Act { Move, Press, Release, RightPress, RightRelease, Exit, Activate, Deactivate };
    struct Step {
        Act act;
        int x, y;
        QButtonState state;
        const char* log;
    };
    const Step steps[] = {
        {Move, 5, 5, qbsNormal, ""},                // over the form only
        {Move, 30, 40, qbsHot, "enter move "},      // onto the button
        {Move, 40, 40, qbsHot, "move "},            // stays hot
        {Press, 40, 40, qbsDown, "down "},          // pressed
        {Move, 200, 200, qbsDown, "move "},         // dragged off while held: still down
        {Move, 40, 40, qbsDown, "move "},           // and back
        {Release, 40, 40, qbsNormal, "click up "},  // released over it: normal, not hot
        {Move, 41, 40, qbsHot, "move "},            // the next move makes it hot
        {RightPress, 41, 40, qbsDown, "down "},     // any button presses it
        {RightRelease, 41, 40, qbsNormal, "up "},   // only the left one clicks
        {Move, 200, 200, qbsNormal, "leave "},      // off it
        {Deactivate, 0, 0, qbsDisabled, ""},        // Active false
        {Move, 30, 40, qbsDisabled, ""},            // no enter, no move
        {Press, 30, 40, qbsDisabled, ""},           // no down
        {Release, 30, 40, qbsDisabled, ""},         // no click, no up
        {Move, 200, 200, qbsDisabled, ""},          // no leave
        {Activate, 0, 0, qbsNormal, ""},            // Active again: normal
        {Move, 30, 40, qbsHot, "enter move "},      // and alive
        {Exit, 0, 0, qbsNormal, "leave "},          // the pointer leaves the window
    };
    int i = 0;
    for (const Step& s : steps) {
        log.clear();
        switch (s.act) {
            case Move:
                form.MouseInput(WM_MOUSEMOVE, 0, s.x, s.y);
                break;
            case Press:
                form.MouseInput(WM_LBUTTONDOWN, ssLeft, s.x, s.y);
                break;
            case Release:
                form.MouseInput(WM_LBUTTONUP, 0, s.x, s.y);
                break;
            case RightPress:
                form.MouseInput(WM_RBUTTONDOWN, ssRight, s.x, s.y);
                break;
            case RightRelease:
                form.MouseInput(WM_RBUTTONUP, 0, s.x, s.y);
                break;
            case Exit:
                form.MouseExit();
                break;
            case Activate:
                button->SetActive(true);
                break;
            case Deactivate:
                button->SetActive(false);
                break;
        }
        EXPECT_EQ(button->State(), s.state) << "step " << i;
        EXPECT_EQ(log, s.log) << "step " << i;
        ++i;
    }
}

TEST_F(QSkinButtonTest, OneCellStretchedOverTheWholeButtonByState) {
    ASSERT_NE(SkinButtonBitmap(), nullptr);
    EXPECT_EQ(SkinButtonBitmap()->Width(), 300);
    EXPECT_EQ(SkinButtonBitmap()->Height(), 22);
    EXPECT_EQ(SkinButtonCell(), (TSize{75, 22}));
    struct Case {
        bool down;
        int state;  // how the button is brought there: 0 normal, 1 hot, 2 pressed, 3 inactive
        int cell;
    };
    const Case cases[] = {
        {false, 0, 0},  // normal cell
        {false, 1, 1},  // hot cell
        {false, 2, 2},  // down cell
        {false, 3, 3},  // disabled cell
        {true, 0, 2},   // Down shows the down cell while normal
        {true, 1, 1},   // ... but hot keeps its own
        {true, 3, 3},   // ... and so does disabled
    };
    for (const Case& c : cases) {
        button->SetActive(true);
        form.MouseInput(WM_MOUSEMOVE, 0, 250, 200);
        button->SetDown(c.down);
        if (c.state >= 1) form.MouseInput(WM_MOUSEMOVE, 0, 30, 40);
        if (c.state == 2) form.MouseInput(WM_LBUTTONDOWN, ssLeft, 30, 40);
        if (c.state == 3) button->SetActive(false);
        TBitmap shot = form.Snapshot();
        EXPECT_TRUE(ShowsSkinCell(shot, *button, c.cell)) << c.down << " " << c.state;
        EXPECT_EQ(shot.Pixel(19, 29), kForm);  // nothing outside the button
        if (c.state == 2) form.MouseInput(WM_LBUTTONUP, 0, 30, 40);
    }
    // A 150 x 44 button shows the 75 x 22 cell doubled.
    button->SetActive(true);
    button->SetDown(false);
    form.MouseInput(WM_MOUSEMOVE, 0, 250, 200);
    TBitmap shot = form.Snapshot();
    TBitmap* skin = SkinButtonBitmap();
    EXPECT_EQ(shot.Pixel(20 + 2 * 40, 30 + 2 * 15), skin->Pixel(40, 15));
    EXPECT_EQ(shot.Pixel(20 + 2 * 40 + 1, 30 + 2 * 15 + 1), skin->Pixel(40, 15));
}

TEST_F(QSkinButtonTest, OnDrawSuppressesOrPrecedesTheDefaultDrawing) {
    struct Case {
        bool callDefault;
        bool skinShown;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        QButtonState seen = qbsDisabled;
        TRect seenRect;
        button->OnDraw = [&](TObject*, TCanvas& canvas, const TRect& r, QButtonState s,
                             bool& callDefault) {
            seen = s;
            seenRect = r;
            canvas.Brush.Color = clRed;
            canvas.FillRect(r);
            callDefault = c.callDefault;
        };
        TBitmap shot = form.Snapshot();
        EXPECT_EQ(seen, qbsNormal);
        EXPECT_EQ(seenRect, Rect(0, 0, 150, 44));
        EXPECT_EQ(ShowsSkinCell(shot, *button, 0), c.skinShown) << c.callDefault;
        if (!c.skinShown) {
            EXPECT_EQ(shot.Pixel(60, 50), clRed);
        }
    }
}

TEST_F(QSkinButtonTest, CaptionPlacementFontAndColourByState) {
    BlockTextEngine text;
    // Odd sizes, so the offset of the pressed caption survives the centring.
    button->SetBounds(20, 30, 151, 45);
    button->SetCaption("OK");
    button->Font.Color = clNavy;
    TFont hilight;
    hilight.Color = clRed;
    button->SetHilightFont(&hilight);
    struct Case {
        bool useHilight;
        int state;  // 0 normal, 1 hot, 2 pressed, 3 inactive
        int x, y;   // where the text lands on the form
        TColor colour;
    };
    // Centred in 151 x 45 at (20, 30): x = 20 + (151 - 12) / 2, y = 30 + (45 - 10) / 2.
    const Case cases[] = {
        {false, 0, 89, 47, clNavy},                   // normal: Font
        {false, 1, 89, 47, clNavy},                   // hot without UseHilight: Font
        {true, 1, 89, 47, clRed},                     // hot with UseHilight: HilightFont
        {true, 2, 20 + 1 + 69, 30 + 1 + 17, clNavy},  // down: the rectangle starts at (1, 1)
        {true, 3, 89, 47, ColorToRGB(clGrayText)},    // disabled: grey text
    };
    for (const Case& c : cases) {
        button->UseHilight = c.useHilight;
        button->SetActive(true);
        form.MouseInput(WM_MOUSEMOVE, 0, 250, 200);
        if (c.state >= 1) form.MouseInput(WM_MOUSEMOVE, 0, 30, 40);
        if (c.state == 2) form.MouseInput(WM_LBUTTONDOWN, ssLeft, 30, 40);
        if (c.state == 3) button->SetActive(false);
        text.drawn.clear();
        TBitmap shot = form.Snapshot();
        ASSERT_EQ(text.drawn.size(), 1u);
        EXPECT_EQ(text.drawn[0].x, c.x) << c.state;
        EXPECT_EQ(text.drawn[0].y, c.y) << c.state;
        EXPECT_EQ(text.drawn[0].colour, c.colour) << c.state;
        EXPECT_EQ(shot.Pixel(c.x + 1, c.y + 1), c.colour);
        if (c.state == 2) form.MouseInput(WM_LBUTTONUP, 0, 30, 40);
    }
    // The button's own font is never copied over itself; a null font changes nothing.
    button->SetHilightFont(&button->HilightFont());
    button->SetHilightFont(nullptr);
    EXPECT_EQ(button->HilightFont().Color, clRed);
}

TEST(QSkinButtonClick, ModalResultReachesTheTopFormBeforeOnClick) {
    struct Case {
        QModalResult result;
        bool onForm;
        bool active;
        bool visible;
        int formResultSeen;  // the form's modal result inside OnClick; -1: no OnClick
    };
    const Case cases[] = {
        {qmrOk, true, true, true, mrOk},      // set before OnClick runs
        {qmrYesToAll, true, true, true, 10},  // every value passes through
        {qmrNone, true, true, true, mrNone},  // none: the form is left alone
        {qmrOk, false, true, true, -2},       // no form at the top: only OnClick
        {qmrOk, true, false, true, -1},       // inactive: nothing
        {qmrOk, true, true, false, -1},       // hidden: nothing
    };
    for (const Case& c : cases) {
        TTestForm form;
        auto* panel = new TPanel(&form);
        if (c.onForm) panel->SetParent(&form);
        auto* button = new QSkinButton(&form);
        button->SetParent(panel);
        button->ModalResult = c.result;
        button->SetActive(c.active);
        button->SetVisible(c.visible);
        int seen = -1;
        button->OnClick = [&](TObject*) { seen = c.onForm ? form.ModalResult() : -2; };
        bool handled = false;
        button->DoClick(handled);
        EXPECT_EQ(seen, c.formResultSeen) << int(c.result) << c.onForm << c.active << c.visible;
        EXPECT_EQ(handled, c.active && c.visible);
        if (!c.onForm) {
            EXPECT_EQ(form.ModalResult(), mrNone);
        }
    }
}

TEST(QSkinButtonDesign, DesignModeBoundsAndPropertySetters) {
    TTestForm form;
    form.SetDesigning(true);
    auto* skin = new QSkinButton(&form);
    auto* check = new QCheckBox(&form);
    EXPECT_EQ(skin->BoundsRect(), Bounds(0, 0, 73, 22));
    EXPECT_EQ(check->BoundsRect(), Bounds(0, 0, 73, 14));
    form.SetDesigning(false);
    auto* glyph = new Counting<QBitmapButton>(&form);
    glyph->SetParent(&form);
    glyph->invalidates = 0;
    glyph->SetNumGlyphs(0);  // below 1 becomes 1
    EXPECT_EQ(glyph->NumGlyphs(), 1);
    glyph->SetGlyphDistance(-5);  // negative becomes 0
    EXPECT_EQ(glyph->GlyphDistance(), 0);
    glyph->SetGlyphTop(-3);  // any value, negatives included
    EXPECT_EQ(glyph->GlyphTop(), -3);
    EXPECT_EQ(glyph->invalidates, 3);
    glyph->SetGlyphTop(-3);  // unchanged: no repaint
    glyph->SetNumGlyphs(1);
    EXPECT_EQ(glyph->invalidates, 3);
}

// ---- QBitmapButton ----

constexpr TColor kCellColours[4] = {0x0000C0, 0x00C000, 0xC00000, 0x00C0C0};

struct QBitmapButtonTest : ::testing::Test {
    TTestForm form;
    QBitmapButton* button = nullptr;
    BlockTextEngine text;
    void SetUp() override {
        button = new QBitmapButton(&form);
        button->SetParent(&form);
        button->SetBounds(0, 0, 100, 40);
        LoadedTree(&form);
        // 64 x 16, four solid cells.
        TBitmap glyph(64, 16);
        for (int i = 0; i < 4; ++i) {
            glyph.Canvas().Brush.Color = kCellColours[i];
            glyph.Canvas().FillRect(Bounds(i * 16, 0, 16, 16));
        }
        button->SetGlyph(&glyph);
        button->SetCaption("Go");
    }
};

TEST_F(QBitmapButtonTest, GlyphPlacementAndTextRectangleByAlignment) {
    struct Case {
        QGlyphAlign align;
        bool stretch;
        TRect glyph;  // where cell 0 lands
        TRect text;   // the caption's rectangle
    };
    const Case cases[] = {
        {qalTop, false, Bounds(42, 2, 16, 16), Rect(0, 20, 100, 40)},     // under the top margin
        {qalLeft, false, Bounds(2, 12, 16, 16), Rect(20, 0, 100, 40)},    // caption from x 20
        {qalBottom, false, Bounds(42, 22, 16, 16), Rect(0, 0, 100, 20)},  // above the bottom
        {qalRight, false, Bounds(82, 12, 16, 16), Rect(0, 0, 80, 40)},    // caption left of it
        {qalCenter, false, Bounds(42, 11, 16, 16), Rect(0, 0, 100, 40)},  // centre, less GlyphTop
        {qalLeft, true, Bounds(0, 0, 100, 40), Rect(0, 2, 100, 40)},      // stretched: whole
    };
    for (const Case& c : cases) {
        button->SetGlyphAlign(c.align);
        button->SetStretch(c.stretch);
        text.drawn.clear();
        TBitmap shot = form.Snapshot();
        EXPECT_EQ(BoxOf(shot, Rect(0, 0, 100, 40), kCellColours[0]), c.glyph) << int(c.align);
        EXPECT_EQ(BoxOf(shot, Rect(0, 0, 100, 40), kCellColours[1]).IsEmpty(), true);
        ASSERT_EQ(text.drawn.size(), 1u);
        // "Go" is 12 x 10, centred in its rectangle.
        EXPECT_EQ(text.drawn[0].x, c.text.Left + (c.text.Width() - 12) / 2) << int(c.align);
        EXPECT_EQ(text.drawn[0].y, c.text.Top + (c.text.Height() - 10) / 2) << int(c.align);
        EXPECT_EQ(text.drawn[0].clip, c.text) << int(c.align);
    }
}

TEST_F(QBitmapButtonTest, CellsByStateAndGlyphCount) {
    struct Case {
        int numGlyphs;
        int state;  // 0 normal, 1 hot, 2 pressed, 3 inactive
        bool down;
        TRect box[4];  // where each cell colour shows (empty: not shown)
    };
    const TRect none{};
    const Case cases[] = {
        // Four cells, one shown by state, 16 x 16 centred at the top.
        {4, 0, false, {Bounds(42, 2, 16, 16), none, none, none}},
        {4, 1, false, {none, Bounds(42, 2, 16, 16), none, none}},
        {4, 2, false, {none, none, Bounds(42, 2, 16, 16), none}},
        {4, 3, false, {none, none, none, Bounds(42, 2, 16, 16)}},
        {4, 0, true, {none, none, Bounds(42, 2, 16, 16), none}},  // Down while normal
        // Three cells of 21: the disabled state falls back to cell 0.
        {3, 3, false, {Bounds(39, 2, 16, 16), Bounds(55, 2, 5, 16), none, none}},
        // Two: the whole bitmap, whatever the state.
        {2,
         1,
         false,
         {Bounds(18, 2, 16, 16), Bounds(34, 2, 16, 16), Bounds(50, 2, 16, 16),
          Bounds(66, 2, 16, 16)}},
    };
    for (const Case& c : cases) {
        button->SetActive(true);
        form.MouseInput(WM_MOUSEMOVE, 0, 250, 200);
        button->SetNumGlyphs(c.numGlyphs);
        button->SetDown(c.down);
        if (c.state >= 1) form.MouseInput(WM_MOUSEMOVE, 0, 5, 5);
        if (c.state == 2) form.MouseInput(WM_LBUTTONDOWN, ssLeft, 5, 5);
        if (c.state == 3) button->SetActive(false);
        TBitmap shot = form.Snapshot();
        for (int i = 0; i < 4; ++i) {
            TRect box = BoxOf(shot, Rect(0, 0, 100, 40), kCellColours[i]);
            if (c.box[i].IsEmpty()) {
                EXPECT_TRUE(box.IsEmpty()) << c.numGlyphs << " " << c.state << " cell " << i;
            } else {
                EXPECT_EQ(box, c.box[i]) << c.numGlyphs << " " << c.state << " cell " << i;
            }
        }
        if (c.state == 2) form.MouseInput(WM_LBUTTONUP, 0, 5, 5);
        button->SetDown(false);
    }
}

TEST_F(QBitmapButtonTest, EmptyGlyphUsesSkinCellsOrDrawsNothing) {
    TFont hilight;
    hilight.Color = clRed;
    button->SetHilightFont(&hilight);
    button->SetGlyph(nullptr);
    // Four glyphs, none given: the skin's own 75 x 22 cells, placed at the top.
    TBitmap shot = form.Snapshot();
    TBitmap* skin = SkinButtonBitmap();
    EXPECT_EQ(shot.Pixel(12 + 30, 2 + 15), skin->Pixel(30, 15));
    EXPECT_EQ(shot.Pixel(12 + 74, 2 + 21), skin->Pixel(74, 21));
    EXPECT_EQ(shot.Pixel(11, 10), kForm);
    // Hot: HilightFont for the caption whether or not UseHilight is set.
    form.MouseInput(WM_MOUSEMOVE, 0, 5, 5);
    text.drawn.clear();
    shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(12 + 30, 2 + 15), skin->Pixel(75 + 30, 15));
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].colour, clRed);
    // Two glyphs, none given: nothing at all, not even the caption.
    button->SetNumGlyphs(2);
    text.drawn.clear();
    shot = form.Snapshot();
    EXPECT_TRUE(text.drawn.empty());
    EXPECT_EQ(shot.Pixel(50, 20), kForm);
}

TEST_F(QBitmapButtonTest, TransparentKeysOnTheTopLeftPixel) {
    TBitmap glyph(16, 16);
    glyph.Canvas().Brush.Color = clFuchsia;
    glyph.Canvas().FillRect(Rect(0, 0, 16, 16));
    glyph.Canvas().Brush.Color = clLime;
    glyph.Canvas().FillRect(Rect(4, 4, 12, 12));
    button->SetGlyph(&glyph);
    button->SetNumGlyphs(1);
    button->SetCaption("");
    for (bool transparent : {false, true}) {
        button->SetTransparent(transparent);
        TBitmap shot = form.Snapshot();
        EXPECT_EQ(shot.Pixel(42 + 1, 2 + 1), transparent ? kForm : clFuchsia);
        EXPECT_EQ(shot.Pixel(42 + 6, 2 + 6), clLime);
    }
}

// ---- QCheckBox and QRadioBox ----

TEST(QCheckBoxTest, CellByStateAndCheckedAndTheCaptionBesideIt) {
    BlockTextEngine text;
    TTestForm form;
    auto* box = new QCheckBox(&form);
    box->SetParent(&form);
    box->SetBounds(10, 10, 80, 21);
    box->SetCaption("Seed");
    box->ModalResult = qmrOk;
    LoadedTree(&form);
    TBitmap* cells = CheckBoxBitmap();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->Width(), 13);
    EXPECT_EQ(cells->Height(), 156);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    struct Case {
        bool checked;
        int state;  // 0 normal, 1 hot, 3 inactive
        int cell;
    };
    const Case cases[] = {
        {false, 0, 0}, {false, 1, 1}, {false, 3, 3},  // unchecked cells 0..3
        {true, 0, 4},  {true, 1, 5},  {true, 3, 7},   // checked cells 4..7
    };
    for (const Case& c : cases) {
        box->SetActive(true);
        form.MouseInput(WM_MOUSEMOVE, 0, 250, 200);
        box->SetChecked(c.checked);
        if (c.state == 1) form.MouseInput(WM_MOUSEMOVE, 0, 12, 12);
        if (c.state == 3) box->SetActive(false);
        text.drawn.clear();
        TBitmap shot = form.Snapshot();
        // The 13 x 13 cell at (0, (21 - 13) / 2) of the box, opaque.
        bool same = true;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x)
                same &= shot.Pixel(10 + x, 10 + 4 + y) == cells->Pixel(x, c.cell * 13 + y);
        EXPECT_TRUE(same) << c.checked << " " << c.state;
        ASSERT_EQ(text.drawn.size(), 1u);
        EXPECT_EQ(text.drawn[0].x, 10 + 13 + 2);  // cell + CaptionIndent, left aligned
        EXPECT_EQ(text.drawn[0].y, 10 + (21 - 10) / 2);
    }
    // A click flips it and fires OnClick; the modal result is not applied.
    box->SetActive(true);
    box->SetChecked(false);
    form.MouseInput(WM_LBUTTONDOWN, ssLeft, 12, 12);
    form.MouseInput(WM_LBUTTONUP, 0, 12, 12);
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(form.ModalResult(), mrNone);
    box->SetActive(false);
    box->Click();
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
    // Transparent: the see-through corner shows the form.
    box->SetTransparent(true);
    TBitmap shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(10, 14), kForm);
    EXPECT_EQ(cells->Pixel(0, 0), kCheckKey);
}

struct QRadioBoxTest : ::testing::Test {
    // A radio class of its own name: neither unchecked by the group nor counted in it.
    class QRadioBoxEx : public QRadioBox {
      public:
        using QRadioBox::QRadioBox;
        const char* ClassName() const override { return "QRadioBoxEx"; }
    };
    TTestForm form;
    TPanel* group = nullptr;
    TPanel* other = nullptr;
    Counting<QRadioBox>* r1 = nullptr;
    Counting<QRadioBox>* r2 = nullptr;
    // r1, r2, ex (QRadioBoxEx), check (QCheckBox) in one panel, elsewhere in another.
    QCheckBox* boxes[5] = {};
    std::string log;
    template <class T>
    T* Make(TWinControl* parent, int top, const char* name) {
        auto* c = new T(&form);
        c->Name = name;
        c->SetParent(parent);
        c->SetBounds(5, top, 80, 14);
        c->OnClick = [this, name](TObject*) { log += std::string(name) + " "; };
        return c;
    }
    void SetUp() override {
        group = new TPanel(&form);
        group->SetParent(&form);
        group->SetBounds(0, 0, 100, 100);
        other = new TPanel(&form);
        other->SetParent(&form);
        other->SetBounds(100, 0, 100, 100);
        boxes[0] = r1 = Make<Counting<QRadioBox>>(group, 5, "r1");
        boxes[1] = r2 = Make<Counting<QRadioBox>>(group, 25, "r2");
        boxes[2] = Make<QRadioBoxEx>(group, 45, "ex");
        boxes[3] = Make<QCheckBox>(group, 65, "check");
        boxes[4] = Make<QRadioBox>(other, 5, "elsewhere");
        LoadedTree(&form);
    }
    std::string Picture() const {
        std::string s;
        for (const QCheckBox* c : boxes) s += c->Checked() ? '1' : '0';
        return s;
    }
};

TEST_F(QRadioBoxTest, CheckingUnchecksOnlySiblingsNamedExactlyQRadioBox) {
    struct Step {
        int box;
        bool value;
        const char* picture;  // r1 r2 ex check elsewhere
    };
    const Step steps[] = {
        {2, true, "00100"},   // the derived class checks alone
        {3, true, "00110"},   // a check box is no radio
        {4, true, "00111"},   // another parent
        {0, true, "10111"},   // r1: its group has no other plain QRadioBox checked
        {1, true, "01111"},   // r2 clears r1 only
        {1, false, "00111"},  // unchecking clears nothing else
    };
    for (const Step& s : steps) {
        boxes[s.box]->SetChecked(s.value);
        EXPECT_EQ(Picture(), s.picture) << s.box << " " << s.value;
    }
    EXPECT_EQ(log, "");  // no events from any of it
}

TEST_F(QRadioBoxTest, ClicksAndRepaints) {
    // Clicking r1: checked, r2 cleared directly and repainted, OnClick fired.
    r2->SetChecked(true);
    r1->invalidates = r2->invalidates = 0;
    group->MouseInput(WM_LBUTTONDOWN, ssLeft, 10, 10);
    group->MouseInput(WM_LBUTTONUP, 0, 10, 10);
    EXPECT_EQ(Picture(), "10000");
    EXPECT_EQ(log, "r1 ");
    EXPECT_GE(r2->invalidates, 1);
    // Clicking the checked r1 again: stays checked, still fires.
    r1->Click();
    EXPECT_TRUE(r1->Checked());
    EXPECT_EQ(log, "r1 r1 ");
    // The current value changes nothing.
    r1->invalidates = 0;
    r1->SetChecked(true);
    EXPECT_EQ(r1->invalidates, 0);
    // Inactive: nothing.
    r2->SetActive(false);
    r2->Click();
    EXPECT_EQ(Picture(), "10000");
    EXPECT_EQ(log, "r1 r1 ");
}

TEST_F(QRadioBoxTest, PaintsFromTheSharedEightImageList) {
    TImageList* list = RadioBoxImages();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 8);
    EXPECT_EQ(list->Width, 13);
    EXPECT_EQ(list->Height, 13);
    r1->SetChecked(true);
    TBitmap shot = form.Snapshot();
    // r1 checked, normal (image 4): the mark in the middle; the corner is masked, so the
    // panel shows through.
    EXPECT_EQ(shot.Pixel(5 + 6, 5 + 6), kCheckMark);
    EXPECT_EQ(shot.Pixel(5, 5), ColorToRGB(group->Color()));
    EXPECT_EQ(shot.Pixel(5 + 6, 25 + 6), kCheckFaces[0]);  // r2 unchecked normal: the face
}

TEST(BitmapToImageListTest, CutsCellsAndRejectsUnusableInput) {
    TBitmap strip(30, 7);
    for (int i = 0; i < 3; ++i) {
        strip.Canvas().Brush.Color = kCellColours[i];
        strip.Canvas().FillRect(Bounds(i * 10, 0, 10, 7));
    }
    TImageList list(nullptr);
    struct Case {
        const TBitmap* source;
        TImageList* list;
        int count;
        bool horizontal;
        bool ok;
    };
    TBitmap empty;
    const Case cases[] = {
        {nullptr, &list, 3, true, false},   // no source
        {&empty, &list, 3, true, false},    // empty source
        {&strip, nullptr, 3, true, false},  // no list
        {&strip, &list, 0, true, false},    // no cells
        {&strip, &list, 31, true, false},   // cells narrower than a pixel
        {&strip, &list, 8, false, false},   // stacked: 7 / 8 rows is below 1
        {&strip, &list, 3, true, true},     // three 10 x 7 cells
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitmapToImageList(c.source, c.list, c.count, c.horizontal), c.ok) << c.count;
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Width, 10);
    EXPECT_EQ(list.Height, 7);
    EXPECT_EQ(list.BkColor, kCellColours[0]);  // keyed on the strip's top-left pixel
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Image(i)->Pixel(9, 6), kCellColours[i]);
}

}  // namespace
