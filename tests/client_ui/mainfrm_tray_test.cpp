// The main window driven from its notification-area icon: the mouse over the icon, the tray
// menu's check marks and speed items, the dialogs that come back with the window, and the job
// menu's copy items.
#include "client/ui/jobfrm.h"
#include "client/ui/sabout.h"
#include "client/ui/scomment.h"
#include "engine/qengineoptions.h"
#include "storage/qnotices.h"
#include "tests/client_ui/clientuitest.h"

namespace cltui {
namespace {

struct TrayTest : MainWindowTest {
    int32_t savedDown = 0, savedUp = 0;
    uint8_t savedBalloons = 0;
    void SetUp() override {
        MainWindowTest::SetUp();
        savedDown = Engine().GlobalDownloadLimit;
        savedUp = Engine().GlobalUploadLimit;
        savedBalloons = ShowToolTipFlag;
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        Engine().GlobalDownloadLimit = savedDown;
        Engine().GlobalUploadLimit = savedUp;
        ShowToolTipFlag = savedBalloons;
    }
    // What the icon's window receives for a mouse message over the icon.
    static void Mouse(TfrmMain* f, uint32_t message) {
        f->stTrayIcon->Handle()->Send(WM_TRAYNOTIFY, 0, intptr_t(message));
    }
    // The captions of a submenu's checked items, blank-separated.
    static std::string Checked(TMenuItem* submenu) {
        std::string s;
        for (int i = 0; i < submenu->Count(); ++i)
            if (submenu->Items(i)->Checked())
                s += (s.empty() ? "" : " ") + submenu->Items(i)->Caption();
        return s;
    }
    // The visible forms by class, back to front.
    static std::string Stack() {
        std::string s;
        for (TCustomForm* form : TCustomForm::VisibleForms())
            s += (s.empty() ? "" : " ") + std::string(form->ClassName());
        return s;
    }
};

TEST_F(TrayTest, MenuChecksFollowTheOptionsAndTheSpeedItemsSetOptionAndCap) {
    TfrmMain* f = Make();
    EXPECT_TRUE(f->OpenHideQuorlavin1->Default);
    EXPECT_EQ(f->DownloadSpeed1->Caption(), "Download Speed ");
    f->pmTray->Popup(0, 0);
    EXPECT_EQ(Checked(f->UploadSpeed1), "100 k/s");  // the default upload limit
    EXPECT_EQ(Checked(f->DownloadSpeed1), "");       // 300 is no item's rate

    f->Unlimited1->Click();
    EXPECT_EQ(f->Core.AppOption.DownloadSpeed, 1024);  // not "no limit"
    EXPECT_EQ(Engine().GlobalDownloadLimit.load(), 1024);
    f->N30ks1->Click();
    EXPECT_EQ(f->Core.AppOption.UploadSpeed, 30);
    EXPECT_EQ(Engine().GlobalUploadLimit.load(), 30);
    EXPECT_EQ(f->Core.AppOption.DownloadSpeed, 1024);  // the other side untouched
    f->pmTray->Popup(0, 0);
    EXPECT_EQ(Checked(f->DownloadSpeed1), "1024 k/s");
    EXPECT_EQ(Checked(f->UploadSpeed1), "30 k/s");

    // Senders that are no rate item change nothing.
    f->N50K1Click(nullptr);
    f->N50K1Click(f->DownloadSpeed1);  // Tag 0
    f->N10ks1Click(f->stTrayIcon);
    EXPECT_EQ(f->Core.AppOption.DownloadSpeed, 1024);
    EXPECT_EQ(f->Core.AppOption.UploadSpeed, 30);

    // A limit of 0 (none, set in the preferences) checks nothing.
    f->Core.AppOption.UploadSpeed = 0;
    f->Core.AppOption.Monitor = false;
    f->Core.AppOption.MiniBar = true;
    f->Core.AppOption.ShowToolTip = true;
    f->pmTray->Popup(0, 0);
    EXPECT_EQ(Checked(f->UploadSpeed1), "");
    EXPECT_EQ(Checked(f->pmTray->Items()), "Show/Hide MiniBar Show Balloon");
}

TEST_F(TrayTest, LeftReleaseTogglesTheWindowAndTheRightOneOpensTheMenu) {
    TfrmMain* f = Make();
    f->Core.AppOption.MiniBar = false;
    f->Show();
    int popups = 0;
    TNotifyEvent refresh = f->pmTray->OnPopup;
    f->pmTray->OnPopup = [&](TObject* s) {
        ++popups;
        refresh(s);
    };
    ShowToolTipFlag = 1;
    struct Step {
        uint32_t message;
        bool visible;
        int popups;
    };
    const Step steps[] = {
        {WM_LBUTTONDOWN, true, 0},  // the press does nothing yet
        {WM_LBUTTONUP, false, 0},   // the release hides a shown window, and no click restores it
        {WM_LBUTTONUP, true, 0},    // and shows a hidden one
        {WM_RBUTTONUP, true, 1},    // the right release opens the menu only
        {WM_MBUTTONUP, true, 1},    // the middle button does nothing
        {WM_LBUTTONDBLCLK, true, 1},
    };
    for (const Step& s : steps) {
        Mouse(f, s.message);
        EXPECT_EQ(f->Visible(), s.visible) << s.message;
        EXPECT_EQ(popups, s.popups) << s.message;
    }
    // Hiding to the tray shows the counts as a balloon while balloons are on.
    f->stTrayIcon->ShowBalloon("");
    Mouse(f, WM_LBUTTONUP);
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(f->stTrayIcon->Balloon(),
              "0 Running (0 Downloading, 0 Seeding), 0 Waiting, 0 Scheduled");
}

TEST_F(TrayTest, RestoringBringsOpenJobDialogsForwardButNotTheAboutBox) {
    TfrmMain* f = Make();
    f->Core.AppOption.MiniBar = false;
    f->Show();
    TfrmJob* job = GetJobForm();  // freed with the main window
    auto about = std::make_unique<TfrmAbout>(nullptr);
    auto comment = std::make_unique<TfrmComment>(nullptr);  // stays hidden
    job->Show();
    about->Show();
    Mouse(f, WM_LBUTTONUP);
    EXPECT_EQ(Stack(), "TfrmJob TfrmAbout");
    Mouse(f, WM_LBUTTONUP);
    EXPECT_EQ(Stack(), "TfrmAbout TfrmMain TfrmJob");
    EXPECT_FALSE(comment->Visible());
}

TEST_F(TrayTest, CopyJobInfoPutsTheTaggedFieldOfTheSelectedJobOnTheClipboard) {
    TfrmMain* f = Make();
    auto* e = new QItemTagEx();
    e->Torrent = QString("http://t.example/a.torrent");
    e->LocalTorrent = QString("/store/[1]a.torrent");
    e->Option.SaveTo = QString("/tmp/out/");
    ASSERT_TRUE(f->Core.AddTorrentFile(e));
    QItemTagEx* entry = f->Core.JobAt(0);
    entry->ExRecommend = QString("a name");
    entry->Option.Refer = QString("http://t.example/list");
    entry->Option.Comment = QString();
    TMenuItem* other = new TMenuItem(f);
    other->Tag = 6;

    clipboard.Content = "before";
    f->CopyFileName1->Click();  // no row selected: nothing
    EXPECT_EQ(clipboard.Content.value_or("?"), "before");
    f->lvJobList->Items[0]->SetSelected(true);
    struct Case {
        TMenuItem* item;
        const char* text;
    };
    const Case cases[] = {
        {f->CopyFileName1, "a name"},
        {other, "a name"},     // Tag 6: nothing, the text stays
        {f->Copy1, "a name"},  // Tag 0 likewise
        {f->CopyTorrentLink1, "http://t.example/a.torrent"},
        {f->CopyRefer1, "http://t.example/list"},
        {f->CopyLocalTorrent1, "/store/[1]a.torrent"},
        {f->CopyComment1, ""},  // an empty field still replaces the text
    };
    for (const Case& c : cases) {
        f->CopyFileName1Click(c.item);  // the handler every copy item has
        EXPECT_EQ(clipboard.Content.value_or("?"), std::string(c.text)) << c.item->Name;
    }
    f->CopyRefer1->Click();  // through the item itself
    EXPECT_EQ(clipboard.Content.value_or("?"), "http://t.example/list");
}

}  // namespace
}  // namespace cltui
