/*
 * Implements the tree view model. TTreeNodes owns every node in one flat vector kept in display
 * order, and keeps a child list per parent plus a top-level list. Each node caches its absolute
 * index, and Renumber rewrites it from the first changed slot after every insert or delete.
 * Setters change the model first and then tell the view's peer, if there is a window, about one
 * node at a time. Selection is held twice, as each node's flag and as the view's focused pointer,
 * and Select keeps the two in agreement.
 */
#include "platform/ui/uitreeview.h"

#include <algorithm>

// ---- TTreeNode ----

TTreeView* TTreeNode::TreeView() const {
    // FOwner is the node collection, whose owner is the view.
    return FOwner->Owner();
}

void TTreeNode::Changed() {
    if (auto* p = TreeView()->PeerAs<TTreeViewPeer>()) p->NodeChanged(this);
}

void TTreeNode::SetText(const std::string& s) {
    if (s == FText) return;
    FText = s;
    Changed();
}

void TTreeNode::SetImageIndex(int i) {
    if (i == FImageIndex) return;
    FImageIndex = i;
    Changed();
}

void TTreeNode::SetSelectedIndex(int i) {
    if (i == FSelectedIndex) return;
    FSelectedIndex = i;
    Changed();
}

TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& s = FOwner->SiblingsOf(FParent);
    // For the last sibling, i equals the list size and the result is null.
    size_t i = size_t(Index()) + 1;
    return i < s.size() ? s[i] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    int i = Index();
    return i > 0 ? FOwner->SiblingsOf(FParent)[size_t(i - 1)] : nullptr;
}

TTreeNode* TTreeNode::GetNext() const {
    // Item gives null outside 0..Count-1, so the last node has no next node and the first has no
    // previous one (Item(-1)).
    return FOwner->Item(AbsoluteIndex() + 1);
}

TTreeNode* TTreeNode::GetPrev() const {
    return FOwner->Item(AbsoluteIndex() - 1);
}

int TTreeNode::Index() const {
    const auto& s = FOwner->SiblingsOf(FParent);
    // Linear search through the sibling list.
    return int(std::find(s.begin(), s.end(), this) - s.begin());
}

int TTreeNode::AbsoluteIndex() const {
    // Valid only because every insert and delete renumbers the nodes that shift.
    return FAbsoluteIndex;
}

int TTreeNode::Level() const {
    int level = 0;
    // Counts ancestors, so a top-level node is level 0.
    for (TTreeNode* p = FParent; p; p = p->FParent) ++level;
    return level;
}

void TTreeNode::SetExpanded(bool v) {
    // Expanding a node without children is ignored; collapsing always goes through.
    if (v && FChildren.empty()) return;
    if (v == FExpanded) return;
    FExpanded = v;
    if (auto* p = TreeView()->PeerAs<TTreeViewPeer>()) p->NodeExpanded(this);
}

void TTreeNode::Expand(bool Recurse) {
    SetExpanded(true);
    if (Recurse)
        for (TTreeNode* c : FChildren) c->Expand(true);
}

void TTreeNode::Collapse(bool Recurse) {
    SetExpanded(false);
    if (Recurse)
        for (TTreeNode* c : FChildren) c->Collapse(true);
}

bool TTreeNode::IsVisible() const {
    // Only the ancestors' flags count; a collapsed node still has a row of its own.
    for (TTreeNode* p = FParent; p; p = p->FParent)
        if (!p->FExpanded) return false;
    return true;
}

void TTreeNode::MakeVisible() {
    // Each ancestor is expanded through SetExpanded, so the peer hears of every one.
    for (TTreeNode* p = FParent; p; p = p->FParent) p->SetExpanded(true);
    if (auto* p = TreeView()->PeerAs<TTreeViewPeer>()) p->MakeVisible(this);
}

void TTreeNode::SetSelected(bool v) {
    TTreeView* tv = TreeView();
    if (v == FSelected) return;
    // Going through Select also keeps FSelected and OnChange right. With MultiSelect, extending
    // toggles this still-unselected node into the selection.
    if (v)
        tv->Select(this, tv->MultiSelect, true);
    else if (tv->MultiSelect)
        tv->Select(this, true, true);  // extending with a selected node takes it out
    else if (tv->Selected() == this)
        tv->SetSelected(nullptr);
}

void TTreeNode::Delete() {
    FOwner->Delete(this);
}

void TTreeNode::DeleteChildren() {
    TTreeView* tv = TreeView();
    // The deletions are bracketed so the window redraws once. Each Delete removes the child from
    // FChildren, so the loop ends when none are left.
    if (auto* p = tv->PeerAs<TTreeViewPeer>()) p->UpdateBegun();
    while (!FChildren.empty()) FOwner->Delete(FChildren.back());
    if (auto* p = tv->PeerAs<TTreeViewPeer>()) p->UpdateEnded();
}

// ---- TTreeNodes ----

TTreeNodes::~TTreeNodes() = default;

TTreeNode* TTreeNodes::Item(int index) const {
    return index >= 0 && index < Count() ? FNodes[size_t(index)].get() : nullptr;
}

size_t TTreeNodes::SubtreeEnd(size_t index) const {
    // A sub-tree is the run of following nodes that are deeper than its root. For example, with
    // A(0) B(1) C(2) D(1), SubtreeEnd(1) for B passes C and stops at D, giving 3.
    int level = FNodes[index]->Level();
    size_t end = index + 1;
    while (end < FNodes.size() && FNodes[end]->Level() > level) ++end;
    return end;
}

void TTreeNodes::Renumber(size_t from) const {
    for (size_t i = from; i < FNodes.size(); ++i) FNodes[i]->FAbsoluteIndex = int(i);
}

TTreeNode* TTreeNodes::InsertAt(TTreeNode* parent, size_t pos, const std::string& text,
                                void* data) {
    auto& siblings = SiblingsOf(parent);
    // An out-of-range pos appends the node.
    pos = std::min(pos, siblings.size());
    // In display order the node follows its previous sibling's whole sub-tree, or its parent.
    size_t at = pos > 0  ? SubtreeEnd(size_t(siblings[pos - 1]->AbsoluteIndex()))
                : parent ? size_t(parent->AbsoluteIndex()) + 1
                         : 0;
    // The new node has no children, so its own sub-tree is just itself.
    auto* node = new TTreeNode(this);
    node->FParent = parent;
    node->FText = text;
    node->Data = data;
    FNodes.insert(FNodes.begin() + ptrdiff_t(at), std::unique_ptr<TTreeNode>(node));
    siblings.insert(siblings.begin() + ptrdiff_t(pos), node);
    // Every node from `at` onward moved one slot later.
    Renumber(at);
    // The peer is told only once the node is linked and numbered, so it can read the node's parent
    // and previous sibling.
    if (auto* p = FOwner->PeerAs<TTreeViewPeer>()) p->NodeInserted(node);
    return node;
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const std::string& S, void* Data) {
    TTreeNode* parent = Sibling ? Sibling->Parent() : nullptr;
    return InsertAt(parent, SiblingsOf(parent).size(), S, Data);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, const std::string& S) {
    return InsertAt(Sibling ? Sibling->Parent() : nullptr, 0, S, nullptr);
}

TTreeNode* TTreeNodes::InsertObject(TTreeNode* Sibling, const std::string& S, void* Data) {
    if (!Sibling) return AddObject(nullptr, S, Data);
    // The new node takes Sibling's place among its siblings, and Sibling moves one later.
    return InsertAt(Sibling->Parent(), size_t(Sibling->Index()), S, Data);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const std::string& S, void* Data) {
    return InsertAt(Parent, SiblingsOf(Parent).size(), S, Data);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const std::string& S) {
    return InsertAt(Parent, 0, S, nullptr);
}

void TTreeNodes::Delete(TTreeNode* Node) {
    // A null node or a node from another collection is ignored.
    if (!Node || Node->FOwner != this) return;
    size_t first = size_t(Node->AbsoluteIndex());
    size_t end = SubtreeEnd(first);
    TTreeView* tv = FOwner;
    // The native control moves the selection off a deleted node: to the next sibling, else the
    // previous one, else the parent.
    TTreeNode* focus = tv->FSelected;
    bool focusGoes =
        focus && size_t(focus->AbsoluteIndex()) >= first && size_t(focus->AbsoluteIndex()) < end;
    if (focusGoes) {
        // The replacement comes from Node's siblings or parent, all of which lie outside the
        // doomed range, and it is chosen while the links still hold.
        focus = Node->GetNextSibling();
        if (!focus) focus = Node->GetPrevSibling();
        if (!focus) focus = Node->Parent();
    }
    // The peer and the handlers run while the whole sub-tree still exists.
    if (auto* p = tv->PeerAs<TTreeViewPeer>()) p->NodeDeleting(Node);
    if (tv->OnDeletion)
        for (size_t i = end; i-- > first;) tv->OnDeletion(tv, FNodes[i].get());
    // A handler frees Data only; find the range again all the same.
    first = size_t(Node->AbsoluteIndex());
    end = SubtreeEnd(first);
    // Clearing FSelected leaves the view with no pointer into the range, and it also makes the
    // final Select see a change, so OnChange fires for the new focus.
    if (focusGoes) tv->FSelected = nullptr;
    if (TTreeNode* d = tv->FDropTarget;
        d && size_t(d->AbsoluteIndex()) >= first && size_t(d->AbsoluteIndex()) < end)
        tv->FDropTarget = nullptr;  // the window forgot it with the node
    auto& siblings = SiblingsOf(Node->FParent);
    siblings.erase(std::find(siblings.begin(), siblings.end(), Node));
    // A parent left childless is marked collapsed, matching SetExpanded's rule. The peer is not
    // told.
    if (Node->FParent && siblings.empty()) Node->FParent->FExpanded = false;
    // Dropping the unique_ptrs destroys Node and its whole sub-tree.
    FNodes.erase(FNodes.begin() + ptrdiff_t(first), FNodes.begin() + ptrdiff_t(end));
    Renumber(first);
    if (focusGoes) tv->Select(focus, false, true);
}

void TTreeNodes::Clear() {
    TTreeView* tv = FOwner;
    if (FNodes.empty()) return;
    if (auto* p = tv->PeerAs<TTreeViewPeer>()) p->NodesCleared();
    if (tv->OnDeletion)
        for (size_t i = FNodes.size(); i-- > 0;) tv->OnDeletion(tv, FNodes[i].get());
    tv->FSelected = nullptr;
    tv->FDropTarget = nullptr;
    FTopLevel.clear();
    FNodes.clear();
}

void TTreeNodes::BeginUpdate() {
    // Only the outermost BeginUpdate reaches the peer; nested pairs just count.
    if (FUpdateCount++ == 0)
        if (auto* p = FOwner->PeerAs<TTreeViewPeer>()) p->UpdateBegun();
}

void TTreeNodes::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored.
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0)
        if (auto* p = FOwner->PeerAs<TTreeViewPeer>()) p->UpdateEnded();
}

// ---- TTreeView ----

TTreeView::TTreeView(TComponent* AOwner) : TNativeControl(AOwner) {
    SetColor(clWindow);
}

TTreeView::~TTreeView() {
    // The nodes go with the view; their owners still hear of each one.
    Items.Clear();
}

void TTreeView::SetImages(TImageList* images) {
    if (images == FImages) return;
    FImages = images;
    if (auto* p = PeerAs<TTreeViewPeer>()) p->OptionsChanged();
}

void TTreeView::SetIndent(int v) {
    if (v == FIndent) return;
    FIndent = v;
    if (auto* p = PeerAs<TTreeViewPeer>()) p->OptionsChanged();
}

int TTreeView::SelectionCount() const {
    int n = 0;
    // Each selected flag adds 1. The count walks every node.
    for (int i = 0; i < Items.Count(); ++i) n += Items.Item(i)->Selected();
    return n;
}

TTreeNode* TTreeView::Selections(int index) const {
    for (int i = 0; i < Items.Count(); ++i)
        if (TTreeNode* n = Items.Item(i); n->Selected() && index-- == 0) return n;
    return nullptr;
}

void TTreeView::ClearSelection() {
    // Clears the flags only; FSelected and the peer are left to the caller.
    for (int i = 0; i < Items.Count(); ++i) Items.Item(i)->FSelected = false;
}

void TTreeView::Select(TTreeNode* node, bool extend, bool tellPeer) {
    if (node && node->TreeView() != this) return;
    TTreeNode* old = FSelected;
    if (extend && MultiSelect && node) {
        // Extending toggles the node. If the focused node leaves, the focus moves to the first
        // node still selected, or to null.
        node->FSelected = !node->FSelected;
        if (node->FSelected)
            FSelected = node;
        else if (FSelected == node)
            FSelected = Selections(0);
    } else {
        // There is nothing to do if the node is already selected alone, or if both it and the
        // focus are null. When other nodes are selected too, they are cleared.
        if (node == FSelected && (!node || SelectionCount() == 1)) return;
        ClearSelection();
        if (node) node->FSelected = true;
        FSelected = node;
    }
    // User input passes false, because the window already shows its own change.
    if (tellPeer)
        if (auto* p = PeerAs<TTreeViewPeer>()) p->SelectionChanged();
    // Fires only when the focused node changes, not when other nodes join or leave the selection.
    if (FSelected != old && OnChange) OnChange(this, FSelected);
}

void TTreeView::SetSelected(TTreeNode* node) {
    Select(node, false, true);
}

void TTreeView::FullExpand() {
    Items.BeginUpdate();
    // Bracketed so that all the expansions show as one update.
    for (TTreeNode* n : Items.FTopLevel) n->Expand(true);
    Items.EndUpdate();
}

void TTreeView::FullCollapse() {
    Items.BeginUpdate();
    for (TTreeNode* n : Items.FTopLevel) n->Collapse(true);
    Items.EndUpdate();
}

TTreeNode* TTreeView::GetNodeAt(int X, int Y) const {
    if (auto* p = PeerAs<TTreeViewPeer>()) return p->NodeAt(X, Y);
    // Without a window: one row of ItemHeight for each shown node, from the top.
    if (X < 0 || Y < 0 || ItemHeight <= 0) return nullptr;
    // For example, with ItemHeight 16 and Y 40 the row is 2, which is the third visible node in
    // display order.
    int row = Y / ItemHeight;
    for (int i = 0; i < Items.Count(); ++i) {
        TTreeNode* n = Items.Item(i);
        if (n->IsVisible() && row-- == 0) return n;
    }
    return nullptr;
}

TTreeNode* TTreeView::EditingNode() const {
    auto* p = PeerAs<TTreeViewPeer>();
    return p ? p->EditingNode() : nullptr;
}

void TTreeView::SetDropTarget(TTreeNode* node) {
    if (node && node->TreeView() != this) return;
    if (node == FDropTarget) return;
    FDropTarget = node;
    if (auto* p = PeerAs<TTreeViewPeer>()) p->DropTargetChanged();
}

void TTreeView::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
    // The base handler may change Accept before the drop target is chosen.
    TNativeControl::DragOver(Source, X, Y, State, Accept);
    // Only a drag the view takes shows a node; leaving takes the mark away.
    SetDropTarget(State != dsDragLeave && Accept ? GetNodeAt(X, Y) : nullptr);
}

void TTreeView::DragDrop(TObject* Source, int X, int Y) {
    TNativeControl::DragDrop(Source, X, Y);
    // Cleared only after the base DragDrop has run, so OnDragDrop can still read DropTarget.
    SetDropTarget(nullptr);
}

void TTreeView::UserSelect(TTreeNode* node, bool extend) {
    Select(node, extend, false);
}

void TTreeView::UserEdited(TTreeNode* node, const std::string& text) {
    if (!node || node->TreeView() != this) return;
    std::string s = text;
    if (OnEdited) OnEdited(this, node, s);
    // Stores whatever text the handler left, bypassing SetText, and then always tells the peer.
    node->FText = s;
    // The window shows what the handler left, which may be the old text.
    if (auto* p = PeerAs<TTreeViewPeer>()) p->NodeChanged(node);
}

void TTreeView::UserExpanded(TTreeNode* node, bool expanded) {
    if (!node || node->TreeView() != this) return;
    // Mirrors the window's change without calling the peer back. A node without children is
    // recorded as collapsed.
    node->FExpanded = expanded && node->HasChildren();
}
