// Under Xvfb: the main window at its first size shows its whole detail tab strip (a real click
// on the last tab shows the Log page), real Ctrl+Tab / Ctrl+PgDn keys step through the detail
// pages, Esc closes the About box and Alt+C in the category editor focuses the category name.
#include "client/ui/sbrowse.h"
#include "platform/wx/uiwx.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/ui/wxtest.h"

namespace cltui {
namespace {

enum { kLogPage = 4 };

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
    WxPump(200);
    EXPECT_EQ(f->pnDetails->Height(), pane + 50);
}

TEST_F(MainWindowKeys, RealCtrlTabAndCtrlPageKeysStepThroughTheDetailPages) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    TfrmMain* f = Shown();
    f->lvJobList->SetFocus();
    WxPump(200);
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
