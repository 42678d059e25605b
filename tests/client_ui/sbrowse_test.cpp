// The category editor on its model: the four buttons over a copy of the tree, the names they
// refuse, the question about sub-categories and the folder picker.
#include "client/ui/sbrowse.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/uidialogs.h"
#include "platform/ui/uigraphics.h"
#include "platform/ui/uishell.h"

namespace {

// The editor's host for a form made directly: the folder images only.
struct ImagesHost : TCategoryEditorHost {
    TImageList images{nullptr};
    ImagesHost() {
        for (int i = 0; i < 26; ++i) images.Add(TBitmap(16, 16));
    }
    TTreeView* CategoryTree() override { return nullptr; }
    TImageList* FolderImages() override { return &images; }
    QString DefaultFolder() override { return "/d/"; }
    QElement* CategoryTreeToNode(TTreeView*) override { return nullptr; }
    void BuildCategoryTree(QElement*, TTreeView*) override {}
    void SetDefaultFolder(const std::string&) override {}
    void FillJobListView() override {}
};

struct CategoryEditorTest : ::testing::Test {
    ImagesHost host;
    TScriptedDialogs dialogs;
    TfrmBrowse* form = nullptr;

    void SetUp() override {
        SetCategoryEditorHost(&host);
        SetDialogService(&dialogs);
        Application()->Title = "Quorlavin";
        MakeForm();
    }
    // A new form over the frame with a category that has sub-categories.
    void MakeForm() {
        delete form;
        dialogs.Messages.clear();
        form = new TfrmBrowse(nullptr);
        form->DefaultFolder = "/d/";
        TTreeView* tv = form->tvFolder;
        TTreeNode* root = Add(nullptr, "Quorlavin", nullptr, 0);
        Add(root, "Downloads", nullptr, 1);
        TTreeNode* done = Add(root, "Downloaded", "/d/", 12);
        TTreeNode* music = Add(done, "Music", "/d/Music/", 7);
        Add(music, "Pop", "/d/Music/Pop/", 2);
        Add(done, "Video", "/d/Video/", 9);
        Add(root, "TrashBox", "/d/Deleted/", 4);
        tv->FullExpand();
    }
    void TearDown() override {
        delete form;
        form = nullptr;
        SetCategoryEditorHost(nullptr);
        SetDialogService(nullptr);
        SetFolderPicker(nullptr);
    }
    TTreeNode* Add(TTreeNode* parent, const char* name, const char* folder, int image) {
        TTreeNode* n = form->tvFolder->Items.AddChildObject(parent, name,
                                                            folder ? new QString(folder) : nullptr);
        n->SetImageIndex(image);
        n->SetSelectedIndex(image);
        return n;
    }
    // One line a node: indent by level, name, image, folder ("-" for none).
    std::string Picture() const {
        std::string s;
        for (int i = 0; i < form->tvFolder->Items.Count(); ++i) {
            TTreeNode* n = form->tvFolder->Items[i];
            const auto* folder = static_cast<const QString*>(n->Data);
            s += std::string(size_t(n->Level()) * 2, ' ') + n->Text() + " " +
                 std::to_string(n->ImageIndex()) + " " + (folder ? folder->Str() : "-") + "\n";
        }
        return s;
    }
    // Selects node `index`, types into the fields and presses a button.
    void Press(int index, TButton* button, const std::string& name, const std::string& path,
               int image = 2) {
        form->tvFolder->UserSelect(form->tvFolder->Items[index]);
        form->edName->SetText(name);
        form->edPath->SetText(path);
        form->cbImage->SetItemIndex(image);
        button->Click();
    }
};

const char* const kStart =
    "Quorlavin 0 -\n"
    "  Downloads 1 -\n"
    "  Downloaded 12 /d/\n"
    "    Music 7 /d/Music/\n"
    "      Pop 2 /d/Music/Pop/\n"
    "    Video 9 /d/Video/\n"
    "  TrashBox 4 /d/Deleted/\n";

TEST_F(CategoryEditorTest, SelectingANodeShowsItsFields) {
    ASSERT_EQ(form->cbImage->Items.Count(), 26);  // one item per folder image
    struct Case {
        int node;
        const char* name;
        const char* path;
        int image;
        bool deletable;
    };
    const Case cases[] = {
        {0, "Quorlavin", "/d/", 0, false},  // no folder: the default one
        {1, "Downloads", "/d/", 1, false},
        {3, "Music", "/d/Music/", 7, true},
        {6, "TrashBox", "/d/Deleted/", 4, false},
    };
    for (const Case& c : cases) {
        form->tvFolder->UserSelect(form->tvFolder->Items[c.node]);
        EXPECT_EQ(form->edName->Text(), c.name);
        EXPECT_EQ(form->edPath->Text(), c.path);
        EXPECT_EQ(form->cbImage->ItemIndex(), c.image);
        EXPECT_EQ(form->btDelete->Enabled(), c.deletable) << c.name;
    }
    form->tvFolder->Items[3]->SetImageIndex(40);  // out of the list: the first item
    form->tvFolder->UserSelect(form->tvFolder->Items[3]);
    EXPECT_EQ(form->cbImage->ItemIndex(), 0);
}

TEST_F(CategoryEditorTest, AddRefusesBadAndTakenNamesAndKeepsTheTrashLast) {
    struct Case {
        const char* name;
        bool added;
    };
    const Case cases[] = {
        {"a.b", false},         // splits a category path
        {"a\\b", false},        // a separator
        {"a/b", false},         // the separator here
        {"   ", false},         // blank
        {"", false},            // empty
        {"Downloaded", false},  // a top-level name taken
        {" Games ", true},      // trimmed
        {"Games", false},       // the second Add of the same name
    };
    for (const Case& c : cases) {
        const int before = form->tvFolder->Items.Count();
        Press(3, form->btAdd, c.name, "");
        EXPECT_EQ(form->tvFolder->Items.Count(), before + (c.added ? 1 : 0)) << c.name;
    }
    // Added before the trash, with the default folder for an empty path.
    EXPECT_EQ(Picture(), std::string(kStart).insert(std::string(kStart).find("  TrashBox"),
                                                    "  Games 2 /d/\n"));
    Press(3, form->btAdd, "Films", "/x/films", 9);
    EXPECT_EQ(form->tvFolder->Items[7]->Text(), "Films");
    EXPECT_EQ(static_cast<QString*>(form->tvFolder->Items[7]->Data)->Str(), "/x/films/");
    EXPECT_EQ(form->tvFolder->Items[7]->ImageIndex(), 9);
    EXPECT_EQ(form->tvFolder->Items[8]->Text(), "TrashBox");
}

TEST_F(CategoryEditorTest, SubCategoriesTakeNamesPerParentAndNeverBelowTheTrash) {
    Press(3, form->btAddSub, "Rock", "");    // below Music
    Press(6, form->btAddSub, "Rock", "/v");  // the same name below Video (now node 6)
    Press(3, form->btAddSub, "Rock", "");    // taken below Music
    Press(3, form->btAddSub, "R.b", "");     // invalid
    Press(8, form->btAddSub, "Junk", "");    // below the trash: refused
    EXPECT_EQ(Picture(),
              "Quorlavin 0 -\n"
              "  Downloads 1 -\n"
              "  Downloaded 12 /d/\n"
              "    Music 7 /d/Music/\n"
              "      Pop 2 /d/Music/Pop/\n"
              "      Rock 2 /d/\n"
              "    Video 9 /d/Video/\n"
              "      Rock 2 /v/\n"
              "  TrashBox 4 /d/Deleted/\n");
}

TEST_F(CategoryEditorTest, FixedNodesKeepNamesAndPlaceButTakeImagesAndFolders) {
    dialogs.Answers = {IDNO};                     // the root has sub-categories: asked, and kept
    Press(0, form->btModify, "Root", "/new", 5);  // the root: the default folder changes
    EXPECT_EQ(form->DefaultFolder, "/new");
    Press(1, form->btModify, "Down", "", 6);      // empty path: nothing but the image
    Press(6, form->btModify, "Bin", "/bin/", 5);  // the trash's own folder
    for (int i : {0, 1, 6}) Press(i, form->btDelete, "", "");
    EXPECT_EQ(Picture(),
              "Quorlavin 5 -\n"
              "  Downloads 6 -\n"
              "  Downloaded 12 /d/\n"
              "    Music 7 /d/Music/\n"
              "      Pop 2 /d/Music/Pop/\n"
              "    Video 9 /d/Video/\n"
              "  TrashBox 5 /bin/\n");
    EXPECT_EQ(dialogs.Messages.size(), 1u);
    dialogs.Messages.clear();
    // A category goes with its sub-categories, without a question.
    Press(3, form->btDelete, "", "");
    EXPECT_EQ(form->tvFolder->Items.Count(), 5);
    EXPECT_EQ(form->tvFolder->Items[3]->Text(), "Video");
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(CategoryEditorTest, ModifyAsksBeforeTheSubCategoriesFollow) {
    struct Case {
        const char* path;
        int answer;
        const char* picture;
    };
    const Case cases[] = {
        {"/m", IDYES,  // each sub-category: the path, its name and "/", at any depth
         "  Downloaded 12 /m/\n    Music 7 /m/Music/\n      Pop 2 /m/Music/Pop/\n"
         "    Video 9 /m/Video/\n"},
        {"/m", IDNO,  // only the category itself
         "  Downloaded 12 /m/\n    Music 7 /d/Music/\n      Pop 2 /d/Music/Pop/\n"
         "    Video 9 /d/Video/\n"},
        {"", IDYES,  // no path: nothing to pass on
         "  Downloaded 12 /d/\n    Music 7 /d/Music/\n      Pop 2 /d/Music/Pop/\n"
         "    Video 9 /d/Video/\n"},
    };
    for (const Case& c : cases) {
        MakeForm();
        dialogs.Answers = {c.answer};
        Press(2, form->btModify, "Downloaded", c.path, 12);
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        EXPECT_EQ(dialogs.Messages[0].Text, "Apply the change to sub categories?");
        EXPECT_EQ(dialogs.Messages[0].Caption, "Quorlavin");
        EXPECT_EQ(dialogs.Messages[0].Flags, MB_YESNO | MB_ICONWARNING);
        const std::string p = Picture();
        EXPECT_EQ(p.substr(p.find("  Downloaded"), p.find("  TrashBox") - p.find("  Downloaded")),
                  c.picture)
            << c.path << " " << c.answer;
    }
    MakeForm();
    // A category without sub-categories is not asked about; a valid name renames it, even to
    // a sibling's name.
    Press(5, form->btModify, "Music", "/v/", 9);
    EXPECT_TRUE(dialogs.Messages.empty());
    EXPECT_EQ(form->tvFolder->Items[5]->Text(), "Music");
    Press(5, form->btModify, "Bad.name", "", 9);
    EXPECT_EQ(form->tvFolder->Items[5]->Text(), "Music");
}

TEST_F(CategoryEditorTest, ThePickerFillsThePathWithoutItsSlash) {
    TScriptedFolderPicker picker;
    SetFolderPicker(&picker);
    picker.Answers = {std::string("/picked/"), std::nullopt};
    form->edPath->SetText(" /nowhere/at/all ");
    form->Button1->Click();
    EXPECT_EQ(form->edPath->Text(), "/picked");
    ASSERT_EQ(picker.Requests.size(), 1u);
    EXPECT_EQ(picker.Requests[0].Initial, "");  // a folder that is not there: the default place
    EXPECT_EQ(picker.Requests[0].Title, "Please specify a folder");
    EXPECT_EQ(picker.Requests[0].Owner, form);
    form->Button1->Click();  // cancelled
    EXPECT_EQ(form->edPath->Text(), "/picked");

    std::string folder = "/";
    picker.Answers = {std::string("/")};
    EXPECT_TRUE(BrowseForFolder(nullptr, folder, "t"));
    EXPECT_EQ(folder, "/");  // the root keeps its one slash
    EXPECT_EQ(picker.Requests.back().Initial, "/");
    SetFolderPicker(nullptr);
    EXPECT_FALSE(BrowseForFolder(nullptr, folder, "t"));  // no picker at all
}

}  // namespace
