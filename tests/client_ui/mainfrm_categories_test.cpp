// The main window's category tree: built from the "Folder" value and written back, renamed in
// place, job rows dropped onto its nodes, and the category editor's road back into it.
#include <memory>
#include <string>

#include "client/ui/sbrowse.h"
#include "platform/sys/sysfile.h"
#include "tests/client_ui/clientuitest.h"
#include "toolkit/qbencode.h"

namespace cltui {
namespace {

// One line a node: indent by level, name, image, folder ("-" for none).
std::string Picture(const TTreeView* tree) {
    std::string s;
    for (int i = 0; i < tree->Items.Count(); ++i) {
        TTreeNode* n = tree->Items[i];
        const auto* folder = static_cast<const QString*>(n->Data);
        s += std::string(size_t(n->Level()) * 2, ' ') + n->Text() + " " +
             std::to_string(n->ImageIndex()) + " " + (folder ? folder->Str() : "-") + "\n";
    }
    return s;
}

// The default tree with the default folder D.
std::string DefaultPicture(const std::string& d) {
    return "Quorlavin 0 -\n"
           "  Downloads 1 -\n"
           "  Downloaded 12 " +
           d +
           "\n"
           "    Anime 25 " +
           d +
           "Anime/\n"
           "    Book 21 " +
           d +
           "Book/\n"
           "    Game 6 " +
           d +
           "Game/\n"
           "    Music 7 " +
           d +
           "Music/\n"
           "    Privacy 24 " +
           d +
           "Privacy/\n"
           "    Software 8 " +
           d +
           "Software/\n"
           "    Video 9 " +
           d +
           "Video/\n"
           "  TrashBox 4 " +
           d + "Deleted/\n";
}

struct CategoryTreeTest : MainWindowTest {
    TfrmMain* f = nullptr;
    std::string d;
    void SetUp() override {
        MainWindowTest::SetUp();
        f = Make();
        d = f->Core.DefaultFolder.Str();
    }
    QItemTagEx* AddJob(const std::string& source, const std::string& category) {
        auto* e = new QItemTagEx();
        e->Torrent = QString(std::string_view(source));
        e->LocalTorrent = e->Torrent;
        e->Option.SaveTo = QString(std::string_view(box.Path("old/")));
        e->Option.Type = jtManual;
        e->Option.Category = QString(std::string_view(category));
        EXPECT_TRUE(f->Core.AddTorrentFile(e));
        return e;
    }
    // The root's view, every row selected.
    void SelectAllRows() {
        f->tvFolder->SetSelected(f->tvFolder->Items[0]);
        for (int i = 0; i < f->lvJobList->Items.Count(); ++i)
            f->lvJobList->Items[i]->SetSelected(true);
    }
};

TEST_F(CategoryTreeTest, TheTreeGoesThroughTheFolderValueAndBack) {
    EXPECT_EQ(Picture(f->tvFolder), DefaultPicture(d));
    // An edited tree written and read back is the same tree; a category without a folder is
    // left out with its sub-categories.
    TTreeNode* music = f->tvFolder->Items[6];
    f->tvFolder->Items.AddChildObject(music, "Pop", new QString("/m/pop/"))->SetImageIndex(7);
    f->tvFolder->Items.AddChildObject(f->tvFolder->Items[2], "NoFolder", nullptr)->SetImageIndex(9);
    f->tvFolder->Items[3]->SetImageIndex(40);  // read back by the image rule
    std::unique_ptr<QElement> value(f->Categories->ToNode(nullptr));
    ASSERT_TRUE(value);
    TTreeView copy(nullptr);
    copy.OnDeletion = [](TObject*, TTreeNode* n) { delete static_cast<QString*>(n->Data); };
    f->Categories->Build(value.get(), &copy);
    std::string expected = Picture(f->tvFolder);
    expected.erase(expected.find("    NoFolder"), std::string("    NoFolder 9 -\n").size());
    expected.replace(expected.find("Anime 40"), 8, "Anime 2");
    EXPECT_EQ(Picture(&copy), expected);

    // A stored empty list: the frame alone.
    QListElement empty;
    ASSERT_EQ(empty.Parse("le", 2), 2);
    f->Categories->Build(&empty, &copy);
    EXPECT_EQ(Picture(&copy), "Quorlavin 0 -\n  Downloads 1 -\n  TrashBox 4 " + d + "Deleted/\n");

    // The trash's image follows the deleted count; a tree without its frame is rebuilt.
    f->Core.DeletedCount = 1;
    f->Categories->UpdateTrashImage();
    EXPECT_EQ(f->tvFolder->Items[f->tvFolder->Items.Count() - 1]->ImageIndex(), 5);
    f->tvFolder->Items.Clear();
    f->Core.DeletedCount = 0;
    f->Categories->UpdateTrashImage();
    EXPECT_EQ(Picture(f->tvFolder), DefaultPicture(d));
}

TEST_F(CategoryTreeTest, RenamingInPlaceRenamesTheCategoryOfItsJobsOnly) {
    TTreeNode* music = f->tvFolder->Items[6];
    f->tvFolder->Items.AddChildObject(music, "Pop", new QString(d + "Music/Pop/"));
    QItemTagEx* inMusic = AddJob("/t/a.torrent", "Quorlavin.Downloaded.Music");
    QItemTagEx* inPop = AddJob("/t/b.torrent", "Quorlavin.Downloaded.Music.Pop");
    f->Core.JobListChanged = false;
    f->tvFolder->UserEdited(music, "Songs");
    EXPECT_EQ(music->Text(), "Songs");
    EXPECT_EQ(inMusic->Option.Category.Str(), "Quorlavin.Downloaded.Songs");
    EXPECT_EQ(inPop->Option.Category.Str(), "Quorlavin.Downloaded.Music.Pop");
    EXPECT_TRUE(f->Core.JobListChanged);
    EXPECT_EQ(static_cast<QString*>(music->Data)->Str(), d + "Music/");  // the folder stays

    struct Case {
        int node;
        const char* text;
    };
    const Case refused[] = {
        {6, "a.b"},    // splits the path
        {6, ""},       // empty
        {6, "Video"},  // a sibling's name
        {6, "a/b"},    // a separator
        {0, "Root"},   // the root keeps its name
    };
    for (const Case& c : refused) {
        TTreeNode* node = f->tvFolder->Items[c.node];
        const std::string before = node->Text();
        f->tvFolder->UserEdited(node, c.text);
        EXPECT_EQ(node->Text(), before) << c.text;
    }
    EXPECT_EQ(inMusic->Option.Category.Str(), "Quorlavin.Downloaded.Songs");
}

TEST_F(CategoryTreeTest, DroppedRowsTakeTheNodesCategoryAndTheTrashMarksThem) {
    QItemTagEx* a = AddJob("/t/a.torrent", "");
    QItemTagEx* running = AddJob("/t/b.torrent", "");
    running->SeenRunning = true;
    SelectAllRows();
    // Only rows of the job list are taken.
    bool accept = true;
    f->tvFolderDragOver(f->tvFolder, f->lvTorrent, 0, 0, dsDragMove, accept);
    EXPECT_FALSE(accept);

    DropOn(6);  // Music
    EXPECT_EQ(a->Option.Category.Str(), "Quorlavin.Downloaded.Music");
    EXPECT_EQ(a->Option.SaveTo.Str(), d + "Music/");
    EXPECT_FALSE(a->ExDeleted);
    EXPECT_EQ(running->Option.Category.Str(), "");  // a running job keeps all but the mark
    EXPECT_EQ(running->Option.SaveTo.Str(), box.Path("old/"));

    SelectAllRows();
    DropOn(10);  // the trash
    EXPECT_EQ(a->Option.Category.Str(), "Quorlavin.TrashBox");
    EXPECT_EQ(a->Option.SaveTo.Str(), d + "Deleted/");
    EXPECT_TRUE(a->ExDeleted);
    EXPECT_TRUE(running->ExDeleted);

    SelectAllRows();
    DropOn(1);  // "Downloads": the default folder, and the mark cleared
    EXPECT_EQ(a->Option.Category.Str(), "Quorlavin.Downloads");
    EXPECT_EQ(a->Option.SaveTo.Str(), d);
    EXPECT_FALSE(a->ExDeleted);
    EXPECT_FALSE(running->ExDeleted);
}

TEST_F(CategoryTreeTest, DroppedDataMoveAlongAndAFailedMoveIsShown) {
    // A job whose data lie in old/: one file, then a folder.
    box.WriteFile("old/a.bin", "aaaa");
    QItemTagEx* a = AddJob("/t/a.torrent", "");
    a->ExRecommend = "a.bin";
    SelectAllRows();
    DropOn(10);  // the trash: into "Deleted/" of the default folder
    EXPECT_EQ(box.ReadFile("home/Downloads/Deleted/a.bin"), "aaaa");
    EXPECT_FALSE(sys::PathExists(box.Path("old/a.bin").c_str()));
    EXPECT_EQ(a->Option.SaveTo.Str(), d + "Deleted/");
    EXPECT_TRUE(a->ExDeleted);
    EXPECT_TRUE(dialogs.Messages.empty());

    // A file of that name in the target: refused, shown in an error box, the data and the
    // job's folder stay, the mark follows the drop all the same.
    box.WriteFile("home/Downloads/Music/a.bin", "other");
    SelectAllRows();
    DropOn(6);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Flags, MB_OK | MB_ICONERROR);
    EXPECT_NE(dialogs.Messages[0].Text.find("a.bin"), std::string::npos)
        << dialogs.Messages[0].Text;
    EXPECT_EQ(box.ReadFile("home/Downloads/Deleted/a.bin"), "aaaa");
    EXPECT_EQ(box.ReadFile("home/Downloads/Music/a.bin"), "other");
    EXPECT_EQ(a->Option.SaveTo.Str(), d + "Deleted/");
    EXPECT_EQ(a->Option.Category.Str(), "Quorlavin.Downloaded.Music");
    EXPECT_FALSE(a->ExDeleted);

    // A torrent name that leads out of the folder moves nothing, and says so.
    a->ExRecommend = "../../escape";
    SelectAllRows();
    DropOn(9);
    EXPECT_EQ(a->Option.SaveTo.Str(), d + "Deleted/");
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_NE(dialogs.Messages[1].Text.find("escape"), std::string::npos);
}

TEST_F(CategoryTreeTest, TheTrackerListComesFromItsFileAndAnEmptyOneIsSaved) {
    box.WriteFile("tracker.torrent", "d7:Trackerll19:http://t/a/announceee4:Namel3:oneee");
    f = Make();
    ASSERT_EQ(f->Stores->TrackerList.Count(), 1);
    EXPECT_EQ(f->Stores->TrackerList.Get(0)->name.Str(), "one");
    EXPECT_EQ(f->Stores->TrackerList.Get(0)->url.Str(), "http://t/a/announce");
    // Every tracker deleted: the file says so, and the next start has none.
    f->Stores->TrackerList.Clear();
    f->Stores->SaveTrackers();
    EXPECT_EQ(box.ReadFile("tracker.torrent"), "de");
    f = Make();
    EXPECT_EQ(f->Stores->TrackerList.Count(), 0);
}

TEST_F(CategoryTreeTest, TheEditorChangesTheWindowsTreeOnlyWhenAccepted) {
    const std::string before = Picture(f->tvFolder);
    // Edits of every kind, then Cancel: nothing reaches the window.
    auto edit = [&](TCustomForm* form, int result) {
        auto* browse = dynamic_cast<TfrmBrowse*>(form);
        if (!browse) return int(mrCancel);
        browse->tvFolder->UserSelect(browse->tvFolder->Items[0]);
        browse->edPath->SetText(box.Path("newdefault"));
        dialogs.Answers = {IDNO};
        browse->btModify->Click();
        browse->tvFolder->UserSelect(browse->tvFolder->Items[3]);  // Anime
        browse->btDelete->Click();
        browse->edName->SetText("Films");
        browse->edPath->SetText("");
        browse->cbImage->SetItemIndex(2);
        browse->btAdd->Click();
        return result;
    };
    answer = [&](TCustomForm* form) { return edit(form, mrCancel); };
    f->EditCategory1->Click();
    ASSERT_EQ(shown, std::vector<std::string>{"TfrmBrowse"});
    EXPECT_EQ(Picture(f->tvFolder), before);
    EXPECT_EQ(f->Core.DefaultFolder.Str(), d);

    answer = [&](TCustomForm* form) { return edit(form, mrOk); };
    f->Core.JobListChanged = false;
    EXPECT_TRUE(ShowCategoryEditor());
    const std::string nd = box.Path("newdefault/");
    EXPECT_EQ(f->Core.DefaultFolder.Str(), nd);
    EXPECT_TRUE(f->Core.JobListChanged);
    std::string p = Picture(f->tvFolder);
    EXPECT_EQ(p.find("Anime"), std::string::npos);
    // The new category has the editor's default folder; the trash follows the new default.
    EXPECT_NE(p.find("  Films 2 " + nd + "\n  TrashBox 4 " + nd + "Deleted/\n"), std::string::npos)
        << p;
}

}  // namespace
}  // namespace cltui
