// Under Xvfb: a real mouse drag (xdotool) of a job list row onto a category tree node.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uidrag.h"
#include "platform/ui/uiforms.h"
#include "platform/ui/uilistview.h"
#include "platform/ui/uitreeview.h"
#include "tests/ui/wxtest.h"

namespace {

using wxtest::PumpUntil;

// The left tree and the job list of the client's main window, with its drag handlers.
class TfrmDrag : public TForm {
  public:
    TfrmDrag() : TForm(nullptr) {
        SetBounds(0, 0, 520, 280);
        tvFolder = new TTreeView(this);
        tvFolder->SetBounds(10, 10, 180, 260);
        tvFolder->SetParent(this);
        TTreeNode* root = tvFolder->Items.Add(nullptr, "Quorlavin");
        for (const char* s : {"Downloads", "Music", "Trash"}) tvFolder->Items.AddChild(root, s);
        root->Expand(false);
        tvFolder->OnDragOver = [this](TObject*, TObject* Source, int, int, TDragState,
                                      bool& Accept) { Accept = Source == lvJobList; };
        tvFolder->OnDragDrop = [this](TObject*, TObject* Source, int X, int Y) {
            ++drops;
            source = Source;
            TTreeNode* n = tvFolder->GetNodeAt(X, Y);
            atPoint = n ? n->Text() : "-";
            marked = tvFolder->DropTarget() ? tvFolder->DropTarget()->Text() : "-";
        };
        lvJobList = new TListView(this);
        lvJobList->SetBounds(200, 10, 310, 260);
        lvJobList->ViewStyle = vsReport;
        lvJobList->MultiSelect = true;
        lvJobList->RowSelect = true;
        lvJobList->DragMode = dmAutomatic;
        lvJobList->Columns = {{"File", 200}, {"Size", 80}};
        lvJobList->SetParent(this);
        for (int i = 0; i < 20; ++i) lvJobList->Items.Add()->SetCaption("job " + std::to_string(i));
        FinishCreate();
    }
    // The middle of a node's row, found through the window's own hit test.
    bool NodePoint(const std::string& text, TPoint& p) {
        int first = -1, last = -1;
        for (int y = 0; y < tvFolder->Height(); ++y) {
            TTreeNode* n = tvFolder->GetNodeAt(30, y);
            if (n && n->Text() == text) {
                if (first < 0) first = y;
                last = y;
            }
        }
        p = TPoint{30, (first + last) / 2};
        return first >= 0;
    }
    TTreeView* tvFolder;
    TListView* lvJobList;
    int drops = 0;
    TObject* source = nullptr;
    std::string atPoint, marked;
};

bool XMouse(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return wxtest::Run(argv);
}

TEST(UiWxDragTest, ARowDraggedOntoATreeNodeDropsThereFromTheJobList) {
    TfrmDrag form;
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return form.lvJobList->HandleAllocated(); }));
    WxPump(300);
    TRect row = form.lvJobList->Items[3]->DisplayRect(drLabel);
    ASSERT_FALSE(row.IsEmpty());
    TPoint from, to, music;
    ASSERT_TRUE(form.NodePoint("Music", music));
    ASSERT_TRUE(ScreenPoint(form.lvJobList, row.Left + 20, row.Top + row.Height() / 2, from));
    ASSERT_TRUE(ScreenPoint(form.tvFolder, music.x, music.y, to));
    ASSERT_TRUE(wxtest::XClick(form.lvJobList, row.Left + 20, row.Top + row.Height() / 2));
    ASSERT_TRUE(PumpUntil([&] { return form.lvJobList->Items[3]->Selected(); }));
    // The press goes down further along the row, beyond the distance within which a second
    // press makes a double click, however soon it follows.
    from.x += 16;

    // Press on the selected row and move in steps, as a hand does, pumping between them:
    // a few short ones along the row (wx sees the drag begin over the row), then to the node.
    // A failed step lets go of the button, for the tests after this one.
    struct Button {
        bool down = false;
        ~Button() {
            if (down) XMouse({"mouseup", "1"});
        }
    } button;
    ASSERT_TRUE(
        XMouse({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"}));
    button.down = true;
    WxPump(100);
    auto moveTo = [](int x, int y) {
        bool ok = XMouse({"mousemove", std::to_string(x), std::to_string(y)});
        WxPump(60);
        return ok;
    };
    for (int i = 1; i <= 20 && !form.lvJobList->Dragging(); ++i)
        ASSERT_TRUE(moveTo(from.x + 2 * i, from.y));
    ASSERT_TRUE(form.lvJobList->Dragging());
    const int steps = 10;
    for (int i = 1; i <= steps; ++i)
        ASSERT_TRUE(
            moveTo(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
    EXPECT_TRUE(PumpUntil([&] {
        return form.tvFolder->DropTarget() && form.tvFolder->DropTarget()->Text() == "Music";
    }));
    button.down = false;
    ASSERT_TRUE(XMouse({"mouseup", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return form.drops > 0; }));
    WxPump(100);
    EXPECT_EQ(form.drops, 1);
    EXPECT_EQ(form.source, form.lvJobList);
    EXPECT_EQ(form.atPoint, "Music");
    EXPECT_EQ(form.marked, "Music");
    EXPECT_FALSE(form.lvJobList->Dragging());
    EXPECT_EQ(form.tvFolder->DropTarget(), nullptr);
    // The dragged row stays the one selected.
    EXPECT_EQ(form.lvJobList->SelCount(), 1);
    EXPECT_TRUE(form.lvJobList->Items[3]->Selected());
}

TEST(UiWxDragTest, AFormClosedMidDragEndsTheDragAndGivesTheMouseBack) {
    auto form = std::make_unique<TfrmDrag>();
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return form->lvJobList->HandleAllocated(); }));
    WxPump(200);
    form->lvJobList->BeginDrag(true);  // the list's window holds the mouse now
    WxPump(100);
    form.reset();
    EXPECT_EQ(DragSource(), nullptr);

    // Clicks reach the next window.
    TfrmDrag next;
    next.Show();
    ASSERT_TRUE(PumpUntil([&] { return next.lvJobList->HandleAllocated(); }));
    WxPump(300);
    TRect row = next.lvJobList->Items[2]->DisplayRect(drLabel);
    ASSERT_TRUE(wxtest::XClick(next.lvJobList, row.Left + 20, row.Top + row.Height() / 2));
    EXPECT_TRUE(PumpUntil([&] { return next.lvJobList->Items[2]->Selected(); }));
}

}  // namespace
