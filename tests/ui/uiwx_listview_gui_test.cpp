// Under Xvfb: the list view as a virtual wx list over 10,000 rows of the model.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/uimenus.h"
#include "platform/ui/uistdctrls.h"
#include "tests/ui/wxtest.h"

namespace {

using wxtest::PumpUntil;

constexpr TColor kOddRow = 0xFDE6E6;  // blue 0xFD, green and red 0xE6

// A form shaped like the client's job list: a report view with an image column, alternating
// row colours and a column that stretches with the view.
class TfrmList : public TForm {
  public:
    explicit TfrmList(int rows) : TForm(nullptr) {
        SetBounds(0, 0, 560, 320);
        lvJobList = new TListView(this);
        lvJobList->Align = alClient;
        lvJobList->ViewStyle = vsReport;
        lvJobList->MultiSelect = true;
        lvJobList->RowSelect = true;
        lvJobList->Tag = 1;
        lvJobList->Columns = {{"File", 200}, {"Size", 100, taCenter}, {"Original Torrent", 100}};
        lvJobList->OnCustomDrawItem = [](TObject* sender, TListItem* item, TCustomDrawState,
                                         bool&) {
            auto* view = static_cast<TListView*>(sender);
            view->Canvas().Brush.Color = item->Index() % 2 ? kOddRow : 0xFFFFFF;
        };
        lvJobList->OnResize = [this](TObject*) { Stretch(); };
        lvJobList->SetParent(this);
        lvJobList->Items.BeginUpdate();
        for (int i = 0; i < rows; ++i) {
            TListItem* row = lvJobList->Items.Add();
            row->SetCaption("job " + std::to_string(i));
            row->SubItems().Add(std::to_string(i) + "MB");
            row->SubItems().Add("t.torrent");
        }
        lvJobList->Items.EndUpdate();
        FinishCreate();
    }
    // The stretch column takes what the others leave of the view's width.
    void Stretch() {
        auto& columns = lvJobList->Columns;
        int others = 0;
        for (size_t i = 0; i < columns.size(); ++i)
            if (int(i) != lvJobList->Tag) others += columns[i].Width;
        int w = lvJobList->Width() - others - 30;
        if (w <= 0) return;
        columns[size_t(lvJobList->Tag)].Width = w;
        lvJobList->ColumnsChanged();
    }
    TListView* lvJobList;
};

TEST(UiWxListViewTest, TenThousandRowsShowWithAlternatingColoursInAScreenshot) {
    TfrmList form(10000);
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.lvJobList->HandleAllocated(); }));
    WxPump(300);
    EXPECT_EQ(form.lvJobList->Columns[1].Width, 560 - 200 - 100 - 30);  // stretched
    TRect row1 = form.lvJobList->Items[1]->DisplayRect(drLabel);
    ASSERT_FALSE(row1.IsEmpty());
    const std::string png = std::string(Q_BUILD_DIR) + "/listview_screenshot.png";
    ASSERT_TRUE(wxtest::Screenshot(&form, png)) << png;
    // A point of the first column right of the caption, in rows 0, 1 and 3.
    int x = 190, h = row1.Height();
    EXPECT_EQ(wxtest::PngPixel(png, x, row1.Top + h / 2), kOddRow);
    EXPECT_EQ(wxtest::PngPixel(png, x, row1.Top - h / 2), 0xFFFFFF);
    EXPECT_EQ(wxtest::PngPixel(png, x, row1.Top + 2 * h + h / 2), kOddRow);
}

TEST(UiWxListViewTest, AClickOnARowSelectsItInTheModelAfterDeselectingTheOld) {
    TfrmList form(10000);
    std::string events;
    form.lvJobList->OnSelectItem = [&](TObject*, TListItem* item, bool selected) {
        events += (selected ? "+" : "-") + std::to_string(item->Index()) + " ";
    };
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.lvJobList->HandleAllocated(); }));
    WxPump(300);
    form.lvJobList->Items[0]->SetSelected(true);  // the program's selection reaches wx
    WxPump(100);
    TRect r = form.lvJobList->Items[4]->DisplayRect(drLabel);
    ASSERT_TRUE(wxtest::XClick(form.lvJobList, r.Left + 20, r.Top + r.Height() / 2));
    EXPECT_TRUE(PumpUntil([&] { return form.lvJobList->Items[4]->Selected(); }));
    EXPECT_EQ(events, "+0 -0 +4 ");
    EXPECT_EQ(form.lvJobList->SelCount(), 1);

    // Rows the program inserts above move the selection with their row.
    events.clear();
    form.lvJobList->Items.Insert(0)->SetCaption("new");
    form.lvJobList->Items[5]->MakeVisible(false);
    WxPump(100);
    EXPECT_EQ(form.lvJobList->Selected()->Index(), 5);
    EXPECT_EQ(events, "");
}

// The row the arrow keys move to is selected, in the desktop's selection colour; the row that
// holds the keyboard without being selected (Ctrl with an arrow) is framed in that colour.
TEST(UiWxListViewTest, TheRowTheKeysMoveToIsSelectedAndTheFocusedRowIsFramed) {
    TfrmList form(50);
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.lvJobList->HandleAllocated(); }));
    WxPump(300);
    form.lvJobList->Items[0]->SetSelected(true);
    form.lvJobList->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return form.lvJobList->Focused(); }));
    for (const char* key : {"Down", "Down", "ctrl+Down"})
        ASSERT_TRUE(wxtest::XKey(form.lvJobList, key));
    EXPECT_TRUE(PumpUntil([&] {
        return form.lvJobList->SelCount() == 1 && form.lvJobList->Items[2]->Selected();
    })) << form.lvJobList->SelCount();
    WxPump(300);
    const std::string png = std::string(Q_BUILD_DIR) + "/listview_focus.png";
    ASSERT_TRUE(wxtest::Screenshot(&form, png)) << png;
    TRect row2 = form.lvJobList->Items[2]->DisplayRect(drLabel);
    const int x = 190, h = row2.Height();
    const TColor selected = wxtest::PngPixel(png, x, row2.Top + h / 2);
    EXPECT_NE(selected, kOddRow);
    EXPECT_NE(selected, TColor(0xFFFFFF));
    // Row 3 keeps its own colour inside a frame of the selection colour.
    const int top3 = row2.Top + h, mid3 = top3 + h / 2;
    EXPECT_EQ(wxtest::PngPixel(png, x, mid3), kOddRow);
    int framed = 0;
    for (int y = top3 - 1; y <= top3 + h; ++y) framed += wxtest::PngPixel(png, x, y) == selected;
    EXPECT_GE(framed, 2) << "the focused row has no frame of the selection colour";
    EXPECT_EQ(wxtest::PngPixel(png, x, mid3 + h), 0xFFFFFF);  // row 4 unmarked
}

TEST(UiWxListViewTest, HeaderClicksAndDoubleClicksReachTheModel) {
    TfrmList form(50);
    std::string clicked;
    int doubles = 0;
    form.lvJobList->OnColumnClick = [&](TObject*, TListColumn* c) { clicked += c->Caption; };
    form.lvJobList->OnDblClick = [&](TObject*) { ++doubles; };
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.lvJobList->HandleAllocated(); }));
    WxPump(300);
    TRect row0 = form.lvJobList->Items[0]->DisplayRect(drLabel);
    ASSERT_GT(row0.Top, 4);  // the header is above the rows
    ASSERT_TRUE(wxtest::XClick(form.lvJobList, 200 + 30, row0.Top / 2));
    EXPECT_TRUE(PumpUntil([&] { return clicked == "Size"; })) << clicked;
    ASSERT_TRUE(wxtest::XClick(form.lvJobList, 40, row0.Top + 3 * row0.Height(), 2));
    EXPECT_TRUE(PumpUntil([&] { return doubles == 1; }));
    EXPECT_TRUE(form.lvJobList->Items[3]->Selected());
}

TEST(UiWxListViewTest, AClickOnARowsCheckBoxChecksItInTheModel) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* lvTracker = new TListView(&form);
    lvTracker->Align = alClient;
    lvTracker->Checkboxes = true;
    lvTracker->Columns = {{"Name", 120}, {"Tracker", 160}};
    lvTracker->SetParent(&form);
    for (int i = 0; i < 4; ++i) lvTracker->Items.Add()->SetCaption("t" + std::to_string(i));
    lvTracker->Items[3]->SetChecked(true);
    form.FinishCreate();
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return lvTracker->HandleAllocated(); }));
    WxPump(300);
    TRect r = lvTracker->Items[1]->DisplayRect(drLabel);
    ASSERT_TRUE(wxtest::XClick(lvTracker, 12, r.Top + r.Height() / 2));
    EXPECT_TRUE(PumpUntil([&] { return lvTracker->Items[1]->Checked(); }));
    EXPECT_FALSE(lvTracker->Items[0]->Checked());
    EXPECT_TRUE(lvTracker->Items[3]->Checked());
}

// Ctrl+P right after a click, before the program has had a moment to itself: the command the
// key runs finds the rows the click chose selected, also when the click lands just after the
// program changed the number of rows (a job's row added by the tick or after a dialog), after
// the program moved the selection (a row above it left), and after a Shift click, whose range
// wx selects without an event.
TEST(UiWxListViewTest, AKeyRightAfterAClickActsOnTheRowsTheClickChose) {
    enum Change { kNone, kRowAdded, kRowAboveGone };
    struct Case {
        const char* what;
        int first;  // a row clicked (and taken in) before, -1 for none
        Change change;
        int row;
        bool shift;
        const char* rows;
    };
    const Case cases[] = {
        {"a click", -1, kNone, 3, false, "3 "},
        {"a click just after a row came", -1, kRowAdded, 5, false, "5 "},
        {"a click after the row above the selection left", 2, kRowAboveGone, 4, false, "4 "},
        {"a Shift click", 1, kNone, 4, true, "1 2 3 4 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmList form(30);
        auto* download = new TMenuItem(&form);
        download->SetCaption("&Download");
        auto* stop = new TMenuItem(&form);
        stop->SetCaption("Stop");
        stop->SetShortCut(ShortCut('P', ssCtrl));
        download->Add(stop);
        auto* menu = new TMainMenu(&form);
        menu->Items()->Add(download);
        form.Menu = menu;
        TListView* lv = form.lvJobList;
        std::string acted = "none";  // the rows Stop found selected
        stop->OnClick = [&](TObject*) {
            acted.clear();
            for (int i = 0; i < lv->Items.Count(); ++i)
                if (lv->Items[i]->Selected()) acted += std::to_string(i) + " ";
        };
        form.Show();
        ASSERT_TRUE(PumpUntil([&] { return lv->HandleAllocated(); }));
        WxPump(300);
        const TRect row0 = lv->Items[0]->DisplayRect(drLabel);
        ASSERT_FALSE(row0.IsEmpty());
        // A click in the middle of a row (xdotool), with Shift held when asked.
        auto click = [&](int row, bool shift) {
            TPoint p;
            if (!ScreenPoint(lv, 40, row0.Top + row * row0.Height() + row0.Height() / 2, p))
                return false;
            std::vector<std::string> argv{"/usr/bin/xdotool", "mousemove", std::to_string(p.x),
                                          std::to_string(p.y)};
            if (shift) argv.insert(argv.end(), {"keydown", "shift"});
            argv.insert(argv.end(), {"click", "1"});
            if (shift) argv.insert(argv.end(), {"keyup", "shift"});
            return wxtest::Run(argv);
        };
        lv->Items[0]->SetSelected(true);
        lv->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return lv->Focused(); }));
        if (c.first >= 0) {
            ASSERT_TRUE(click(c.first, false));
            ASSERT_TRUE(
                PumpUntil([&] { return lv->SelCount() == 1 && lv->Items[c.first]->Selected(); }));
        }
        if (c.change == kRowAdded) lv->Items.Add()->SetCaption("new job");
        if (c.change == kRowAboveGone) {
            lv->Items.Delete(0);
            WxPump(200);
        }
        // The click and the key reach the X server before the program takes either.
        ASSERT_TRUE(click(c.row, c.shift));
        ASSERT_TRUE(wxtest::Run({"/usr/bin/xdotool", "key", "ctrl+p"}));
        ASSERT_TRUE(PumpUntil([&] { return acted != "none"; }));
        EXPECT_EQ(acted, c.rows);
    }
}

// Rows that leave and come while the list is on screen (jobs that finish and leave the view,
// new jobs above): no paint shows the list without its rows or with rows wx does not hold, and
// the row the user clicked keeps the selection and the focus, and the row at the top of the
// view stays there.
TEST(UiWxListViewTest, RowsThatComeAndGoNeverLeaveTheListDrawnEmptyAndTheUsersRowsStay) {
    TfrmList form(40);
    TListView* lv = form.lvJobList;
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return lv->HandleAllocated(); }));
    WxPump(300);
    lv->Items[30]->MakeVisible(false);
    WxPump(200);
    std::vector<TListPaint> paints;
    ASSERT_TRUE(WatchListViewPaints(lv, &paints));
    ASSERT_TRUE(PumpUntil([&] {
        lv->Invalidate();
        WxPump(50);
        return !paints.empty();
    }));
    const int top = paints.back().Top;
    ASSERT_GT(top, 5);
    const std::string topCaption = lv->Items[top]->Caption();
    const TRect r = lv->Items[top + 3]->DisplayRect(drLabel);
    ASSERT_TRUE(wxtest::XClick(lv, r.Left + 20, r.Top + r.Height() / 2));
    ASSERT_TRUE(PumpUntil([&] { return lv->SelCount() == 1 && lv->Items[top + 3]->Selected(); }));
    const std::string chosen = lv->Items[top + 3]->Caption();

    // Each change, then the paints that follow it.
    int next = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a row above the view leaves", [&] { lv->Items.Delete(2); }},
        {"three rows leave at once",
         [&] {
             lv->Items.BeginUpdate();
             for (int i : {top + 8, 4, 0}) lv->Items.Delete(i);
             lv->Items.EndUpdate();
         }},
        {"two new rows come first",
         [&] {
             lv->Items.BeginUpdate();
             for (int i = 0; i < 2; ++i)
                 lv->Items.Insert(0)->SetCaption("new " + std::to_string(next++));
             lv->Items.EndUpdate();
         }},
        {"the last row leaves", [&] { lv->Items[lv->Items.Count() - 1]->Delete(); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        WatchListViewPaints(lv, nullptr);
        paints.clear();
        ASSERT_TRUE(WatchListViewPaints(lv, &paints));
        change();
        // Until a paint has drawn the list as it is now, and the events after it are handled.
        ASSERT_TRUE(PumpUntil([&] {
            return !paints.empty() && paints.back().Drawn > 0 &&
                   paints.back().Count == lv->Items.Count();
        }));
        WxPump(100);
        for (const TListPaint& p : paints) {
            EXPECT_GT(p.Drawn, 0) << "a paint showed no row of " << p.Rows;
            EXPECT_EQ(p.Count, p.Rows) << "a paint showed rows the model did not have";
        }
        const TListPaint& last = paints.back();
        ASSERT_GE(last.Top, 0);
        EXPECT_EQ(lv->Items[last.Top]->Caption(), topCaption);
        ASSERT_GE(last.Focused, 0);
        EXPECT_EQ(lv->Items[last.Focused]->Caption(), chosen);
        ASSERT_EQ(lv->SelCount(), 1);
        EXPECT_EQ(lv->Selected()->Caption(), chosen);
    }
    WatchListViewPaints(lv, nullptr);
    ASSERT_TRUE(wxtest::Screenshot(&form, std::string(Q_BUILD_DIR) + "/listview_rows_left.png"));
}

}  // namespace
