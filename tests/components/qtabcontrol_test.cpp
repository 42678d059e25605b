#include "components/qtabcontrol.h"

#include <gtest/gtest.h>

#include <string>

#include "components/qskinbitmaps.h"
#include "tests/components/testform.h"

namespace {

struct QTabControlTest : ::testing::Test {
    TTestForm form;
    QTabControl* tabs = nullptr;
    std::string log;
    void SetUp() override {
        tabs = new QTabControl(&form);
        tabs->Name = "tcTorrent";
        tabs->SetParent(&form);
        tabs->SetBounds(10, 0, 33, 189);
        TStringList items;
        for (const char* t : {"Job Information", "Pieces", "Peers", "Files"}) items.Add(t);
        tabs->SetTabs(&items);
        LoadedTree(&form);
        tabs->OnChanging = [this](TObject*, int index, bool&) {
            log += "changing" + std::to_string(index) + " ";
        };
        tabs->OnChange = [this](TObject*) {
            log += "change" + std::to_string(tabs->TabIndex()) + " ";
        };
    }
    // A press at a point of the tab control, through the form's mouse routing.
    void Press(uint32_t downMsg, uint32_t upMsg, int x, int y) {
        form.MouseInput(downMsg, 0, tabs->Left() + x, tabs->Top() + y);
        form.MouseInput(upMsg, 0, tabs->Left() + x, tabs->Top() + y);
    }
};

TEST_F(QTabControlTest, VerticalGeometry) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs->TabRect(i).Top, i * 47) << i;
    struct Case {
        int x, y, tab;
    };
    const Case cases[] = {
        {10, 0, 0},     // top of the first tab
        {10, 46, 0},    // last row of tab 0's step
        {10, 47, 1},    // first row of tab 1
        {10, 93, 1},    // last row of tab 1
        {10, 141, 3},   // tab 3 starts here
        {10, 187, 3},   // the last tab reaches on to the end of its step
        {10, 188, -1},  // past the last tab's step: index 4 of 4 tabs
        {33, 10, 0},    // exactly on the right edge counts as inside
        {34, 10, -1},   // beyond the width
        {-1, 10, -1},   // left of the control
        {10, 189, -1},  // on the bottom edge: index 4, past the tab count
        {10, 190, -1},  // beyond the height
    };
    for (const Case& c : cases) EXPECT_EQ(tabs->TabAtPos(c.x, c.y), c.tab) << c.x << "," << c.y;
}

TEST_F(QTabControlTest, HorizontalGeometryAndIndentLimit) {
    tabs->Vertical = false;
    tabs->SetBounds(0, 0, 200, 33);
    EXPECT_EQ(tabs->TabAtPos(46, 5), 0);
    EXPECT_EQ(tabs->TabAtPos(47, 5), 1);
    EXPECT_EQ(tabs->TabRect(2), Bounds(94, 0, 63, 33));
    tabs->TabIndent = 63;  // a step of 0: no tab anywhere
    EXPECT_EQ(tabs->TabAtPos(10, 5), -1);
    for (int indent : {63, 70}) {
        tabs->TabIndent = indent;
        form.Snapshot();
        EXPECT_EQ(tabs->TabIndent, 6) << indent;
    }
}

TEST_F(QTabControlTest, MousePressesSelectWithVeto) {
    struct Case {
        uint32_t down, up;
        int y;
        bool veto;
        int index;
        const char* events;
    };
    const Case cases[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP, 50, false, 1, "changing1 change1 "},  // left press on tab 1
        {WM_RBUTTONDOWN, WM_RBUTTONUP, 100, false, 2,
         "changing2 change2 "},  // right button selects too
        {WM_MBUTTONDOWN, WM_MBUTTONUP, 150, false, 3, "changing3 change3 "},  // and the middle one
        {WM_LBUTTONDOWN, WM_LBUTTONUP, 150, false, 3, ""},          // the selected tab: nothing
        {WM_LBUTTONDOWN, WM_LBUTTONUP, 10, true, 3, "changing0 "},  // vetoed: no change
    };
    for (const Case& c : cases) {
        log.clear();
        bool veto = c.veto;
        auto logChanging = tabs->OnChanging;
        tabs->OnChanging = [&, logChanging](TObject* s, int i, bool& allow) {
            logChanging(s, i, allow);
            if (veto) allow = false;
        };
        Press(c.down, c.up, 5, c.y);
        tabs->OnChanging = logChanging;
        EXPECT_EQ(tabs->TabIndex(), c.index) << c.y;
        EXPECT_EQ(log, c.events) << c.y;
    }
}

TEST_F(QTabControlTest, SetTabIndexAndReplacingTabs) {
    tabs->SetTabIndex(-1);
    EXPECT_EQ(log, "");    // unchanged
    tabs->SetTabIndex(7);  // past the end: stored and announced
    EXPECT_EQ(log, "change7 ");
    TBitmap shot = form.Snapshot();
    EXPECT_NE(shot.Pixel(10 + 20, 30), kTabSelectedFill);  // no tab drawn as selected
    EXPECT_EQ(shot.Pixel(10 + 20, 30), kTabNormalFill);

    tabs->SetTabIndex(2);
    TStringList two;
    two.Add("A");
    two.Add("B");
    tabs->SetTabs(&two);
    EXPECT_EQ(tabs->TabIndex(), 2);  // a shorter list keeps the index
    tabs->SetTabs(nullptr);
    EXPECT_EQ(tabs->TabIndex(), -1);
    tabs->SetColor(0x123456);
    shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(10 + 20, 30), 0x123456);  // no tabs: only the colour
    EXPECT_EQ(shot.Pixel(10 + 1, 1), 0x123456);
}

TEST_F(QTabControlTest, SelectedTabIsDrawnLastOverItsNeighbours) {
    std::string order;
    tabs->OnDrawTab = [&](TObject*, TCanvas&, int i, const TRect& r) {
        order +=
            std::to_string(i) + ":" + std::to_string(r.Top) + "-" + std::to_string(r.Bottom) + " ";
    };
    tabs->SetTabIndex(1);
    TBitmap shot = form.Snapshot();
    // Rectangles shortened by the indent at the far end; the selected one last.
    EXPECT_EQ(order, "0:0-47 2:94-141 3:141-188 1:47-94 ");
    // Rows 94..109 are shared by tabs 1 and 2: the selected tab 1 lies on top.
    EXPECT_EQ(shot.Pixel(10 + 20, 100), kTabSelectedFill);
    EXPECT_EQ(shot.Pixel(10 + 20, 70), kTabSelectedFill);
    EXPECT_EQ(shot.Pixel(10 + 20, 120), kTabNormalFill);
    tabs->SetTabIndex(-1);
    shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(10 + 20, 100), kTabNormalFill);  // in index order tab 2 covers tab 1
}

TEST_F(QTabControlTest, TransparentTabsKeepTheBackgroundAroundTheirShape) {
    // The corner (1, 1) of a tab lies off its shape (the tab narrows away from the page).
    TBitmap shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(10 + 1, 1), clBlack);  // opaque copy: the sheet's black shows
    tabs->SetTransparent(true);
    tabs->SetColor(0x00AA00);
    shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(10 + 1, 1), 0x00AA00);
    EXPECT_EQ(shot.Pixel(10 + 20, 30), kTabNormalFill);
}

TEST_F(QTabControlTest, HoverTracksTheTabUnderTheMouseAndGivesItsHint) {
    form.MouseInput(WM_MOUSEMOVE, 0, 10 + 5, 100);
    EXPECT_EQ(tabs->MouseInControl, 2);
    TBitmap shot = form.Snapshot();
    EXPECT_EQ(shot.Pixel(10 + 20, 120), kTabHoverFill);

    THintInfo info;
    tabs->ShowHint = false;
    EXPECT_FALSE(tabs->RequestHint(info));
    tabs->ShowHint = true;
    tabs->SetHint("Pages");
    ASSERT_TRUE(tabs->RequestHint(info));
    EXPECT_EQ(info.HintStr, "Peers");
    EXPECT_EQ(info.ReshowTimeout, 2000);
    EXPECT_EQ(info.CursorRect, tabs->TabRect(2));  // the hint holds over its own tab only

    form.MouseInput(WM_MOUSEMOVE, 0, 200, 100);  // off the control: leave notice
    EXPECT_EQ(tabs->MouseInControl, -1);
    info = THintInfo{};
    ASSERT_TRUE(tabs->RequestHint(info));
    EXPECT_EQ(info.HintStr, "Pages");  // no tab hovered: the control's own hint
    EXPECT_EQ(info.CursorRect, tabs->ClientRect());
    tabs->SetTabs(nullptr);
    EXPECT_FALSE(tabs->RequestHint(info));  // no tabs: no hint
}

TEST(QTabControlLoading, IndexSetWhileLoadingFiresNothing) {
    TTestForm form;
    auto* tabs = new QTabControl(&form);
    int changes = 0;
    tabs->OnChange = [&](TObject*) { ++changes; };
    tabs->SetTabIndex(1);
    LoadedTree(&form);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(tabs->TabIndex(), 1);
    EXPECT_EQ(tabs->TabIndent, 16);
    EXPECT_TRUE(tabs->Vertical);
}

}  // namespace
