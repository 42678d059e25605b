// Under Xvfb: a window holding each skinned button, the animated button and three gauges, shown
// by the real toolkit, read back from the screen, saved as a PNG in the build folder and checked
// at a few points. (The wx backend is started by the suite's environment.)
#include <gtest/gtest.h>

#include "components/Qskinbutton.h"
#include "platform/wx/uiwx.h"
#include "tests/components/screenshot.h"

namespace {

using screentest::WaitForScreen;

// The form's colour, checked where no control paints and where controls leave their parent
// showing.
constexpr TColor kWindow = 0x446688;
// One colour per 16-pixel cell of the glyph strip, so a probed colour tells which cell was drawn.
constexpr TColor kGlyphCells[4] = {0x0000C0, 0x00C000, 0xC00000, 0x00C0C0};
// The three animation frames; with the manager never activated, the button is expected to show
// frame 0.
constexpr TColor kFrames[3] = {0x2080E0, 0x20E080, 0xE08020};

class TfrmButtons : public TForm {
  public:
    TfrmButtons() : TForm(nullptr) {
        Name = "frmButtons";
        SetCaption("Skinned controls");
        SetBounds(0, 0, 420, 240);
        SetColor(kWindow);
        sbOk = Place(new QSkinButton(this), "sbOk", 10, 10, 75, 22);
        sbOk->SetCaption("OK");
        sbDown = Place(new QSkinButton(this), "sbDown", 10, 40, 150, 44);
        sbDown->SetDown(true);
        bbGlyph = Place(new QBitmapButton(this), "bbGlyph", 170, 10, 100, 40);
        // 64 by 16 pixels is four 16 by 16 cells side by side, each cell filled with its
        // kGlyphCells colour.
        TBitmap glyph(64, 16);
        for (int i = 0; i < 4; ++i) {
            glyph.Canvas().Brush.Color = kGlyphCells[i];
            glyph.Canvas().FillRect(Bounds(i * 16, 0, 16, 16));
        }
        bbGlyph->SetGlyph(&glyph);
        bbGlyph->SetGlyphAlign(qalLeft);
        bbGlyph->SetCaption("Glyph");
        cbSeed = Place(new QCheckBox(this), "cbSeed", 10, 100, 100, 17);
        cbSeed->SetCaption("Seed");
        cbSeed->SetChecked(true);
        rbOne = Place(new QRadioBox(this), "rbOne", 10, 125, 100, 14);
        rbOne->SetCaption("One");
        rbTwo = Place(new QRadioBox(this), "rbTwo", 10, 145, 100, 14);
        rbTwo->SetCaption("Two");
        // rbOne is checked after both boxes exist, so the probes can expect rbTwo to be unchecked.
        rbOne->SetChecked(true);
        ilSpin = new TImageList(this);
        ilSpin->Width = ilSpin->Height = 20;
        for (TColor c : kFrames) {
            TBitmap frame(20, 20);
            frame.Canvas().Brush.Color = c;
            frame.Canvas().FillRect(Rect(0, 0, 20, 20));
            ilSpin->Add(frame);
        }
        amSpin = new QAnimateManager(this);  // never activated: the picture stays still
        abSpin = Place(new QAnimatedButton(this), "abSpin", 170, 60, 20, 20);
        abSpin->SetImages(ilSpin);
        abSpin->SetManager(amSpin);
        gBar = Place(new TCGauge(this), "gBar", 200, 100, 100, 30);
        gBar->SetForeColor(clNavy);
        gBar->SetProgress(50);
        gPie = Place(new TCGauge(this), "gPie", 310, 10, 100, 100);
        gPie->SetKind(gkPie);
        gPie->SetForeColor(clMaroon);
        gPie->SetBackColor(clYellow);
        gPie->SetProgress(25);
        gNeedle = Place(new TCGauge(this), "gNeedle", 310, 120, 100, 100);
        gNeedle->SetKind(gkNeedle);
        gNeedle->SetForeColor(clRed);
        gNeedle->SetProgress(75);
        // Called only after every child has been placed and set up.
        FinishCreate();
    }
    const char* ClassName() const override { return "TfrmButtons"; }
    QSkinButton* sbOk;
    QSkinButton* sbDown;
    QBitmapButton* bbGlyph;
    QCheckBox* cbSeed;
    QRadioBox* rbOne;
    QRadioBox* rbTwo;
    TImageList* ilSpin;
    QAnimateManager* amSpin;
    QAnimatedButton* abSpin;
    TCGauge* gBar;
    TCGauge* gPie;
    TCGauge* gNeedle;

  private:
    // Names, parents and places a control, and returns it with its own type so the caller can keep
    // configuring it.
    template <class T>
    T* Place(T* c, const char* name, int l, int t, int w, int h) {
        c->Name = name;
        c->SetParent(this);
        c->SetBounds(l, t, w, h);
        return c;
    }
};

TEST(QSkinButtonsOnScreen, EachControlShowsItsArtwork) {
    TfrmButtons form;
    form.Show();
    // The point (400, 230) lies outside every control, so seeing the window colour there means the
    // form has been mapped and painted.
    TBitmap shot = WaitForScreen(&form, 400, 230, kWindow);
    ASSERT_EQ(shot.Width(), 420);
    ASSERT_EQ(shot.Height(), 240);
    // The PNG is saved before any probe is checked.
    const std::string png = std::string(Q_BUILD_DIR) + "/skinbuttons_screenshot.png";
    ASSERT_TRUE(shot.SaveToPng(png)) << png;

    // Each probe point is written as the control's left and top plus an offset inside the control.
    const screentest::Probe probes[] = {
        {400, 230, kWindow, "window background"},
        {10 + 5, 10 + 18, kSkinFills[qbsNormal], "sbOk: normal cell"},
        {10 + 4, 40 + 40, kSkinFills[qbsDown], "sbDown: Down shows the down cell, doubled"},
        {170 + 2 + 3, 10 + 12 + 3, kGlyphCells[0], "bbGlyph: cell 0 at the left"},
        {170 + 2 + 16 + 1, 10 + 12 + 3, kWindow, "bbGlyph: nothing between glyph and text"},
        {10 + 6, 125 + 6, kCheckMark, "rbOne: checked"},
        {10 + 6, 145 + 6, kCheckFaces[0], "rbTwo: unchecked by rbOne"},
        {10, 125, kWindow, "rbOne: masked corner"},
        {170 + 10, 60 + 10, kFrames[0], "abSpin: managed, first frame"},
        {200 + 10, 100 + 3, clNavy, "gBar: filled half"},
        {200 + 80, 100 + 3, clWhite, "gBar: empty half"},
        {200, 100 + 15, clBlack, "gBar: frame"},
        {310 + 75, 10 + 25, clMaroon, "gPie: upper right quarter"},
        {310 + 25, 10 + 75, clYellow, "gPie: rest of the dial"},
        {310 + 3, 10 + 3, kWindow, "gPie: corner shows the parent"},
        {310 + 20, 120 + 60, clWhite, "gNeedle: dial face"},
    };
    screentest::ExpectProbes(shot, probes);
    // The check box cell, pixel for pixel (checked, normal: cell 4).
    TBitmap* cells = CheckBoxBitmap();
    ASSERT_NE(cells, nullptr);
    int differing = 0;
    // The box is compared at (10, 102): cbSeed is 17 pixels high, and (17 - 13) / 2 = 2 places the
    // cell 2 rows below its top.
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x)
            differing += shot.Pixel(10 + x, 100 + 2 + y) != cells->Pixel(x, 4 * 13 + y);
    EXPECT_EQ(differing, 0);

    // The screen shows exactly what the layer painted off screen.
    EXPECT_EQ(0, screentest::DifferFromOffscreen(&form, shot, 420, 240));

    // The real pointer over sbOk: the hot cell.
    ASSERT_TRUE(SimulateMouse(&form, 10 + 30, 10 + 10, false));
    // Waits at the same point that showed the normal cell until the hot fill appears.
    shot = WaitForScreen(&form, 10 + 5, 10 + 18, kSkinFills[qbsHot]);
    EXPECT_EQ(form.sbOk->State(), qbsHot);
    EXPECT_EQ(shot.Pixel(10 + 5, 10 + 18), kSkinFills[qbsHot]);
}

}  // namespace
