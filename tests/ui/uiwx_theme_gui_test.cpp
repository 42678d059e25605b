// Under Xvfb: tool buttons whose image has a name in the icon theme show the theme's icon
// (Adwaita, as GTK installs it) pixel for pixel at the image list's size, the others their
// list image; under GDK_SCALE=2 the icon is the theme's own at twice the size, not the small
// one stretched, on a tool bar, on a control that draws its icons on its own canvas, and in
// trees, lists and combo boxes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/uicombobox.h"
#include "platform/ui/uilistview.h"
#include "platform/ui/uitoolbar.h"
#include "platform/ui/uitreeview.h"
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

// A tab drawn in code, as the program's own tab strips are: a buffer with its face and the
// list's icon copied onto the control's canvas, then a neighbour's face over the right half
// of a second icon.
class CanvasTab : public TCustomControl {
  public:
    CanvasTab(TComponent* owner, TImageList* list) : TCustomControl(owner), list_(list) {}
    static constexpr int kIcon = 4, kCovered = 40;
    void Paint() override {
        TBitmap buffer(Width(), Height());
        buffer.Canvas().Brush.Color = clWhite;
        buffer.Canvas().FillRect(Rect(0, 0, Width(), Height()));
        list_->Draw(buffer.Canvas(), kIcon, kIcon, 0);
        BitBlt(Canvas(), 0, 0, Width(), Height(), buffer.Canvas(), 0, 0, cmSrcCopy);
        list_->Draw(Canvas(), kCovered, kIcon, 1);
        Canvas().Brush.Color = clBlue;
        Canvas().FillRect(Rect(kCovered + 8, 0, Width(), Height()));
    }

  private:
    TImageList* list_;
};

// The screen's own pixels (physical, whatever the desktop's scale) of a w x h block at (x, y)
// of the root window, read by ImageMagick.
bool RootPixels(int x, int y, int w, int h, TBitmap& out) {
    std::string raw = std::string(Q_BUILD_DIR) + "/theme_root.rgb";
    if (!wxtest::Run({"/usr/bin/import", "-window", "root", "-crop",
                      std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                          std::to_string(y),
                      "+repage", "-depth", "8", "rgb:" + raw}))
        return false;
    std::vector<unsigned char> rgb(size_t(w) * size_t(h) * 3);
    FILE* f = std::fopen(raw.c_str(), "rb");
    if (!f) return false;
    size_t n = std::fread(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
    if (n != rgb.size()) return false;
    out.SetSize(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const unsigned char* p = &rgb[(size_t(j) * size_t(w) + size_t(i)) * 3];
            out.SetPixel(i, j, RGB(p[0], p[1], p[2]));
        }
    return true;
}

using wxtest::Matching;

// Where in the screen's block `shot` the icon matches best, and how well.
double BestMatch(const TBitmap& shot, const TBitmap& icon, const std::vector<uint8_t>& alpha,
                 int& bx, int& by) {
    double best = -1;
    for (int y = 0; y + icon.Height() <= shot.Height(); ++y)
        for (int x = 0; x + icon.Width() <= shot.Width(); ++x)
            if (double m = Matching(shot, x, y, icon, alpha); m > best) {
                best = m;
                bx = x;
                by = y;
            }
    return best;
}

// A 16-pixel icon and its alpha with every pixel doubled: what a scaled-up bitmap shows.
void Doubled(const TBitmap& icon, const std::vector<uint8_t>& alpha, TBitmap& out,
             std::vector<uint8_t>& outAlpha) {
    out.SetSize(32, 32);
    outAlpha.assign(32 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            out.SetPixel(x, y, icon.Pixel(x / 2, y / 2));
            outAlpha[size_t(y) * 32 + size_t(x)] = alpha[size_t(y / 2) * 16 + size_t(x / 2)];
        }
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
        // A whole GUI test of its own: bounded generously, for a loaded machine.
        qtest::SpawnedProcess child(
            {path,
             "--gtest_filter=ThemeIconsOnScreen.ADoubledDesktopGetsTheThemesIconAtTwiceTheSize"},
            std::string(Q_BUILD_DIR) + "/theme_doubled.log");
        unsetenv("GDK_SCALE");
        EXPECT_TRUE(child.Started() && child.Wait(180) == 0)
            << "see " << Q_BUILD_DIR << "/theme_doubled.log";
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

    // A canvas draws the theme's 32-pixel icon in the icon's 16 logical pixels: on the screen
    // it is closer to that icon than to the 16-pixel one doubled.
    auto* tab = new CanvasTab(&t.form, &t.list);
    tab->SetParent(&t.form);
    tab->SetBounds(0, 40, 64, 24);
    TPoint at;
    ASSERT_TRUE(PumpUntil([&] { return tab->HandleAllocated() && ScreenPoint(tab, 0, 0, at); }));
    WxPump(300);
    ASSERT_TRUE(PaintPending(tab));
    TBitmap shot, doubledSmall;
    std::vector<uint8_t> smallAlpha, bigAlpha, doubledAlpha;
    ASSERT_TRUE(ThemeIcon("media-playback-start", 16, 1, small, smallAlpha));
    ASSERT_TRUE(ThemeIcon("media-playback-start", 16, 2, big, bigAlpha));
    Doubled(small, smallAlpha, doubledSmall, doubledAlpha);
    const int px = 2 * (at.x + CanvasTab::kIcon), py = 2 * (at.y + CanvasTab::kIcon);
    bool sharp = false;
    double toBig = 0, toDoubled = 0;
    // The paint may still be on its way to the server: wait for the sharp icon.
    for (int i = 0; i < 40 && !sharp; ++i) {
        ASSERT_TRUE(RootPixels(px, py, 32, 32, shot));
        toBig = Matching(shot, 0, 0, big, bigAlpha);
        toDoubled = Matching(shot, 0, 0, doubledSmall, doubledAlpha);
        sharp = toBig >= 0.95 && toBig > toDoubled;
        if (!sharp) WxPump(100);
    }
    EXPECT_TRUE(sharp) << "the theme's 32-pixel icon: " << toBig
                       << " of its pixels, the 16-pixel one doubled: " << toDoubled;
    shot.SaveToPng(std::string(Q_BUILD_DIR) + "/theme_canvas_doubled.png");

    // What was drawn over the second icon stays drawn: the right half is the neighbour's.
    TBitmap covered;
    const int cx = 2 * (at.x + CanvasTab::kCovered), cy = 2 * (at.y + CanvasTab::kIcon);
    ASSERT_TRUE(RootPixels(cx, cy, 32, 32, covered));
    int blue = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x) blue += covered.Pixel(x, y) == clBlue;
    EXPECT_EQ(blue, 16 * 32);
    ASSERT_TRUE(ThemeIcon("edit-delete", 16, 2, big, bigAlpha));
    TBitmap leftHalf(16, 32);
    std::vector<uint8_t> leftAlpha;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) {
            leftHalf.SetPixel(x, y, big.Pixel(x, y));
            leftAlpha.push_back(bigAlpha[size_t(y) * 32 + size_t(x)]);
        }
    EXPECT_GE(Matching(covered, 0, 0, leftHalf, leftAlpha), 0.95) << "the sharp left half";

    // A tree, a list and both kinds of combo box take each image at the window's scale: the
    // theme's 32-pixel icon where the list names one, the list's own image where it does not.
    t.form.SetBounds(0, 0, 420, 150);
    // Each control gets its window once it has its kind and images, as a form's controls do.
    auto place = [&](TWinControl* c, const char* name, int l, int top, int w, int h) {
        c->Name = name;
        c->SetBounds(l, top, w, h);
        c->SetParent(&t.form);
    };
    auto* tree = new TTreeView(&t.form);
    tree->SetImages(&t.list);
    TTreeNode* node = tree->Items.Add(nullptr, "Start");
    node->SetImageIndex(0);
    node->SetSelectedIndex(0);
    TTreeNode* plainNode = tree->Items.Add(nullptr, "Plain");
    plainNode->SetImageIndex(2);
    plainNode->SetSelectedIndex(2);
    place(tree, "tvFolder", 0, 70, 130, 70);
    auto* list = new TListView(&t.form);
    list->ViewStyle = vsReport;
    list->Columns = {{"Name", 110}};
    list->SetSmallImages(&t.list);
    TListItem* row = list->Items.Add();
    row->SetCaption("Start");
    row->SetImageIndex(0);
    place(list, "lvJobList", 140, 70, 130, 70);
    auto* comboEx = new TComboBoxEx(&t.form);
    comboEx->Style = csExDropDownList;
    comboEx->Images = &t.list;
    comboEx->ItemsEx.AddItem("Start", 0, 0, -1, 0, nullptr);
    comboEx->SetItemIndex(0);
    place(comboEx, "cbCategory", 280, 70, 130, 30);
    // The category editor's kind: rows the form draws itself with the list's images.
    auto* drawnCombo = new TComboBox(&t.form);
    drawnCombo->Style = csOwnerDrawFixed;
    drawnCombo->ItemHeight = 16;
    drawnCombo->Items.Add("");
    drawnCombo->OnDrawItem = [&](TWinControl* c, int, TRect r, TOwnerDrawState) {
        TCanvas& canvas = static_cast<TComboBox*>(c)->Canvas();
        canvas.FillRect(r);
        t.list.Draw(canvas, r.Left, r.Top, 1);
    };
    drawnCombo->SetItemIndex(0);
    place(drawnCombo, "cbImage", 280, 110, 130, 30);
    ASSERT_TRUE(PumpUntil([&] {
        return tree->HandleAllocated() && list->HandleAllocated() && comboEx->HandleAllocated() &&
               drawnCombo->HandleAllocated();
    }));
    WxPump(300);
    TBitmap deleteBig, deleteSmall, deleteDoubled;
    std::vector<uint8_t> deleteBigAlpha, deleteSmallAlpha, deleteDoubledAlpha;
    ASSERT_TRUE(ThemeIcon("edit-delete", 16, 2, deleteBig, deleteBigAlpha));
    ASSERT_TRUE(ThemeIcon("edit-delete", 16, 1, deleteSmall, deleteSmallAlpha));
    Doubled(deleteSmall, deleteSmallAlpha, deleteDoubled, deleteDoubledAlpha);
    ASSERT_TRUE(ThemeIcon("media-playback-start", 16, 2, big, bigAlpha));
    const struct {
        TWinControl* control;
        const TBitmap &icon, &doubled;
        const std::vector<uint8_t>&iconAlpha, &doubledAlpha;
    } shown[] = {
        {tree, big, doubledSmall, bigAlpha, doubledAlpha},
        {list, big, doubledSmall, bigAlpha, doubledAlpha},
        {comboEx, big, doubledSmall, bigAlpha, doubledAlpha},
        {drawnCombo, deleteBig, deleteDoubled, deleteBigAlpha, deleteDoubledAlpha},
    };
    for (const auto& c : shown) {
        TPoint origin;
        ASSERT_TRUE(ScreenPoint(c.control, 0, 0, origin));
        TBitmap block;
        int bx = 0, by = 0;
        toBig = toDoubled = 0;
        sharp = false;
        for (int i = 0; i < 40 && !sharp; ++i) {
            ASSERT_TRUE(RootPixels(2 * origin.x, 2 * origin.y, 2 * c.control->Width(),
                                   2 * c.control->Height(), block));
            toBig = BestMatch(block, c.icon, c.iconAlpha, bx, by);
            toDoubled = Matching(block, bx, by, c.doubled, c.doubledAlpha);
            sharp = toBig >= 0.95 && toBig > toDoubled;
            if (!sharp) WxPump(100);
        }
        EXPECT_TRUE(sharp) << c.control->Name << ": the theme's 32-pixel icon: " << toBig
                           << " of its pixels at best, the 16-pixel one doubled there: "
                           << toDoubled;
        if (c.control == tree) {
            // The node whose image the theme does not name shows the list's own red square.
            int red = 0;
            for (TColor p : block.Pixels()) red += p == clRed;
            EXPECT_GE(red, 32 * 32) << "the list's own image at twice its size";
        }
    }
    TPoint corner;
    ASSERT_TRUE(ScreenPoint(tree, 0, 0, corner));
    TBitmap lists;
    ASSERT_TRUE(RootPixels(2 * corner.x, 2 * corner.y, 2 * 420, 2 * 80, lists));
    lists.SaveToPng(std::string(Q_BUILD_DIR) + "/theme_lists_doubled.png");
}

}  // namespace
