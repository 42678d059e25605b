// The main window as the job dialog sees it, for the dialog's tests.
#pragma once
#include <string>
#include <vector>

#include "client/ui/jobfrm.h"
#include "client/ui/sbrowse.h"
#include "engine/qappoption.h"
#include "platform/ui/uitreeview.h"
#include "storage/qannounce.h"
#include "toolkit/qbencode.h"
#include "toolkit/stllist.h"

namespace jobtest {

// The main window as the dialog sees it: a category tree of the fixed frame with two
// categories of the user, the lists and options, and a record of what was asked.
struct FakeMain : TJobDialogHost, TCategoryEditorHost {
    TTreeView tvFolder{nullptr};
    QString moviesFolder;
    QString defaultFolder;
    QStringList paths;
    QAnnounceList trackers;
    QAppOption options;
    bool running = false;
    bool moveSucceeds = true;
    std::vector<std::string> calls;

    FakeMain() {
        TTreeNode* root = tvFolder.Items.AddChild(nullptr, "Quorlavin");
        tvFolder.Items.AddChild(root, "Downloads");
        TTreeNode* movies = tvFolder.Items.AddChildObject(root, "Movies", &moviesFolder);
        tvFolder.Items.AddChild(movies, "Action");
        tvFolder.Items.AddChild(root, "TrashBox");
    }
    TTreeView* CategoryTree() override { return &tvFolder; }
    TImageList* FolderImages() override { return nullptr; }
    bool CategoryTreeChanged() override { return true; }
    QString DefaultFolder() override { return defaultFolder; }
    QStringList& PathList() override { return paths; }
    QAnnounceList& TrackerList() override { return trackers; }
    QAppOption& AppOptions() override { return options; }
    bool JobRunning(const QItemTagEx*) override { return running; }
    bool MoveJobFiles(QItemTagEx* entry, const QString& category, const QString& folder,
                      bool move) override {
        calls.push_back("move " + category.Str() + " " + folder.Str());
        return moveSucceeds;
    }
    void AddRecentPath(const QString& folder) override {
        calls.push_back("recent " + folder.Str());
    }
    void ShowJobIfInCategory(QItemTagEx*) override { calls.push_back("show"); }
    // The category editor's side: a rebuild of the window's own tree adds "Added" before the
    // trash, so that a test sees that the accepted editor reached the window.
    QElement* CategoryTreeToNode(TTreeView*) override { return new QListElement; }
    void BuildCategoryTree(QElement*, TTreeView* view) override {
        calls.push_back(view == &tvFolder ? "build window" : "build copy");
        if (view == &tvFolder)
            tvFolder.Items.Insert(tvFolder.Items[tvFolder.Items.Count() - 1], "Added");
    }
    void SetDefaultFolder(const std::string& folder) override {
        calls.push_back("default " + folder);
    }
    void FillJobListView() override { calls.push_back("fill"); }
    // The main window's alternating rows.
    TLVCustomDrawItemEvent RowPainter() override {
        return [](TObject* sender, TListItem* item, TCustomDrawState, bool&) {
            static_cast<TListView*>(sender)->Canvas().Brush.Color =
                item->Index() % 2 ? kOddRow : clWhite;
        };
    }
    static constexpr TColor kOddRow = 0xFDE6E6;
};

}  // namespace jobtest
