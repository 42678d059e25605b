// Under Xvfb: the probe's own timer runs in the real event loop, a command opens a dialog that
// is really shown, its lines answer it through the models and its own check runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/probe/uiprobe.h"
#include "platform/ui/uicombobox.h"
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwx.h"
#include "tests/support/sandbox.h"
#include "tests/ui/wxtest.h"

namespace {

using wxtest::Make;

class TfrmAsk : public TForm {
  public:
    TfrmAsk() : TForm(nullptr) {
        SetCaption("Ask");
        SetBounds(0, 0, 260, 120);
        edName = Make<TEdit>(this, "edName", 8, 8, 160, 24);
        cbKind = Make<TComboBox>(this, "cbKind", 8, 40, 160, 24);
        cbKind->Style = csDropDownList;
        cbKind->Items.Add("File");
        cbKind->Items.Add("Folder");
        btOK = Make<TButton>(this, "btOK", 8, 80, 75, 25);
        btOK->Default = true;
        btOK->OnClick = [this](TObject*) {
            TBitmap shot;
            shown = shown || ReadClientArea(this, shot);
            ++checks;
            if (!edName->Text().empty()) SetModalResult(mrOk);
        };
        btCancel = Make<TButton>(this, "btCancel", 91, 80, 75, 25);
        btCancel->Cancel = true;
        btCancel->ModalResult = mrCancel;
        FinishCreate();
    }
    const char* ClassName() const override { return "TfrmAsk"; }
    TEdit* edName;
    TComboBox* cbKind;
    TButton *btOK, *btCancel;
    bool shown = false;
    int checks = 0;
};

class TfrmHost : public TForm {
  public:
    TfrmHost() : TForm(nullptr) {
        SetCaption("Host");
        SetBounds(0, 0, 200, 100);
        btAsk = Make<TButton>(this, "btAsk", 8, 8, 75, 25);
        btAsk->OnClick = [this](TObject*) { result = ask.ShowModal(); };
        FinishCreate();
    }
    const char* ClassName() const override { return "TfrmHost"; }
    TButton* btAsk;
    TfrmAsk ask;
    int result = mrNone;
};

TEST(UiWxProbeTest, ACommandOpensADialogThatItsLinesAnswerOnScreen) {
    qtest::Sandbox box;
    TfrmHost host;
    host.Show();
    TUiProbe probe(&host, box.Dir());
    box.WriteFile("answers",
                  "TfrmAsk edName=\"\" btOK\n"
                  "TfrmAsk edName=Films cbKind=#1 btOK\n");
    box.WriteFile("commands", "click btAsk\ndump frmAsk.cbKind\n");
    // Two ticks of 500 ms; the bound only stops a test that hangs.
    for (int i = 0; i < 600 && access(box.Path("dump-frmAsk.cbKind.txt").c_str(), F_OK) != 0; ++i)
        WxPump(50);
    EXPECT_EQ(host.result, mrOk);
    EXPECT_TRUE(host.ask.shown);
    EXPECT_EQ(host.ask.checks, 2);  // the empty name was refused by the dialog's own check
    EXPECT_EQ(host.ask.edName->Text(), "Films");
    EXPECT_EQ(box.ReadFile("dialogs.txt"), "TfrmAsk -> btOK\n");
    EXPECT_EQ(box.ReadFile("dump-frmAsk.cbKind.txt"),
              "class TComboBox\nname cbKind\nvisible 1\nenabled 1\nchecked 0\ntext Folder\n"
              "item 0 sel=0 File\nitem 1 sel=1 Folder\n");
    EXPECT_GE(probe.Ticks(), 2);
    EXPECT_EQ(box.ReadFile("status.txt").substr(0, 5), "tick ");
}

}  // namespace
