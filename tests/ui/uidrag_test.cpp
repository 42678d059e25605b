// Dragging list rows onto a tree's nodes, driven as the backend drives it: a begin, moves over
// controls at client points, then a release or Esc.
#include "platform/ui/uidrag.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uilistview.h"
#include "platform/ui/uitreeview.h"
#include "tests/ui/nullbackend.h"

namespace {

constexpr int kRow = 16;  // the tree's row height without a window
int RowY(int row) {
    return row * kRow + kRow / 2;
}

std::string TextOf(const TTreeNode* n) {
    return n ? n->Text() : "-";
}

// A job list beside a category tree Q(D,M,T) whose handlers take rows from lvJobList only,
// and log what they hear: "enter+ " (state, accepted), "drop M M " (the node at the point,
// the drop target).
struct Window {
    TListView lvJobList{nullptr};
    TListView lvOther{nullptr};
    TTreeView tvFolder{nullptr};
    std::string log;

    Window() {
        lvJobList.DragMode = dmAutomatic;
        lvOther.DragMode = dmAutomatic;
        TTreeNode* root = tvFolder.Items.Add(nullptr, "Q");
        for (const char* s : {"D", "M", "T"}) tvFolder.Items.AddChild(root, s);
        root->Expand(false);
        tvFolder.OnDragOver = [this](TObject*, TObject* Source, int, int, TDragState State,
                                     bool& Accept) {
            EXPECT_TRUE(Accept);  // comes in accepted: the handler refuses
            Accept = Source == &lvJobList;
            const char* names[] = {"enter", "leave", "move"};
            log += std::string(names[State]) +
                   (State == dsDragLeave ? ""
                    : Accept             ? "+"
                                         : "-") +
                   " ";
        };
        tvFolder.OnDragDrop = [this](TObject* Sender, TObject* Source, int X, int Y) {
            EXPECT_EQ(Sender, &tvFolder);
            EXPECT_EQ(Source, &lvJobList);
            EXPECT_FALSE(lvJobList.Dragging());  // the drag is over when its drop is told
            log += "drop " + TextOf(tvFolder.GetNodeAt(X, Y)) + " " +
                   TextOf(tvFolder.DropTarget()) + " ";
        };
    }
    // Moves the drag over a control (null: over none) and logs the node marked as the drop
    // target: "[M] ".
    void Move(TControl* target, int y) {
        DragMoveTo(target, 5, y);
        log += "[" + TextOf(tvFolder.DropTarget()) + "] ";
    }
};

TEST(UiDragTest, TheTreeTakesRowsOfTheJobListOnlyAndDropsOnTheNodeAtThePoint) {
    enum End { kRelease, kEsc };
    struct Move {
        int target;  // 0 the tree, 1 lvOther, 2 no control
        int y;
    };
    struct Case {
        const char* what;
        bool fromJobList;
        std::vector<Move> moves;
        End end;
        const char* log;
    };
    const int kBelow = RowY(6);  // below the last node
    const Case cases[] = {
        {"the drop target follows the node at the point; the drop goes to the last one",
         true,
         {{0, RowY(2)}, {0, RowY(3)}},
         kRelease,
         "enter+ [M] move+ [T] drop T T "},
        {"rows of another list are refused: no mark, and the release drops nothing",
         false,
         {{0, RowY(2)}},
         kRelease,
         "enter- [-] leave "},
        {"accepted below the nodes: the drop comes, with no node to take it",
         true,
         {{0, kBelow}},
         kRelease,
         "enter+ [-] drop - - "},
        {"moving on to a control without a handler leaves the tree; released there, nothing",
         true,
         {{0, RowY(1)}, {1, RowY(1)}},
         kRelease,
         "enter+ [D] leave [-] "},
        {"released outside any control: nothing dropped",
         true,
         {{0, RowY(1)}, {2, 0}},
         kRelease,
         "enter+ [D] leave [-] "},
        {"Esc over an accepting node cancels", true, {{0, RowY(2)}}, kEsc, "enter+ [M] leave "},
        {"back on the tree after leaving it: entered again",
         true,
         {{0, RowY(2)}, {2, 0}, {0, RowY(3)}},
         kRelease,
         "enter+ [M] leave [-] enter+ [T] drop T T "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        TListView* source = c.fromJobList ? &w.lvJobList : &w.lvOther;
        source->BeginDrag(true);
        ASSERT_TRUE(source->Dragging());
        for (const Move& m : c.moves) {
            TControl* targets[] = {&w.tvFolder, &w.lvOther, nullptr};
            w.Move(targets[m.target], m.y);
        }
        if (c.end == kRelease)
            source->EndDrag(true);
        else
            CancelDrag();
        EXPECT_EQ(w.log, c.log);
        EXPECT_EQ(DragSource(), nullptr);
        EXPECT_EQ(w.tvFolder.DropTarget(), nullptr);  // the mark goes with the drag
    }
}

TEST(UiDragTest, OneDragAtATimeAndOnlyOverShownEnabledControls) {
    Window w;
    EXPECT_FALSE(DragMoveTo(&w.tvFolder, 5, RowY(2)));  // no drag: nobody is asked
    w.lvJobList.BeginDrag(true);
    w.lvOther.BeginDrag(true);  // the pointer drives one drag
    EXPECT_EQ(DragSource(), &w.lvJobList);
    w.lvOther.EndDrag(true);  // not its drag
    EXPECT_TRUE(w.lvJobList.Dragging());

    w.tvFolder.SetEnabled(false);
    EXPECT_FALSE(DragMoveTo(&w.tvFolder, 5, RowY(2)));
    w.tvFolder.SetEnabled(true);
    w.tvFolder.Hide();
    EXPECT_FALSE(DragMoveTo(&w.tvFolder, 5, RowY(2)));
    w.tvFolder.Show();
    EXPECT_TRUE(DragMoveTo(&w.tvFolder, 5, RowY(2)));
    w.lvJobList.EndDrag(true);
    EXPECT_EQ(w.log, "enter+ drop M M ");
}

TEST(UiDragTest, ControlsAndNodesThatGoMidDragAreForgotten) {
    {  // the node marked as the drop target is deleted: the mark goes with it
        Window w;
        w.lvJobList.BeginDrag(true);
        w.Move(&w.tvFolder, RowY(2));
        w.tvFolder.Items[2]->Delete();
        EXPECT_EQ(w.tvFolder.DropTarget(), nullptr);
        w.tvFolder.Items.Clear();
        w.lvJobList.EndDrag(true);
        EXPECT_EQ(w.log, "enter+ [M] drop - - ");
    }
    {  // the target goes: the release drops nothing
        Window w;
        auto tree = std::make_unique<TTreeView>(nullptr);
        bool dropped = false;
        tree->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool&) {};
        tree->OnDragDrop = [&](TObject*, TObject*, int, int) { dropped = true; };
        w.lvJobList.BeginDrag(true);
        EXPECT_TRUE(DragMoveTo(tree.get(), 5, 5));
        tree.reset();
        w.lvJobList.EndDrag(true);
        EXPECT_FALSE(dropped);
        EXPECT_EQ(DragSource(), nullptr);
    }
    {  // the source goes (its form is going): the drag ends unheard, the mark goes
        Window w;
        auto source = std::make_unique<TListView>(nullptr);
        int heard = 0;
        w.tvFolder.OnDragOver = [&](TObject*, TObject*, int, int, TDragState, bool&) { ++heard; };
        source->BeginDrag(true);
        w.Move(&w.tvFolder, RowY(1));
        EXPECT_EQ(w.tvFolder.DropTarget(), w.tvFolder.Items[1]);
        source.reset();
        EXPECT_EQ(DragSource(), nullptr);
        EXPECT_EQ(heard, 1);
        EXPECT_EQ(w.tvFolder.DropTarget(), nullptr);
    }
}

// Records what the layer tells the backend of drags; shows nothing.
class DragBackend : public TNullBackend {
  public:
    std::string log;
    void DragStarted(TControl*, int threshold) override {
        log += "started" + std::to_string(threshold) + " ";
    }
    void DragEnded() override { log += "ended "; }
};

TEST(UiDragTest, TheBackendFollowsThePointerUntilTheDropIsToldNotWhileItRuns) {
    DragBackend backend;
    SetUiBackend(&backend);
    {
        Window w;
        // A drop handler may open a modal dialog: the pointer must be free by then.
        w.tvFolder.OnDragDrop = [&](TObject*, TObject*, int, int) { backend.log += "drop "; };
        w.lvJobList.BeginDrag(true);
        w.lvJobList.EndDrag(true);  // released before it was over anything: nothing dropped
        w.lvJobList.BeginDrag(false, 8);
        DragMoveTo(&w.tvFolder, 5, RowY(3));
        w.lvJobList.EndDrag(true);
        w.lvJobList.BeginDrag(false);
        CancelDrag();
        CancelDrag();  // no drag: nothing to end
        EXPECT_EQ(backend.log, "started0 ended started8 ended drop started-1 ended ");
    }
    SetUiBackend(nullptr);
}

}  // namespace
