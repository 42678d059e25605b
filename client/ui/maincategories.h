// The main window's category tree (tvFolder): built from and written to the "Folder" value of
// config.torrent, and the trash node's image.
#pragma once
#include "client/core/qclientcore.h"
#include "platform/ui/uitreeview.h"
#include "toolkit/qbencode.h"

class QCategoryTree {
  public:
    QCategoryTree(TTreeView* tree, QClientCore& core) : Tree(tree), Core(core) {}

    // Rebuilds `view` (null: the window's tree) from a "Folder" value: the root, "Downloads",
    // the stored categories (the defaults for a missing or non-list value) and the trash; marks
    // the job list changed and expands every node.
    void Build(QElement* folders, TTreeView* view = nullptr);
    // The "Folder" value of `view` (null: the window's tree); null for a tree of fewer than two
    // nodes. The caller owns it.
    QElement* ToNode(TTreeView* view = nullptr) const;
    // The trash node's image after the deleted count (a tree without its frame is rebuilt first).
    void UpdateTrashImage();

  private:
    TTreeView* Tree;
    QClientCore& Core;
};
