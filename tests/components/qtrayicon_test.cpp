/*
 * Tests a tray icon against a recording tray service. In SetUp the icon is made visible while its
 * form is still loading, so the first tray call is the add sent when loading ends. The recorder
 * keeps each call twice: as a text line, which tests compare whole or by prefix, and as the raw
 * data, which they read for tip, balloon and icon fields. Mouse input arrives as WM_TRAYNOTIFY
 * messages sent to the icon's window handle. Each test ends by deleting the icon and then removing
 * the service.
 */
#include "components/qtrayicon.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/uimenus.h"
#include "tests/components/testform.h"

namespace {

// A form holding a visible tray icon, with the recording tray service installed.
struct QTrayIconTest : ::testing::Test {
    // Installed as the tray service in SetUp; Lines holds each call as text and Calls holds the
    // message, data and icon that were sent.
    TTrayRecorder tray;
    TTestForm form;
    // Created on the form in SetUp and deleted in TearDown while the recorder is still installed.
    QTrayIcon* icon = nullptr;
    std::string log;
    void SetUp() override {
        SetTrayService(&tray);
        Application()->Icon.Image.SetSize(16, 16);
        icon = new QTrayIcon(&form);
        icon->SetVisible(true);  // while loading: stored only
        // While the form is loading, the visibility is only stored and nothing reaches the tray.
        EXPECT_TRUE(tray.Lines.empty());
        // Ending the load applies the stored visibility, which gives the single ADD line that the
        // tests start from.
        LoadedTree(&form);
    }
    void TearDown() override {
        delete icon;
        SetTrayService(nullptr);
    }
    // The mouse message code travels in lParam with wParam 0, the same shape as a shell tray
    // notification.
    void Mouse(uint32_t msg) { icon->Handle()->Send(WM_TRAYNOTIFY, 0, intptr_t(msg)); }
};

TEST_F(QTrayIconTest, VisibleSetWhileLoadingAddsTheIconAtLoaded) {
    ASSERT_EQ(tray.Lines.size(), 1u);
    // flags=3 is NIF_MESSAGE | NIF_ICON (1 + 2), with no tip because no hint is set yet.
    EXPECT_EQ(tray.Lines[0], "ADD flags=3 icon=1");
    icon->SetVisible(false);
    // Hiding an icon that is already hidden sends nothing, so the count stays at 2.
    icon->SetVisible(false);
    EXPECT_EQ(tray.Lines.back(), "DELETE");
    EXPECT_EQ(tray.Lines.size(), 2u);
}

TEST_F(QTrayIconTest, HintKeepsSixtyFourAndCutsLongerToSixtyThree) {
    struct Case {
        size_t length, hint, tip;
    };
    const Case cases[] = {
        {64, 64, 64},    // 64 stays whole
        {65, 63, 65},    // longer: 63 kept, the tip shows all
        {200, 63, 127},  // the tip field holds 127
    };
    for (const Case& c : cases) {
        // The fill letter depends on the length, so consecutive cases set different texts.
        std::string text(c.length, char('a' + c.length % 26));
        icon->SetHint(text);
        EXPECT_EQ(icon->Hint().size(), c.hint) << c.length;
        // szTip holds 127 characters plus the terminator, so the 200-character hint shows 127
        // characters in the tip even though the hint keeps only 63.
        EXPECT_EQ(std::string(icon->Data().szTip).size(), c.tip) << c.length;
        // flags=7 adds NIF_TIP (4) to message and icon for every non-empty hint.
        EXPECT_EQ(tray.Lines.back().rfind("MODIFY flags=7 tip=", 0), 0u);
    }
    icon->SetHint("");
    // An empty hint drops NIF_TIP, leaving flags 3.
    EXPECT_EQ(tray.Lines.back(), "MODIFY flags=3 icon=1");
}

TEST_F(QTrayIconTest, BalloonsAreCutToTheirFieldsAndClearedAfterwards) {
    icon->SetHint("Quorlavin");
    icon->BalloonTitle = std::string(100, 't');
    icon->BalloonType = btBalloonWarning;
    icon->ShowBalloon(std::string(300, 'b'));
    const TTrayRecorder::Call& sent = tray.Calls.back();
    EXPECT_EQ(sent.Message, NIM_MODIFY);
    // szInfo holds 255 characters plus the terminator, and szInfoTitle holds 63.
    EXPECT_EQ(std::string(sent.Data.szInfo), std::string(255, 'b'));
    EXPECT_EQ(std::string(sent.Data.szInfoTitle), std::string(63, 't'));
    EXPECT_EQ(sent.Data.uTimeout, 10000u);
    EXPECT_EQ(sent.Data.dwInfoFlags, NIIF_WARNING);
    EXPECT_EQ(sent.Data.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO);
    // Afterwards only message and icon are left: the tip is not sent again.
    EXPECT_EQ(icon->Data().uFlags, NIF_MESSAGE | NIF_ICON);
    // Sends message and icon only, with flags 3.
    icon->UpdateIcon();
    EXPECT_EQ(tray.Lines.back(), "MODIFY flags=3 icon=1");

    struct Case {
        QBalloonType type;
        uint32_t flags;
    };
    // The out-of-range type 7 is expected to fall back to NIIF_INFO.
    for (Case c : {Case{btBalloonInfo, NIIF_INFO}, Case{btBalloonError, NIIF_ERROR},
                   Case{QBalloonType(7), NIIF_INFO}}) {
        icon->BalloonType = c.type;
        icon->ShowBalloon("x");
        EXPECT_EQ(tray.Calls.back().Data.dwInfoFlags, c.flags);
    }
    icon->ShowBalloon("");  // an empty text empties the title too
    // flags=19 is NIF_MESSAGE | NIF_ICON | NIF_INFO (1 + 2 + 16), with no tip; infoflags=1 is the
    // NIIF_INFO left by the last loop case.
    EXPECT_EQ(tray.Lines.back(), "MODIFY flags=19 info= title= timeout=10000 infoflags=1 icon=1");
    icon->SetVisible(false);
    size_t before = tray.Lines.size();
    icon->ShowBalloon("hidden");  // not visible: stored only
    EXPECT_EQ(tray.Lines.size(), before);
    EXPECT_EQ(icon->Balloon(), "hidden");
}

// The list holds red, lime, blue and yellow; index 3 is the last image, so the first tick is
// expected to wrap to 0.
TEST_F(QTrayIconTest, AnimationWrapsToTheFirstImage) {
    auto* images = new TImageList(&form);
    for (TColor c : {clRed, clLime, clBlue, clYellow}) {
        TBitmap b(16, 16);
        b.Canvas().Brush.Color = c;
        b.Canvas().FillRect(Rect(0, 0, 16, 16));
        images->Add(b);
    }
    icon->SetIcons(images);
    icon->SetIconIndex(3);
    icon->SetAnimate(true);
    ASSERT_NE(icon->AnimateTimer(), nullptr);
    EXPECT_TRUE(icon->AnimateTimer()->Enabled());
    // Calling the timer handler directly stands for one animation step.
    icon->AnimateTimer()->Timer();
    EXPECT_EQ(icon->IconIndex(), 0);
    EXPECT_EQ(tray.Calls.back().Message, NIM_MODIFY);
    // Pixel (5, 5) of the sent icon tells which image went out: red is image 0.
    EXPECT_EQ(tray.Calls.back().Icon.Pixel(5, 5), clRed);
    icon->AnimateTimer()->Timer();
    EXPECT_EQ(tray.Calls.back().Icon.Pixel(5, 5), clLime);
    delete images;  // the icon forgets a freed image list
    EXPECT_EQ(icon->Icons(), nullptr);
    // With no list left, the tick still advances the index from 0 to 1.
    icon->AnimateTimer()->Timer();
    EXPECT_EQ(icon->IconIndex(), 1);
}

TEST_F(QTrayIconTest, MouseMessagesBecomeEventsAndActions) {
    // Headless input puts the pointer at 300,400 with Ctrl held; mouse-down events report these
    // coordinates, and the shift state adds the pressed button.
    SetHeadlessInput(TPoint{300, 400}, ssCtrl);
    auto* menu = new TPopupMenu(&form);
    menu->OnPopup = [this](TObject*) { log += "popup "; };
    icon->SetPopupMenu(menu);
    icon->RestoreOn = imLeftClickUp;
    icon->PopupMenuOn = imRightClickUp;
    icon->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) {
        log += "down" + std::to_string(int(b)) + "/" + std::to_string(s) + "@" + std::to_string(x) +
               "," + std::to_string(y) + " ";
    };
    icon->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int, int) {
        log += "up" + std::to_string(int(b)) + " ";
    };
    icon->OnRestore = [this](TObject*) { log += "restore "; };
    icon->OnDblClick = [this](TObject*) { log += "dbl "; };
    icon->OnMouseMove = [this](TObject*, TShiftState, int, int) { log += "move "; };
    Mouse(WM_MOUSEMOVE);
    Mouse(WM_LBUTTONDOWN);
    Mouse(WM_LBUTTONUP);
    Mouse(WM_RBUTTONDOWN);
    Mouse(WM_RBUTTONUP);
    Mouse(WM_LBUTTONDBLCLK);
    // Left up triggers restore after its up event, and right up opens the popup after its up
    // event; button 0 is left and 1 is right.
    EXPECT_EQ(log, "move down0/" + std::to_string(ssCtrl | ssLeft) + "@300,400 up0 restore down1/" +
                       std::to_string(ssCtrl | ssRight) + "@300,400 up1 popup dbl ");
    // The tracker's setting: no restore on any click.
    log.clear();
    icon->RestoreOn = imNone;
    Mouse(WM_LBUTTONUP);
    EXPECT_EQ(log, "up0 ");
    // The tray window answers 1, which allows the session to end.
    EXPECT_EQ(icon->Handle()->Send(WM_QUERYENDSESSION, 0, 0), 1);
    SetHeadlessInput(TPoint{}, 0);
}

TEST_F(QTrayIconTest, MinimiseHidesTheProgramAndIgnoresTheNestedCall) {
    int minimized = 0;
    TObject* sender = nullptr;
    icon->OnMinimize = [&](TObject* s) {
        ++minimized;
        sender = s;
    };
    // With the main form shown, the test can check that minimising hides it and restoring shows it
    // again.
    Application()->MainForm = &form;
    form.Show();
    icon->Minimize(nullptr);  // the application's minimise comes back into Minimize: ignored
    EXPECT_EQ(minimized, 1);
    EXPECT_EQ(sender, icon);  // no sender given: the icon itself
    EXPECT_TRUE(Application()->Minimized());
    EXPECT_FALSE(form.Visible());
    int restored = 0;
    icon->OnRestore = [&](TObject*) { ++restored; };
    // Restoring shows the form again and takes the application out of its minimised state.
    icon->Restore(nullptr);
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(Application()->Minimized());
    EXPECT_TRUE(form.Visible());
    // The application's own minimise reaches the icon through the hook.
    Application()->Minimize();
    EXPECT_EQ(minimized, 2);
    // When the application itself minimises, the application is passed as the sender.
    EXPECT_EQ(sender, Application());
    Application()->MainForm = nullptr;
}

TEST_F(QTrayIconTest, RecreatedTaskbarGetsTheIconBack) {
    tray.Clear();
    // The shell broadcasts TaskbarCreated after the taskbar restarts; the icon answers by deleting
    // and re-adding itself with the same flags.
    icon->Handle()->Send(RegisterWindowMessage("TaskbarCreated"), 0, 0);
    ASSERT_EQ(tray.Lines.size(), 2u);
    EXPECT_EQ(tray.Lines[0], "DELETE");
    EXPECT_EQ(tray.Lines[1], "ADD flags=3 icon=1");
}

}  // namespace
