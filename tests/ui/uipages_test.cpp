/*
 * Tests a tabbed page control and a notebook. PagesFixture builds a form holding a page control
 * with two sheets, and logs each OnChanging and OnChange call with the tab index current at that
 * moment; its refuse flag makes OnChanging deny the switch. The first test runs each case on a
 * fresh fixture and compares the event log and the visible sheets, so program switches must log
 * nothing and user switches must log both events. The notebook test drives a single notebook
 * through a sequence of page changes and checks that exactly one page is visible.
 */
#include "platform/ui/uipages.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/uiforms.h"

namespace {

// The job dialog's page control: two sheets on a form.
struct PagesFixture {
    // The page control and every sheet are created with this form as owner, and the fixture never
    // deletes them itself.
    TForm form{nullptr};
    TPageControl* pcMain;
    TTabSheet* TabSheet1;
    TTabSheet* TabSheet2;
    // Gets "changing(i) " before a user switch and "change(i) " after it, so an empty log means no
    // event fired.
    std::string log;
    PagesFixture() {
        form.SetBounds(0, 0, 480, 400);
        pcMain = new TPageControl(&form);
        pcMain->SetBounds(8, 8, 464, 340);
        pcMain->SetParent(&form);
        TabSheet1 = Sheet("TabSheet1", "General Settings");
        TabSheet2 = Sheet("TabSheet2", "Additional Tracker");
        // Reads the index still active, so a user move from tab 0 to tab 1 logs "changing(0) ".
        pcMain->OnChanging = [this](TObject*, bool& allow) {
            log += "changing(" + std::to_string(pcMain->TabIndex()) + ") ";
            allow = !refuse;
        };
        pcMain->OnChange = [this](TObject*) {
            log += "change(" + std::to_string(pcMain->TabIndex()) + ") ";
        };
    }
    // Creation order fixes the page index: TabSheet1 is page 0 and TabSheet2 is page 1, and a
    // later call appends after them.
    TTabSheet* Sheet(const char* name, const char* caption) {
        auto* s = new TTabSheet(&form);
        s->Name = name;
        s->SetCaption(caption);
        s->SetPageControl(pcMain);
        return s;
    }
    // The visible sheets' names.
    std::string Shown() const {
        std::string s;
        for (int i = 0; i < pcMain->PageCount(); ++i)
            if (pcMain->Pages(i)->Visible()) s += pcMain->Pages(i)->Name + " ";
        return s;
    }
    // The lambdas read this at event time, so a case can set it after construction and before the
    // user's choice.
    bool refuse = false;
};

TEST(UiPageControlTest, ProgramChangesFireNothingAndUserChangesFireOnChange) {
    struct Case {
        const char* what;
        void (*step)(PagesFixture&);
        const char* log;
        const char* shown;
    };
    const Case cases[] = {
        {"the first sheet is active from the start", [](PagesFixture&) {}, "", "TabSheet1 "},
        {"the program's choice", [](PagesFixture& f) { f.pcMain->SetActivePage(f.TabSheet2); }, "",
         "TabSheet2 "},
        {"the program's choice by index", [](PagesFixture& f) { f.pcMain->SetActivePageIndex(1); },
         "", "TabSheet2 "},
        {"the user's choice", [](PagesFixture& f) { EXPECT_TRUE(f.pcMain->UserSelectTab(1)); },
         "changing(0) change(1) ", "TabSheet2 "},
        {"a refused choice",
         [](PagesFixture& f) {
             f.refuse = true;
             EXPECT_FALSE(f.pcMain->UserSelectTab(1));
         },
         "changing(0) ", "TabSheet1 "},
        {"the active tab again", [](PagesFixture& f) { EXPECT_TRUE(f.pcMain->UserSelectTab(0)); },
         "", "TabSheet1 "},
        {"no such tab", [](PagesFixture& f) { EXPECT_FALSE(f.pcMain->UserSelectTab(2)); }, "",
         "TabSheet1 "},
        {"a sheet of another control",
         [](PagesFixture& f) { f.pcMain->SetActivePage(new TTabSheet(&f.form)); }, "",
         "TabSheet1 "},
        {"a hidden tab is skipped by the tab index",
         [](PagesFixture& f) {
             // The new sheet becomes page 2; with TabSheet2's tab hidden, tab index 1 maps to page
             // 2, so TabCount is 2 while PageCount is 3.
             TTabSheet* third = f.Sheet("TabSheet3", "Third");
             f.TabSheet2->SetTabVisible(false);
             EXPECT_EQ(f.pcMain->TabCount(), 2);
             EXPECT_TRUE(f.pcMain->UserSelectTab(1));
             EXPECT_EQ(f.pcMain->ActivePage(), third);
             EXPECT_EQ(third->PageIndex(), 2);
         },
         "changing(0) change(1) ", "TabSheet3 "},
        {"the active sheet's tab hidden: the next one shows, silently",
         [](PagesFixture& f) {
             // TabSheet2 takes over, and since hidden tabs are not counted it is now tab index 0.
             f.TabSheet1->SetTabVisible(false);
             EXPECT_EQ(f.pcMain->TabIndex(), 0);
             f.TabSheet2->SetTabVisible(false);  // no other tab: it stays
             EXPECT_EQ(f.pcMain->ActivePage(), f.TabSheet2);
         },
         "", "TabSheet2 "},
        {"the active sheet freed: the next one shows, silently",
         [](PagesFixture& f) { delete f.TabSheet1; }, "", "TabSheet2 "},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case keeps refuse, hidden tabs and extra sheets from leaking into
        // the next row.
        PagesFixture f;
        c.step(f);
        EXPECT_EQ(f.log, c.log) << c.what;
        EXPECT_EQ(f.Shown(), c.shown) << c.what;
    }
}

TEST(UiPageControlTest, SheetsFillTheAreaBelowTheTabs) {
    PagesFixture f;
    // The page control is 464 x 340; sheets are inset 4 at the sides and bottom and 24 at the top:
    // 464 - 4 = 460 and 340 - 4 = 336.
    EXPECT_EQ(f.TabSheet1->BoundsRect(), Rect(4, 24, 460, 336));
    f.pcMain->SetBounds(8, 8, 500, 300);
    EXPECT_EQ(f.TabSheet2->BoundsRect(), Rect(4, 24, 496, 296));
    EXPECT_EQ(f.TabSheet2->TabIndex(), 1);
    f.TabSheet2->SetParent(nullptr);  // taken off: no longer a page
    EXPECT_EQ(f.pcMain->PageCount(), 1);
    EXPECT_EQ(f.TabSheet2->TabIndex(), -1);
    delete f.TabSheet2;
}

TEST(UiNotebookTest, OnePageShowsAtATime) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* nbTorrent = new TNotebook(&form);
    // Filling the form is why, after the resize, page 0 spans the whole 500 x 350.
    nbTorrent->Align = alClient;
    nbTorrent->SetParent(&form);
    for (const char* caption : {"Job Information", "Pieces", "Peers", "Files", "Log"})
        nbTorrent->AddPage(caption);
    auto shown = [&] {
        std::string s;
        for (int i = 0; i < nbTorrent->PageCount(); ++i)
            s += nbTorrent->Pages(i)->Visible() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(shown(), "10000");  // the first page from the start
    EXPECT_EQ(nbTorrent->PageIndex(), 0);
    struct Case {
        int pageIndex;
        const char* shown;
        const char* active;
    };
    // The rows share one notebook, so the out-of-range 5 and -1 both leave page 4 from the row
    // before.
    const Case cases[] = {
        {4, "00001", "Log"},
        {5, "00001", "Log"},  // out of range: nothing changes
        {-1, "00001", "Log"},
        {2, "00100", "Peers"},
    };
    for (const Case& c : cases) {
        nbTorrent->SetPageIndex(c.pageIndex);
        EXPECT_EQ(shown(), c.shown) << c.pageIndex;
        EXPECT_EQ(nbTorrent->ActivePage(), c.active) << c.pageIndex;
    }
    nbTorrent->SetActivePage("FILES");  // by caption, any letter case
    EXPECT_EQ(nbTorrent->PageIndex(), 3);
    form.SetBounds(0, 0, 500, 350);
    EXPECT_EQ(nbTorrent->Pages(0)->BoundsRect(), Rect(0, 0, 500, 350));  // hidden pages too
    // Freeing the active page keeps the index at 3, which now points at the page that followed it.
    delete nbTorrent->Pages(3);
    EXPECT_EQ(nbTorrent->PageIndex(), 3);  // the next page ("Log") took its place
    EXPECT_EQ(nbTorrent->ActivePage(), "Log");
}

}  // namespace
