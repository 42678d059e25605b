// Under Xvfb: native controls, timers, menus and modal forms through the wx backend.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uidialogs.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwx.h"
#include "tests/support/sandbox.h"
#include "tests/ui/wxtest.h"

namespace {

class WxEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static char arg0[] = "test_platform_ui_xvfb";
        static char* argv[] = {arg0, nullptr};
        ASSERT_TRUE(StartWxBackend(1, argv))
            << "no X display (run under xvfb-run; Debian packages xvfb, xauth)";
    }
    void TearDown() override { StopWxBackend(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

using wxtest::PumpUntil;

class TfrmOption : public TForm {
  public:
    TfrmOption() : TForm(nullptr) {
        Name = "frmOption";
        SetCaption("Options");
        SetBounds(0, 0, 320, 200);
        edPort = new TEdit(this);
        edPort->SetParent(this);
        edPort->SetBounds(10, 10, 120, 28);
        edPort->SetText("6969");
        cbAutoRun = new TCheckBox(this);
        cbAutoRun->SetParent(this);
        cbAutoRun->SetBounds(10, 50, 200, 24);
        cbAutoRun->SetCaption("Start at windows startup.");
        Button2 = new TButton(this);
        Button2->SetParent(this);
        Button2->SetBounds(10, 90, 90, 30);
        Button2->SetCaption("&OK");
        Button2->ModalResult = mrOk;
        StatusBar1 = new TStatusBar(this);
        StatusBar1->SetHeight(24);
        for (int w : {80, 120}) StatusBar1->Panels.Add()->SetWidth(w);
        StatusBar1->SetParent(this);
        FinishCreate();
    }
    const char* ClassName() const override { return "TfrmOption"; }
    TEdit* edPort;
    TCheckBox* cbAutoRun;
    TButton* Button2;
    TStatusBar* StatusBar1;
};

TEST(UiWxBackendTest, NativeControlsFeedUserInputBackToTheModels) {
    TfrmOption form;
    int clicks = 0, changes = 0, checks = 0;
    form.Button2->OnClick = [&](TObject*) { ++clicks; };
    form.edPort->OnChange = [&](TObject*) { ++changes; };
    form.cbAutoRun->OnClick = [&](TObject*) { ++checks; };
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.Button2->HandleAllocated(); }));
    WxPump(200);
    EXPECT_EQ(form.StatusBar1->Top(), form.Height() - 24);  // aligned to the bottom
    form.StatusBar1->Panels[0]->SetText(" Running");

    ASSERT_TRUE(SimulateMouse(&form, 10 + 45, 90 + 15, true));
    EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));
    ASSERT_TRUE(SimulateMouse(&form, 10 + 8, 50 + 12, true));
    EXPECT_TRUE(PumpUntil([&] { return form.cbAutoRun->Checked(); }));
    EXPECT_EQ(checks, 1);
    // Typing into the edit: select all with a triple click is not portable, so append.
    ASSERT_TRUE(SimulateMouse(&form, 10 + 110, 10 + 14, true));
    WxPump(100);
    ASSERT_TRUE(SimulateText("0"));
    EXPECT_TRUE(PumpUntil([&] { return form.edPort->Text() == "69690"; })) << form.edPort->Text();
    EXPECT_GE(changes, 1);
    // The model's own changes reach the native control without echoing back as input.
    changes = 0;
    form.edPort->SetText("7000");
    WxPump(100);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(form.edPort->Text(), "7000");
}

TEST(UiWxBackendTest, PasswordEditMasksItsTextAndTypedTextReachesTheModel) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    // Masked and plain edits holding the same texts; the last two texts are of equal length.
    // GTK leaves the window's first masked edit with its text selected, so the first row is a
    // spare; the focus ends on the button, so no compared edit draws a cursor or a selection.
    const char* texts[] = {"spare", "abcd", "WXYZ"};
    TEdit* masked[3];
    TEdit* plain[3];
    for (int i = 0; i < 3; ++i) {
        masked[i] = wxtest::Make<TEdit>(&form, "masked", 10, 10 + 36 * i, 120, 28);
        masked[i]->PasswordChar = '*';
        masked[i]->SetText(texts[i]);
        plain[i] = wxtest::Make<TEdit>(&form, "plain", 150, 10 + 36 * i, 120, 28);
        plain[i]->SetText(texts[i]);
    }
    auto* ok = wxtest::Make<TButton>(&form, "ok", 10, 130, 80, 30);
    form.ActiveControl = ok;
    form.FinishCreate();
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return ok->HandleAllocated(); }));
    WxPump(300);
    TBitmap m1, m2, p1, p2;
    ASSERT_TRUE(ReadClientArea(masked[1], m1) && ReadClientArea(masked[2], m2));
    ASSERT_TRUE(ReadClientArea(plain[1], p1) && ReadClientArea(plain[2], p2));
    EXPECT_TRUE(p1.Pixels() != p2.Pixels()) << "the plain edits should show their texts";
    EXPECT_TRUE(m1.Pixels() == m2.Pixels()) << "a masked edit shows what it holds";

    ASSERT_TRUE(SimulateMouse(masked[1], 100, 14, true));
    WxPump(100);
    ASSERT_TRUE(SimulateText(" 9"));
    EXPECT_TRUE(PumpUntil([&] { return masked[1]->Text() == "abcd 9"; })) << masked[1]->Text();
}

TEST(UiWxBackendTest, MemoShowsAppendedLinesAndGivesItsSelection) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* mmConsole = new TMemo(&form);
    mmConsole->Align = alClient;
    mmConsole->ReadOnly = true;
    mmConsole->SetParent(&form);
    bool popupAsked = false;
    mmConsole->OnContextPopup = [&](TObject*, TPoint, bool& handled) {
        popupAsked = true;
        handled = true;
    };
    form.FinishCreate();
    EXPECT_EQ(mmConsole->Width(), 300);  // client-aligned
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return mmConsole->HandleAllocated(); }));
    mmConsole->Append("[Save]: one");
    mmConsole->Clear();
    mmConsole->Append("[Save]: two");
    mmConsole->Append("[Client Updated]: three");
    WxPump(100);
    ASSERT_TRUE(SimulateMouse(&form, 50, 10, true));
    WxPump(100);
    ASSERT_TRUE(SimulateKey('A', ssCtrl));
    EXPECT_TRUE(PumpUntil([&] { return !mmConsole->SelText().empty(); }));
    EXPECT_EQ(mmConsole->SelText(), "[Save]: two\n[Client Updated]: three\n");
    // A right click asks the model, which marks the menu handled: none appears.
    ASSERT_TRUE(SimulateMouse(&form, 50, 10, true, mbRight));
    EXPECT_TRUE(PumpUntil([&] { return popupAsked; }));
}

TEST(UiWxBackendTest, TimerFiresThroughTheToolkit) {
    TForm form(nullptr);
    auto* timer = new TTimer(&form);
    timer->SetInterval(30);
    int ticks = 0;
    timer->SetOnTimer([&](TObject*) { ++ticks; });
    form.FinishCreate();
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
    timer->SetEnabled(false);
    int stopped = ticks;
    WxPump(150);
    EXPECT_EQ(ticks, stopped);
}

TEST(UiWxBackendTest, ModalFormEndsWithTheButtonsResult) {
    TfrmOption dialog;
    auto* closer = new TTimer(&dialog);
    closer->SetInterval(100);
    closer->SetOnTimer([&](TObject*) {
        closer->SetEnabled(false);
        dialog.Button2->Click();  // as the user pressing OK
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_FALSE(dialog.Modal());
}

TEST(UiWxBackendTest, MainMenuFollowsItsItems) {
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 200, 100);
    auto* file = new TMenuItem(form);
    file->SetCaption("&File");
    auto* save = new TMenuItem(form);
    save->SetCaption("&Save Peer Info");
    auto* menu = new TMainMenu(form);  // created after its items: freed first
    menu->Items()->Add(file);
    file->Add(save);
    form->Menu = menu;
    form->FinishCreate();
    form->Show();
    WxPump(100);
    int clicks = 0;
    save->OnClick = [&](TObject*) { ++clicks; };
    save->SetChecked(true);  // a first check mark: the bar is built again
    WxPump(50);
    auto* quit = new TMenuItem(form);
    quit->SetCaption("Quit");
    file->Add(quit);
    WxPump(50);
    delete save;  // the native menu forgets it
    WxPump(50);
    delete form;  // the menu goes before its items
    EXPECT_EQ(clicks, 0);
}

// A menu command whose handler renames a menu of the bar (which builds the bar again) and then
// shows a modal form: the form's loop runs while the command's native menu is still being
// activated, and the command must come back without touching a freed menu. The activation is
// sent as GTK's item does it, from the item's own menu.
TEST(UiWxBackendTest, AMenuCommandThatRebuildsTheBarAndShowsAModalFormComesBackSafely) {
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 240, 120);
    auto* menu = new TMainMenu(form);
    auto* option = new TMenuItem(form);
    option->SetCaption("&Option");
    auto* language = new TMenuItem(form);
    language->SetCaption("German");
    language->RadioItem = true;
    menu->Items()->Add(option);
    option->Add(language);
    form->Menu = menu;
    form->FinishCreate();
    form->Show();
    WxPump(100);
    int clicks = 0;
    language->OnClick = [&](TObject*) {
        ++clicks;
        option->SetCaption(clicks % 2 ? "&Optionen" : "&Option");
        language->SetChecked(true);
        TForm dialog(nullptr);
        dialog.SetBounds(0, 0, 120, 60);
        dialog.FinishCreate();
        auto* closer = new TTimer(&dialog);
        closer->SetInterval(150);
        closer->SetOnTimer([&](TObject*) {
            closer->SetEnabled(false);
            dialog.SetModalResult(mrOk);
        });
        const std::string before = MenuBarCaptions(form);
        dialog.ShowModal();
        // The menu the command came from is still the bar's.
        EXPECT_EQ(MenuBarCaptions(form), before);
    };
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(WxChooseMenuItem(language));
        EXPECT_EQ(clicks, round);
        EXPECT_TRUE(language->Checked());
        // The bar is built again and its item chosen once more in the next round.
        const std::string caption = round % 2 ? "Optionen" : "Option";
        EXPECT_TRUE(wxtest::PumpUntil([&] { return MenuBarCaptions(form) == caption; }));
    }
    delete form;
}

TEST(UiWxBackendTest, TextEngineDrawsGlyphsInTheFontColourInsideTheClip) {
    TBitmap b(120, 40);
    TCanvas& c = b.Canvas();
    c.Brush.Color = clWhite;
    c.FillRect(Rect(0, 0, 120, 40));
    c.Font.Color = clBlue;
    c.Font.Size = 12;
    TSize sz = c.TextExtent("Quorlavin");
    EXPECT_GT(sz.cx, 40);
    EXPECT_GT(sz.cy, 10);
    TCanvas clipped(&b, TPoint{0, 0}, Rect(0, 0, 30, 40));
    clipped.Font = c.Font;
    clipped.TransparentText = true;
    clipped.TextOut(2, 2, "Quorlavin");
    int blue = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            TColor p = b.Pixel(x, y);
            if (p == clWhite) continue;
            if (x >= 30) ++outside;
            // Antialiased glyph pixels: the font colour mixed with white, so blue dominates.
            if (GetBValue(p) == 255 && GetRValue(p) < 160) ++blue;
        }
    EXPECT_GT(blue, 20);
    EXPECT_EQ(outside, 0);
}

TEST(UiWxBackendTest, AFormsWindowsTextFaceIsTheDesktopsFontAndAnyOtherFaceStays) {
    auto shown = [](const char* face, int size, TFontStyles style) {
        TFont f;
        f.Name = face;
        f.Size = size;
        f.Style = style;
        return ShownFont(f);
    };
    // The forms' default face is the desktop's GUI font.
    const std::string desktop = shown("", 8, 0), bold = shown("", 8, fsBold);
    EXPECT_EQ(bold, desktop + " bold");
    struct Case {
        const char* face;
        int size;
        TFontStyles style;
        std::string expected;  // empty: its own face, at its own size
    };
    const Case cases[] = {
        {"Tahoma", 8, 0, desktop},            // the forms' own face
        {"MS Sans Serif", 8, 0, desktop},     // another desktop's dialog face
        {"Arial", 8, 0, desktop},             // the mini window's face
        {"Verdana", 8, fsBold, bold},         // bold stays bold
        {"Verdana", 9, 0, desktop},           // the largest text size
        {"Tahoma", 12, 0, shown("", 12, 0)},  // larger: above the desktop's size
        {"Arial", 14, fsBold, ""},            // a heading keeps its own look
        {"DejaVu Serif", 8, 0, ""},           // a face chosen to differ
    };
    for (const Case& c : cases) {
        std::string font = shown(c.face, c.size, c.style);
        if (!c.expected.empty()) {
            EXPECT_EQ(font, c.expected) << c.face << " " << c.size;
            continue;
        }
        EXPECT_EQ(font.rfind(std::string(c.face) + " ", 0), 0u) << font;
        EXPECT_EQ(font.find(" bold") != std::string::npos, (c.style & fsBold) != 0) << font;
    }
    EXPECT_NE(shown("", 12, 0), desktop);
}

TEST(UiWxBackendTest, ClipboardRoundTrip) {
    Clipboard()->SetAsText("copied line");
    // Without a clipboard manager the text lives in this process; reading it back works.
    EXPECT_EQ(Clipboard()->AsText(), "copied line");
}

// Copies made by another program (xclip, which owns the text until it is stopped) reach the
// watch from the event loop, where the clipboard can be read; the same text copied again is a
// change of its own; after Stop nothing more comes.
TEST(UiWxBackendTest, ClipboardWatchSeesEveryCopyOfAnotherProgram) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xclip")) << "needs the Debian package xclip";
    qtest::Sandbox box;
    box.WriteFile("text", "/tmp/a b/x.torrent");
    int changes = 0;
    std::string seen;
    ASSERT_TRUE(ClipboardWatch().Start([&] {
        ++changes;
        seen = Clipboard()->AsText();
    }));
    std::vector<std::unique_ptr<qtest::SpawnedProcess>> copies;
    auto copy = [&] {
        const std::string log = box.Path("xclip" + std::to_string(copies.size()) + ".log");
        copies.push_back(std::make_unique<qtest::SpawnedProcess>(
            std::vector<std::string>{"/usr/bin/xclip", "-selection", "clipboard", "-quiet",
                                     box.Path("text")},
            log));
        return copies.back()->Started();
    };
    ASSERT_TRUE(copy());
    EXPECT_TRUE(PumpUntil([&] { return seen == "/tmp/a b/x.torrent"; })) << changes;
    const int first = changes;
    EXPECT_GE(first, 1);
    ASSERT_TRUE(copy());  // the same text, a new owner
    EXPECT_TRUE(PumpUntil([&] { return changes > first; }));

    ClipboardWatch().Stop();
    const int stopped = changes;
    box.WriteFile("text", "/tmp/y.torrent");
    ASSERT_TRUE(copy());
    WxPump(1000);
    EXPECT_EQ(changes, stopped);
    for (auto& p : copies) p->Stop(15 /* SIGTERM */, 5.0);
}

}  // namespace
