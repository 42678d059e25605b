#include "components/qgauge.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/components/blocktext.h"
#include "tests/components/testform.h"

namespace {

constexpr TColor kForm = 0x336699;

class CountingGauge : public TCGauge {
  public:
    using TCGauge::TCGauge;
    void Invalidate() override {
        ++invalidates;
        TCGauge::Invalidate();
    }
    int invalidates = 0;
};

struct TCGaugeTest : ::testing::Test {
    TTestForm form;
    CountingGauge* gauge = nullptr;
    void SetUp() override {
        gauge = new CountingGauge(&form);
        gauge->SetParent(&form);
        LoadedTree(&form);
        gauge->invalidates = 0;
    }
};

// The first and last index along a row (or a column) showing `colour`, as "first-last", or
// "none"; "gap" when the run is broken.
std::string RunOf(const TBitmap& shot, bool row, int at, int length, TColor colour) {
    int first = -1, last = -1;
    for (int i = 0; i < length; ++i) {
        TColor c = row ? shot.Pixel(i, at) : shot.Pixel(at, i);
        if (c != colour) continue;
        if (first < 0) first = i;
        if (last >= 0 && last != i - 1) return "gap";
        last = i;
    }
    return first < 0 ? "none" : std::to_string(first) + "-" + std::to_string(last);
}

TEST_F(TCGaugeTest, DefaultsAndTheWholeBitmap) {
    EXPECT_EQ(gauge->BoundsRect(), Bounds(0, 0, 100, 100));
    EXPECT_EQ(gauge->Kind(), gkHorizontalBar);
    EXPECT_EQ(gauge->BorderStyle(), bsSingle);
    EXPECT_EQ(gauge->MaxValue(), 100);
    TBltBitmap like;
    TBitmap tmpl(7, 3);
    like.FillLike(tmpl);
    EXPECT_EQ(like.Width(), 7);
    EXPECT_EQ(like.Height(), 3);
    EXPECT_EQ(like.Pixel(6, 2), ColorToRGB(clWindowFrame));
}

TEST_F(TCGaugeTest, BarFillExtents) {
    gauge->SetShowText(false);
    gauge->SetForeColor(clRed);
    struct Case {
        TCGaugeKind kind;
        TFormBorderStyle border;
        int percent;
        const char* fill;  // along row 50 (horizontal) or column 50 (vertical)
        const char* back;
    };
    const Case cases[] = {
        {gkHorizontalBar, bsSingle, 50, "1-48", "49-98"},  // W 99, fill 49: right edge 49
        {gkHorizontalBar, bsSingle, 100, "1-98", "none"},  // the whole paint rectangle
        {gkHorizontalBar, bsSingle, 0, "none", "1-98"},    // nothing filled
        {gkHorizontalBar, bsSingle, 2, "none", "1-98"},    // fill 1: right edge on the left one
        {gkHorizontalBar, bsSingle, 3, "1-1", "2-98"},     // fill 2: one column
        {gkHorizontalBar, bsNone, 50, "0-49", "50-99"},    // W 101, fill 50, up to the edge
        {gkVerticalBar, bsSingle, 100, "1-98", "none"},    // 98 rows from the top edge down
        {gkVerticalBar, bsSingle, 50, "50-98", "1-49"},    // fill 49 from the bottom
        {gkVerticalBar, bsNone, 50, "51-99", "0-50"},      // H 101, fill 50
    };
    for (const Case& c : cases) {
        gauge->SetKind(c.kind);
        gauge->SetBorderStyle(c.border);
        gauge->SetProgress(c.percent);
        TBitmap shot = form.Snapshot();
        bool row = c.kind == gkHorizontalBar;
        EXPECT_EQ(RunOf(shot, row, 50, 100, clRed), c.fill) << c.kind << c.border << c.percent;
        EXPECT_EQ(RunOf(shot, row, 50, 100, clWhite), c.back) << c.kind << c.border << c.percent;
        if (c.border == bsSingle) {
            // The 1-pixel frame stays black on every side.
            EXPECT_EQ(RunOf(shot, row, 50, 100, clBlack), "gap");
            EXPECT_EQ(shot.Pixel(0, 50), clBlack);
            EXPECT_EQ(shot.Pixel(99, 50), clBlack);
            EXPECT_EQ(shot.Pixel(50, 0), clBlack);
            EXPECT_EQ(shot.Pixel(50, 99), clBlack);
        }
    }
}

TEST_F(TCGaugeTest, PercentTextIsWrittenInInvertedColours) {
    BlockTextEngine text;
    // The defaults: a white field in a black frame, "0%" centred in black.
    TBitmap shot = form.Snapshot();
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].text, "0%");
    EXPECT_EQ(text.drawn[0].x, (99 - 12) / 2);
    EXPECT_EQ(text.drawn[0].y, (99 - 10) / 2);
    EXPECT_EQ(text.drawn[0].clip, Rect(1, 1, 99, 99));
    EXPECT_EQ(RunOf(shot, true, 48, 100, clBlack), "gap");
    EXPECT_EQ(shot.Pixel(43, 48), clBlack);
    EXPECT_EQ(shot.Pixel(54, 48), clBlack);
    EXPECT_EQ(shot.Pixel(42, 48), clWhite);
    EXPECT_EQ(shot.Pixel(55, 48), clWhite);
    // "50%" (cells 40..57) over a red bar (1..48): red becomes its inverse, white black.
    gauge->SetForeColor(clRed);
    gauge->SetProgress(50);
    text.drawn.clear();
    shot = form.Snapshot();
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].text, "50%");
    EXPECT_EQ(text.drawn[0].colour, clWhite);  // drawn white on black, then combined by XOR
    struct Probe {
        int x;
        TColor colour;
    };
    const Probe probes[] = {
        {39, clRed},            // bar left of the text
        {40, clRed ^ clWhite},  // letter over the bar
        {48, clRed ^ clWhite},  // the bar's last column
        {49, clBlack},          // letter over the white field
        {57, clBlack},          // the text's last column
        {58, clWhite},          // field right of the text
    };
    for (const Probe& p : probes) EXPECT_EQ(shot.Pixel(p.x, 48), p.colour) << p.x;
    // No text when ShowText is off.
    gauge->SetShowText(false);
    text.drawn.clear();
    shot = form.Snapshot();
    EXPECT_TRUE(text.drawn.empty());
    EXPECT_EQ(shot.Pixel(52, 48), clWhite);
}

TEST_F(TCGaugeTest, KindsDrawTheirShapes) {
    gauge->SetShowText(false);
    gauge->SetForeColor(clRed);
    gauge->SetBackColor(clYellow);
    struct Probe {
        int x, y;
        TColor colour;
    };
    struct Case {
        TCGaugeKind kind;
        int percent;
        Probe probes[5];
    };
    const TColor face = kForm;  // the pie and needle stand on the parent's colour
    const Case cases[] = {
        // The plain field: BackColor everywhere inside the frame, whatever the value.
        {gkText,
         50,
         {{2, 2, clYellow},
          {97, 97, clYellow},
          {50, 50, clYellow},
          {0, 0, clBlack},
          {99, 99, clBlack}}},
        // Pie: the slice grows clockwise from the top; the corners show the face.
        {gkPie,
         25,
         {{75, 25, clRed},
          {25, 25, clYellow},
          {75, 75, clYellow},
          {25, 75, clYellow},
          {3, 3, face}}},
        {gkPie,
         50,
         {{75, 25, clRed}, {75, 75, clRed}, {25, 75, clYellow}, {25, 25, clYellow}, {96, 3, face}}},
        {gkPie,
         0,
         {{75, 25, clYellow},
          {75, 75, clYellow},
          {25, 75, clYellow},
          {50, 50, clYellow},
          {0, 0, clBlack}}},
        // Needle: the dial's face is the upper half ellipse; at 50 % the needle stands up.
        {gkNeedle,
         50,
         {{50, 60, clRed}, {20, 60, clYellow}, {80, 60, clYellow}, {3, 3, face}, {0, 0, clBlack}}},
        {gkNeedle,
         0,
         {{50, 60, clYellow},
          {49, 60, clYellow},
          {20, 60, clYellow},
          {3, 3, face},
          {0, 0, clBlack}}},
    };
    for (const Case& c : cases) {
        gauge->SetKind(c.kind);
        gauge->SetProgress(c.percent);
        TBitmap shot = form.Snapshot();
        for (const Probe& p : c.probes)
            EXPECT_EQ(shot.Pixel(p.x, p.y), p.colour)
                << c.kind << " " << c.percent << " at " << p.x << "," << p.y;
    }
    // Without ParentColor the control's own colour is the face.
    gauge->ParentColor = false;
    gauge->SetColor(clLime);
    EXPECT_EQ(form.Snapshot().Pixel(3, 3), clLime);
}

TEST_F(TCGaugeTest, NeedleAndPieWithoutBorderReachTheEdges) {
    gauge->SetShowText(false);
    gauge->SetForeColor(clRed);
    gauge->SetBorderStyle(bsNone);
    gauge->SetKind(gkPie);
    gauge->SetProgress(50);
    TBitmap shot = form.Snapshot();
    // The ellipse is the whole 100 x 100: its outline touches the edges at the middle.
    EXPECT_EQ(shot.Pixel(50, 0), clRed);
    EXPECT_EQ(shot.Pixel(0, 50), clRed);
    EXPECT_EQ(shot.Pixel(0, 0), kForm);
}

TEST_F(TCGaugeTest, RepaintsOnlyWhenTheWholePercentChanges) {
    gauge->SetMaxValue(200);
    gauge->invalidates = 0;
    struct Step {
        int progress;
        int percent;
        int invalidates;
    };
    const Step steps[] = {
        {1, 0, 0},      // 0.5 %: still 0
        {2, 1, 1},      // 1 %
        {3, 1, 1},      // 1.5 %: same whole percent
        {3, 1, 1},      // the same value
        {-7, 0, 2},     // clamped to the minimum: 0 %
        {999, 100, 3},  // clamped to the maximum
    };
    for (const Step& s : steps) {
        gauge->SetProgress(s.progress);
        EXPECT_EQ(gauge->GetPercent(), s.percent) << s.progress;
        EXPECT_EQ(gauge->invalidates, s.invalidates) << s.progress;
    }
    // A sweep through the whole range repaints once a percent.
    gauge->SetProgress(0);
    gauge->invalidates = 0;
    for (int v = 0; v <= 200; ++v) gauge->SetProgress(v);
    EXPECT_EQ(gauge->invalidates, 100);
}

TEST_F(TCGaugeTest, RangeSettersKeepProgressInside) {
    gauge->SetProgress(50);
    enum Op { Min, Max, Progress };
    struct Step {
        Op op;
        int value;
        int min, max, progress;
        bool repaint;
    };
    const Step steps[] = {
        {Max, 0, 0, 100, 50, false},       // 0 is never a maximum
        {Max, -5, 0, 100, 50, false},      // below the minimum
        {Min, 150, 0, 100, 50, false},     // above the maximum
        {Min, 0, 0, 100, 50, false},       // the same minimum
        {Max, 100, 0, 100, 50, true},      // the same maximum is stored and repainted
        {Max, 40, 0, 40, 40, true},        // lowering the maximum lowers Progress
        {Min, 40, 40, 40, 40, true},       // a zero range
        {Progress, 7, 40, 40, 40, false},  // clamped to the only value
        {Min, -100, -100, 40, 40, true},   // widening leaves Progress
        {Progress, -200, -100, 40, -100, true},
    };
    for (const Step& s : steps) {
        gauge->invalidates = 0;
        if (s.op == Min) gauge->SetMinValue(s.value);
        if (s.op == Max) gauge->SetMaxValue(s.value);
        if (s.op == Progress) gauge->SetProgress(s.value);
        EXPECT_EQ(gauge->MinValue(), s.min) << s.op << " " << s.value;
        EXPECT_EQ(gauge->MaxValue(), s.max) << s.op << " " << s.value;
        EXPECT_EQ(gauge->Progress(), s.progress) << s.op << " " << s.value;
        EXPECT_EQ(gauge->invalidates > 0, s.repaint) << s.op << " " << s.value;
    }
    // A zero range is 0 % without dividing.
    gauge->SetMinValue(40);
    gauge->SetMaxValue(40);
    EXPECT_EQ(gauge->GetPercent(), 0);
}

TEST(TCGaugePercent, PercentOfAndScaleByPercent) {
    struct Case {
        int64_t a, b;
        int32_t percent;
    };
    const Case cases[] = {
        {0, 0, 0},                          // zero range
        {1, 200, 0},                        // floor of 0.5
        {2, 200, 1},                        // 1
        {-1, 100, -1},                      // floor goes down, not toward zero
        {4294967295LL, 4294967295LL, 100},  // the whole 32-bit span does not wrap
        {2147483648LL, 4294967295LL, 50},   // half way through it
    };
    for (const Case& c : cases) EXPECT_EQ(PercentOf(c.a, c.b), c.percent) << c.a << "/" << c.b;
    EXPECT_EQ(ScaleByPercent(50, 99), 49);
    EXPECT_EQ(ScaleByPercent(100, 99), 99);
    EXPECT_EQ(ScaleByPercent(33, 10), 3);

    TTestForm form;
    auto* gauge = new TCGauge(&form);
    gauge->SetMaxValue(INT_MAX);
    gauge->SetMinValue(INT_MIN);
    gauge->SetProgress(INT_MAX);
    EXPECT_EQ(gauge->GetPercent(), 100);
    gauge->SetProgress(0);
    EXPECT_EQ(gauge->GetPercent(), 50);
}

}  // namespace
