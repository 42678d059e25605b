#include "platform/ui/uitreeview.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The tree as "Q(D,M(Pop),T)": each node's text, its children in brackets. Also checks that
// every node's absolute index is its place in display order.
std::string Picture(const TTreeView& tv) {
    std::function<std::string(TTreeNode*)> node = [&](TTreeNode* n) {
        std::string s = n->Text();
        if (n->HasChildren()) {
            s += "(";
            for (TTreeNode* c = n->GetFirstChild(); c; c = c->GetNextSibling())
                s += node(c) + (c->GetNextSibling() ? "," : "");
            s += ")";
        }
        return s;
    };
    std::string s;
    for (TTreeNode* n = tv.Items.GetFirstNode(); n; n = n->GetNextSibling())
        s += (s.empty() ? "" : ",") + node(n);
    for (int i = 0; i < tv.Items.Count(); ++i) {
        TTreeNode* n = tv.Items[i];
        EXPECT_EQ(n->AbsoluteIndex(), i) << n->Text();
        EXPECT_EQ(n->GetNext(), tv.Items[i + 1]) << n->Text();
    }
    return s;
}

TTreeNode* Find(const TTreeView& tv, const std::string& text) {
    for (int i = 0; i < tv.Items.Count(); ++i)
        if (tv.Items[i]->Text() == text) return tv.Items[i];
    return nullptr;
}

// The frame the category tree starts from: root, "Downloads", trash.
void Frame(TTreeView& tv) {
    TTreeNode* root = tv.Items.Add(nullptr, "Q");
    tv.Items.AddChild(root, "D");
    tv.Items.AddChild(root, "T");
}

TEST(UiTreeViewTest, AbsoluteIndexStaysRightThroughInsertsAndDeletes) {
    TTreeView tv(nullptr);
    Frame(tv);
    struct Step {
        std::function<void(TTreeView&)> op;
        const char* picture;
        const char* probe;  // a node whose absolute index is checked
        int index;
    };
    const Step steps[] = {
        {[](TTreeView&) {}, "Q(D,T)", "T", 2},  // the frame
        {[](TTreeView& t) { t.Items.Insert(Find(t, "T"), "M"); }, "Q(D,M,T)", "T",
         3},  // a category goes in before the trash
        {[](TTreeView& t) { t.Items.AddChild(Find(t, "M"), "Pop"); }, "Q(D,M(Pop),T)", "T",
         4},  // a child below a middle node moves the nodes after it
        {[](TTreeView& t) { t.Items.AddChildFirst(Find(t, "M"), "Jazz"); }, "Q(D,M(Jazz,Pop),T)",
         "Pop", 4},  // first child
        {[](TTreeView& t) { t.Items.Add(Find(t, "Jazz"), "Rock"); }, "Q(D,M(Jazz,Pop,Rock),T)",
         "Rock", 5},  // after the last sibling
        {[](TTreeView& t) { t.Items.AddChild(Find(t, "Jazz"), "Bop"); },
         "Q(D,M(Jazz(Bop),Pop,Rock),T)", "Pop", 5},  // deeper
        {[](TTreeView& t) { t.Items.Insert(Find(t, "M"), "A"); }, "Q(D,A,M(Jazz(Bop),Pop,Rock),T)",
         "T", 8},  // insert before a node with a sub-tree
        {[](TTreeView& t) { t.Items.AddFirst(Find(t, "Pop"), "Blues"); },
         "Q(D,A,M(Blues,Jazz(Bop),Pop,Rock),T)", "Bop", 6},  // before the first sibling
        {[](TTreeView& t) { Find(t, "Jazz")->Delete(); }, "Q(D,A,M(Blues,Pop,Rock),T)", "T",
         7},  // a node goes with its sub-tree
        {[](TTreeView& t) { Find(t, "M")->DeleteChildren(); }, "Q(D,A,M,T)", "T", 4},
        {[](TTreeView& t) { t.Items.Delete(Find(t, "D")); }, "Q(A,M,T)", "A", 1},
        {[](TTreeView& t) { t.Items.Add(nullptr, "Q2"); }, "Q(A,M,T),Q2", "Q2",
         4},  // a second top-level node
        {[](TTreeView& t) { Find(t, "Q")->Delete(); }, "Q2", "Q2", 0},
        {[](TTreeView& t) { t.Items.Clear(); }, "", nullptr, 0},
    };
    for (const Step& s : steps) {
        s.op(tv);
        EXPECT_EQ(Picture(tv), s.picture);
        if (s.probe) {
            ASSERT_NE(Find(tv, s.probe), nullptr) << s.picture;
            EXPECT_EQ(Find(tv, s.probe)->AbsoluteIndex(), s.index) << s.picture;
            EXPECT_EQ(tv.Items[s.index], Find(tv, s.probe)) << s.picture;
        }
    }
    EXPECT_EQ(tv.Items.Count(), 0);
    EXPECT_EQ(tv.Items[0], nullptr);
    EXPECT_EQ(tv.Items[-1], nullptr);
}

TEST(UiTreeViewTest, NodesKeepTextImagesAndDataAndTellWhenTheyGo) {
    std::string gone;
    {
        TTreeView tv(nullptr);
        tv.OnDeletion = [&](TObject*, TTreeNode* n) {
            gone += n->Text() + (n->Data ? "+data " : " ");
            delete static_cast<std::string*>(n->Data);
        };
        TTreeNode* root = tv.Items.Add(nullptr, "Quorlavin");
        root->SetImageIndex(0);
        TTreeNode* music = tv.Items.AddChildObject(root, "Music", new std::string("C:\\Music\\"));
        music->SetImageIndex(7);
        music->SetSelectedIndex(7);
        TTreeNode* pop = tv.Items.AddChildObject(music, "Pop", new std::string("C:\\Pop\\"));
        tv.Items.AddChild(root, "TrashBox");
        EXPECT_EQ(*static_cast<std::string*>(music->Data), "C:\\Music\\");
        EXPECT_EQ(music->ImageIndex(), 7);
        EXPECT_EQ(music->SelectedIndex(), 7);
        EXPECT_EQ(pop->Level(), 2);
        EXPECT_EQ(pop->Parent(), music);
        EXPECT_EQ(music->Index(), 0);
        EXPECT_EQ(root->GetLastChild()->Text(), "TrashBox");
        EXPECT_EQ(root->GetLastChild()->GetPrevSibling(), music);
        music->Delete();  // children are told first
        EXPECT_EQ(gone, "Pop+data Music+data ");
        gone.clear();
    }  // the rest goes with the view
    EXPECT_EQ(gone, "TrashBox Quorlavin ");
}

TEST(UiTreeViewTest, SelectionFiresOnChangeAndMovesOffADeletedNode) {
    struct Case {
        const char* selected;  // before the deletion
        const char* deleted;
        const char* after;  // selected afterwards ("" for none)
        int changes;        // OnChange calls the deletion made
    };
    const Case cases[] = {
        {"A", "A", "B", 1},    // the next sibling takes the selection
        {"C", "C", "B", 1},    // the last one goes: the previous sibling
        {"a1", "A", "B", 1},   // a node inside the deleted sub-tree
        {"b1", "b1", "B", 1},  // an only child: the parent
        {"B", "A", "B", 0},    // another node goes: nothing moves
    };
    for (const Case& c : cases) {
        TTreeView tv(nullptr);
        TTreeNode* q = tv.Items.Add(nullptr, "Q");
        TTreeNode* a = tv.Items.AddChild(q, "A");
        tv.Items.AddChild(a, "a1");
        TTreeNode* b = tv.Items.AddChild(q, "B");
        tv.Items.AddChild(b, "b1");
        tv.Items.AddChild(q, "C");
        std::string log;
        tv.OnChange = [&](TObject* sender, TTreeNode* n) {
            EXPECT_EQ(sender, &tv);
            log += (n ? n->Text() : std::string("-")) + " ";
        };
        tv.SetSelected(Find(tv, c.selected));  // a program's selection fires OnChange too
        EXPECT_EQ(log, std::string(c.selected) + " ");
        tv.SetSelected(Find(tv, c.selected));  // the same node again: nothing
        log.clear();
        Find(tv, c.deleted)->Delete();
        ASSERT_NE(tv.Selected(), nullptr) << c.deleted;
        EXPECT_EQ(tv.Selected()->Text(), c.after) << c.deleted;
        EXPECT_TRUE(tv.Selected()->Selected());
        EXPECT_EQ(log, c.changes ? std::string(c.after) + " " : "") << c.deleted;
        log.clear();
        tv.Items.Clear();  // rebuilding the tree leaves no selection and fires nothing
        EXPECT_EQ(tv.Selected(), nullptr);
        EXPECT_EQ(log, "");
    }
}

TEST(UiTreeViewTest, UserSelectionAndMultiSelect) {
    TTreeView tv(nullptr);
    tv.MultiSelect = true;
    TTreeNode* q = tv.Items.Add(nullptr, "Q");
    TTreeNode* a = tv.Items.AddChild(q, "A");
    TTreeNode* b = tv.Items.AddChild(q, "B");
    std::string log;
    tv.OnChange = [&](TObject*, TTreeNode* n) { log += (n ? n->Text() : "-") + " "; };
    tv.UserSelect(b);
    tv.UserSelect(a, true);  // added: the focus moves to it
    EXPECT_EQ(tv.SelectionCount(), 2);
    EXPECT_EQ(tv.Selections(0), a);  // in display order
    EXPECT_EQ(tv.Selections(1), b);
    EXPECT_EQ(tv.Selected(), a);
    tv.UserSelect(a, true);  // taken out again: the focus goes to what is left
    EXPECT_EQ(tv.SelectionCount(), 1);
    EXPECT_EQ(tv.Selected(), b);
    tv.UserSelect(q);  // a plain click selects one node alone
    EXPECT_EQ(tv.SelectionCount(), 1);
    EXPECT_FALSE(b->Selected());
    EXPECT_EQ(log, "B A B Q ");
}

TEST(UiTreeViewTest, NodeAtAPointFollowsTheExpandedRows) {
    TTreeView tv(nullptr);
    tv.ItemHeight = 16;
    TTreeNode* q = tv.Items.Add(nullptr, "Q");
    tv.Items.AddChild(q, "D");
    TTreeNode* a = tv.Items.AddChild(q, "A");
    tv.Items.AddChild(a, "a1");
    tv.Items.AddChild(a, "a2");
    tv.Items.AddChild(q, "T");
    TTreeNode* leaf = Find(tv, "D");
    leaf->Expand(false);  // nothing to expand
    EXPECT_FALSE(leaf->Expanded());
    q->Expand(false);  // "A" stays collapsed
    struct Case {
        int x, y;
        const char* node;  // nullptr: none
    };
    const Case collapsed[] = {
        {5, 0, "Q"},                                   // first row
        {300, 15, "Q"},                                // anywhere across the row
        {5, 16, "D"},     {5, 40, "A"}, {5, 48, "T"},  // a1 and a2 have no rows
        {5, 64, nullptr},                              // below the last row
        {-1, 5, nullptr},                              // left of the window
        {5, -1, nullptr},                              // above it
    };
    for (const Case& c : collapsed) {
        TTreeNode* n = tv.GetNodeAt(c.x, c.y);
        EXPECT_EQ(n ? n->Text() : "-", c.node ? c.node : "-") << c.x << "," << c.y;
    }
    tv.FullExpand();
    EXPECT_TRUE(a->Expanded());
    EXPECT_EQ(tv.GetNodeAt(5, 48)->Text(), "a1");
    EXPECT_EQ(tv.GetNodeAt(5, 80)->Text(), "T");
    a->Collapse(false);
    EXPECT_EQ(tv.GetNodeAt(5, 48)->Text(), "T");
    // A node whose last child goes is no longer expanded.
    a->Expand(false);
    a->DeleteChildren();
    EXPECT_FALSE(a->Expanded());
    Find(tv, "T")->MakeVisible();
    EXPECT_TRUE(q->Expanded());
}

TEST(UiTreeViewTest, InPlaceEditGoesThroughOnEdited) {
    TTreeView tv(nullptr);
    TTreeNode* q = tv.Items.Add(nullptr, "Q");
    TTreeNode* m = tv.Items.AddChild(q, "Music");
    // Refuses a name with a dot by putting the old text back, as the category tree does.
    tv.OnEdited = [](TObject*, TTreeNode* n, std::string& s) {
        if (s.find('.') != std::string::npos) s = n->Text();
    };
    tv.UserEdited(m, "Songs");
    EXPECT_EQ(m->Text(), "Songs");
    tv.UserEdited(m, "a.b");
    EXPECT_EQ(m->Text(), "Songs");
}

}  // namespace
