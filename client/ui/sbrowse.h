// The category editor: a copy of the main window's category tree in which the user renames,
// adds, moves the folders of and deletes categories, and which replaces the main window's tree
// when accepted. Unit sbrowse also holds the client's one folder picker.
#pragma once
#include <string>

#include "platform/ui/uicombobox.h"
#include "platform/ui/uistdctrls.h"
#include "platform/ui/uitreeview.h"
#include "toolkit/qstring.h"

class QElement;
class TImageList;

// What the editor reads and asks of the main window, which installs itself with
// SetCategoryEditorHost once its tree exists.
class TCategoryEditorHost {
  public:
    virtual ~TCategoryEditorHost() = default;
    virtual TTreeView* CategoryTree() = 0;   // tvFolder
    virtual TImageList* FolderImages() = 0;  // ilFolder
    // "DefaultFolder", ending in "/".
    virtual QString DefaultFolder() = 0;
    // The "Folder" value of a tree, or null when it gives none; the caller owns it.
    virtual QElement* CategoryTreeToNode(TTreeView* view) = 0;
    // Rebuilds `view` from a "Folder" value: the fixed nodes around the stored categories.
    virtual void BuildCategoryTree(QElement* value, TTreeView* view) = 0;
    // Takes a new default download folder (adds the "/" and makes the folder).
    virtual void SetDefaultFolder(const std::string& folder) = 0;
    virtual void FillJobListView() = 0;
};
void SetCategoryEditorHost(TCategoryEditorHost* host);
TCategoryEditorHost* CategoryEditorHost();

class TfrmBrowse : public TForm {
  public:
    explicit TfrmBrowse(TComponent* AOwner);
    const char* ClassName() const override { return "TfrmBrowse"; }

    TTreeView* tvFolder;
    TLabel* Label2;
    TEdit* edName;
    TComboBox* cbImage;
    TLabel* Label1;
    TEdit* edPath;
    TButton* Button1;   // "...": the folder picker for edPath
    TButton* btModify;  // Tag 0
    TButton* btAdd;     // Tag 1
    TButton* btDelete;  // Tag 2
    TButton* btAddSub;  // Tag 3
    TLabel* Label3;
    TButton* Button2;  // "&OK"
    TButton* Button3;  // "Cancel"

    // The default download folder as edited here; the root and "Downloads" stand for it.
    std::string DefaultFolder;

    void FormCreate(TObject* Sender);
    void tvFolderChange(TObject* Sender, TTreeNode* Node);
    void cbImageDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);
    void btModifyClick(TObject* Sender);
    void Button1Click(TObject* Sender);
};

// Shows the editor modally on a copy of the main window's tree; true when the user accepted
// and the main window's tree was replaced. While it is open a second call only brings it to
// the front.
bool ShowCategoryEditor();
// The shared form when it exists, else null; FreeCategoryEditor frees it at the end.
TfrmBrowse* CategoryEditor();
void FreeCategoryEditor();

// The folder picker, opened at `folder` when that exists; true with the chosen folder in
// `folder` (without a trailing "/", except for "/" itself). Cancel leaves `folder` alone.
bool BrowseForFolder(TCustomForm* owner, std::string& folder, const std::string& title);

// True without a parent or for an invalid name (IsValidCategoryName), or when a child of `parent`
// has exactly that name.
bool CategoryNameTaken(TTreeNode* parent, const std::string& name);
// The folders of the node's sub-categories, at any depth, from `base`: each child's folder is
// the base, its name and "/"; a child without a folder keeps none but passes its folder on.
void ApplyFolderToSubCategories(TTreeNode* node, const std::string& base);
