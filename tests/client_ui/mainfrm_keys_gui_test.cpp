// Under Xvfb: the main window at its first size shows its whole detail tab strip (a real click
// on the last tab shows the Log page), real Ctrl+Tab / Ctrl+PgDn keys step through the detail
// pages, and the preferences' pages from any control of the dialog; Tab reaches the category tree
// from the job list; Esc closes the About box and Alt+C in the category editor focuses the
// category name.
#include "client/ui/sbrowse.h"
#include "client/ui/soption.h"
#include "platform/wx/uiwx.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/ui/wxtest.h"

namespace cltui {
namespace {

enum { kLogPage = 4 };

// The innermost control that holds the focus, by name ("" when none of the form's does).
std::string FocusedName(TCustomForm* form) {
    TWinControl* inner = nullptr;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* c = dynamic_cast<TWinControl*>(form->Components(i));
        if (!c || !c->HandleAllocated() || !c->Focused()) continue;
        bool within = false;  // an outer control of the one found so far
        for (TWinControl* p = inner; p && !within; p = p->Parent()) within = p == c;
        if (!within) inner = c;
    }
    return inner ? inner->Name : "";
}

struct MainWindowKeys : MainWindowTest {
    TfrmMain* Shown() {
        TfrmMain* f = Make();
        f->Show();
        TPoint at;
        EXPECT_TRUE(wxtest::PumpUntil([&] { return ScreenPoint(f, 0, 0, at); }));
        WxPump(300);
        return f;
    }
};

TEST_F(MainWindowKeys, TheWholeDetailStripIsOnTheScreenAndARealClickOnLogShowsTheLogPage) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    TfrmMain* f = Shown();
    TRect log = f->tcTorrent->TabRect(kLogPage);
    EXPECT_GE(f->tcTorrent->Height(), log.Bottom) << "the Log tab is cut by the pane";
    EXPECT_GE(f->pnDetails->Height(), f->tcTorrent->StripLength());
    const int x = f->tcTorrent->Left() + log.Left + log.Width() / 2;
    const int y = f->tcTorrent->Top() + log.Top + log.Height() / 2;
    TPoint at;
    ASSERT_TRUE(ScreenPoint(f->pnDetails, x, y, at));
    EXPECT_LT(at.y, 768) << "the Log tab is below the screen";
    ASSERT_TRUE(wxtest::XClick(f->pnDetails, x, y));
    EXPECT_TRUE(wxtest::PumpUntil([&] { return f->nbTorrent->PageIndex() == kLogPage; }))
        << "page " << f->nbTorrent->PageIndex();
    EXPECT_EQ(f->tcTorrent->TabIndex(), kLogPage);
    EXPECT_TRUE(wxtest::Screenshot(f, std::string(Q_BUILD_DIR) + "/mainfrm_log_tab.png"));

    // The pane keeps half of the height the window gains.
    int pane = f->pnDetails->Height();
    f->SetBounds(f->Left(), f->Top(), f->Width(), f->Height() + 100);
    EXPECT_TRUE(wxtest::PumpUntil([&] { return f->pnDetails->Height() != pane; }));
    EXPECT_EQ(f->pnDetails->Height(), pane + 50);
}

TEST_F(MainWindowKeys, RealCtrlTabAndCtrlPageKeysStepThroughTheDetailPages) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    TfrmMain* f = Shown();
    f->lvJobList->SetFocus();
    ASSERT_TRUE(wxtest::PumpUntil([&] { return f->lvJobList->Focused(); }));
    const struct {
        const char* keys;
        int page;
    } steps[] = {{"ctrl+Tab", 1},            // on from the first page
                 {"ctrl+Next", 2},           // Ctrl+PgDn
                 {"ctrl+shift+Tab", 1},      // back
                 {"ctrl+Prior", 0},          // Ctrl+PgUp
                 {"ctrl+Prior", kLogPage}};  // wraps round to the last
    ASSERT_EQ(f->tcTorrent->TabIndex(), 0);
    for (const auto& s : steps) {
        ASSERT_TRUE(wxtest::XKey(f->lvJobList, s.keys));
        EXPECT_TRUE(wxtest::PumpUntil([&] { return f->nbTorrent->PageIndex() == s.page; }))
            << s.keys << ": page " << f->nbTorrent->PageIndex();
    }
}

TEST_F(MainWindowKeys, RealCtrlTabAndCtrlPageKeysStepThePreferencesPagesFromAnyControl) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    TfrmMain* f = Shown();
    bool answered = false;
    answer = [&](TCustomForm* modal) {
        auto* o = dynamic_cast<TfrmOption*>(modal);
        if (!o) return int(mrCancel);
        answered = true;
        WxPump(300);
        TTabSheet* sheets[] = {o->TabSheet1, o->TabSheet2, o->TabSheet3, o->TabSheet4};
        // The page the model chose is the one on the screen, and only it.
        auto shows = [&](int page) {
            if (o->PageControl1->ActivePageIndex() != page) return false;
            for (int i = 0; i < 4; ++i)
                if (ShownOnScreen(sheets[i]) != (i == page)) return false;
            return true;
        };
        const struct {
            TWinControl* from;  // focused before the keys; null: wherever the focus went
            const char* keys;
            int page;
        } steps[] = {{o->cbMinimizedStart, "ctrl+Next", 1},  // from a check box on the page
                     {nullptr, "ctrl+Tab", 2},
                     {nullptr, "ctrl+shift+Tab", 1},
                     {nullptr, "ctrl+Prior", 0},
                     {nullptr, "ctrl+Prior", 3},    // wraps round to the last
                     {o->Button1, "ctrl+Next", 0},  // from the OK button, outside the pages
                     {o->Button2, "ctrl+shift+Tab", 3}};
        EXPECT_TRUE(shows(0));
        for (const auto& s : steps) {
            if (s.from) {
                s.from->SetFocus();
                EXPECT_TRUE(wxtest::PumpUntil([&] { return s.from->Focused(); })) << s.from->Name;
            }
            std::string focus = FocusedName(o);
            EXPECT_TRUE(wxtest::XKey(o, s.keys));
            EXPECT_TRUE(wxtest::PumpUntil([&] { return shows(s.page); }))
                << s.keys << " from " << focus << ": page " << o->PageControl1->ActivePageIndex();
        }
        o->PageControl1->SetActivePage(o->TabSheet2);
        o->Edit1->SetFocus();
        wxtest::PumpUntil([&] { return o->Edit1->Focused(); });
        wxtest::XKey(o, "ctrl+Next");
        wxtest::PumpUntil([&] { return shows(2); });
        EXPECT_TRUE(wxtest::Screenshot(o, std::string(Q_BUILD_DIR) + "/option_ctrl_pgdn.png"));
        return int(mrCancel);
    };
    f->Preferrence1->Click();
    FreeOptionForm();
    EXPECT_TRUE(answered);
}

TEST_F(MainWindowKeys, RealTabFromTheJobListReachesTheCategoryTreeAndStopsOnlyAtControls) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    TfrmMain* f = Shown();
    f->lvJobList->SetFocus();
    ASSERT_TRUE(wxtest::PumpUntil([&] { return f->lvJobList->Focused(); }));
    // One key a step, round the window both ways: the tool bar and the splitters, which take
    // no keys, are no stops where the focus would vanish from sight.
    const struct {
        const char* key;
        TWinControl* to;
    } steps[] = {{"Tab", f->tvFolder},       {"Tab", f->lvTorrent},
                 {"Tab", f->lvJobList},      {"shift+Tab", f->lvTorrent},
                 {"shift+Tab", f->tvFolder}, {"shift+Tab", f->lvJobList}};
    for (const auto& s : steps) {
        const std::string from = FocusedName(f);
        ASSERT_TRUE(wxtest::XKey(f, s.key));
        EXPECT_TRUE(wxtest::PumpUntil([&] { return s.to->Focused(); }))
            << s.key << " from " << from << " went to " << FocusedName(f) << ", not " << s.to->Name;
    }
}

TEST_F(MainWindowKeys, EscClosesTheAboutBoxAndAltCFocusesTheCategoryName) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    TfrmMain* f = Shown();
    bool escClosed = false, nameFocused = false;
    answer = [&](TCustomForm* modal) {
        WxPump(300);
        if (std::string(modal->ClassName()) == "TfrmAbout") {
            wxtest::XKey(modal, "Escape");
            escClosed = wxtest::PumpUntil([&] { return modal->ModalResult() != mrNone; });
        } else if (auto* browse = dynamic_cast<TfrmBrowse*>(modal)) {
            wxtest::XKey(modal, "alt+c");
            nameFocused = wxtest::PumpUntil([&] { return browse->edName->Focused(); });
        }
        return int(mrCancel);
    };
    f->AboutQuorlavin1->Click();
    EXPECT_TRUE(escClosed);
    f->EditCategory1->Click();
    EXPECT_TRUE(nameFocused);
}

}  // namespace
}  // namespace cltui
