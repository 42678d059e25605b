#include "platform/ui/uitoolbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/uiforms.h"

namespace {

// A form with one tool bar; buttons are added in order.
struct BarFixture {
    TForm form{nullptr};
    TToolBar* bar;
    BarFixture() {
        form.SetBounds(0, 0, 400, 300);
        bar = new TToolBar(&form);
        bar->SetParent(&form);
    }
    TToolButton* Add(const char* name, TToolButtonStyle style = tbsButton) {
        auto* b = new TToolButton(&form);
        b->Name = name;
        b->SetStyle(style);
        b->SetParent(bar);
        return b;
    }
    // "name:left-right" for each child, as the bar placed them.
    std::string Row() const {
        std::string s;
        for (int i = 0; i < bar->ControlCount(); ++i) {
            TControl* c = bar->Controls(i);
            if (!c->Visible()) continue;
            s += c->Name + ":" + std::to_string(c->Left()) + "-" +
                 std::to_string(c->Left() + c->Width()) + " ";
        }
        return s;
    }
    // "1" for each button that is down, "0" for each that is up.
    std::string DownPattern() const {
        std::string s;
        for (int i = 0; i < bar->ButtonCount(); ++i) s += bar->Buttons(i)->Down() ? '1' : '0';
        return s;
    }
};

TEST(UiToolBarTest, ChildrenSitInOneRowInTheOrderTheyCame) {
    BarFixture f;
    EXPECT_EQ(f.bar->BoundsRect(), Rect(0, 0, 400, 29));  // across the top of the form
    f.Add("tbAdd");
    f.Add("tbStart");
    f.Add("sep", tbsSeparator);
    auto* pnGood = new TWinControl(&f.form);
    pnGood->Name = "pnGood";
    pnGood->SetBounds(0, 0, 109, 22);
    pnGood->SetParent(f.bar);
    auto* tbLast = f.Add("tbLast");
    f.bar->ArrangeButtons();  // a windowed control put on later is placed on request
    EXPECT_EQ(f.Row(), "tbAdd:0-23 tbStart:23-46 sep:46-54 pnGood:54-163 tbLast:163-186 ");
    EXPECT_EQ(tbLast->Top(), 2);  // below the top edge
    EXPECT_EQ(tbLast->Height(), 22);

    f.bar->Buttons(1)->Hide();  // the rest closes up
    EXPECT_EQ(f.Row(), "tbAdd:0-23 sep:23-31 pnGood:31-140 tbLast:140-163 ");
    f.bar->SetIndent(4);
    f.bar->SetButtonSize(30, 24);
    EXPECT_EQ(f.Row(), "tbAdd:4-34 sep:34-42 pnGood:42-151 tbLast:151-181 ");
    EXPECT_EQ(f.bar->ButtonCount(), 4);
    EXPECT_EQ(f.bar->ButtonAtPos(TPoint{160, 10}), tbLast);
    EXPECT_EQ(f.bar->ButtonAtPos(TPoint{100, 10}), nullptr);  // the panel is no button
    EXPECT_EQ(f.bar->ButtonAtPos(TPoint{10, 27}), nullptr);   // below the row
}

TEST(UiToolBarTest, CheckButtonsAndGroupsFollowTheClicks) {
    struct Case {
        const char* clicks;  // button indices clicked in turn
        bool grouped, allowAllUp;
        const char* down;
    };
    const Case cases[] = {
        {"0", false, false, "100"},   // a check button goes down
        {"00", false, false, "000"},  // and up again
        {"01", false, false, "110"},  // independent without a group
        {"01", true, false, "010"},   // a group keeps one down
        {"011", true, false, "010"},  // the one down stays down
        {"011", true, true, "000"},   // unless all may be up
        {"2", true, false, "000"},    // a plain button never stays down
    };
    for (const Case& c : cases) {
        BarFixture f;
        for (const char* name : {"a", "b"}) {
            TToolButton* b = f.Add(name, tbsCheck);
            b->Grouped = c.grouped;
            b->AllowAllUp = c.allowAllUp;
        }
        f.Add("c");
        for (const char* p = c.clicks; *p; ++p) f.bar->Buttons(*p - '0')->UserClick();
        EXPECT_EQ(f.DownPattern(), c.down) << c.clicks << " grouped " << c.grouped;
    }
}

TEST(UiToolBarTest, OneHandlerTellsItsButtonsApartBySenderAndTag) {
    BarFixture f;
    TToolButton* tbResumeAll = f.Add("tbResumeAll");
    tbResumeAll->SetImageIndex(3);
    TToolButton* tbPauseAll = f.Add("tbPauseAll");
    tbPauseAll->SetImageIndex(4);
    tbPauseAll->Tag = 1;
    TToolButton* tbShutdown = f.Add("tbShutdown", tbsCheck);
    TToolButton* sep = f.Add("sep", tbsSeparator);
    std::vector<std::string> log;
    auto tbResumeAllClick = [&](TObject* Sender) {
        auto* b = dynamic_cast<TToolButton*>(Sender);
        log.push_back(b->Name + " tag " + std::to_string(b->Tag) + (b->Down() ? " down" : ""));
    };
    for (TToolButton* b : {tbResumeAll, tbPauseAll, tbShutdown, sep}) b->OnClick = tbResumeAllClick;

    tbResumeAll->UserClick();
    tbPauseAll->UserClick();
    tbShutdown->UserClick();  // Down changes before the handler runs
    sep->UserClick();         // a separator is no button
    tbPauseAll->SetEnabled(false);
    tbPauseAll->UserClick();     // a disabled button does nothing
    tbShutdown->SetDown(false);  // the program's change fires nothing
    EXPECT_EQ(log, (std::vector<std::string>{"tbResumeAll tag 0", "tbPauseAll tag 1",
                                             "tbShutdown tag 0 down"}));
    EXPECT_FALSE(tbShutdown->Down());
    EXPECT_EQ(tbResumeAll->ImageIndex(), 3);
}

}  // namespace
