// Up-down, scroll bar and progress bar: positions kept within their ranges.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/uiprogressbar.h"
#include "platform/ui/uiscrollbar.h"
#include "platform/ui/uiupdown.h"

namespace {

struct BoundUpDown {
    TForm form{nullptr};
    TEdit* edit = new TEdit(&form);
    TUpDown* ud = new TUpDown(&form);
    BoundUpDown(int min, int max, int position) {
        ud->Thousands = false;
        ud->SetMin(min);
        ud->SetMax(max);
        ud->SetPosition(position);
        ud->SetAssociate(edit);
    }
};

TEST(UiUpDownTest, TypedTextIsTakenOnlyWhenWholeAndInRange) {
    BoundUpDown f(1, 128, 8);
    EXPECT_EQ(f.edit->Text(), "8");  // binding shows the position
    struct Case {
        const char* typed;
        int position;
    };
    // Each row starts from the position the row before left.
    const Case cases[] = {
        {"50", 50},    // whole and in range
        {"0", 50},     // below the range: the last valid position stays
        {"abc", 50},   // not a number
        {"129", 50},   // above the range
        {"128", 128},  // the upper bound itself
        {" 7 ", 7},    // blanks around a number
        {"7.5", 7},    // not whole
        {"", 7},       // nothing
        {"-1", 7},     // negative, out of range
        {"+1", 1},     // a plus sign, the lower bound
        {"1,024", 1},  // grouping is not read without Thousands
    };
    for (const Case& c : cases) {
        f.edit->SetText(c.typed);
        EXPECT_EQ(f.ud->Position(), c.position) << '"' << c.typed << '"';
    }
    EXPECT_EQ(f.edit->Text(), "1,024");  // reading never rewrites what was typed
}

TEST(UiUpDownTest, SixteenBitLimits) {
    BoundUpDown f(-32768, 32767, 0);
    struct Case {
        const char* typed;
        int position;
    };
    const Case cases[] = {
        {"32767", 32767},               // the largest 16-bit value
        {"32768", 32767},               // one past it is no 16-bit number
        {"-32768", -32768},             // the smallest
        {"-32769", -32768},             // one below
        {"99999999999999999", -32768},  // a long run of digits does not wrap
        {"00012", 12},                  // leading zeros
    };
    for (const Case& c : cases) {
        f.edit->SetText(c.typed);
        EXPECT_EQ(f.ud->Position(), c.position) << c.typed;
    }
    // Set by program: values beyond 16 bits take the nearest bound, never a wrapped value.
    f.ud->SetPosition(40000);
    EXPECT_EQ(f.ud->Position(), 32767);
    EXPECT_EQ(f.edit->Text(), "32767");
    f.ud->SetPosition(-102399);
    EXPECT_EQ(f.ud->Position(), -32768);
    f.ud->SetMax(70000);
    EXPECT_EQ(f.ud->Max(), 32767);
    f.ud->SetMin(-70000);
    EXPECT_EQ(f.ud->Min(), -32768);
}

TEST(UiUpDownTest, ProgramValuesShowAsTheNearestBound) {
    struct Case {
        int min, max, set, shown;
    };
    const Case cases[] = {
        {1, 128, 0, 1},             // an upload count of 0 shows 1
        {2, 10240, 1, 2},           // a ratio of 1 shows 2
        {1, 10240, 102399, 10240},  // a speed cap above the range
        {1, 1024, 12, 12},          // within
    };
    for (const Case& c : cases) {
        BoundUpDown f(c.min, c.max, c.set);
        EXPECT_EQ(f.ud->Position(), c.shown);
        EXPECT_EQ(f.edit->Text(), std::to_string(c.shown));
    }
    // A narrower range pulls the position in.
    BoundUpDown f(0, 100, 90);
    f.ud->SetMax(50);
    EXPECT_EQ(f.ud->Position(), 50);
    EXPECT_EQ(f.edit->Text(), "50");
}

TEST(UiUpDownTest, ArrowsStepFromWhatTheEditHolds) {
    BoundUpDown f(1, 128, 50);
    std::string log;
    f.ud->OnClick = [&](TObject*, TUDBtnType b) { log += b == btNext ? "up " : "down "; };
    f.edit->SetText("abc");
    f.ud->UserStep(btNext);  // from the last valid position
    EXPECT_EQ(f.ud->Position(), 51);
    EXPECT_EQ(f.edit->Text(), "51");
    f.edit->SetText("128");
    f.ud->UserStep(btNext);  // no wrap: stays at the bound
    EXPECT_EQ(f.ud->Position(), 128);
    f.ud->Wrap = true;
    f.ud->UserStep(btNext);
    EXPECT_EQ(f.ud->Position(), 1);
    f.ud->OnChanging = [](TObject*, bool& allow) { allow = false; };
    f.ud->UserStep(btPrev);  // refused
    EXPECT_EQ(f.ud->Position(), 1);
    EXPECT_EQ(log, "up up up ");
}

TEST(UiUpDownTest, GroupingAndALostEdit) {
    TForm form(nullptr);
    auto* ud = new TUpDown(&form);
    ud->SetMax(20000);
    auto* edit = new TEdit(&form);
    ud->SetAssociate(edit);
    ud->SetPosition(10240);
    EXPECT_EQ(edit->Text(), "10,240");  // grouped by default
    edit->SetText("1,5");               // a comma between digits is passed over
    EXPECT_EQ(ud->Position(), 15);
    edit->SetText("2,000");
    EXPECT_EQ(ud->Position(), 2000);
    edit->SetText(",5");
    EXPECT_EQ(ud->Position(), 2000);
    delete edit;  // the up-down forgets it and keeps its position
    EXPECT_EQ(ud->Associate(), nullptr);
    ud->SetPosition(3);
    EXPECT_EQ(ud->Position(), 3);
}

TEST(UiScrollBarTest, MaxIsInclusive) {
    struct Case {
        int min, max, page, set, position;
    };
    const Case cases[] = {
        {0, 20, 0, 20, 20},  // 1000 pieces in 50 columns: position 20 shows the last line
        {0, 20, 0, 21, 20},  // beyond Max
        {0, 20, 0, -1, 0},   // below Min
        {0, 2, 0, 2, 2},     // 25 pieces in 10 columns
        {0, 20, 5, 20, 16},  // a page of 5 stops the thumb at Max - 4
        {5, 10, 0, 7, 7},    // a range that does not start at 0
        {0, 3, 10, 3, 0},    // a page larger than the range is cut to it
    };
    for (const Case& c : cases) {
        TScrollBar sb(nullptr);
        sb.SetParams(0, c.min, c.max);
        sb.SetPageSize(c.page);
        sb.SetPosition(c.set);
        EXPECT_EQ(sb.Position(), c.position) << c.max << " " << c.page << " " << c.set;
    }
}

TEST(UiScrollBarTest, EveryMoveFiresOnChange) {
    TScrollBar sb(nullptr);
    sb.Kind = sbVertical;
    int changes = 0;
    sb.OnChange = [&](TObject*) { ++changes; };
    sb.SetMax(20);
    EXPECT_EQ(changes, 0);  // the range alone does not move the thumb
    sb.SetPosition(15);
    EXPECT_EQ(changes, 1);  // a program's move fires too
    sb.SetPosition(15);
    EXPECT_EQ(changes, 1);
    sb.SetMax(2);  // a smaller range pulls the position in
    EXPECT_EQ(sb.Position(), 2);
    EXPECT_EQ(changes, 2);
    sb.SetMax(-1);  // refused
    EXPECT_EQ(sb.Max(), 2);
    // The user drags; OnScroll may move the position it is given.
    sb.OnScroll = [](TObject*, TScrollCode code, int& pos) {
        if (code == scTrack) pos = 1;
    };
    sb.UserScroll(scPosition, 0);
    EXPECT_EQ(sb.Position(), 0);
    sb.UserScroll(scTrack, 2);
    EXPECT_EQ(sb.Position(), 1);
    sb.UserScroll(scLineDown, 9);  // kept within range
    EXPECT_EQ(sb.Position(), 2);
    EXPECT_EQ(changes, 5);
}

TEST(UiProgressBarTest, PositionStaysWithinTheRange) {
    TProgressBar pb(nullptr);
    struct Case {
        void (*op)(TProgressBar&);
        int position;
    };
    const Case cases[] = {
        {[](TProgressBar& p) { p.SetPosition(40); }, 40},
        {[](TProgressBar& p) { p.SetPosition(101); }, 100},  // the countdown's last tick
        {[](TProgressBar& p) { p.SetPosition(-5); }, 0},
        {[](TProgressBar& p) { p.StepBy(7); }, 7},
        {[](TProgressBar& p) { p.StepIt(); }, 17},
        {[](TProgressBar& p) { p.SetMax(10); }, 10},        // a smaller range pulls it in
        {[](TProgressBar& p) { p.SetRange(20, 10); }, 10},  // refused
    };
    for (const Case& c : cases) {
        c.op(pb);
        EXPECT_EQ(pb.Position(), c.position);
    }
    EXPECT_EQ(pb.Max(), 10);
}

}  // namespace
