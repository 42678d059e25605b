// Under Xvfb: the tree view, combo box, up-down, progress bar and scroll bar shown by the wx
// backend, with real input from xdotool reaching their models.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/uicombobox.h"
#include "platform/ui/uiprogressbar.h"
#include "platform/ui/uiscrollbar.h"
#include "platform/ui/uitreeview.h"
#include "platform/ui/uiupdown.h"
#include "tests/ui/wxtest.h"

namespace {

using wxtest::PumpUntil;
using wxtest::XClick;
using wxtest::XKey;
using wxtest::XType;

template <class C>
C* Make(TForm* form, int l, int t, int w, int h) {
    auto* c = new C(form);
    c->SetBounds(l, t, w, h);
    c->SetParent(form);
    return c;
}

// The client area of a point's row in the shown tree, found through the native control.
int RowOf(TTreeView* tv, TTreeNode* node) {
    for (int y = 0; y < tv->Height(); ++y)
        if (tv->GetNodeAt(30, y) == node) return y;
    return -1;
}

class ControlsForm : public TForm {
  public:
    ControlsForm() : TForm(nullptr) {
        SetBounds(0, 0, 420, 260);
        tvFolder = Make<TTreeView>(this, 10, 10, 180, 220);
        TTreeNode* root = tvFolder->Items.Add(nullptr, "Quorlavin");
        tvFolder->Items.AddChild(root, "Downloads");
        TTreeNode* music = tvFolder->Items.AddChild(root, "Music");
        tvFolder->Items.AddChild(music, "Pop");
        tvFolder->Items.AddChild(root, "TrashBox");
        tvFolder->FullExpand();
        cbSaveTo = Make<TComboBox>(this, 200, 10, 200, 30);
        cbSaveTo->Items.Add("C:\\Downloads\\");
        cbSaveTo->Items.Add("D:\\Data\\");
        Edit3 = Make<TEdit>(this, 200, 50, 60, 28);
        udDownloader = Make<TUpDown>(this, 262, 50, 18, 28);
        udDownloader->Thousands = false;
        udDownloader->SetMin(1);
        udDownloader->SetMax(128);
        udDownloader->SetPosition(8);
        udDownloader->SetAssociate(Edit3);
        ProgressBar1 = Make<TProgressBar>(this, 200, 90, 200, 20);
        sbLog = Make<TScrollBar>(this, 390, 120, 16, 120);
        sbLog->Kind = sbVertical;
        FinishCreate();
    }
    TTreeView* tvFolder;
    TComboBox* cbSaveTo;
    TEdit* Edit3;
    TUpDown* udDownloader;
    TProgressBar* ProgressBar1;
    TScrollBar* sbLog;
};

TEST(UiWxControlsTest, TreeFollowsTheModelAndClicksSelectInIt) {
    ControlsForm form;
    TTreeView* tv = form.tvFolder;
    std::string changes;
    tv->OnChange = [&](TObject*, TTreeNode* n) { changes += n->Text() + " "; };
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return tv->HandleAllocated(); }));
    tv->SetSelected(tv->Items[1]);
    WxPump(200);
    EXPECT_EQ(changes, "Downloads ");  // the program's selection, told once, not echoed
    // The native rows stand in the model's order, also after an insert and a delete.
    TTreeNode* trash = tv->Items[tv->Items.Count() - 1];
    int trashRow = RowOf(tv, trash);
    ASSERT_GT(trashRow, 0);
    tv->Items.Insert(trash, "Video");
    tv->Items[2]->Delete();  // "Music" with "Pop"
    WxPump(100);
    int videoRow = RowOf(tv, tv->Items[2]);
    EXPECT_EQ(tv->Items[2]->Text(), "Video");
    EXPECT_GT(videoRow, RowOf(tv, tv->Items[1]));
    EXPECT_LT(videoRow, RowOf(tv, trash));
    // A real click selects the node in the model.
    changes.clear();
    ASSERT_TRUE(XClick(tv, 40, RowOf(tv, trash) + 3));
    EXPECT_TRUE(PumpUntil([&] { return tv->Selected() == trash; }));
    EXPECT_EQ(changes, "TrashBox ");
    // In-place editing (F2) ends in OnEdited, which may refuse the text, as the category tree
    // refuses a name with a dot.
    tv->OnEdited = [](TObject*, TTreeNode* n, std::string& s) {
        if (s.find('.') != std::string::npos) s = n->Text();
    };
    TTreeNode* video = tv->Items[2];
    ASSERT_TRUE(XClick(tv, 40, RowOf(tv, video) + 3));
    ASSERT_TRUE(PumpUntil([&] { return tv->Selected() == video; }));
    struct Edit {
        const char* typed;
        const char* text;
    };
    const Edit edits[] = {{"Films", "Films"}, {"a.b", "Films"}};
    for (const Edit& e : edits) {
        // The keys go into the edit box once it is open; the edit is over once it has closed.
        ASSERT_TRUE(XKey(tv, "F2"));
        ASSERT_TRUE(PumpUntil([&] { return tv->EditingNode() == video; })) << e.typed;
        ASSERT_TRUE(XKey(tv, "ctrl+a"));
        ASSERT_TRUE(XType(tv, e.typed));
        ASSERT_TRUE(XKey(tv, "Return"));
        ASSERT_TRUE(PumpUntil([&] { return !tv->EditingNode(); })) << e.typed;
        EXPECT_EQ(video->Text(), e.text) << e.typed;
    }
}

TEST(UiWxControlsTest, TypedTextReachesTheUpDownAndTheCombo) {
    ControlsForm form;
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.udDownloader->HandleAllocated(); }));
    WxPump(200);
    EXPECT_EQ(form.Edit3->Text(), "8");
    struct Case {
        const char* typed;
        int position;
    };
    const Case cases[] = {
        {"50", 50},   // whole and in range
        {"0", 50},    // below the range: the last valid position stays
        {"abc", 50},  // not a number
        {"128", 128},
    };
    ASSERT_TRUE(XClick(form.Edit3, 20, 14));
    WxPump(100);
    for (const Case& c : cases) {
        ASSERT_TRUE(XKey(form.Edit3, "ctrl+a"));
        ASSERT_TRUE(XType(form.Edit3, c.typed));
        EXPECT_TRUE(PumpUntil([&] { return form.Edit3->Text() == c.typed; })) << form.Edit3->Text();
        EXPECT_EQ(form.udDownloader->Position(), c.position) << c.typed;
    }
    // The arrow key in the edit steps down from the position, and the edit shows it.
    ASSERT_TRUE(XKey(form.Edit3, "Down"));
    EXPECT_TRUE(PumpUntil([&] { return form.Edit3->Text() == "127"; })) << form.Edit3->Text();
    EXPECT_EQ(form.udDownloader->Position(), 127);

    TComboBox* cb = form.cbSaveTo;
    int changes = 0;
    cb->OnChange = [&](TObject*) { ++changes; };
    cb->SetItemIndex(1);  // the program's choice fires nothing
    WxPump(100);
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(XClick(cb, 30, 15));
    WxPump(100);
    ASSERT_TRUE(XKey(cb, "ctrl+a"));
    ASSERT_TRUE(XType(cb, "E:\\Films"));
    EXPECT_TRUE(PumpUntil([&] { return cb->Text() == "E:\\Films"; })) << cb->Text();
    EXPECT_EQ(cb->ItemIndex(), -1);
    EXPECT_GE(changes, 1);
    // Choosing an item from the list: its text, then OnClick and OnChange.
    std::string log;
    cb->OnClick = [&](TObject*) { log += "click:" + cb->Text() + " "; };
    cb->OnChange = [&](TObject*) { log += "change:" + cb->Text() + " "; };
    ASSERT_TRUE(XKey(cb, "alt+Down"));
    WxPump(300);
    ASSERT_TRUE(XKey(cb, "Down"));
    WxPump(100);
    ASSERT_TRUE(XKey(cb, "Return"));
    ASSERT_TRUE(PumpUntil([&] { return cb->ItemIndex() >= 0; })) << cb->Text();
    WxPump(100);
    EXPECT_EQ(cb->Text(), cb->Items.Strings(cb->ItemIndex()));
    EXPECT_EQ(log, "click:" + cb->Text() + " change:" + cb->Text() + " ");
}

TEST(UiWxControlsTest, ScrollBarAndProgressBarTakeTheirPositions) {
    ControlsForm form;
    int changes = 0;
    form.sbLog->OnChange = [&](TObject*) { ++changes; };
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.sbLog->HandleAllocated(); }));
    form.ProgressBar1->SetPosition(60);
    form.sbLog->SetMax(20);
    form.sbLog->SetPosition(20);  // Max is reachable
    WxPump(100);
    EXPECT_EQ(form.sbLog->Position(), 20);
    EXPECT_EQ(changes, 1);
    // A click near the top of the trough scrolls up: the user's move reaches the model.
    ASSERT_TRUE(XClick(form.sbLog, 8, 6));
    EXPECT_TRUE(PumpUntil([&] { return form.sbLog->Position() < 20; })) << form.sbLog->Position();
    EXPECT_GE(changes, 2);
}

// An image list of plain colours, one 16 x 16 square each.
void FillImages(TImageList& images, std::initializer_list<TColor> colours) {
    for (TColor c : colours) {
        TBitmap square(16, 16);
        square.Canvas().Brush.Color = c;
        square.Canvas().FillRect(Rect(0, 0, 16, 16));
        images.Add(square);
    }
}

// Whether the control shows the colour somewhere in its left 40 pixels.
bool Shows(TWinControl* control, TColor colour) {
    TBitmap shot;
    if (!ReadClientArea(control, shot)) return false;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < std::min(40, shot.Width()); ++x)
            if (shot.Pixel(x, y) == colour) return true;
    return false;
}

TEST(UiWxControlsTest, ExtendedAndOwnerDrawnCombosPaintTheirItems) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 120);
    auto* ilFolder = new TImageList(&form);
    FillImages(*ilFolder, {clRed, clBlue});
    // The job dialog's category combo: images and indent from the category tree.
    auto* cbCategory = Make<TComboBoxEx>(&form, 10, 10, 200, 30);
    cbCategory->Style = csExDropDownList;
    cbCategory->Images = ilFolder;
    cbCategory->ItemsEx.AddItem("Quorlavin", 0, 0, -1, 0, nullptr);
    cbCategory->ItemsEx.AddItem("Music", 1, 1, -1, 2, nullptr);
    cbCategory->SetItemIndex(1);
    // The category dialog's image combo: rows the form draws itself.
    auto* cbImage = Make<TComboBox>(&form, 10, 60, 200, 30);
    cbImage->Style = csOwnerDrawFixed;
    cbImage->Items.Add("");
    cbImage->Items.Add("");
    int drawn = 0;
    cbImage->OnDrawItem = [&](TWinControl* c, int index, TRect r, TOwnerDrawState) {
        ++drawn;
        TCanvas& canvas = static_cast<TComboBox*>(c)->Canvas();
        canvas.FillRect(r);
        ilFolder->Draw(canvas, r.Left, r.Top, index);
    };
    cbImage->SetItemIndex(0);
    form.FinishCreate();
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return cbImage->HandleAllocated(); }));
    // The chosen item shows in the closed combo: the extended combo's image, the colour the
    // form drew.
    EXPECT_TRUE(PumpUntil([&] { return Shows(cbCategory, clBlue); }));
    EXPECT_FALSE(Shows(cbCategory, clRed));
    EXPECT_TRUE(PumpUntil([&] { return drawn > 0 && Shows(cbImage, clRed); }));
}

}  // namespace
