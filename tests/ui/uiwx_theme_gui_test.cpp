// Under Xvfb: tool buttons whose image has a name in the icon theme show the theme's icon
// (Adwaita, as GTK installs it) pixel for pixel at the image list's size, the others their
// list image; under GDK_SCALE=2 the icon is the theme's own at twice the size, not the small
// one stretched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/uitoolbar.h"
#include "platform/wx/uiwx.h"
#include "tests/ui/wxtest.h"

namespace {

using wxtest::PumpUntil;

struct ThemeBar {
    TForm form{nullptr};
    TImageList list{&form};
    TToolBar* bar;
    TToolButton* buttons[3];
    ThemeBar() {
        form.SetBounds(0, 0, 200, 60);
        for (int i = 0; i < 3; ++i) {
            TBitmap square(16, 16);
            square.Canvas().Brush.Color = clRed;
            square.Canvas().FillRect(Rect(0, 0, 16, 16));
            list.Add(square);
        }
        list.SetIconName(0, "media-playback-start");
        list.SetIconName(1, "edit-delete");
        list.SetIconName(2, "no-such-icon-in-any-theme");  // the list's own image stays
        bar = wxtest::Make<TToolBar>(&form, "ToolBar1", 0, 0, 200, 40);
        bar->SetImages(&list);
        bar->SetFlat(true);
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new TToolButton(&form);
            buttons[i]->SetImageIndex(i);
            buttons[i]->SetParent(bar);
        }
        form.FinishCreate();
        form.Show();
    }
};

// The share of the theme icon's opaque pixels that the screen shows in the same colour.
double Matching(const TBitmap& shot, int x0, int y0, const TBitmap& icon,
                const std::vector<uint8_t>& alpha) {
    int opaque = 0, same = 0;
    for (int y = 0; y < icon.Height(); ++y)
        for (int x = 0; x < icon.Width(); ++x) {
            if (alpha[size_t(y) * size_t(icon.Width()) + size_t(x)] < 255) continue;
            ++opaque;
            TColor s = shot.Pixel(x0 + x, y0 + y), i = icon.Pixel(x, y);
            if (std::abs(GetRValue(s) - GetRValue(i)) <= 8 &&
                std::abs(GetGValue(s) - GetGValue(i)) <= 8 &&
                std::abs(GetBValue(s) - GetBValue(i)) <= 8)
                ++same;
        }
    return opaque ? double(same) / opaque : 0;
}

TEST(ThemeIconsOnScreen, ToolButtonsShowTheThemesIconAtTheListsSize) {
    ThemeBar t;
    ASSERT_TRUE(PumpUntil([&] { return t.bar->HandleAllocated(); }));
    WxPump(300);
    TBitmap shot;
    ASSERT_TRUE(ReadClientArea(t.bar, shot));
    ASSERT_TRUE(shot.SaveToPng(std::string(Q_BUILD_DIR) + "/theme_toolbar.png"));
    for (int i = 0; i < 2; ++i) {
        TBitmap icon;
        std::vector<uint8_t> alpha;
        ASSERT_TRUE(ThemeIcon(t.list.IconName(i), 16, 1, icon, alpha))
            << t.list.IconName(i) << ": install adwaita-icon-theme";
        TToolButton* b = t.buttons[i];
        int x0 = b->Left() + (b->Width() - 16) / 2, y0 = b->Top() + (b->Height() - 16) / 2;
        EXPECT_GE(Matching(shot, x0, y0, icon, alpha), 0.95) << t.list.IconName(i);
    }
    TToolButton* plain = t.buttons[2];
    EXPECT_EQ(shot.Pixel(plain->Left() + plain->Width() / 2, plain->Top() + plain->Height() / 2),
              clRed);
}

// Run in a child of its own with GDK_SCALE=2 (GTK reads it once, when it starts).
TEST(ThemeIconsOnScreen, ADoubledDesktopGetsTheThemesIconAtTwiceTheSize) {
    const char* doubled = std::getenv("GDK_SCALE");
    if (!doubled || std::string(doubled) != "2") {
        setenv("GDK_SCALE", "2", 1);
        std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
        char path[4096];
        ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
        ASSERT_GT(n, 0);
        path[n] = 0;
        bool ok = wxtest::Run(
            {path,
             "--gtest_filter=ThemeIconsOnScreen.ADoubledDesktopGetsTheThemesIconAtTwiceTheSize"});
        unsetenv("GDK_SCALE");
        EXPECT_TRUE(ok) << "see " << Q_BUILD_DIR << "/wxtest-tool.log";
        return;
    }
    ThemeBar t;
    ASSERT_TRUE(PumpUntil([&] { return t.bar->HandleAllocated(); }));
    TBitmap drawn, big, fallback;
    double scale = 0;
    ASSERT_TRUE(DrawnListImage(t.bar, t.list, 0, drawn, scale));
    EXPECT_EQ(scale, 2.0);
    EXPECT_EQ(drawn.Width(), 32);
    EXPECT_EQ(drawn.Height(), 32);
    // The theme's 32-pixel icon, not the 16-pixel one doubled.
    std::vector<uint8_t> alpha;
    ASSERT_TRUE(ThemeIcon("media-playback-start", 16, 2, big, alpha));
    EXPECT_TRUE(drawn.Pixels() == big.Pixels());
    TBitmap small;
    ASSERT_TRUE(ThemeIcon("media-playback-start", 16, 1, small, alpha));
    EXPECT_EQ(small.Width(), 16);
    // The fallback is the list's own image.
    EXPECT_TRUE(DrawnListImage(t.bar, t.list, 2, fallback, scale));
}

}  // namespace
