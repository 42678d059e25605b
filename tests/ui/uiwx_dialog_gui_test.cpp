// Under Xvfb: real keys reach menus and dialogs, the modal answerer answers a shown dialog, and
// the layout rule for native controls holds on the screen.
#include <gtest/gtest.h>

#include "platform/probe/uiprobe.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uistdctrls.h"
#include "tests/ui/wxtest.h"

namespace {

using wxtest::Make;
using wxtest::PumpUntil;

// A dialog laid out as the forms give it: an edit of 21 pixels, a check box, OK (default, with
// a check of the port) and Cancel (Esc), 8 pixels below the buttons.
class TfrmPort : public TForm {
  public:
    TfrmPort() : TForm(nullptr) {
        SetCaption("Port");
        BorderStyle = bsDialog;
        SetBounds(0, 0, 260, 8 + 21 + 8 + 17 + 8 + 25 + 8);
        edPort = Make<TEdit>(this, "edPort", 8, 8, 120, 21);
        cbAutoRun = Make<TCheckBox>(this, "cbAutoRun", 8, 37, 200, 17);
        cbAutoRun->SetCaption("Start at windows startup.");
        btOK = Make<TButton>(this, "btOK", 8, 62, 75, 25);
        btOK->SetCaption("&OK");
        btOK->Default = true;
        btOK->OnClick = [this](TObject*) {
            ++checks;
            if (!edPort->Text().empty() &&
                edPort->Text().find_first_not_of("0123456789") == std::string::npos)
                SetModalResult(mrOk);
        };
        btCancel = Make<TButton>(this, "btCancel", 91, 62, 75, 25);
        btCancel->SetCaption("&Cancel");
        btCancel->Cancel = true;
        btCancel->ModalResult = mrCancel;
        ActiveControl = edPort;
        FinishCreate();
    }
    TEdit* edPort;
    TCheckBox* cbAutoRun;
    TButton* btOK;
    TButton* btCancel;
    int checks = 0;
};

// Runs `keys` (xdotool) once the dialog's modal loop runs, then shows it modally.
int ShowWithKeys(TfrmPort& dialog, std::vector<std::string> keys) {
    auto* typist = new TTimer(&dialog);
    typist->SetInterval(100);
    typist->SetOnTimer([&dialog, typist, keys](TObject*) {
        // The keys go once the active control has the focus (the guard ends a wait in vain).
        if (!dialog.edPort->Focused()) return;
        typist->SetEnabled(false);
        for (const std::string& k : keys) {
            bool typed = k.rfind("type:", 0) == 0 ? wxtest::XType(&dialog, k.substr(5))
                                                  : wxtest::XKey(&dialog, k);
            if (!typed) ADD_FAILURE() << "xdotool " << k;
        }
    });
    // Keys that never arrive fail the test instead of leaving the dialog open.
    auto* guard = new TTimer(&dialog);
    guard->SetInterval(15000);
    guard->SetOnTimer([&dialog](TObject*) { dialog.SetModalResult(mrAbort); });
    return dialog.ShowModal();
}

TEST(UiWxDialogTest, TypingThenEnterRunsTheDefaultButtonsCheckAndEscCancels) {
    {
        TfrmPort dialog;
        EXPECT_EQ(ShowWithKeys(dialog, {"type:x", "Return", "BackSpace", "type:6881", "Return"}),
                  mrOk);
        EXPECT_EQ(dialog.edPort->Text(), "6881");
        EXPECT_EQ(dialog.checks, 2);  // "x" was refused
    }
    {
        TfrmPort dialog;
        EXPECT_EQ(ShowWithKeys(dialog, {"type:1", "Escape"}), mrCancel);
        EXPECT_EQ(dialog.checks, 0);
    }
}

TEST(UiWxDialogTest, TabMovesTheFocusInTheFormsTabOrder) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 120);
    auto* a = Make<TEdit>(&form, "a", 8, 8, 80, 24);
    auto* b = Make<TEdit>(&form, "b", 100, 8, 80, 24);
    auto* c = Make<TEdit>(&form, "c", 200, 8, 80, 24);
    c->SetTabOrder(0);  // c, a, b
    form.FinishCreate();
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return c->HandleAllocated(); }));
    WxPump(200);
    c->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return c->Focused(); }));
    ASSERT_TRUE(wxtest::XKey(&form, "Tab"));
    EXPECT_TRUE(PumpUntil([&] { return a->Focused(); }));
    ASSERT_TRUE(wxtest::XKey(&form, "Tab"));
    EXPECT_TRUE(PumpUntil([&] { return b->Focused(); }));
}

TEST(UiWxDialogTest, CtrlAThroughTheMenuShortcutReachesItsHandler) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 160);
    auto* edit = new TMenuItem(&form);
    edit->SetCaption("&Edit");
    auto* selectAll = new TMenuItem(&form);
    selectAll->SetCaption("Select &All");
    selectAll->SetShortCut(ShortCut('A', ssCtrl));
    auto* remove = new TMenuItem(&form);
    remove->SetCaption("&Delete");
    remove->SetShortCut(ShortCut(VK_DELETE, ssCtrl));
    remove->SetEnabled(false);
    auto* menu = new TMainMenu(&form);
    menu->Items()->Add(edit);
    edit->Add(selectAll);
    edit->Add(remove);
    form.Menu = menu;
    auto* list = new TListView(&form);
    list->Align = alClient;
    list->Columns = {{"File", 200}};
    list->SetParent(&form);
    for (int i = 0; i < 20; ++i) list->Items.Add()->SetCaption("row " + std::to_string(i));
    int all = 0, removed = 0;
    selectAll->OnClick = [&](TObject*) { ++all; };
    remove->OnClick = [&](TObject*) { ++removed; };
    form.FinishCreate();
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return list->HandleAllocated(); }));
    WxPump(200);
    list->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return list->Focused(); }));
    ASSERT_TRUE(wxtest::XKey(&form, "ctrl+a"));
    EXPECT_TRUE(PumpUntil([&] { return all == 1; }));
    ASSERT_TRUE(wxtest::XKey(&form, "ctrl+Delete"));  // a disabled item's shortcut does nothing
    WxPump(200);
    EXPECT_EQ(all, 1);
    EXPECT_EQ(removed, 0);
}

TEST(UiWxDialogTest, TheModalAnswererAnswersTheShownDialogThroughItsModel) {
    TfrmPort dialog;
    bool wasShown = false;
    std::vector<int> results;
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        TBitmap shot;
        wasShown = f->HandleAllocated() && ReadClientArea(f, shot);
        results.push_back(ApplyModalAnswer(f, {{{"edPort", "abc"}}, "btOK"}));
        results.push_back(ApplyModalAnswer(f, {{{"edPort", "6881"}, {"cbAutoRun", "1"}}, "btOK"}));
        return f->ModalResult();
    });
    int result = dialog.ShowModal();
    TCustomForm::SetModalHook(nullptr);
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(wasShown);
    EXPECT_EQ(results, (std::vector<int>{mrNone, mrOk}));
    EXPECT_EQ(dialog.checks, 2);
    EXPECT_TRUE(dialog.cbAutoRun->Checked());
}

TEST(UiWxDialogTest, NativeControlsTakeTheirNaturalHeightAndTheFormGrowsToFit) {
    TfrmPort dialog;
    const int given = dialog.Height();
    dialog.Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog.btCancel->HandleAllocated(); }));
    WxPump(300);
    TRect edit, ok, client;
    ASSERT_TRUE(NativeBounds(dialog.edPort, edit));
    ASSERT_TRUE(NativeBounds(dialog.btOK, ok));
    ASSERT_TRUE(NativeBounds(&dialog, client));
    // Position and width as given, at least the given height.
    EXPECT_EQ(edit.Left, 8);
    EXPECT_EQ(edit.Top, 8);
    EXPECT_EQ(edit.Width(), 120);
    EXPECT_GE(edit.Height(), 21);
    EXPECT_EQ(ok.Left, 8);
    EXPECT_GE(ok.Height(), 25);
    // The lowest control keeps its 8 pixels below; the model knows the form's height.
    EXPECT_EQ(client.Height(), std::max(given, ok.Bottom + 8));
    EXPECT_EQ(dialog.Height(), client.Height());

    const std::string png = std::string(Q_BUILD_DIR) + "/layout_screenshot.png";
    ASSERT_TRUE(wxtest::Screenshot(&dialog, png)) << png;
    TColor face = ColorToRGB(clBtnFace);
    EXPECT_EQ(wxtest::PngPixel(png, ok.Left + 2, ok.Bottom + 4), face);  // the margin is clear
    EXPECT_NE(wxtest::PngPixel(png, ok.Left + ok.Width() / 2, ok.Bottom - 2), -1);
    EXPECT_EQ(wxtest::PngPixel(png, 250, dialog.Height() - 1), face);
}

}  // namespace
