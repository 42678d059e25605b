// Under Xvfb: the preferences dialog shown by the real toolkit, its colour panels painted in the
// options' colours and a real click on a panel taking the colour dialog's answer; a screenshot
// of the page in the build folder.
#include <gtest/gtest.h>

#include <string>

#include "client/ui/soption.h"
#include "engine/qappoption.h"
#include "platform/ui/uidialogs.h"
#include "platform/wx/uiwx.h"
#include "tests/ui/wxtest.h"

namespace {

// The colour in the middle of a panel's left edge, clear of its caption.
TColor PanelPixel(TPanel* panel) {
    TBitmap shot;
    if (!ReadClientArea(panel, shot)) return -1;
    return shot.Pixel(3, shot.Height() / 2);
}

TEST(OptionDialogOnScreen, ColourPanelsShowTheOptionsAndARealClickChoosesAnother) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/import")) << "install the Debian package imagemagick";
    TDialogService* installed = &DialogService();
    TScriptedDialogs dialogs;
    dialogs.Colors = {RGB(0x10, 0x20, 0x30)};
    SetDialogService(&dialogs);

    QAppOption option;
    option.DownloadColor = 0x99FFFF;
    option.UploadColor = 0xFFFF99;
    const std::string png = std::string(Q_BUILD_DIR) + "/option_others_page.png";
    TColor download = -1, upload = -1, chosen = -1;
    TTimer script(nullptr);
    script.SetInterval(300);
    script.SetOnTimer([&](TObject*) {
        TfrmOption* form = frmOption;
        if (!form || !form->pnUploadColor->HandleAllocated()) return;
        script.SetEnabled(false);
        // Each colour is read once the panel shows it, or when the wait gives up.
        auto shows = [](TPanel* panel, TColor colour, TColor& seen) {
            return wxtest::PumpUntil([&] { return (seen = PanelPixel(panel)) == colour; });
        };
        form->PageControl1->SetActivePage(form->TabSheet3);
        shows(form->pnDownloadColor, RGB(0xFF, 0xFF, 0x99), download);
        shows(form->pnUploadColor, RGB(0x99, 0xFF, 0xFF), upload);
        EXPECT_TRUE(wxtest::XClick(form->pnUploadColor, 6, 6));
        shows(form->pnUploadColor, RGB(0x10, 0x20, 0x30), chosen);
        EXPECT_TRUE(wxtest::Screenshot(form, png)) << png;
        form->Button1->Click();
    });
    // Should the click not end the dialog, Cancel does, so that the test fails at once.
    TTimer guard(nullptr);
    guard.SetInterval(20000);
    guard.SetOnTimer([&](TObject*) {
        guard.SetEnabled(false);
        if (frmOption) frmOption->Button2->Click();
    });

    EXPECT_TRUE(ShowOptionDialog(&option));
    SetDialogService(installed);
    FreeOptionForm();
    EXPECT_EQ(download, RGB(0xFF, 0xFF, 0x99));
    EXPECT_EQ(upload, RGB(0x99, 0xFF, 0xFF));
    EXPECT_EQ(chosen, RGB(0x10, 0x20, 0x30));
    EXPECT_TRUE(dialogs.Colors.empty()) << "the real click did not reach the panel";
    EXPECT_EQ(option.DownloadColor, 0x99FFFF);
    EXPECT_EQ(option.UploadColor, 0x302010);
}

}  // namespace
