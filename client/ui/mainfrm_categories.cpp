// The category tree of the main window: renaming a node in place, job rows dropped onto a
// node (their data moved along), the trash node's image and the category editor's road back
// into the window; and the program's tracker list in tracker.torrent.
#include "client/core/qcategories.h"
#include "client/core/qjobfiles.h"
#include "client/core/qtrackerlist.h"
#include "client/ui/mainfrm.h"
#include "client/ui/sbrowse.h"
#include "platform/ui/uidialogs.h"

namespace {

// A category and its sub-tree into the view, below `parent` (the top level for null). A node's
// Data is its own copy of the folder text, freed by the view's OnDeletion.
void AddCategoryNodes(TTreeView* view, TTreeNode* parent, const QCategory& category) {
    TTreeNode* node = view->Items.AddChildObject(
        parent, category.Name.Str(), category.HasFolder ? new QString(category.Folder) : nullptr);
    node->SetImageIndex(category.ImageIndex);
    node->SetSelectedIndex(category.ImageIndex);
    for (const QCategory& child : category.Children) AddCategoryNodes(view, node, child);
}

// The view's node and its sub-tree as data.
QCategory CategoryOfNode(TTreeNode* node) {
    QCategory category;
    category.Name = QString(std::string_view(node->Text()));
    category.ImageIndex = node->ImageIndex();
    if (const auto* folder = static_cast<const QString*>(node->Data)) {
        category.HasFolder = true;
        category.Folder = *folder;
    }
    for (int i = 0; i < node->Count(); ++i)
        category.Children.push_back(CategoryOfNode(node->Item(i)));
    return category;
}

}  // namespace

void QCategoryTree::Build(QElement* folders, TTreeView* view) {
    TTreeView* tree = view ? view : Tree;
    const QCategory root = CategoryTreeFromElement(folders, Core.DefaultFolder);
    tree->Items.BeginUpdate();
    tree->Items.Clear();
    AddCategoryNodes(tree, nullptr, root);
    tree->FullExpand();
    tree->Items.EndUpdate();
    Core.JobListChanged = true;
}

QElement* QCategoryTree::ToNode(TTreeView* view) const {
    TTreeView* tree = view ? view : Tree;
    TTreeNode* root = tree->Items.GetFirstNode();
    if (!root || tree->Items.Count() < 2) return nullptr;
    return CategoryTreeToElement(CategoryOfNode(root));
}

void QCategoryTree::UpdateTrashImage() {
    // A tree that lost its frame gets it back, with the default categories.
    if (Tree->Items.Count() <= 1) Build(nullptr);
    const int count = Tree->Items.Count();
    if (count == 0) return;
    TTreeNode* trash = Tree->Items[count - 1];
    const int image = Core.DeletedCount > 0 ? 5 : 4;
    trash->SetImageIndex(image);
    trash->SetSelectedIndex(image);
}

void TfrmMain::tvFolderEdited(TObject*, TTreeNode* Node, std::string& S) {
    if (!Node || S == Node->Text()) return;
    const std::string parent = Node->Parent() ? GetCategoryPath(Node->Parent()) : std::string();
    // The root keeps its name, and a name must leave every category path unique and whole.
    if (!Node->Parent() || !IsValidCategoryName(QString(std::string_view(S))) ||
        FindCategoryIndex(parent + "." + S) > 0) {
        S = Node->Text();
        return;
    }
    RenameJobCategory(Core, QString(std::string_view(parent + "." + Node->Text())),
                      QString(std::string_view(parent + "." + S)));
}

void TfrmMain::tvFolderDragOver(TObject*, TObject* Source, int, int, TDragState, bool& Accept) {
    Accept = Source == lvJobList;
}

void TfrmMain::tvFolderDragDrop(TObject*, TObject* Source, int X, int Y) {
    if (Source != lvJobList) return;
    TTreeNode* target = tvFolder->GetNodeAt(X, Y);
    if (!target) return;
    const bool trash = target->AbsoluteIndex() == tvFolder->Items.Count() - 1;
    std::string folder = GetCategoryFolder(target);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const QString category{std::string_view(GetCategoryPathByIndex(target->AbsoluteIndex()))};
    const QString path{std::string_view(folder)};
    bool handled = false;
    for (int i = 0; i < lvJobList->Items.Count(); ++i) {
        TListItem* row = lvJobList->Items[i];
        auto* entry = static_cast<QItemTagEx*>(row->Data);
        if (!row->Selected() || !entry) continue;
        DropJobOnCategory(Core, entry, category, path, trash);
        handled = true;
    }
    if (handled) JobRows->Fill();
}

// In place of the shell's own error dialog.
void TfrmMain::ShowFileOperationError(const QString& text) {
    MessageBox(this, text.Str(), Application()->Title, MB_OK | MB_ICONERROR);
}

void QMainStores::LoadTrackers() {
    LoadTrackerList(TrackerList, TrackerListFilePath(Core.ProgramFolder).Str().c_str());
}

void QMainStores::SaveTrackers() {
    SaveTrackerList(TrackerList, TrackerListFilePath(Core.ProgramFolder).Str().c_str());
}

void TfrmMain::EditCategory1Click(TObject*) {
    ShowCategoryEditor();
}

// ---- the category editor's host ----

QElement* TfrmMain::QJobHost::CategoryTreeToNode(TTreeView* view) {
    return F->Categories->ToNode(view);
}

void TfrmMain::QJobHost::BuildCategoryTree(QElement* value, TTreeView* view) {
    F->Categories->Build(value, view);
}

void TfrmMain::QJobHost::SetDefaultFolder(const std::string& folder) {
    F->Core.SetDefaultFolder(QString(std::string_view(folder)));
}

void TfrmMain::QJobHost::FillJobListView() {
    F->JobRows->Fill();
}
