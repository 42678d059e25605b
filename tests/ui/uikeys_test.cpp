// Keys of forms: menu shortcuts, Enter and Esc for the default and cancel buttons, tab order,
// and scripted answers to modal forms.
#include <gtest/gtest.h>

#include "platform/probe/uiprobe.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uistdctrls.h"

namespace {

// Each case packs a key and its shift state with ShortCut, and ShortCutToText writes the
// modifiers, then the key's name; "Ctrl+Alt+5" shows Ctrl coming before Alt, and scNone also
// yields an empty text.
TEST(UiShortCutTest, TextOfTheShortcutsTheMenusUse) {
    struct Case {
        uint16_t key;
        TShiftState shift;
        const char* text;
    };
    const Case cases[] = {
        {'O', ssCtrl, "Ctrl+O"}, {'S', ssCtrl, "Ctrl+S"},      {'P', ssCtrl, "Ctrl+P"},
        {'A', ssCtrl, "Ctrl+A"}, {'Q', ssCtrl, "Ctrl+Q"},      {VK_DELETE, ssCtrl, "Ctrl+Del"},
        {VK_INSERT, 0, "Ins"},   {VK_F1, ssShift, "Shift+F1"}, {'5', ssCtrl | ssAlt, "Ctrl+Alt+5"},
        {0x07, ssCtrl, ""},  // no name: no shortcut
    };
    // The expected text is streamed so that a failing case names itself.
    for (const Case& c : cases)
        EXPECT_EQ(ShortCutToText(ShortCut(c.key, c.shift)), c.text) << c.text;
    EXPECT_EQ(ShortCutToText(scNone), "");
}

// A form with a main menu and a popup menu, each with shortcut items.
struct MenuForm : TForm {
    // Builds an Edit submenu with two shortcut items inside the main menu, plus a popup holding
    // Add, then calls FinishCreate once the menus are in place.
    MenuForm() : TForm(nullptr) {
        auto* edit = new TMenuItem(this);
        edit->SetCaption("&Edit");
        selectAll = Item(edit, "Select All", ShortCut('A', ssCtrl));
        remove = Item(edit, "Delete", ShortCut(VK_DELETE, ssCtrl));
        auto* main = new TMainMenu(this);
        main->Items()->Add(edit);
        Menu = main;
        auto* popup = new TPopupMenu(this);
        add = Item(popup->Items(), "Add", ShortCut(VK_INSERT, 0));
        FinishCreate();
    }
    // Each item is owned by the form, and its OnClick appends its caption and a semicolon to log,
    // so a test can read which items ran and in what order.
    TMenuItem* Item(TMenuItem* parent, const char* caption, TShortCut sc) {
        auto* item = new TMenuItem(this);
        item->SetCaption(caption);
        item->SetShortCut(sc);
        item->OnClick = [this, caption](TObject*) { log += std::string(caption) + ";"; };
        parent->Add(item);
        return item;
    }
    TMenuItem *selectAll, *remove, *add;
    std::string log;
};

// Only the accepted shortcuts ran their items, so the log ends with Select All and Add. The
// disabled Delete and the Delete under a hidden menu never ran. Add is reached through a popup
// that the form only owns.
TEST(UiShortCutTest, AShortcutRunsItsEnabledItemInTheMainMenuOrAnOwnedPopup) {
    MenuForm form;
    EXPECT_TRUE(form.IsShortCut('A', ssCtrl));
    EXPECT_TRUE(form.IsShortCut(VK_INSERT, 0));
    EXPECT_FALSE(form.IsShortCut('A', 0));  // a plain A is typing
    form.remove->SetEnabled(false);
    EXPECT_FALSE(form.IsShortCut(VK_DELETE, ssCtrl));
    // Delete is enabled again, so the next refusal comes from the hidden parent menu alone.
    form.remove->SetEnabled(true);
    form.remove->ParentItem()->SetVisible(false);  // its menu hidden: the item is out of reach
    EXPECT_FALSE(form.IsShortCut(VK_DELETE, ssCtrl));
    EXPECT_EQ(form.log, "Select All;Add;");
}

// The OK button sits on a panel, so the default button is looked for among nested children as well
// as direct ones.
TEST(UiDialogKeyTest, EnterAndEscClickTheShownEnabledDefaultAndCancelButtons) {
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* ok = new TButton(&form);
    ok->SetParent(panel);  // found below a panel too
    ok->Default = true;
    ok->ModalResult = mrOk;
    auto* cancel = new TButton(&form);
    cancel->SetParent(&form);
    cancel->Cancel = true;
    std::string log;
    ok->OnClick = [&](TObject*) { log += "ok;"; };
    cancel->OnClick = [&](TObject*) { log += "cancel;"; };
    form.FinishCreate();
    // Enter clicks the default button and Esc clicks the cancel button, and each logs once.
    EXPECT_TRUE(form.DialogKey(VK_RETURN));
    EXPECT_TRUE(form.DialogKey(VK_ESCAPE));
    ok->SetEnabled(false);
    cancel->Hide();
    // Once the default button is disabled and the cancel button hidden, DialogKey returns false
    // and the log stays unchanged.
    EXPECT_FALSE(form.DialogKey(VK_RETURN));
    EXPECT_FALSE(form.DialogKey(VK_ESCAPE));
    EXPECT_EQ(log, "ok;cancel;");
}

TEST(UiTabOrderTest, TheTabListFollowsCreationUntilTheOrderIsSet) {
    TForm form(nullptr);
    std::vector<TEdit*> edits;
    for (const char* name : {"a", "b", "c"}) {
        edits.push_back(new TEdit(&form));
        edits.back()->Name = name;
        edits.back()->SetParent(&form);
    }
    auto order = [&] {
        std::string s;
        for (TWinControl* w : form.TabList()) s += w->Name;
        return s;
    };
    EXPECT_EQ(order(), "abc");
    // Moving c to the front shifts a and b back by one, so b's tab order becomes 2.
    edits[2]->SetTabOrder(0);
    EXPECT_EQ(order(), "cab");
    EXPECT_EQ(edits[1]->TabOrder(), 2);
    // An order past the end is clamped to the last place, which gives "cba".
    edits[0]->SetTabOrder(9);  // past the end: last
    EXPECT_EQ(order(), "cba");
    // A control that loses its parent leaves the tab list and reports a tab order of -1.
    edits[1]->SetParent(nullptr);
    EXPECT_EQ(order(), "ca");
    EXPECT_EQ(edits[1]->TabOrder(), -1);
    delete edits[1];
}

// A dialog whose OK button checks the port before it closes the form.
struct PortDialog : TForm {
    PortDialog() : TForm(nullptr) {
        edPort = new TEdit(this);
        edPort->Name = "edPort";
        edPort->SetParent(this);
        cbAutoRun = new TCheckBox(this);
        cbAutoRun->Name = "cbAutoRun";
        cbAutoRun->SetParent(this);
        btOK = new TButton(this);
        btOK->Name = "btOK";
        btOK->SetParent(this);
        // Every click counts one check. mrOk is set only for a non-empty, all-digit port;
        // otherwise the modal result is left as it was and the form stays open.
        btOK->OnClick = [this](TObject*) {
            ++checks;
            if (edPort->Text().find_first_not_of("0123456789") == std::string::npos &&
                !edPort->Text().empty())
                SetModalResult(mrOk);
        };
        FinishCreate();
    }
    TEdit* edPort;
    TCheckBox* cbAutoRun;
    TButton* btOK;
    int checks = 0;
};

TEST(UiModalAnswerTest, AScriptedAnswerSetsNamedControlsAndClicksSoTheFormsCheckRuns) {
    PortDialog dialog;
    std::vector<TModalAnswer> script = {{{{"edPort", "abc"}, {"cbAutoRun", "1"}}, "btOK"},
                                        {{{"edPort", "6881"}, {"noSuchControl", "x"}}, "btOK"}};
    std::vector<int> results;
    // The hook takes the place of the modal loop. It applies both answers in turn, records the
    // result of each, and returns the form's ModalResult as ShowModal's value.
    TCustomForm::SetModalHook([&](TCustomForm* f) {
        for (const TModalAnswer& a : script) results.push_back(ApplyModalAnswer(f, a));
        return f->ModalResult();
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    TCustomForm::SetModalHook(nullptr);
    // The name of an unknown control does not stop the second answer. Two checks prove that each
    // scripted click ran the button's handler, and the check box keeps what the first, refused
    // answer set.
    EXPECT_EQ(results, (std::vector<int>{mrNone, mrOk}));  // the first answer was refused
    EXPECT_EQ(dialog.checks, 2);
    EXPECT_EQ(dialog.edPort->Text(), "6881");
    EXPECT_TRUE(dialog.cbAutoRun->Checked());
}

}  // namespace
