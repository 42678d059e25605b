// Under Xvfb: the mini status window shown by the real toolkit while the main window is hidden,
// placed on the work area, and dragged by the real pointer (xdotool), its place remembered.
#include "client/ui/stip.h"
#include "platform/ui/uiscreen.h"
#include "platform/wx/uiwx.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/ui/wxtest.h"

namespace cltui {
namespace {

bool XDoTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    bool ok = wxtest::Run(argv);
    WxPump(100);
    return ok;
}

struct MiniWindowOnScreen : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        TipLeft = TipTop = -1;
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        TipLeft = TipTop = -1;
    }
};

TEST_F(MiniWindowOnScreen, ShowsAtTheTopRightAndARealDragMovesItAndItsStoredPlace) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/import")) << "install the Debian package imagemagick";
    TfrmMain* f = Make();
    f->Core.AppOption.MiniBar = true;
    f->Core.DownloadRate = QRate{12, 3};
    f->Tray->UpdateCaptionTexts();  // the main window is hidden: the strip shows
    ASSERT_NE(frmTip, nullptr);
    const TRect area = WorkAreaRect();
    const int left = area.Right - 382 - 2 * GetSystemMetrics(SM_CXSMSIZE) + area.Left - 1;
    const int top = area.Top + 2 * GetSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(frmTip->Left(), left);
    EXPECT_EQ(frmTip->Top(), top);
    TPoint at;
    ASSERT_TRUE(wxtest::PumpUntil([&] { return ScreenPoint(frmTip, 0, 0, at) && at.x == left; }));
    EXPECT_EQ(at.y, top);
    WxPump(300);
    EXPECT_TRUE(
        wxtest::Screenshot(frmTip, std::string(Q_BUILD_DIR) + "/ministatus_screenshot.png"));

    // Press on the job text, move by (-100, +20) in two steps, release.
    TLabel* job = frmTip->lbJob;
    ASSERT_TRUE(SimulateMouse(frmTip, job->Left() + 5, job->Top() + 5, false));
    WxPump(100);
    ASSERT_TRUE(XDoTool({"mousedown", "1"}));
    ASSERT_TRUE(XDoTool({"mousemove_relative", "--sync", "--", "-50", "10"}));
    ASSERT_TRUE(XDoTool({"mousemove_relative", "--sync", "--", "-50", "10"}));
    ASSERT_TRUE(XDoTool({"mouseup", "1"}));
    EXPECT_TRUE(wxtest::PumpUntil([&] { return frmTip->Left() == left - 100; }));
    EXPECT_EQ(frmTip->Top(), top + 20);
    EXPECT_EQ(TipLeft, left - 100);  // remembered for user.ini
    EXPECT_EQ(TipTop, top + 20);
    EXPECT_EQ(frmTip->MouseIsDown, 0);
    EXPECT_TRUE(
        wxtest::PumpUntil([&] { return ScreenPoint(frmTip, 0, 0, at) && at.x == left - 100; }));

    // Once the main window shows, the strip goes.
    f->Show();
    f->Tray->UpdateCaptionTexts();
    EXPECT_FALSE(frmTip->Visible());
}

}  // namespace
}  // namespace cltui
