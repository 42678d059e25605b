// Under Xvfb: the shut-down countdown on the real toolkit, closed by its own timer or by a real
// Esc, with a screenshot in the build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/ui/sshut.h"
#include "tests/ui/wxtest.h"

namespace {

struct ShutdownOnScreen : ::testing::Test {
    std::vector<std::string> calls;
    void SetUp() override {
        SetPowerOffRequest([this](int& error) {
            calls.push_back("poweroff");
            error = 0;
            return true;
        });
    }
    void TearDown() override { SetPowerOffRequest(nullptr); }
};

TEST_F(ShutdownOnScreen, TheTimerEndsTheCountdownWithThePowerOff) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/import")) << "install the Debian package imagemagick";
    const std::string png = std::string(Q_BUILD_DIR) + "/shutdown_dialog.png";
    bool shot = false;
    TTimer camera(nullptr);
    camera.SetInterval(700);
    camera.SetOnTimer([&](TObject*) {
        if (!frmShutdown || shot) return;
        shot = true;
        WxPump(100);
        EXPECT_TRUE(wxtest::Screenshot(frmShutdown, png)) << png;
        EXPECT_TRUE(frmShutdown->StayOnTop);
    });
    // Two seconds: the dialog closes itself on the third tick of its own timer.
    EXPECT_TRUE(ShowShutdownDialog(2));
    EXPECT_TRUE(shot);
    EXPECT_EQ(calls, std::vector<std::string>{"poweroff"});
    EXPECT_EQ(frmShutdown, nullptr);
}

TEST_F(ShutdownOnScreen, ARealEscCancels) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    bool pressed = false;
    TTimer typist(nullptr);
    typist.SetInterval(200);
    typist.SetOnTimer([&](TObject*) {
        if (!frmShutdown || pressed || !frmShutdown->Button1->HandleAllocated()) return;
        pressed = true;
        WxPump(200);
        EXPECT_TRUE(wxtest::XKey(frmShutdown->Button1, "Escape"));
    });
    // Should the key never arrive, the countdown ends by itself and the recorder shows it.
    EXPECT_FALSE(ShowShutdownDialog(15));
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
