// The tree view as a model: nodes with their texts, images and data in display order, the
// selection and which nodes are expanded. A node's absolute index is its place in that order
// (the root 0, its first child 1, ...), and it stays right as nodes come and go.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uistdctrls.h"

class TTreeNode;
class TTreeNodes;
class TTreeView;
class TImageList;

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
// S holds the text the user typed; the handler may put the old text back to refuse it.
using TTVEditedEvent = std::function<void(TObject* Sender, TTreeNode* Node, std::string& S)>;

// What the tree view's peer is told. Nodes reach it one at a time, so a window never
// rebuilds the whole tree for one change.
class TTreeViewPeer : public TWinPeer {
  public:
    // The node was put into the tree (it has no children yet); its place is its parent and
    // its previous sibling.
    virtual void NodeInserted(TTreeNode* node) = 0;
    // The node and its whole sub-tree are about to go.
    virtual void NodeDeleting(TTreeNode* node) = 0;
    virtual void NodesCleared() = 0;
    // Text or images of the node.
    virtual void NodeChanged(TTreeNode* node) = 0;
    virtual void NodeExpanded(TTreeNode* node) = 0;
    virtual void MakeVisible(TTreeNode* node) = 0;
    virtual void SelectionChanged() = 0;
    // Images or indent.
    virtual void OptionsChanged() = 0;
    virtual void UpdateBegun() = 0;
    virtual void UpdateEnded() = 0;
    // The node whose row holds the client point, or null (the window knows its scrolling).
    virtual TTreeNode* NodeAt(int x, int y) = 0;
    // The node shown as the drop target changed (TTreeView::DropTarget).
    virtual void DropTargetChanged() = 0;
    // The node whose text the in-place edit box is open on, or null.
    virtual TTreeNode* EditingNode() = 0;
};

class TTreeNode {
  public:
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    TTreeNodes* Owner() const { return FOwner; }
    TTreeView* TreeView() const;
    const std::string& Text() const { return FText; }
    void SetText(const std::string& s);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int i);
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int i);
    // The program's own pointer; the tree never reads or frees it (OnDeletion is the place).
    void* Data = nullptr;

    TTreeNode* Parent() const { return FParent; }
    int Count() const { return int(FChildren.size()); }
    TTreeNode* Item(int index) const { return FChildren[size_t(index)]; }
    bool HasChildren() const { return !FChildren.empty(); }
    TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
    TTreeNode* GetLastChild() const { return FChildren.empty() ? nullptr : FChildren.back(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next and previous node in display order, whether shown or not.
    TTreeNode* GetNext() const;
    TTreeNode* GetPrev() const;
    // The place among its siblings, and in the whole tree.
    int Index() const;
    int AbsoluteIndex() const;
    int Level() const;

    bool Expanded() const { return FExpanded; }
    // Only a node with children expands, as the native control does.
    void SetExpanded(bool v);
    void Expand(bool Recurse);
    void Collapse(bool Recurse);
    // Every ancestor is expanded, so the node has a row.
    bool IsVisible() const;
    // Expands the ancestors and scrolls the node into view.
    void MakeVisible();
    bool Selected() const { return FSelected; }
    void SetSelected(bool v);

    // Deletes the node with its sub-tree.
    void Delete();
    void DeleteChildren();

  private:
    friend class TTreeNodes;
    friend class TTreeView;
    explicit TTreeNode(TTreeNodes* owner) : FOwner(owner) {}
    void Changed();
    TTreeNodes* FOwner;
    TTreeNode* FParent = nullptr;
    std::vector<TTreeNode*> FChildren;
    std::string FText;
    int FImageIndex = -1;
    int FSelectedIndex = -1;
    bool FExpanded = false;
    bool FSelected = false;
    mutable int FAbsoluteIndex = 0;
};

// The nodes of one tree view, in display order (a node, then its children, depth first).
class TTreeNodes {
  public:
    explicit TTreeNodes(TTreeView* owner) : FOwner(owner) {}
    ~TTreeNodes();
    TTreeNodes(const TTreeNodes&) = delete;
    TTreeNodes& operator=(const TTreeNodes&) = delete;

    TTreeView* Owner() const { return FOwner; }
    int Count() const { return int(FNodes.size()); }
    // The node at an absolute index; null outside 0..Count-1.
    TTreeNode* Item(int index) const;
    TTreeNode* operator[](int index) const { return Item(index); }
    TTreeNode* GetFirstNode() const { return FNodes.empty() ? nullptr : FNodes.front().get(); }

    // Sibling-relative adds: Add puts the node after the last sibling of `Sibling` (a top-level
    // node when Sibling is null), AddFirst before the first, Insert right before `Sibling`.
    TTreeNode* Add(TTreeNode* Sibling, const std::string& S) {
        return AddObject(Sibling, S, nullptr);
    }
    TTreeNode* AddObject(TTreeNode* Sibling, const std::string& S, void* Data);
    TTreeNode* AddFirst(TTreeNode* Sibling, const std::string& S);
    TTreeNode* Insert(TTreeNode* Sibling, const std::string& S) {
        return InsertObject(Sibling, S, nullptr);
    }
    TTreeNode* InsertObject(TTreeNode* Sibling, const std::string& S, void* Data);
    // Parent-relative adds: as the last or first child (top level when Parent is null).
    TTreeNode* AddChild(TTreeNode* Parent, const std::string& S) {
        return AddChildObject(Parent, S, nullptr);
    }
    TTreeNode* AddChildObject(TTreeNode* Parent, const std::string& S, void* Data);
    TTreeNode* AddChildFirst(TTreeNode* Parent, const std::string& S);

    void Delete(TTreeNode* Node);
    void Clear();
    // Many changes shown as one.
    void BeginUpdate();
    void EndUpdate();

  private:
    friend class TTreeNode;
    friend class TTreeView;
    // Puts a new node among `parent`'s children at `pos` (top level when parent is null).
    TTreeNode* InsertAt(TTreeNode* parent, size_t pos, const std::string& text, void* data);
    std::vector<TTreeNode*>& SiblingsOf(TTreeNode* parent) {
        return parent ? parent->FChildren : FTopLevel;
    }
    const std::vector<TTreeNode*>& SiblingsOf(const TTreeNode* parent) const {
        return parent ? parent->FChildren : FTopLevel;
    }
    // One past the last node of the sub-tree that starts at absolute index `index`.
    size_t SubtreeEnd(size_t index) const;
    void Renumber(size_t from) const;
    TTreeView* FOwner;
    std::vector<std::unique_ptr<TTreeNode>> FNodes;
    std::vector<TTreeNode*> FTopLevel;
    int FUpdateCount = 0;
};

class TTreeView : public TNativeControl {
  public:
    explicit TTreeView(TComponent* AOwner);
    ~TTreeView() override;
    const char* ClassName() const override { return "TTreeView"; }
    const char* PeerKind() const override { return "TreeView"; }

    TTreeNodes Items{this};

    // The selected node (with MultiSelect, the one that has the focus), or null. Selecting by
    // program fires OnChange, as the native control does.
    TTreeNode* Selected() const { return FSelected; }
    void SetSelected(TTreeNode* node);
    // With MultiSelect: the selected nodes, in display order.
    int SelectionCount() const;
    TTreeNode* Selections(int index) const;

    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* images);
    int Indent() const { return FIndent; }
    void SetIndent(int v);
    // Read when the window is made.
    bool ReadOnly = false;
    bool HideSelection = true;
    bool ShowRoot = true;
    bool ShowLines = true;
    bool ShowButtons = true;
    bool MultiSelect = false;
    // Row height for the node-at-a-point search while there is no window.
    int ItemHeight = 16;

    void FullExpand();
    void FullCollapse();
    // The node whose row holds the client point (any x across the row), or null.
    TTreeNode* GetNodeAt(int X, int Y) const;
    // The node a drag over the view would drop on: while the view accepts a drag, the node
    // under the pointer (kept while OnDragDrop runs), else null.
    TTreeNode* DropTarget() const { return FDropTarget; }
    void SetDropTarget(TTreeNode* node);
    void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) override;
    void DragDrop(TObject* Source, int X, int Y) override;
    void DragCanceled() override { SetDropTarget(nullptr); }
    // The node the user is renaming in place: its edit box is open (the window keeps the box
    // and its text until the edit ends in UserEdited), else null.
    TTreeNode* EditingNode() const;

    TTVChangedEvent OnChange;
    TTVEditedEvent OnEdited;
    // Told for every node that goes (children before their parent), so that its Data can be
    // freed; also while the view itself is destroyed, when the form around it may be gone:
    // the handler frees the Data and touches nothing else.
    TTVChangedEvent OnDeletion;

    // Input from the peer (or a test): what the user did.
    // A click on a node: selects it alone, or with `extend` (MultiSelect) adds it to the
    // selection or takes it out. Fires OnChange when the focused node changes.
    void UserSelect(TTreeNode* node, bool extend = false);
    // The user finished editing a node's text in place: OnEdited may refuse it.
    void UserEdited(TTreeNode* node, const std::string& text);
    void UserExpanded(TTreeNode* node, bool expanded);

  private:
    friend class TTreeNode;
    friend class TTreeNodes;
    void Select(TTreeNode* node, bool extend, bool tellPeer);
    void ClearSelection();
    TTreeNode* FSelected = nullptr;
    TTreeNode* FDropTarget = nullptr;
    TImageList* FImages = nullptr;
    int FIndent = 19;
};
