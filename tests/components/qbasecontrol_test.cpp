/*
 * Drives a paint button on a test form through synthetic mouse messages and records the resulting
 * events as a string. Repaints are counted by overriding Invalidate, and rendered pixels are
 * checked with form snapshots. The file also checks that the transparent-blit routine is bound
 * once across many controls, and that Register lists its classes on a single page.
 */
#include "components/qbasecontrol.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/components/testform.h"

namespace {

// A paint button that counts its repaint requests.
class CountingButton : public TPaintButton {
  public:
    using TPaintButton::TPaintButton;
    // Each call adds one to the count and then still runs the base repaint, so the button keeps
    // behaving as usual.
    void Invalidate() override {
        ++invalidates;
        TPaintButton::Invalidate();
    }
    int invalidates = 0;
};

struct TPaintButtonTest : ::testing::Test {
    TTestForm form;
    CountingButton* button = nullptr;
    std::string log;
    void SetUp() override {
        button = new CountingButton(&form);
        button->Name = "pbTest";
        button->SetParent(&form);
        button->SetBounds(20, 30, 40, 20);
        LoadedTree(&form);
        // Every handler appends a word to log, so each test compares the whole order of events as
        // one string.
        button->OnClick = [this](TObject*) { log += "click "; };
        button->OnDblClick = [this](TObject*) { log += "dblclick "; };
        button->OnMouseEnter = [this](TObject*) { log += "enter "; };
        button->OnMouseLeave = [this](TObject*) { log += "leave "; };
        button->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
            // Coordinates arrive relative to the button: the form point (25, 35) minus the button
            // origin (20, 30) gives 5,5.
            log += "down" + std::to_string(int(b)) + "@" + std::to_string(x) + "," +
                   std::to_string(y) + " ";
        };
        // Zeroed here so that repaints from SetBounds and LoadedTree do not count in the tests.
        button->invalidates = 0;
    }
};

TEST_F(TPaintButtonTest, DoubleClickArrivesAsOneMoreClick) {
    // The toolkit's sequence for a double click: press, release, double-click press, release.
    form.MouseInput(WM_LBUTTONDOWN, 0, 25, 35);
    form.MouseInput(WM_LBUTTONUP, 0, 25, 35);
    form.MouseInput(WM_LBUTTONDBLCLK, ssLeft, 25, 35);
    form.MouseInput(WM_LBUTTONUP, 0, 25, 35);
    // The log has no dblclick entry, so OnDblClick never fires. The double-click press shows up as
    // a second click, and the down comes after it.
    EXPECT_EQ(log, "enter down0@5,5 click click down0@5,5 ");
}

TEST_F(TPaintButtonTest, MouseEnterAndLeaveReachTheWindowlessButton) {
    // The button covers x 20..59 and y 30..49, so (5, 5) misses it and no enter is logged.
    form.MouseInput(WM_MOUSEMOVE, 0, 5, 5);    // over the form only
    form.MouseInput(WM_MOUSEMOVE, 0, 21, 31);  // onto the button
    form.MouseInput(WM_MOUSEMOVE, 0, 50, 40);  // still on it
    // Local (30, 10) is (50, 40) minus (20, 30), and int(b) logs as 1 for the right button.
    form.MouseInput(WM_RBUTTONDOWN, ssRight, 50, 40);
    form.MouseInput(WM_RBUTTONUP, 0, 50, 40);
    form.MouseInput(WM_MOUSEMOVE, 0, 100, 100);  // off it
    // Only one leave appears, so leaving the window after the pointer has already left the button
    // adds nothing.
    form.MouseExit();
    EXPECT_EQ(log, "enter down1@30,10 leave ");
}

TEST_F(TPaintButtonTest, CaptionRepaintsOnlyWhenChangedAndVisible) {
    button->SetCaption("Go");
    EXPECT_EQ(button->invalidates, 1);
    button->SetCaption("Go");  // same text: nothing
    EXPECT_EQ(button->invalidates, 1);
    button->Hide();
    int afterHide = button->invalidates;
    button->SetCaption("Stop");  // hidden: stored only
    EXPECT_EQ(button->invalidates, afterHide);
    EXPECT_EQ(button->Caption(), "Stop");
    // The second equal call must not repaint. The one expected repaint happens even though the
    // button is hidden.
    button->SetTransparent(true);
    button->SetTransparent(true);
    EXPECT_EQ(button->invalidates, afterHide + 1);
}

TEST_F(TPaintButtonTest, WithoutOnPaintTheParentShowsThrough) {
    TBitmap shot = form.Snapshot();
    // With no OnPaint, the button's area shows the form's own colour.
    EXPECT_EQ(shot.Pixel(30, 40), 0x336699);
    int paints = 0;
    button->OnPaint = [&](TObject*) {
        ++paints;
        button->Canvas().Brush.Color = clRed;
        button->Canvas().FillRect(Rect(0, 0, 100, 100));  // clipped to the button
    };
    shot = form.Snapshot();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(shot.Pixel(30, 40), clRed);
    // x 60 is the first column past the button's right edge at 59.
    EXPECT_EQ(shot.Pixel(60, 40), 0x336699);  // just right of the button
}

TEST(QBaseControlTest, TransparentBltIsBoundOnceForAllControls) {
    TTestForm form;
    // Five controls are created, but only one bind attempt is expected.
    for (int i = 0; i < 5; ++i) new TPaintButton(&form);
    EXPECT_EQ(TransparentBltBindAttempts(), 1);
    EXPECT_NE(TransparentBltProc, nullptr);
}

TEST(QBaseControlTest, RegisterPutsFourteenClassesOnOnePage) {
    Register();
    const auto& pages = RegisteredComponents();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Page, "QControl");
    const std::vector<std::string> expected = {
        "TPaintButton",    "QSkinButton",     "QBitmapButton", "QCheckBox", "QRadioBox",
        "QAnimatedButton", "QAnimateManager", "TCGauge",       "QLanguage", "QTrayIcon",
        "QWaveBar",        "QTabControl",     "QFolderDialog", "QAutoRun"};
    EXPECT_EQ(pages[0].Classes, expected);
}

}  // namespace
