#include "platform/ui/uistatusbar.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/uiforms.h"
#include "tests/components/blocktext.h"

namespace {

// A form with a status bar of the given panel widths across its bottom.
struct StatusFixture {
    TForm form{nullptr};
    TStatusBar* bar;
    explicit StatusFixture(std::initializer_list<int> widths, int formWidth = 600) {
        form.SetBounds(0, 0, formWidth, 200);
        bar = new TStatusBar(&form);
        bar->SetParent(&form);
        for (int w : widths) bar->Panels.Add()->SetWidth(w);
    }
    TBitmap Paint() {
        TBitmap b(bar->Width(), bar->Height());
        bar->PaintTo(b, TPoint{0, 0});
        return b;
    }
};

TEST(UiStatusBarTest, PanelsLieSideBySideAndTheLastReachesTheEdge) {
    StatusFixture f({300, 148, 100, 75, 75, 350}, 1000);
    EXPECT_EQ(f.bar->BoundsRect(), Rect(0, 181, 1000, 200));  // 19 high, at the bottom
    struct Case {
        int index;
        TRect rect;
    };
    const Case cases[] = {
        {0, Rect(0, 2, 300, 19)},    // from the left edge
        {1, Rect(302, 2, 450, 19)},  // a gap between panels
        {2, Rect(452, 2, 552, 19)},
        {5, Rect(708, 2, 1000, 19)},  // the last one stretches to the right edge
        {6, TRect{}},                 // no such panel
        {-1, TRect{}},
    };
    for (const Case& c : cases) EXPECT_EQ(f.bar->PanelRect(c.index), c.rect) << c.index;
    // The window's resize handler widens the first panel; the others follow it.
    f.bar->OnResize = [&](TObject*) {
        if (f.bar->Width() > 750) f.bar->Panels[0]->SetWidth(f.bar->Width() - 750);
    };
    f.form.SetBounds(0, 0, 1100, 200);
    EXPECT_EQ(f.bar->Panels[0]->Width(), 350);
    EXPECT_EQ(f.bar->PanelRect(1).Left, 352);
    f.form.SetBounds(0, 0, 700, 200);  // narrower than 750: the panel keeps its width
    EXPECT_EQ(f.bar->Panels[0]->Width(), 350);

    f.bar->Panels.Delete(0);
    EXPECT_EQ(f.bar->Panels.Count(), 5);
    EXPECT_EQ(f.bar->Panels[0]->Width(), 148);
    EXPECT_EQ(f.bar->Panels[4]->Index(), 4);
    EXPECT_EQ(f.bar->Panels[5], nullptr);
}

TEST(UiStatusBarTest, TextPanelsAlignTheirTexts) {
    BlockTextEngine text;  // 6 x 10 pixels a character
    StatusFixture f({100, 100, 60});
    struct Case {
        const char* text;
        TAlignment alignment;
        int x;  // where the text starts
    };
    // Panels 0..2 lie at 0-100, 102-202 and 204-600; texts keep 3 pixels from the bevels.
    const Case cases[] = {
        {"ab", taLeftJustify, 3},
        {"abcd", taCenter, 105 + (94 - 24) / 2},
        {"xy", taRightJustify, 597 - 12},
    };
    for (int i = 0; i < 3; ++i) {
        f.bar->Panels[i]->SetText(cases[i].text);
        f.bar->Panels[i]->SetAlignment(cases[i].alignment);
    }
    f.Paint();
    ASSERT_EQ(text.drawn.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text.drawn[size_t(i)].text, cases[i].text);
        EXPECT_EQ(text.drawn[size_t(i)].x, cases[i].x) << cases[i].text;
        EXPECT_EQ(text.drawn[size_t(i)].y, 3 + (15 - 10) / 2) << cases[i].text;  // centred
    }
}

TEST(UiStatusBarTest, OwnerDrawnPanelIsPaintedThroughTheBarsCanvas) {
    BlockTextEngine text;
    StatusFixture f({100, 100, 60, 200});
    f.bar->SetColor(clYellow);
    f.bar->Panels[0]->SetText("left");
    f.bar->Panels[2]->SetStyle(psOwnerDraw);
    int percent = 50;
    std::string calls;
    TRect drawnRect;
    // The client's progress gauge: black up to the percent, white beyond it; nothing when 0.
    f.bar->OnDrawPanel = [&](TStatusBar* sb, TStatusPanel* panel, const TRect& r) {
        calls += std::to_string(panel->Index()) + " ";
        drawnRect = r;
        TCanvas& c = sb->Canvas();
        if (percent <= 0) {
            c.FillRect(r);  // the canvas's current brush: the bar's colour
            return;
        }
        c.Brush.Color = clRed;
        c.FillRect(Rect(0, 0, 1000, 1000));  // clipped to the panel
        int split = r.Left + r.Width() * percent / 100;
        c.Brush.Color = clBlack;
        c.FillRect(Rect(r.Left, r.Top, split, r.Bottom));
        c.Brush.Color = clWhite;
        c.FillRect(Rect(split, r.Top, r.Right, r.Bottom));
        c.Font.Color = clBlue;
        c.TextOut(split - 3, r.Top, "%");  // the bar's font, drawn through the same canvas
    };
    TBitmap b = f.Paint();
    EXPECT_EQ(calls, "2 ");  // only the owner-drawn panel
    EXPECT_EQ(drawnRect, Rect(205, 3, 263, 18));
    struct Probe {
        int x, y;
        TColor colour;
        const char* what;
    };
    const Probe probes[] = {
        {206, 16, clBlack, "left of the split"},
        {262, 16, clWhite, "right of the split"},
        {204, 10, ColorToRGB(clBtnShadow), "the bevel left of the panel is not drawn over"},
        {263, 10, clWhite, "nor the one right of it"},
        {203, 10, clYellow, "the gap before the panel"},
        {264, 10, clYellow, "the gap after it"},
        {231, 5, clBlue, "the text"},
    };
    for (const Probe& p : probes) EXPECT_EQ(b.Pixel(p.x, p.y), p.colour) << p.what;
    EXPECT_EQ(text.drawn.size(), 2u);  // the text panel's caption and the gauge's

    percent = 0;
    b = f.Paint();
    EXPECT_EQ(b.Pixel(230, 10), clYellow);
}

}  // namespace
