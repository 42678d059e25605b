#include "components/qwavebar.h"

#include <gtest/gtest.h>

#include "tests/components/testform.h"

namespace {

class CountingWaveBar : public QWaveBar {
  public:
    using QWaveBar::QWaveBar;
    void Invalidate() override {
        ++invalidates;
        QWaveBar::Invalidate();
    }
    int invalidates = 0;
};

struct QWaveBarTest : ::testing::Test {
    TTestForm form;
    CountingWaveBar* bar = nullptr;
    void Make(int w, int h, int blockSpace) {
        bar = new CountingWaveBar(&form);
        bar->SetParent(&form);
        bar->BlockSpace = blockSpace;
        bar->SetBounds(0, 0, w, h);
        LoadedTree(&form);
    }
};

TEST(QWaveBarCapacity, MaximumSamplesFromTheWidth) {
    struct Case {
        int width, blockSpace, max;
    };
    const Case cases[] = {
        {153, 2, 52},  // 153 / 3 + 1 = 52, even
        {100, 1, 52},  // 100 / 2 + 1 = 51, odd: one more
        {10, 0, 12},   // step 1: 11, made even
        {0, 1, 2},     // no width still keeps a pair
        {7, -1, 8},    // a negative space counts as step 1
    };
    for (const Case& c : cases) {
        TTestForm form;
        auto* bar = new QWaveBar(&form);
        bar->BlockSpace = c.blockSpace;
        bar->SetBounds(0, 0, c.width, 20);
        LoadedTree(&form);
        EXPECT_EQ(bar->MaxSamples(), c.max) << c.width << " " << c.blockSpace;
    }
}

TEST_F(QWaveBarTest, MoreSamplesThanFitDropTheOldestAndDrawFromTheLeftEdge) {
    Make(153, 40, 2);
    for (int pair = 0; pair < 60; ++pair) {
        bar->AddValue(pair % 11);
        bar->AddValue(10 - pair % 11);
    }
    ASSERT_EQ(bar->Samples().size(), 104u);  // 52 pairs
    EXPECT_EQ(bar->Samples()[0], 8 % 11);    // pairs 0..7 are gone
    form.Snapshot();
    ASSERT_EQ(bar->PointCount(), 51);  // the oldest kept pair falls at x = -3
    EXPECT_EQ(bar->Points0()[0].x, 0);
    EXPECT_EQ(bar->Points0()[50].x, 150);
    EXPECT_EQ(bar->Points1()[0].x, 1);
    // Point 0 is pair 9: value 9 on line 0 (y = 1 * 40 / 10), 1 on line 1.
    EXPECT_EQ(bar->Points0()[0].y, 4);
    EXPECT_EQ(bar->Points1()[0].y, 36);
}

TEST_F(QWaveBarTest, ValuesScaleAgainstWaveHeightAndClamp) {
    Make(60, 40, 1);
    bar->DoubleLine = false;
    struct Case {
        int value, y;
    };
    const Case cases[] = {
        {0, 40},   // zero at the bottom edge
        {5, 20},   // half way
        {10, 0},   // full scale at the top
        {25, 0},   // above full scale stays at the top
        {-3, 40},  // negative at the bottom
    };
    for (const Case& c : cases) bar->AddValue(c.value);
    form.Snapshot();
    ASSERT_EQ(bar->PointCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bar->Points0()[size_t(i)].y, cases[i].y) << cases[i].value;
        EXPECT_EQ(bar->Points0()[size_t(i)].x, 60 - 5 * 2 + 2 * i);
    }
}

TEST_F(QWaveBarTest, TwoLineModeRepaintsOncePerPair) {
    Make(60, 30, 1);
    bar->invalidates = 0;
    bar->AddValue(3);
    EXPECT_EQ(bar->invalidates, 0);
    bar->AddValue(4);
    EXPECT_EQ(bar->invalidates, 1);
}

TEST_F(QWaveBarTest, EmptyHistoryPaintsGridOnlyAndLinesUseTheirColours) {
    Make(60, 30, 1);
    TBitmap shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(0, 0), bar->BlockLine);   // grid corner
    EXPECT_EQ(shot.Pixel(5, 3), bar->BlockLine);   // vertical grid line at x 5
    EXPECT_EQ(shot.Pixel(2, 3), bar->Background);  // inside a block
    EXPECT_EQ(bar->PointCount(), 0);
    for (int i = 0; i < 30; ++i) {
        bar->AddValue(5);  // line 0 at y 15
        bar->AddValue(0);  // line 1 on the bottom edge
    }
    shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(31, 15), bar->Line0);
    EXPECT_EQ(shot.Pixel(32, 15), bar->Line0);
}

TEST_F(QWaveBarTest, TooSmallControlPaintsNothing) {
    Make(4, 30, 1);  // narrower than BlockWidth 5
    TBitmap shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(1, 1), 0x336699);  // the form's own colour
    bar->SetBounds(0, 0, 60, 5);            // lower than BlockHeight 6
    shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(1, 1), 0x336699);
}

}  // namespace
