/*
 * Edits a copy of the host's category tree in a dialog. ShowCategoryEditor turns the host's tree
 * into a value and builds the form's tvFolder from it. After OK it turns tvFolder back into a
 * value and rebuilds the host's tree and job list from that. Each node with a folder owns a heap
 * QString in Data, freed by the tree's OnDeletion handler. The four edit buttons share
 * btModifyClick and are told apart by their Tag, and nothing opens until SetCategoryEditorHost has
 * installed a host.
 */
#include "client/ui/sbrowse.h"

#include <memory>

#include "client/core/msgtable.h"
#include "client/core/qcategories.h"
#include "client/ui/formlanguage.h"
#include "platform/sys/sysfile.h"
#include "platform/ui/uidialogs.h"
#include "platform/ui/uigraphics.h"
#include "platform/ui/uishell.h"
#include "toolkit/qbencode.h"

namespace {

// Set by SetCategoryEditorHost; while null, ShowCategoryEditor returns false and ImageCount gives
// 0.
TCategoryEditorHost* gHost = nullptr;
// The one editor form, made by the first ShowCategoryEditor that has a host, and kept until
// FreeCategoryEditor.
TfrmBrowse* gForm = nullptr;

// Stored in each edit button's Tag as 0 to 3; btModifyClick ignores any Tag outside etModify to
// etAddSub.
enum TEditTag { etModify, etAdd, etDelete, etAddSub };

// Appends one '/' unless the text is empty or already ends in one: "a/b" gives "a/b/", "a/" stays
// "a/", and "" stays "".
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The root, "Downloads" and the trash stay what they are: neither renamed nor deleted.
bool IsFixedNode(const TTreeView* tree, const TTreeNode* node) {
    // The fixed nodes are found by position in the whole tree: indices 0 and 1, and the last
    // index. This holds only while new top-level categories go in front of the last node.
    const int index = node->AbsoluteIndex();
    return index <= 1 || index == tree->Items.Count() - 1;
}

// Zero without a host or an image list; it bounds both the combo's items and the indices it draws.
int ImageCount() {
    TImageList* images = gHost ? gHost->FolderImages() : nullptr;
    return images ? images->Count() : 0;
}

// The same image is used whether or not the node is selected.
void SetNodeImage(TTreeNode* node, int image) {
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
}

// The node's Data takes a new QString with the folder, which the tree's OnDeletion handler frees.
// With `before`, the node is inserted as a sibling in front of it; otherwise it is appended as the
// last child of `parent`.
TTreeNode* AddCategoryNode(TTreeView* tree, TTreeNode* parent, TTreeNode* before,
                           const std::string& name, const std::string& folder, int image) {
    auto* data = new QString(std::string_view(folder));
    TTreeNode* node = before ? tree->Items.InsertObject(before, name, data)
                             : tree->Items.AddChildObject(parent, name, data);
    SetNodeImage(node, image);
    return node;
}

}  // namespace

void SetCategoryEditorHost(TCategoryEditorHost* host) {
    gHost = host;
}

TCategoryEditorHost* CategoryEditorHost() {
    return gHost;
}

// ---- names and folders ----

bool CategoryNameTaken(TTreeNode* parent, const std::string& name) {
    // A null parent counts as taken, so callers add nothing. Only the parent's direct children are
    // compared, exactly and with case.
    if (!parent || !IsValidCategoryName(QString(std::string_view(name)))) return true;
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Item(i)->Text() == name) return true;
    return false;
}

void ApplyFolderToSubCategories(TTreeNode* node, const std::string& base) {
    if (!node) return;
    // Each child's folder is base, name and "/", and that becomes the base for its own children:
    // base "/data/dl" with child "Music" and grandchild "Rock" gives "/data/dl/Music/" and
    // "/data/dl/Music/Rock/".
    const std::string slashed = WithSlash(base);
    for (int i = 0; i < node->Count(); ++i) {
        TTreeNode* child = node->Item(i);
        const std::string derived = slashed + child->Text() + "/";
        // A child without Data gets no folder, but the recursion still passes the derived path on
        // to its children.
        if (auto* folder = static_cast<QString*>(child->Data))
            *folder = QString(std::string_view(derived));
        ApplyFolderToSubCategories(child, derived);
    }
}

bool BrowseForFolder(TCustomForm* owner, std::string& folder, const std::string& title) {
    TFolderPicker* picker = FolderPicker();
    if (!picker) return false;
    // The picker opens at the folder only when something of that name is there.
    std::string start = !folder.empty() && sys::PathExists(folder.c_str()) ? folder : std::string();
    std::string chosen;
    // Cancel or an empty choice returns false with `folder` untouched.
    if (!picker->Browse(owner, title, start, chosen) || chosen.empty()) return false;
    while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
    folder = chosen;
    return true;
}

// ---- the form ----

TfrmBrowse::TfrmBrowse(TComponent* AOwner) : TForm(AOwner) {
    Name = "frmBrowse";
    SetCaption("Edit Category");
    BorderStyle = bsDialog;
    SetBounds(0, 0, 560, 400);

    tvFolder = new TTreeView(this);
    tvFolder->Name = "tvFolder";
    tvFolder->SetParent(this);
    tvFolder->SetBounds(0, 0, 220, 400);
    tvFolder->Align = alLeft;
    tvFolder->HideSelection = false;
    tvFolder->ShowRoot = false;
    tvFolder->MultiSelect = true;
    // Names change through Modify, which checks them; an edit in place would not.
    tvFolder->ReadOnly = true;
    tvFolder->OnChange = [this](TObject* s, TTreeNode* n) { tvFolderChange(s, n); };
    // Each node owns its folder text.
    tvFolder->OnDeletion = [](TObject*, TTreeNode* n) {
        delete static_cast<QString*>(n->Data);
        // Clearing Data keeps a later read of this node from reaching the freed string.
        n->Data = nullptr;
    };

    // Local makers for the right-hand column at x 232; the button maker also sets the Tag that
    // btModifyClick switches on.
    auto label = [this](const char* name, const char* caption, int top) {
        auto* l = new TLabel(this);
        l->Name = name;
        l->SetParent(this);
        l->SetBounds(232, top, 316, 16);
        l->SetCaption(caption);
        return l;
    };
    auto edit = [this](const char* name, int top, int width) {
        auto* e = new TEdit(this);
        e->Name = name;
        e->SetParent(this);
        e->SetBounds(232, top, width, 28);
        return e;
    };
    auto button = [this](const char* name, const char* caption, int left, int top, int width,
                         int tag) {
        auto* b = new TButton(this);
        b->Name = name;
        b->SetParent(this);
        b->SetBounds(left, top, width, 30);
        b->SetCaption(caption);
        b->Tag = tag;
        return b;
    };
    Label2 = label("Label2", "&Category:", 8);
    edName = edit("edName", 26, 316);
    cbImage = new TComboBox(this);
    cbImage->Name = "cbImage";
    cbImage->SetParent(this);
    cbImage->SetBounds(232, 60, 120, 28);
    // Owner-drawn with fixed 16-pixel items; cbImageDrawItem paints image i for item i.
    cbImage->Style = csOwnerDrawFixed;
    cbImage->ItemHeight = 16;
    cbImage->OnDrawItem = [this](TWinControl* c, int i, TRect r, TOwnerDrawState s) {
        cbImageDrawItem(c, i, r, s);
    };
    Label1 = label("Label1", "&Path:", 96);
    edPath = edit("edPath", 114, 270);
    Button1 = button("Button1", "...", 508, 114, 40, 0);
    btModify = button("btModify", "&Modify", 232, 154, 100, etModify);
    btAdd = button("btAdd", "&Add", 340, 154, 100, etAdd);
    btDelete = button("btDelete", "&Delete", 448, 154, 100, etDelete);
    btAddSub = button("btAddSub", "Add As New Sub Category", 232, 190, 316, etAddSub);
    Label3 = label("Label3",
                   "Select a category from left side, then edit it's name or path, then click "
                   "Modify, or click 'Add' to add a new category.",
                   232);
    // The long hint gets a taller box, and with AutoSize off the label keeps this size instead of
    // fitting its text.
    Label3->SetBounds(232, 232, 316, 80);
    Label3->AutoSize = false;
    Button2 = button("Button2", "&OK", 352, 356, 94, 0);
    Button2->Default = true;
    Button2->ModalResult = mrOk;
    Button3 = button("Button3", "Cancel", 454, 356, 94, 0);
    Button3->Cancel = true;
    Button3->ModalResult = mrCancel;

    // All four edit buttons go to one handler, which picks the action by the button's Tag.
    for (TButton* b : {btModify, btAdd, btDelete, btAddSub})
        b->OnClick = [this](TObject* s) { btModifyClick(s); };
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    FinishCreate();
}

void TfrmBrowse::FormCreate(TObject*) {
    // With no host, the tree keeps no images and the combo gets no items.
    if (gHost) tvFolder->SetImages(gHost->FolderImages());
    cbImage->Images = gHost ? gHost->FolderImages() : nullptr;
    // One empty item per image, so an item's index equals its image index.
    for (int i = 0, n = ImageCount(); i < n; ++i) cbImage->Items.Add(std::string());
    ApplyLanguageToForm(this);
}

void TfrmBrowse::cbImageDrawItem(TWinControl*, int Index, TRect Rect, TOwnerDrawState) {
    TImageList* images = gHost ? gHost->FolderImages() : nullptr;
    // An index out of range draws image 0; the later check against Count keeps Draw inside the
    // list when it has no images.
    if (Index < 0 || Index >= ImageCount()) Index = 0;
    TCanvas& canvas = cbImage->Canvas();
    canvas.FillRect(Rect);
    if (images && Index < images->Count()) images->Draw(canvas, Rect.Left, Rect.Top, Index);
}

void TfrmBrowse::tvFolderChange(TObject*, TTreeNode* Node) {
    if (!Node) return;
    edName->SetText(Node->Text());
    const auto* folder = static_cast<const QString*>(Node->Data);
    // A node without Data shows the form's DefaultFolder, which such nodes stand for.
    edPath->SetText(folder ? folder->Str() : DefaultFolder);
    const int image = Node->ImageIndex();
    // An image index outside the combo's items selects item 0.
    cbImage->SetItemIndex(image >= 0 && image < cbImage->Items.Count() ? image : 0);
    // Fixed nodes get a disabled Delete; btModifyClick refuses them as well.
    btDelete->SetEnabled(!IsFixedNode(tvFolder, Node));
}

void TfrmBrowse::Button1Click(TObject*) {
    // The picker starts from the trimmed path, and edPath changes only when a choice is made.
    std::string folder = Trim(edPath->Text());
    if (BrowseForFolder(this, folder, MessageText(miSELECTFOLDER))) edPath->SetText(folder);
}

void TfrmBrowse::btModifyClick(TObject* Sender) {
    // Sender arrives as TObject and is cast through TComponent to TButton; a sender that is not a
    // button does nothing.
    auto* button = dynamic_cast<TButton*>(static_cast<TComponent*>(Sender));
    if (!button || button->Tag < etModify || button->Tag > etAddSub) return;
    TTreeNode* node = tvFolder->Selected();
    const std::string name = Trim(edName->Text());
    const std::string path = Trim(edPath->Text());
    const int image = cbImage->ItemIndex();
    // A new category's folder: the path, or the default folder for none.
    const std::string newFolder = WithSlash(path.empty() ? DefaultFolder : path);
    TTreeView* tree = tvFolder;

    switch (button->Tag) {
        case etModify: {
            if (!node) return;
            // An invalid name is ignored without a message, and fixed nodes keep their names, but
            // the path and image below still apply.
            if (IsValidCategoryName(QString(std::string_view(name))) && !IsFixedNode(tree, node))
                node->SetText(name);
            // An empty path leaves folders alone. For a node without Data, the path becomes the
            // form's DefaultFolder, which ShowCategoryEditor hands to the host on OK.
            if (!path.empty()) {
                if (auto* folder = static_cast<QString*>(node->Data))
                    *folder = QString(std::string_view(WithSlash(path)));
                else
                    DefaultFolder = path;
            }
            SetNodeImage(node, image);
            // With sub-categories, a Yes answer rewrites every folder below this node from the new
            // path; the question is asked even when the path is empty.
            if (node->HasChildren() &&
                MessageBox(this, MessageText(miWARNSUBFOLDER), Application()->Title,
                           MB_YESNO | MB_ICONWARNING) == IDYES &&
                !path.empty())  // an empty path would give folders relative to nothing
                ApplyFolderToSubCategories(node, WithSlash(path));
            return;
        }
        case etAdd: {
            // The last node of the whole tree is taken as the trash.
            TTreeNode* trash = tree->Items.Item(tree->Items.Count() - 1);
            TTreeNode* root = tree->Items.GetFirstNode();
            // Names are checked against the root's children, so a new category must differ from
            // every one at that level.
            if (name.empty() || !trash || CategoryNameTaken(root, name)) return;
            // Before the trash, which stays the last node.
            AddCategoryNode(tree, nullptr, trash, name, newFolder, image);
            return;
        }
        case etDelete:
            // Fixed nodes are refused here as well as by the disabled button.
            if (!node || IsFixedNode(tree, node)) return;
            node->Delete();
            return;
        case etAddSub: {
            // The name must be new among the selected node's own children.
            if (name.empty() || !node || CategoryNameTaken(node, name)) return;
            // A node below the trash would come after it and be taken for the trash.
            TTreeNode* trash = tree->Items.Item(tree->Items.Count() - 1);
            // Walks from the selected node up through its parents; meeting the trash means the
            // selection is the trash or lies below it, so nothing is added.
            for (TTreeNode* up = node; up; up = up->Parent())
                if (up == trash) return;
            // Appended as the last child of the selected node.
            AddCategoryNode(tree, node, nullptr, name, newFolder, image);
            return;
        }
    }
}

// ---- the entry point ----

TfrmBrowse* CategoryEditor() {
    // Null before the first successful ShowCategoryEditor and after FreeCategoryEditor.
    return gForm;
}

void FreeCategoryEditor() {
    // After this, the next ShowCategoryEditor makes a new form.
    delete gForm;
    gForm = nullptr;
}

bool ShowCategoryEditor() {
    // While the editor is open, the call only brings it to the front and returns false, so only
    // the running call applies a result.
    if (gForm && (gForm->Visible() || gForm->Modal())) {
        gForm->BringToFront();
        return false;
    }
    if (!gHost) return false;
    // The form is made once and reused on later openings.
    if (!gForm) gForm = new TfrmBrowse(nullptr);
    // The host's tree becomes a value, and that value rebuilds tvFolder, so the editor works on a
    // copy; a null value means nothing opens.
    std::unique_ptr<QElement> value(gHost->CategoryTreeToNode(gHost->CategoryTree()));
    if (!value) return false;
    // The copy is made afresh: the edits of a cancelled opening are gone.
    gHost->BuildCategoryTree(value.get(), gForm->tvFolder);
    // The value is freed at once, since the copy now lives in the nodes.
    value.reset();
    gForm->DefaultFolder = gHost->DefaultFolder().Str();
    // Cancel returns false and leaves the host's tree and default folder untouched.
    if (gForm->ShowModal() != mrOk) return false;
    // The edited tree is read back into a value. The default folder is stored before the host's
    // tree is rebuilt from that value, and the job list is refilled last.
    value.reset(gHost->CategoryTreeToNode(gForm->tvFolder));
    if (!value) return false;
    gHost->SetDefaultFolder(gForm->DefaultFolder);
    gHost->BuildCategoryTree(value.get(), gHost->CategoryTree());
    gHost->FillJobListView();
    return true;
}
