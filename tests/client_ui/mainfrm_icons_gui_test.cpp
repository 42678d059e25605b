// Under Xvfb: the main window's detail tabs, left tabs, Files page buttons and list headers,
// and menu commands show the icon theme's icon (Adwaita, as GTK installs it) for what their
// image means, pixel for pixel at 16 x 16; the category editor's icon combo shows its icon on
// the field's middle line.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/core/qdetailrows.h"
#include "client/ui/sbrowse.h"
#include "platform/wx/uiwx.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/ui/wxtest.h"

namespace cltui {
namespace {

using wxtest::Matching;

struct Icon {
    TBitmap image;
    std::vector<uint8_t> alpha;
};

Icon ThemeOf(const TImageList& list, int index) {
    Icon i;
    EXPECT_TRUE(ThemeIcon(list.IconName(index), 16, 1, i.image, i.alpha))
        << index << " " << list.IconName(index) << ": install adwaita-icon-theme";
    return i;
}

struct MainWindowIcons : MainWindowTest {
    TfrmMain* Shown() {
        TfrmMain* f = Make();
        f->Show();
        TPoint at;
        EXPECT_TRUE(wxtest::PumpUntil([&] { return ScreenPoint(f, 0, 0, at); }));
        WxPump(300);
        return f;
    }
    // Where a tab's icon lies in its tab control, by the owner's drawing rule.
    static TPoint TabIcon(QTabControl* tabs, int index) {
        TRect r = tabs->TabRect(index);
        r.Bottom -= tabs->TabIndent;
        const bool hot = index == tabs->MouseInControl && index != tabs->TabIndex();
        return {r.Left + (r.Width() - 16) / 2 + (hot ? 3 : 2),
                r.Top + (r.Height() - 16) / 2 - (hot ? 1 : 2)};
    }
};

TEST_F(MainWindowIcons, TabsFilesButtonsAndMenuCommandsShowTheThemesIcons) {
    TfrmMain* f = Shown();
    // Each tab shown as the chosen one, so no neighbour is drawn over its icon.
    const struct {
        const char* tab;
        QTabControl* tabs;
        int index;
        TImageList* list;
        int image;
    } tabs[] = {
        {"Job Information", f->tcTorrent, 0, f->ilGlyph, 30},  // document-properties
        {"Pieces", f->tcTorrent, 1, f->ilGlyph, 29},           // view-grid
        {"Peers", f->tcTorrent, 2, f->ilGlyph, 32},            // network-workgroup
        {"Files", f->tcTorrent, 3, f->ilGlyph, 23},            // folder
        {"Log", f->tcTorrent, 4, f->ilGlyph, 33},              // view-refresh
        {"Favorite Sites", f->tcLeft, 1, f->ilFolder, 18},     // user-bookmarks
        {"Job List", f->tcLeft, 0, f->ilFolder, 1},            // folder-download
    };
    for (const auto& t : tabs) {
        t.tabs->SetTabIndex(t.index);
        WxPump(200);
        auto* surface = static_cast<TWinControl*>(t.tabs->Parent());
        TBitmap shot;
        ASSERT_TRUE(ReadClientArea(surface, shot));
        Icon icon = ThemeOf(*t.list, t.image);
        TPoint at = TabIcon(t.tabs, t.index);
        EXPECT_GE(
            Matching(shot, t.tabs->Left() + at.x, t.tabs->Top() + at.y, icon.image, icon.alpha),
            0.95)
            << t.tab << ": " << t.list->IconName(t.image);
        EXPECT_EQ(t.tabs->Tabs().Strings(t.index), t.tab);
    }
    EXPECT_TRUE(wxtest::Screenshot(f, std::string(Q_BUILD_DIR) + "/mainfrm_icons.png"));

    // Every button of the Files page shows a theme icon, none a plain mark of the list's own.
    f->tcTorrent->SetTabIndex(3);
    WxPump(200);
    TBitmap bar;
    ASSERT_TRUE(ReadClientArea(f->ToolBar4, bar));
    EXPECT_TRUE(wxtest::Screenshot(f->pnDetails, std::string(Q_BUILD_DIR) + "/mainfrm_files.png"));
    int buttons = 0;
    for (int i = 0; i < f->ToolBar4->ButtonCount(); ++i) {
        TToolButton* b = f->ToolBar4->Buttons(i);
        if (b->IsSeparator()) continue;
        ++buttons;
        ASSERT_FALSE(f->ilGlyph->IconName(b->ImageIndex()).empty()) << b->Name << " names none";
        ASSERT_TRUE(b->Enabled()) << b->Name;
        Icon icon = ThemeOf(*f->ilGlyph, b->ImageIndex());
        EXPECT_GE(Matching(bar, b->Left() + (b->Width() - 16) / 2,
                           b->Top() + (b->Height() - 16) / 2, icon.image, icon.alpha),
                  0.95)
            << b->Name << ": " << f->ilGlyph->IconName(b->ImageIndex());
    }
    EXPECT_EQ(buttons, 9);

    // A column header of the Files and Peers lists shows a theme icon or none, never a plain
    // mark; the Files list's first header shows its icon on the screen.
    for (TListView* list : {f->lvFiles, f->lvPeers})
        for (size_t i = 0; i < list->Columns.size(); ++i) {
            const int image = list->Columns[i].ImageIndex;
            ASSERT_TRUE(image < 0 || !f->ilGlyph->IconName(image).empty())
                << list->Name << " column " << i << ": image " << image << " names none";
        }
    // So does every image of a peer row: the remote's connection, and a seed or a leecher.
    for (int image : {giPeerOutgoing, giPeerIncoming, giPeerChoked, giPeerSeed, giPeerLeecher})
        EXPECT_FALSE(f->ilGlyph->IconName(image).empty()) << "peer row image " << image;
    TBitmap files;
    ASSERT_TRUE(ReadClientArea(f->lvFiles, files));
    Icon header = ThemeOf(*f->ilGlyph, f->lvFiles->Columns[0].ImageIndex);
    double best = 0;
    for (int y = 0; y + 16 <= std::min(files.Height(), 40); ++y)
        for (int x = 0; x + 16 <= f->lvFiles->Columns[0].Width; ++x)
            best = std::max(best, Matching(files, x, y, header.image, header.alpha));
    EXPECT_GE(best, 0.95) << "the Files list's first header shows no "
                          << f->ilGlyph->IconName(f->lvFiles->Columns[0].ImageIndex);

    // Menu commands show the image of the tool button that does the same.
    const struct {
        TMenuItem* item;
        const char* name;
    } menus[] = {
        {f->OpenTorrent1, "document-open"},        {f->Delete1, "edit-delete"},
        {f->Start1, "media-playback-start"},       {f->Stop1, "media-playback-stop"},
        {f->PauseResume1, "media-playback-pause"}, {f->Preferrence1, "preferences-system"},
        {f->ExitBitTorrent1, "application-exit"},  {f->AboutQuorlavin1, "help-browser"},
    };
    for (const auto& m : menus) {
        EXPECT_EQ(f->ilGlyph->IconName(m.item->ImageIndex), m.name) << m.item->Name;
        TBitmap shown;
        ASSERT_TRUE(MenuBarItemImage(m.item, shown)) << m.item->Name << " shows no image";
        Icon icon;
        ASSERT_TRUE(ThemeIcon(m.name, 16, 1, icon.image, icon.alpha));
        EXPECT_GE(Matching(shown, 0, 0, icon.image, icon.alpha), 0.95) << m.item->Name;
    }
    TBitmap none;
    EXPECT_FALSE(MenuBarItemImage(f->SaveJoblist1, none)) << "an item without an image";
}

TEST_F(MainWindowIcons, TheCategoryEditorsIconComboShowsItsIconOnTheFieldsMiddleLine) {
    TfrmMain* f = Shown();
    bool checked = false;
    answer = [&](TCustomForm* modal) {
        auto* browse = dynamic_cast<TfrmBrowse*>(modal);
        if (!browse) return int(mrCancel);
        WxPump(300);
        TComboBox* combo = browse->cbImage;
        const int image = 2;  // a category's folder, the list's own image
        combo->SetItemIndex(image);
        WxPump(300);
        TImageList* list = f->ilFolder;
        Icon icon;
        list->GetBitmap(image, icon.image);
        for (TColor c : icon.image.Pixels())
            icon.alpha.push_back(c == ColorToRGB(list->BkColor) ? 0 : 255);
        TBitmap shot;
        EXPECT_TRUE(ReadClientArea(combo, shot));
        EXPECT_TRUE(wxtest::Screenshot(browse, std::string(Q_BUILD_DIR) + "/sbrowse_icons.png"));
        // Where the field shows the icon: searched over its left part.
        int bestX = -1, bestY = -1;
        for (int y = 0; y + 16 <= shot.Height(); ++y)
            for (int x = 0; x + 16 <= std::min(shot.Width(), 48); ++x)
                if (Matching(shot, x, y, icon.image, icon.alpha) >= 0.95) {
                    bestX = x;
                    bestY = y;
                }
        checked = bestX >= 0;
        EXPECT_TRUE(checked) << "image " << image << " is not in the field";
        EXPECT_LE(std::abs(bestY + 8 - shot.Height() / 2), 2)
            << "icon at y " << bestY << " in a field " << shot.Height() << " high";
        EXPECT_GE(bestX, 2) << "the icon touches the field's left edge";
        return int(mrCancel);
    };
    f->EditCategory1->Click();
    EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace cltui
