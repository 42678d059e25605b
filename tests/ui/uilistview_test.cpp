// The list view's rows as the form's logic sees them, and what its peer is told.
#include "platform/ui/uilistview.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/nullbackend.h"

namespace {

std::string Rows(const TListView& lv) {
    std::string s;
    for (int i = 0; i < lv.Items.Count(); ++i) {
        const TListItem* item = lv.Items[i];
        EXPECT_EQ(item->Index(), i);
        s += item->Caption() + (item->Selected() ? "*" : "") + " ";
    }
    return s;
}

TEST(UiListViewTest, RowsAreAddedInsertedAndDeletedWithTheirTextsImagesAndData) {
    TListView lv(nullptr);
    int payload[3] = {};
    for (int i = 0; i < 3; ++i) {
        TListItem* row = lv.Items.Add();
        row->SetCaption("r" + std::to_string(i));
        row->Data = &payload[i];
        row->SubItems().Add("size" + std::to_string(i));
        row->SubItems().Add("done");
    }
    lv.Items.Insert(0)->SetCaption("first");
    lv.Items.Insert(99)->SetCaption("last");  // past the end: appended
    EXPECT_EQ(Rows(lv), "first r0 r1 r2 last ");
    lv.Items[2]->Delete();
    lv.Items.Delete(7);  // no such row
    EXPECT_EQ(Rows(lv), "first r0 r2 last ");
    EXPECT_EQ(lv.Items[2]->Data, &payload[2]);
    EXPECT_EQ(lv.Items[2]->SubItems().Strings(0), "size2");

    TListItem* row = lv.Items[1];
    row->SetImageIndex(14);
    row->SetSubItemImages(0, 12);
    row->SetSubItemImages(5, 3);  // no such sub-item
    EXPECT_EQ(row->ImageIndex(), 14);
    EXPECT_EQ(row->SubItemImages(0), 12);
    EXPECT_EQ(row->SubItemImages(1), -1);
    row->SubItems().Insert(0, "name");  // the images move with their texts
    EXPECT_EQ(row->SubItemImages(0), -1);
    EXPECT_EQ(row->SubItemImages(1), 12);
    row->SubItems().SetString(2, "50%");
    EXPECT_EQ(row->SubItems().Strings(2), "50%");
    row->SetChecked(true);
    EXPECT_TRUE(row->Checked());
    lv.Items.Clear();
    EXPECT_EQ(lv.Items.Count(), 0);
}

TEST(UiListViewTest, SelectionReportsTheOldRowsDeselectionBeforeTheNewRowsSelection) {
    struct Case {
        bool multi;
        std::vector<int> program;  // rows the program selects, in order
        std::vector<int> user;     // then the rows the user has selected
        const char* events;
        const char* rows;
    };
    const Case cases[] = {
        {false, {0, 2}, {}, "+0 -0 +2 ", "a b c* d "},
        {false, {1}, {3}, "+1 -1 +3 ", "a b c d* "},
        {true, {0, 2}, {}, "+0 +2 ", "a* b c* d "},
        {true, {0, 2}, {1, 2, 3}, "+0 +2 -0 +1 +3 ", "a b* c* d* "},
        {true, {1}, {}, "+1 ", "a b* c d "},
    };
    for (const Case& c : cases) {
        TListView lv(nullptr);
        lv.MultiSelect = c.multi;
        for (const char* caption : {"a", "b", "c", "d"}) lv.Items.Add()->SetCaption(caption);
        std::string events;
        lv.OnSelectItem = [&](TObject* sender, TListItem* item, bool selected) {
            EXPECT_EQ(sender, &lv);
            events += (selected ? "+" : "-") + std::to_string(item->Index()) + " ";
        };
        for (int i : c.program) lv.Items[i]->SetSelected(true);
        if (!c.user.empty()) lv.SetSelectionByUser(c.user);
        EXPECT_EQ(events, c.events) << c.rows;
        EXPECT_EQ(Rows(lv), c.rows);
    }
}

TEST(UiListViewTest, FirstSelectedRowAndCountFollowDeletesAndInserts) {
    TListView lv(nullptr);
    lv.MultiSelect = true;
    for (int i = 0; i < 5; ++i) lv.Items.Add()->SetCaption(std::to_string(i));
    EXPECT_EQ(lv.Selected(), nullptr);
    lv.Items[1]->SetSelected(true);
    lv.Items[3]->SetSelected(true);
    EXPECT_EQ(lv.SelCount(), 2);
    EXPECT_EQ(lv.Selected()->Caption(), "1");
    lv.Items.Delete(1);
    EXPECT_EQ(lv.SelCount(), 1);
    EXPECT_EQ(lv.Selected()->Caption(), "3");
    lv.Items.Insert(0)->SetCaption("new");
    EXPECT_EQ(lv.Selected()->Index(), 3);
    lv.Items.Clear();
    EXPECT_EQ(lv.SelCount(), 0);
    EXPECT_EQ(lv.Selected(), nullptr);
}

TEST(UiListViewTest, CustomDrawGivesTheRowColoursAndColumnClicksNameTheColumn) {
    TListView lv(nullptr);
    lv.ViewStyle = vsReport;
    lv.Columns = {{"", 32}, {"File", 160, taLeftJustify, 1}, {"Size", 70, taCenter}};
    for (int i = 0; i < 3; ++i) lv.Items.Add();
    TColor back = 0, text = 0;
    lv.CustomDrawRow(1, back, text);  // no handler: the view's own colours
    EXPECT_EQ(back, clWindow);
    lv.OnCustomDrawItem = [&](TObject* sender, TListItem* item, TCustomDrawState, bool&) {
        auto* view = static_cast<TListView*>(sender);
        view->Canvas().Brush.Color = item->Index() % 2 ? 0xFDE6E6 : 0xFFFFFF;
        view->Canvas().FillRect(item->DisplayRect(drLabel));  // nothing to fill without a window
    };
    lv.CustomDrawRow(0, back, text);
    EXPECT_EQ(back, 0xFFFFFF);
    lv.CustomDrawRow(1, back, text);
    EXPECT_EQ(back, 0xFDE6E6);

    std::string clicked;
    lv.OnColumnClick = [&](TObject*, TListColumn* column) { clicked += column->Caption + ";"; };
    lv.ColumnClick(2);
    lv.ColumnClick(3);  // no such column
    EXPECT_EQ(clicked, "Size;");
    lv.SetColumnWidthByUser(1, 240);
    EXPECT_EQ(lv.Columns[1].Width, 240);
}

// A backend whose list view peer records what it is told.
class RecordingPeer : public TNullListViewPeer {
  public:
    explicit RecordingPeer(std::string& log) : log_(log) {}
    void ColumnsChanged() override { log_ += "columns "; }
    void ImagesChanged() override { log_ += "images "; }
    void RowsWillMove() override { log_ += "moving "; }
    void RowCountChanged() override { log_ += "count "; }
    void RowsChanged(int first, int last) override {
        log_ += "rows" + std::to_string(first) + "-" + std::to_string(last) + " ";
    }
    void SelectionChanged(int first, int last) override {
        log_ += "sel" + std::to_string(first) + "-" + std::to_string(last) + " ";
    }
    void MakeVisible(int index) override { log_ += "show" + std::to_string(index) + " "; }

  private:
    std::string& log_;
};

class RecordingBackend : public TNullBackend {
  public:
    std::string log;
    std::unique_ptr<TWinPeer> CreatePeer(TWinControl* c) override {
        if (std::string(c->PeerKind()) != "ListView") return nullptr;
        return std::make_unique<RecordingPeer>(log);
    }
};

TEST(UiListViewTest, ThePeerIsToldOnceForABulkUpdateAndPerRowOtherwise) {
    RecordingBackend backend;
    SetUiBackend(&backend);
    {
        TListView lv(nullptr);
        for (int i = 0; i < 10000; ++i) lv.Items.Add()->SubItems().Add("");
        lv.HandleNeeded();
        ASSERT_TRUE(lv.HandleAllocated());
        lv.Items.BeginUpdate();
        for (int i = 0; i < 10000; ++i) lv.Items[i]->SubItems().SetString(0, std::to_string(i));
        lv.Items[42]->SetSelected(true);
        lv.Items.EndUpdate();
        EXPECT_EQ(backend.log, "rows0-9999 sel42-42 ");
        backend.log.clear();
        lv.Items[7]->SetCaption("seven");
        lv.Items[7]->SetCaption("seven");  // unchanged: nothing to tell
        lv.Items[7]->MakeVisible(false);
        lv.Items.BeginUpdate();
        lv.Items[3]->SetCaption("x");
        lv.Items.Add();  // a count change covers the rows too
        lv.Items.EndUpdate();
        lv.Columns.push_back({"File", 100});
        lv.ColumnsChanged();
        EXPECT_EQ(backend.log, "rows7-7 show7 moving count columns ");

        // Rows that go and come in one update, a clearing and a sort: the peer hears once
        // before the rows first move (while its rows still stand where the model's do) and
        // once after they all have.
        backend.log.clear();
        lv.Items.BeginUpdate();
        lv.Items.Delete(5);
        lv.Items[5]->Delete();
        lv.Items.Insert(0);
        lv.Items.EndUpdate();
        lv.Items.BeginUpdate();
        lv.Items.Clear();
        lv.Items.Add()->SetCaption("b");
        lv.Items.Add()->SetCaption("a");
        lv.Items.EndUpdate();
        lv.AlphaSort();
        EXPECT_EQ(backend.log, "moving count moving count moving count ");
    }
    SetUiBackend(nullptr);
}

// A control that takes the user's click at once and reports it only when the model asks (or
// later), as a toolkit does that reports input once it has handled it. It shows the model's
// rows by position and takes the program's selection row for row, as the wx list does.
class LaggingPeer : public RecordingPeer {
  public:
    LaggingPeer(TListView* view, std::string& log) : RecordingPeer(log), view_(view) {
        RowCountChanged();
    }
    void RowCountChanged() override {
        shown_.resize(size_t(view_->Items.Count()));
        SelectionChanged(0, view_->Items.Count() - 1);
    }
    void SelectionChanged(int first, int last) override {
        syncing_ = true;
        for (int i = first; i <= last; ++i) shown_[size_t(i)] = view_->Items[i]->Selected();
        syncing_ = false;
    }
    void TakeUserSelection() override {
        if (!unread_ || syncing_) return;
        unread_ = false;
        std::vector<int> selected;
        for (size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i]) selected.push_back(int(i));
        view_->SetSelectionByUser(selected);
    }
    // A plain click on a row: the control selects it alone and reports nothing yet.
    void Click(int row) {
        shown_.assign(shown_.size(), false);
        shown_[size_t(row)] = true;
        unread_ = true;
    }
    // The captions of the rows the control shows selected.
    std::string Shown() const {
        std::string s;
        for (size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i]) s += view_->Items[int(i)]->Caption() + " ";
        return s;
    }

  private:
    TListView* view_;
    std::vector<bool> shown_;
    bool unread_ = false, syncing_ = false;
};

class LaggingBackend : public TNullBackend {
  public:
    std::string log;
    LaggingPeer* peer = nullptr;
    std::unique_ptr<TWinPeer> CreatePeer(TWinControl* c) override {
        if (std::string(c->PeerKind()) != "ListView") return nullptr;
        auto p = std::make_unique<LaggingPeer>(static_cast<TListView*>(c), log);
        peer = p.get();
        return p;
    }
};

// Row A is selected, the user clicks row B, and before the control has reported the click the
// program reads the selection (a command's key) or changes the rows (the refresh tick, a job
// that leaves the view): the command gets B, and the control still shows B, not A again.
TEST(UiListViewTest, TheUsersChoiceInTheControlIsReadBeforeTheModelIsReadOrItsRowsChange) {
    LaggingBackend backend;
    SetUiBackend(&backend);
    struct Case {
        const char* what;
        std::function<void(TListView&)> meanwhile;
        std::string rows;  // the rows afterwards, B marked
    };
    const Case cases[] = {
        {"nothing", [](TListView&) {}, "A x y B z "},
        {"a row above B goes", [](TListView& lv) { lv.Items.Delete(1); }, "A y B z "},
        {"a row is added", [](TListView& lv) { lv.Items.Insert(0)->SetCaption("n"); },
         "n A x y B z "},
        {"rows added in a bulk update",
         [](TListView& lv) {
             lv.Items.BeginUpdate();
             lv.Items.Add()->SetCaption("n");
             lv.Items.Delete(0);
             lv.Items.EndUpdate();
         },
         "x y B z n "},
        {"the rows are sorted",
         [](TListView& lv) {
             lv.OnCompare = [](TObject*, TListItem* a, TListItem* b, int, int& c) {
                 c = b->Caption().compare(a->Caption());
             };
             lv.AlphaSort();
         },
         "z y x B A "},
        {"the program deselects A again", [](TListView& lv) { lv.Items[0]->SetSelected(false); },
         "A x y B z "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TListView lv(nullptr);
        lv.MultiSelect = true;
        for (const char* caption : {"A", "x", "y", "B", "z"}) lv.Items.Add()->SetCaption(caption);
        lv.HandleNeeded();
        ASSERT_NE(backend.peer, nullptr);
        std::string events;
        lv.OnSelectItem = [&](TObject*, TListItem* item, bool on) {
            events += (on ? "+" : "-") + item->Caption() + " ";
        };
        lv.Items[0]->SetSelected(true);
        backend.peer->Click(3);
        c.meanwhile(lv);
        ASSERT_NE(lv.Selected(), nullptr);
        EXPECT_EQ(lv.Selected()->Caption(), "B");
        EXPECT_EQ(lv.SelCount(), 1);
        std::string rows;
        for (int i = 0; i < lv.Items.Count(); ++i) rows += lv.Items[i]->Caption() + " ";
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(backend.peer->Shown(), "B ");
        EXPECT_EQ(events, "+A -A +B ");
        backend.peer = nullptr;
    }
    SetUiBackend(nullptr);
}

}  // namespace
