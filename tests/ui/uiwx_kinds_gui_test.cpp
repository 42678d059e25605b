// Under Xvfb: status bars, tool bars, page controls, notebooks and splitters shown by the real
// toolkit, read back from the screen and driven with real pointer input.
#include <gtest/gtest.h>

#include "platform/ui/uiscreen.h"
#include "platform/ui/uisplitter.h"
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwx.h"
#include "tests/components/screenshot.h"
#include "tests/ui/wxtest.h"

namespace {

using screentest::ExpectProbes;
using screentest::Probe;
using screentest::WaitForScreen;
using wxtest::PumpUntil;

// Real pointer input that SimulateMouse does not offer (holding a button while moving).
bool XDoTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    bool ok = wxtest::Run(argv);
    WxPump(100);
    return ok;
}

// The main window's progress gauge, reduced: black up to the percent, white beyond.
void DrawGauge(TStatusBar* bar, const TRect& r, int percent) {
    TCanvas& c = bar->Canvas();
    int split = r.Left + r.Width() * percent / 100;
    c.Brush.Color = clBlack;
    c.FillRect(Rect(r.Left, r.Top, split, r.Bottom));
    c.Brush.Color = clWhite;
    c.FillRect(Rect(split, r.Top, r.Right, r.Bottom));
}

TEST(UiWxKindsTest, StatusBarShowsItsPanelsAndPaintsTheOwnerDrawnOne) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 500, 120);
    form.SetColor(clWhite);
    auto* StatusBar1 = new TStatusBar(&form);
    StatusBar1->SetHeight(24);
    StatusBar1->SetParent(&form);
    for (int w : {150, 100, 100}) StatusBar1->Panels.Add()->SetWidth(w);
    StatusBar1->Panels[1]->SetStyle(psOwnerDraw);
    StatusBar1->Panels[0]->SetText("Mem Pool: 8192 K (25%)");
    StatusBar1->Panels[2]->SetAlignment(taCenter);
    int percent = 40, draws = 0;
    TRect gauge;
    StatusBar1->OnDrawPanel = [&](TStatusBar* sb, TStatusPanel* panel, const TRect& r) {
        ++draws;
        gauge = r;
        if (panel->Index() == 1) DrawGauge(sb, r, percent);
    };
    form.FinishCreate();
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return draws > 0; }));
    StatusBar1->Panels[2]->SetText("0.0 KB/s");
    WxPump(200);
    int top = StatusBar1->Top();
    // The gauge lies in the second field, after the first one widened to its text; its
    // rectangle is in the bar's coordinates.
    ASSERT_GT(gauge.Width(), 20);
    EXPECT_GE(gauge.Left, 150);
    EXPECT_LE(gauge.Width(), 100);
    int y = top + (gauge.Top + gauge.Bottom) / 2;
    int split = gauge.Left + gauge.Width() * percent / 100;
    TBitmap shot = WaitForScreen(&form, gauge.Left + 1, y, clBlack);
    const Probe probes[] = {
        {gauge.Left + 1, y, clBlack, "the done part"},
        {split - 1, y, clBlack, "just before the split"},
        {split + 1, y, clWhite, "just after it"},
        {gauge.Right - 1, y, clWhite, "the rest"},
    };
    ExpectProbes(shot, probes);

    // A new percent: the window invalidates the bar, and the panel is painted again.
    percent = 90;
    draws = 0;
    StatusBar1->Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return draws > 0; }));
    shot = WaitForScreen(&form, split + 1, y, clBlack);
    EXPECT_EQ(shot.Pixel(split + 1, y), clBlack);
}

// An image list of 16 x 16 squares, one colour each.
void AddSquares(TImageList* list, std::initializer_list<TColor> colours) {
    for (TColor c : colours) {
        TBitmap square(16, 16);
        square.Canvas().Brush.Color = c;
        square.Canvas().FillRect(Rect(0, 0, 16, 16));
        list->Add(square);
    }
}

TEST(UiWxKindsTest, ToolBarDrawsItsButtonsAndClicksReachTheirModels) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 120);
    auto* ilGlyph = new TImageList(&form);
    AddSquares(ilGlyph, {clRed, clLime, clBlue});
    auto* ToolBar4 = new TToolBar(&form);
    ToolBar4->SetParent(&form);
    ToolBar4->SetImages(ilGlyph);
    ToolBar4->SetFlat(true);
    ToolBar4->ShowHint = true;
    std::string log;
    auto add = [&](const char* name, int image, TToolButtonStyle style = tbsButton) {
        auto* b = new TToolButton(&form);
        b->Name = name;
        b->SetImageIndex(image);
        b->SetStyle(style);
        b->SetHint(name);
        b->SetParent(ToolBar4);
        b->OnClick = [&log](TObject* Sender) {
            auto* tb = static_cast<TToolButton*>(Sender);
            log += tb->Name + " " + std::to_string(tb->Tag) + (tb->Down() ? " down" : "") + "; ";
        };
        return b;
    };
    add("tbResumeAll", 0);
    add("tbPauseAll", 1)->Tag = 1;
    add("sep", -1, tbsSeparator);
    TToolButton* tbShutdown = add("tbShutdown", 2, tbsCheck);
    TToolButton* tbStopPeer = add("tbStopPeer", 0);
    tbStopPeer->SetEnabled(false);
    auto* cbSelectedPeer = new TCheckBox(&form);
    cbSelectedPeer->SetBounds(0, 0, 120, 22);
    cbSelectedPeer->SetCaption("selected only");
    cbSelectedPeer->SetParent(ToolBar4);
    form.FinishCreate();  // places the check box after the buttons
    EXPECT_EQ(cbSelectedPeer->Left(), 4 * 23 + 8);
    form.Show();

    // Images sit centred on their buttons: 23 x 22 buttons from (0, 2), one row.
    auto centre = [](int slot) { return slot * 23 + 11; };
    const int y = 2 + 11;
    TBitmap shot = WaitForScreen(&form, centre(0), y, clRed);
    const Probe probes[] = {
        {centre(0), y, clRed, "tbResumeAll's image"},
        {centre(1), y, clLime, "tbPauseAll's image"},
        {31 + 23 + 11, y, clBlue, "tbShutdown's, after the separator"},
    };
    ExpectProbes(shot, probes);
    EXPECT_NE(shot.Pixel(31 + 2 * 23 + 11, y), clRed) << "a disabled button's image is greyed";

    for (int x : {centre(1), centre(0), 31 + 23 + 11, 31 + 2 * 23 + 11}) {
        ASSERT_TRUE(SimulateMouse(&form, x, y, true));
        WxPump(100);
    }
    EXPECT_TRUE(PumpUntil([&] { return tbShutdown->Down(); }));
    EXPECT_EQ(log, "tbPauseAll 1; tbResumeAll 0; tbShutdown 0 down; ");
    // The check box on the bar is a window of its own and takes its clicks itself.
    ASSERT_TRUE(SimulateMouse(&form, cbSelectedPeer->Left() + 8, y, true));
    EXPECT_TRUE(PumpUntil([&] { return cbSelectedPeer->Checked(); }));
}

TEST(UiWxKindsTest, PageControlShowsTheProgramsPageSilentlyAndReportsTheUsersTab) {
    constexpr TColor kGeneral = 0x336699, kTracker = 0x993366;
    TForm form(nullptr);
    form.SetBounds(0, 0, 420, 300);
    auto* pcMain = new TPageControl(&form);
    pcMain->SetBounds(8, 8, 400, 260);
    pcMain->SetParent(&form);
    auto sheet = [&](const char* caption, TColor colour) {
        auto* s = new TTabSheet(&form);
        s->SetCaption(caption);
        s->SetColor(colour);
        s->SetPageControl(pcMain);
        return s;
    };
    TTabSheet* TabSheet1 = sheet("General Settings", kGeneral);
    TTabSheet* TabSheet2 = sheet("Additional Tracker", kTracker);
    int changes = 0, changing = 0;
    bool refuse = false;
    pcMain->OnChange = [&](TObject*) { ++changes; };
    pcMain->OnChanging = [&](TObject*, bool& allow) {
        ++changing;
        allow = !refuse;
    };
    form.FinishCreate();
    form.Show();
    const int cx = 8 + 200, cy = 8 + 150;  // inside the sheets
    TBitmap shot = WaitForScreen(&form, cx, cy, kGeneral);
    EXPECT_EQ(shot.Pixel(cx, cy), kGeneral);
    // The sheet has the size the native page gives it.
    EXPECT_GT(TabSheet1->Width(), 300);
    EXPECT_LT(TabSheet1->Height(), 260);

    pcMain->SetActivePage(TabSheet2);  // the program's choice: shown, no event
    shot = WaitForScreen(&form, cx, cy, kTracker);
    EXPECT_EQ(shot.Pixel(cx, cy), kTracker);
    pcMain->SetActivePage(TabSheet1);
    shot = WaitForScreen(&form, cx, cy, kGeneral);
    EXPECT_EQ(changes + changing, 0);

    // The user clicks along the tab row until the second tab takes the click.
    for (int x = 8 + 40; x < 8 + 390 && changes == 0; x += 20) {
        ASSERT_TRUE(SimulateMouse(&form, x, 8 + 12, true));
        WxPump(100);
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pcMain->ActivePage(), TabSheet2);
    shot = WaitForScreen(&form, cx, cy, kTracker);
    EXPECT_EQ(shot.Pixel(cx, cy), kTracker);

    // A refused change keeps the page, on the screen too.
    refuse = true;
    changing = 0;
    ASSERT_TRUE(SimulateMouse(&form, 8 + 20, 8 + 12, true));
    EXPECT_TRUE(PumpUntil([&] { return changing > 0; }));
    WxPump(200);
    EXPECT_EQ(pcMain->ActivePage(), TabSheet2);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(ReadClientArea(&form, shot));
    EXPECT_EQ(shot.Pixel(cx, cy), kTracker);
}

TEST(UiWxKindsTest, NotebookShowsThePageTheProgramChooses) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* nbTorrent = new TNotebook(&form);
    nbTorrent->Align = alClient;
    nbTorrent->SetParent(&form);
    const TColor colours[] = {0x202080, 0x208020, 0x802020};
    for (TColor c : colours) nbTorrent->AddPage("page")->SetColor(c);
    form.FinishCreate();
    form.Show();
    TBitmap shot = WaitForScreen(&form, 150, 100, colours[0]);
    EXPECT_EQ(shot.Pixel(150, 100), colours[0]);
    nbTorrent->SetPageIndex(2);
    shot = WaitForScreen(&form, 150, 100, colours[2]);
    EXPECT_EQ(shot.Pixel(150, 100), colours[2]);
    EXPECT_EQ(nbTorrent->Pages(2)->Width(), 300);  // pages fill the notebook
    delete nbTorrent->Pages(2);                    // the active page goes: the one before it shows
    shot = WaitForScreen(&form, 150, 100, colours[1]);
    EXPECT_EQ(shot.Pixel(150, 100), colours[1]);
}

TEST(UiWxKindsTest, DraggingTheSplitterResizesItsNeighbour) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    constexpr TColor kTree = 0x206020, kList = 0x602020;
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 200);
    auto* tvFolder = new TPanel(&form);
    tvFolder->Align = alLeft;
    tvFolder->SetWidth(100);
    tvFolder->SetColor(kTree);
    tvFolder->SetParent(&form);
    auto* Splitter1 = new TSplitter(&form);
    Splitter1->SetParent(&form);
    auto* lvJobList = new TPanel(&form);
    lvJobList->Align = alClient;
    lvJobList->SetColor(kList);
    lvJobList->SetParent(&form);
    int moved = 0;
    Splitter1->OnMoved = [&](TObject*) { ++moved; };
    form.FinishCreate();
    form.Show();
    TBitmap shot = WaitForScreen(&form, 130, 100, kList);
    ASSERT_EQ(shot.Pixel(130, 100), kList);

    ASSERT_TRUE(SimulateMouse(&form, 101, 100, false));  // onto the splitter
    WxPump(100);
    ASSERT_TRUE(XDoTool({"mousedown", "1"}));
    ASSERT_TRUE(XDoTool({"mousemove_relative", "--sync", "30", "0"}));
    ASSERT_TRUE(XDoTool({"mousemove_relative", "--sync", "30", "0"}));
    EXPECT_EQ(moved, 0);  // not before the drag ends
    ASSERT_TRUE(XDoTool({"mouseup", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return moved == 1; }));
    EXPECT_EQ(tvFolder->Width(), 160);
    EXPECT_EQ(lvJobList->Left(), 163);
    shot = WaitForScreen(&form, 130, 100, kTree);
    EXPECT_EQ(shot.Pixel(130, 100), kTree);  // the tree now reaches past 130
    EXPECT_EQ(shot.Pixel(170, 100), kList);
}

// A strip like the mini status window: no caption, on top, off the task bar, translucent.
class TStrip : public TForm {
  public:
    TStrip() : TForm(nullptr) {
        BorderStyle = bsNone;
        AlphaBlend = true;
        AlphaBlendValue = 210;
        SetColor(0x2080C0);
        SetBounds(609, 40, 382, 18);
        FinishCreate();
    }
    void CreateParams(TCreateParams& Params) const override {
        TForm::CreateParams(Params);
        Params.Style = WS_POPUP | WS_BORDER;
        Params.ExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    }
};

TEST(UiWxKindsTest, ABorderlessStripSitsWhereTheProgramPutsItAndIsOpaqueWithoutCompositor) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/import")) << "install the Debian package imagemagick";
    // The desktop's work area: the virtual screen, less nothing (Xvfb has no panels).
    EXPECT_FALSE(WorkAreaRect().IsEmpty());

    TStrip strip;
    strip.Show();
    TPoint at;
    ASSERT_TRUE(PumpUntil([&] { return ScreenPoint(&strip, 0, 0, at) && at.x == 609; }));
    EXPECT_EQ(at.y, 40);
    // Under Xvfb nothing composites: the strip's own colour reaches the screen unblended.
    ASSERT_EQ(WaitForScreen(&strip, 100, 9, 0x2080C0).Pixel(100, 9), 0x2080C0);
    std::string png = std::string(Q_BUILD_DIR) + "/strip.png";
    TColor seen = -1;
    for (int i = 0; i < 20 && seen != 0x2080C0; ++i) {
        WxPump(50);
        if (wxtest::Screenshot(&strip, png)) seen = wxtest::PngPixel(png, 100, 9);
    }
    EXPECT_EQ(seen, 0x2080C0);

    // The program moves it (a drag does): the window follows.
    strip.SetBounds(700, 60, 382, 18);
    EXPECT_TRUE(PumpUntil([&] { return ScreenPoint(&strip, 0, 0, at) && at.x == 700; }));
    EXPECT_EQ(at.y, 60);
}

}  // namespace
