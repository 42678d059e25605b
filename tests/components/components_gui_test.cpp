// Under Xvfb: the real toolkit shows a window with both tab strips and a fed wave bar; the
// test reads the screen back, saves it as a PNG in the build folder and checks colours.
#include <gtest/gtest.h>

#include "components/Qskinbutton.h"
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwx.h"
#include "tests/components/screenshot.h"

namespace {

using screentest::WaitForScreen;

// Global test environment: it starts the wx backend once before any test runs and stops it after
// the last one, so every form below shows on one live display. If the backend cannot start, the
// assertion fails at setup and prints the xvfb hint.
class WxEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The argument array is static so it outlives SetUp.
        static char arg0[] = "test_components_xvfb";
        static char* argv[] = {arg0, nullptr};
        ASSERT_TRUE(StartWxBackend(1, argv))
            << "no X display (run under xvfb-run; Debian packages xvfb, xauth)";
    }
    void TearDown() override { StopWxBackend(); }
};
// The namespace-scope initializer registers the environment before the tests run, and gtest owns
// the object it is given.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// The form colour differs from the strip grey. This lets probes tell the form from a strip. It
// also lets (200,200), a point outside every control, show that the window has painted.
constexpr TColor kFormColour = 0x996633;

// This grey shows through the see-through corners of transparent tabs and below the last tab of a
// strip.
constexpr TColor kStripColour = 0x808080;

class TfrmShot : public TForm {
  public:
    TfrmShot() : TForm(nullptr) {
        Name = "frmShot";
        SetCaption("Components");
        // The 360x260 size is the size the screenshot assertions expect.
        SetBounds(0, 0, 360, 260);
        SetColor(kFormColour);
        // The strips are 33 wide at x 0 and x 40, so they span 0..32 and 40..72 and never overlap.
        tcLeft = MakeStrip("tcLeft", 0, {"Job List", "Favorite Sites"});
        tcTorrent =
            MakeStrip("tcTorrent", 40, {"Job Information", "Pieces", "Peers", "Files", "Log"});
        wbMainBar = new QWaveBar(this);
        wbMainBar->Name = "wbMainBar";
        wbMainBar->SetParent(this);
        // With BlockSpace 2, the probe at (102,22) lands inside the first block rather than on the
        // grid line at the corner.
        wbMainBar->BlockSpace = 2;
        wbMainBar->SetBounds(100, 20, 153, 40);
        lbTitle = new TLabel(this);
        lbTitle->SetParent(this);
        lbTitle->SetBounds(100, 80, 200, 20);
        lbTitle->Transparent = true;
        lbTitle->Font.Color = clWhite;
        lbTitle->SetCaption("Upload / Download");
        FinishCreate();
        tcLeft->SetTabIndex(0);
        tcTorrent->SetTabIndex(4);
        // The bar is 40 high. The probes expect value 5 at row offset 20 and value 8 at row offset
        // 8.
        for (int i = 0; i < 60; ++i) {
            wbMainBar->AddValue(5);  // line 0 at half height
            wbMainBar->AddValue(8);  // line 1 near the top
        }
    }
    const char* ClassName() const override { return "TfrmShot"; }
    QTabControl* tcLeft;
    QTabControl* tcTorrent;
    QWaveBar* wbMainBar;
    TLabel* lbTitle;
    // Each OnDrawTab call increments this counter. The first test only requires it to be above
    // zero.
    int captionsDrawn = 0;

  private:
    QTabControl* MakeStrip(const char* name, int left, std::initializer_list<const char*> texts) {
        auto* tc = new QTabControl(this);
        tc->Name = name;
        tc->SetParent(this);
        tc->SetTransparent(true);
        tc->SetColor(kStripColour);
        // The height is 4*47+63 = 251, which fits the 260-high form. The tests treat 47 as the tab
        // pitch, so tab n starts at y n*47.
        tc->SetBounds(left, 0, 33, 4 * 47 + 63);
        TStringList items;
        for (const char* t : texts) items.Add(t);
        tc->SetTabs(&items);
        // Each tab gets a 4x4 navy square 12..15 px inside its rect. For tcTorrent tab 0 (rect
        // left 40, top 0) it covers x 52..55 and y 12..15, which is where the probe reads (53,13).
        tc->OnDrawTab = [this](TObject*, TCanvas& canvas, int, const TRect& r) {
            ++captionsDrawn;
            canvas.Brush.Color = clNavy;
            canvas.FillRect(Rect(r.Left + 12, r.Top + 12, r.Left + 16, r.Top + 16));
        };
        return tc;
    }
};

TEST(QComponentsOnScreen, TabStripsAndWaveBarShowTheirColours) {
    TfrmShot form;
    form.Show();
    TBitmap shot = WaitForScreen(&form, 200, 200, kFormColour);
    ASSERT_EQ(shot.Width(), 360);
    ASSERT_EQ(shot.Height(), 260);
    const std::string png = std::string(Q_BUILD_DIR) + "/components_screenshot.png";
    ASSERT_TRUE(shot.SaveToPng(png)) << png;
    EXPECT_GT(form.captionsDrawn, 0);

    // With the 47 px pitch, tcLeft's tab 1 spans y 47..93 and contains y 80. tcTorrent's tab 4
    // starts at 188 and contains y 200. tcLeft has only two tabs, so y 200 there shows bare strip.
    const screentest::Probe probes[] = {
        {200, 200, kFormColour, "form background"},
        {20, 30, kTabSelectedFill, "tcLeft: selected tab 0"},
        {20, 80, kTabNormalFill, "tcLeft: tab 1"},
        {1, 1, kStripColour, "tcLeft: see-through corner of a transparent tab"},
        {20, 200, kStripColour, "tcLeft: below its two tabs"},
        {40 + 20, 30, kTabNormalFill, "tcTorrent: tab 0"},
        {40 + 20, 200, kTabSelectedFill, "tcTorrent: selected tab 4"},
        {40 + 13, 13, clNavy, "tcTorrent: caption marker drawn by OnDrawTab"},
        {100, 20, 0x008000, "wave bar: grid corner"},
        {100 + 2, 20 + 2, 0x000000, "wave bar: inside a block"},
        {100 + 76, 20 + 20, 0x00FF00, "wave bar: line 0"},
        {100 + 77, 20 + 8, 0x0000FF, "wave bar: line 1"},
    };
    screentest::ExpectProbes(shot, probes);
    // The screen shows exactly what the layer painted off screen.
    EXPECT_EQ(0, screentest::DifferFromOffscreen(&form, shot, 360, 260));
}

TEST(QComponentsOnScreen, HoverAndClickThroughTheRealWindow) {
    TfrmShot form;
    form.Show();
    WaitForScreen(&form, 200, 200, kFormColour);
    // The real pointer over tcTorrent's tab 3: the peer reports the move, the tab hovers.
    ASSERT_TRUE(SimulateMouse(&form, 40 + 10, 3 * 47 + 20, false));
    TBitmap shot = WaitForScreen(&form, 40 + 20, 3 * 47 + 40, kTabHoverFill);
    EXPECT_EQ(form.tcTorrent->MouseInControl, 3);
    EXPECT_EQ(shot.Pixel(40 + 20, 3 * 47 + 40), kTabHoverFill);
    // A click on tab 2 selects it and the screen shows it on top.
    int changes = 0;
    // The handler is attached only after the hover, so the count covers the click alone and must
    // be exactly 1.
    form.tcTorrent->OnChange = [&](TObject*) { ++changes; };
    ASSERT_TRUE(SimulateMouse(&form, 40 + 10, 2 * 47 + 20, true));
    shot = WaitForScreen(&form, 40 + 20, 2 * 47 + 30, kTabSelectedFill);
    EXPECT_EQ(form.tcTorrent->TabIndex(), 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(shot.Pixel(40 + 20, 2 * 47 + 30), kTabSelectedFill);
}

// The test passes as long as the tray calls complete with or without a notification area. WxPump
// lets the backend handle the balloon and the hide/show before the icon is deleted.
TEST(QTrayIconOnScreen, RealIconServiceDoesNotFailWithoutATray) {
    TForm form(nullptr);
    auto* icon = new QTrayIcon(&form);
    icon->SetVisible(true);
    TIcon image;
    image.Image.SetSize(16, 16);
    icon->SetTrayIcon(image);
    form.FinishCreate();
    icon->SetHint("Tracker");
    icon->BalloonTitle = "Tracker";
    icon->ShowBalloon("Service started");
    WxPump(100);
    icon->SetVisible(false);
    icon->SetVisible(true);
    delete icon;
    WxPump(50);
    SUCCEED() << (TrayAvailable() ? "a notification area is present" : "no notification area");
}

}  // namespace
