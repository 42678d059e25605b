// The status bar's gauge in pixels, the notices shown as balloons one a refresh, and the mini
// status window: its place on the work area, its drag, its menu and its double click.
#include "client/ui/stip.h"
#include "platform/ui/uiscreen.h"
#include "storage/qnotices.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/components/blocktext.h"

namespace cltui {
namespace {

constexpr TColor kFace = 0x3C3C3C;  // the bar's colour, so that a plain fill shows

struct GaugeTest : MainWindowTest {
    BlockTextEngine text;
    TBitmap panel;
    TRect inner;
    // Paints panel 2 of the bar at `percent` into `panel`, the inner rectangle at (0, 0).
    void Paint(TfrmMain* f, int percent) {
        f->StatusLine->Progress = percent;
        f->StatusBar1->SetColor(kFace);
        TRect r = f->StatusBar1->PanelRect(2);
        inner = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
        panel.SetSize(inner.Width(), inner.Height());
        text.drawn.clear();
        f->StatusBar1->PaintOwnerDrawn(2, panel, TPoint{-inner.Left, -inner.Top}, inner);
    }
    // One row of the panel: 'B' black, 'W' white, '.' the bar's colour.
    std::string Row(int y, int from, int to) const {
        std::string s;
        for (int x = from; x < to; ++x) {
            TColor c = panel.Pixel(x, y);
            s += c == clBlack ? 'B' : c == clWhite ? 'W' : c == kFace ? '.' : '?';
        }
        return s;
    }
};

TEST_F(GaugeTest, ZeroAndAboveAHundredAndTheRightEdge) {
    TfrmMain* f = Make();
    Paint(f, 0);
    EXPECT_EQ(Row(0, 0, panel.Width()), std::string(size_t(panel.Width()), '.'));
    EXPECT_TRUE(text.drawn.empty());  // no "%" text

    Paint(f, 150);
    EXPECT_EQ(f->StatusLine->Progress, 100);  // stored back
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].text, "100%");
    EXPECT_EQ(text.drawn[0].colour, clWhite);  // over the black that fills it all
    EXPECT_EQ(Row(0, panel.Width() - 3, panel.Width()), "BBB");

    // The panel is 98 pixels wide inside: 99 % puts the boundary on the right edge, which is
    // pulled back one column, left white.
    ASSERT_EQ(panel.Width(), 98);
    Paint(f, 99);
    EXPECT_EQ(Row(0, panel.Width() - 3, panel.Width()), "BBW");
}

TEST_F(GaugeTest, ABoundaryInsideTheTextSwapsItsColoursAtThatColumn) {
    TfrmMain* f = Make();
    Paint(f, 50);
    // "50%" is 18 px wide from 40; the boundary is at 98 * 50 / 100 + 1 = 50.
    int ty = (panel.Height() - BlockTextEngine::kHeight) / 2;
    EXPECT_EQ(Row(ty, 38, 60),
              "BB"
              "WWWWWWWWWW"
              "BBBBBBBB"
              "WW");
    EXPECT_EQ(Row(0, 48, 52), "BBWW");  // above the text: black, then white at 50
    // Drawn again, the text bitmap is reused and the picture is the same.
    std::string before = Row(ty, 0, panel.Width());
    Paint(f, 50);
    EXPECT_EQ(Row(ty, 0, panel.Width()), before);
    // Below the text's start and past its end: one colour, one text.
    Paint(f, 10);
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].colour, clBlack);
}

struct BalloonTest : MainWindowTest {
    TTrayRecorder tray;
    void SetUp() override {
        MainWindowTest::SetUp();
        SetTrayService(&tray);
        ClearQueue();
        ShowToolTipFlag = 1;
    }
    void TearDown() override {
        ShowToolTipFlag = 0;
        ClearQueue();
        MainWindowTest::TearDown();
        SetTrayService(nullptr);
    }
    static void ClearQueue() {
        QLockGuard guard(EventLogLock);
        EventLogQueue.Clear();
    }
    std::vector<std::string> Balloons() const {
        std::vector<std::string> out;
        for (const TTrayRecorder::Call& c : tray.Calls)
            if (c.Data.uFlags & NIF_INFO)
                out.push_back(std::string(c.Data.szInfo) + " " +
                              std::to_string(c.Data.dwInfoFlags));
        return out;
    }
};

TEST_F(BalloonTest, OneNoticeARefreshOldestFirstAndAnEmptyOneShowsNothing) {
    TfrmMain* f = Make();
    f->Core.AppOption.MiniBar = false;
    TIcon icon;  // the icon has a picture, as the program's has
    icon.Image.SetSize(16, 16);
    f->stTrayIcon->SetTrayIcon(icon);
    QueueNotice(QString("[a] done"), ekInformation);
    QueueNotice(QString("[b] slow"), ekWarning);
    QueueNotice(QString(), ekInformation);
    QueueNotice(QString("[c] failed"), ekError);
    tray.Clear();
    for (int i = 0; i < 5; ++i) f->Tray->UpdateCaptionTexts();
    const std::vector<std::string> want = {"[a] done " + std::to_string(NIIF_INFO),
                                           "[b] slow " + std::to_string(NIIF_WARNING),
                                           "[c] failed " + std::to_string(NIIF_ERROR)};
    EXPECT_EQ(Balloons(), want);
    EXPECT_EQ(EventLogQueue.Count(), 0);
}

struct MiniWindowTest : MainWindowTest {
    TFixedScreen screen;
    void SetUp() override {
        MainWindowTest::SetUp();
        SetScreenService(&screen);
        TipLeft = TipTop = -1;
    }
    void TearDown() override {
        MainWindowTest::TearDown();  // the main window takes the mini window with it
        SetScreenService(nullptr);
        SetHeadlessInput(TPoint{}, 0);
        TipLeft = TipTop = -1;
    }
    // The main window hidden with the mini bar on: the refresh shows the strip.
    TfrmMain* MakeShown() {
        TfrmMain* f = Make();
        f->Core.AppOption.MiniBar = true;
        f->Tray->UpdateCaptionTexts();
        return f;
    }
};

TEST_F(MiniWindowTest, PlacedOnTheWorkAreaEachAxisOnItsOwn) {
    struct Case {
        int tipLeft, tipTop;
        int left, top;
    };
    const Case cases[] = {
        {-1, -1, 609, 40},      // nothing stored: 1024 - 382 - 2 x 16 - 1, two captions down
        {100, 200, 100, 200},   // a stored place inside
        {1500, 200, 609, 200},  // left of it off the screen: only the left is replaced
        {100, 900, 100, 40},    // top of it below the screen
    };
    for (const Case& c : cases) {
        TipLeft = c.tipLeft;
        TipTop = c.tipTop;
        TfrmMain* f = MakeShown();
        ASSERT_NE(frmTip, nullptr);
        EXPECT_EQ(frmTip->Left(), c.left) << c.tipLeft;
        EXPECT_EQ(frmTip->Top(), c.top) << c.tipTop;
        EXPECT_TRUE(frmTip->Visible());
        EXPECT_TRUE(frmTip->StayOnTop);
        EXPECT_EQ(frmTip->Width(), 382);
        (void)f;
    }
}

TEST_F(MiniWindowTest, TextsFollowTheRatesAndTheWindowHidesWithTheMainWindowShown) {
    TfrmMain* f = MakeShown();
    f->Core.DownloadRate = QRate{12, 3};
    f->Core.UploadRate = QRate{0, 5};
    f->Tray->UpdateCaptionTexts();
    EXPECT_EQ(frmTip->lbDownload->Caption(), "12.3 KB/s");
    EXPECT_EQ(frmTip->lbUpload->Caption(), "0.5 KB/s");
    EXPECT_EQ(frmTip->lbJob->Caption(), "");  // nothing runs
    f->Show();
    f->Tray->UpdateCaptionTexts();
    EXPECT_FALSE(frmTip->Visible());
    f->Hide();
    f->ShowHideMiniBar1Click(nullptr);  // the switch off: stays hidden
    EXPECT_FALSE(f->Core.AppOption.MiniBar);
    EXPECT_FALSE(frmTip->Visible());
}

TEST_F(MiniWindowTest, ADragMovesItAndOpensNoMenuAPlainClickOpensTheTrayMenuBelowTheText) {
    TfrmMain* f = MakeShown();
    int popups = 0;
    f->pmTray->OnPopup = [&](TObject*) { ++popups; };
    TfrmTip* t = frmTip;
    // Client points of the strip for its labels (its Left and Top are screen coordinates).
    TPoint job{t->lbJob->Left() + 5, 8};
    auto at = [&](TPoint p) { SetHeadlessInput(TPoint{t->Left() + p.x, t->Top() + p.y}, 0); };

    // A drag from the job text by (-100, +20) that ends on the text.
    at(job);
    t->MouseInput(WM_LBUTTONDOWN, ssLeft, job.x, job.y);
    SetHeadlessInput(TPoint{t->Left() + job.x - 100, t->Top() + job.y + 20}, 0);
    t->MouseInput(WM_MOUSEMOVE, ssLeft, job.x, job.y);
    t->MouseInput(WM_LBUTTONUP, 0, job.x, job.y);
    EXPECT_EQ(t->Left(), 509);
    EXPECT_EQ(t->Top(), 60);
    EXPECT_EQ(TipLeft, 509);
    EXPECT_EQ(TipTop, 60);
    EXPECT_EQ(popups, 0);

    // A plain click, left or right, opens the tray menu.
    at(job);
    t->MouseInput(WM_LBUTTONDOWN, ssLeft, job.x, job.y);
    t->MouseInput(WM_LBUTTONUP, 0, job.x, job.y);
    EXPECT_EQ(popups, 1);
    t->MouseInput(WM_RBUTTONDOWN, ssRight, job.x, job.y);
    t->MouseInput(WM_RBUTTONUP, 0, job.x, job.y);
    EXPECT_EQ(popups, 2);
    // Moving with the right button held moves nothing (and its release is a right click).
    t->MouseInput(WM_RBUTTONDOWN, ssRight, job.x, job.y);
    SetHeadlessInput(TPoint{t->Left() + 50, t->Top() + 50}, 0);
    t->MouseInput(WM_MOUSEMOVE, ssRight, job.x, job.y);
    t->MouseInput(WM_RBUTTONUP, 0, job.x, job.y);
    EXPECT_EQ(t->Left(), 509);
    EXPECT_EQ(popups, 3);
    // A right click on the status image opens nothing; a click on the download icon counts as
    // one on its text.
    t->MouseInput(WM_RBUTTONDOWN, ssRight, 5, 5);
    t->MouseInput(WM_RBUTTONUP, 0, 5, 5);
    EXPECT_EQ(popups, 3);
    t->MouseInput(WM_LBUTTONDOWN, ssLeft, t->ibDownload->Left() + 4, 5);
    t->MouseInput(WM_LBUTTONUP, 0, t->ibDownload->Left() + 4, 5);
    EXPECT_EQ(popups, 4);
}

TEST_F(MiniWindowTest, ADoubleClickOnTheStatusImageTogglesTheMainWindow) {
    TfrmMain* f = MakeShown();
    ASSERT_FALSE(f->Visible());
    frmTip->MouseInput(WM_LBUTTONDOWN, ssLeft, 5, 5);
    frmTip->MouseInput(WM_LBUTTONUP, 0, 5, 5);
    frmTip->MouseInput(WM_LBUTTONDBLCLK, ssLeft, 5, 5);
    frmTip->MouseInput(WM_LBUTTONUP, 0, 5, 5);
    EXPECT_TRUE(f->Visible());
    frmTip->MouseInput(WM_LBUTTONDBLCLK, ssLeft, 5, 5);
    frmTip->MouseInput(WM_LBUTTONUP, 0, 5, 5);
    EXPECT_FALSE(f->Visible());
}

}  // namespace
}  // namespace cltui
