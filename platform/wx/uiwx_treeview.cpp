// Tree views: a native tree whose items follow the model's nodes one at a time. The user's
// clicks, expansions and in-place edits go to the model; the program's changes come back as
// typed calls and are applied without events of their own.
#include <wx/treectrl.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ui/uitreeview.h"
#include "platform/wx/uiwximagelist.h"
#include "platform/wx/uiwxpeer.h"

namespace {

// The node an item shows, kept in the item itself.
class NodeData : public wxTreeItemData {
  public:
    explicit NodeData(TTreeNode* node) : node(node) {}
    TTreeNode* node;
};

class WxTreeViewPeer : public WxWindowPeer<TTreeViewPeer> {
  public:
    WxTreeViewPeer(TTreeView* model, wxWindow* parent) : WxWindowPeer(model), view_(model) {
        // Always a multiple-selection tree: a single-selection one picks an item on its own when
        // none is selected, where the model wants none. Single selection is kept by the model.
        long style = wxTR_HIDE_ROOT | wxTR_MULTIPLE | wxTR_FULL_ROW_HIGHLIGHT;
        if (model->ShowButtons) style |= wxTR_HAS_BUTTONS;
        if (!model->ShowLines) style |= wxTR_NO_LINES;
        if (model->ShowRoot) style |= wxTR_LINES_AT_ROOT;
        if (!model->ReadOnly) style |= wxTR_EDIT_LABELS;
        tree_ = new wxTreeCtrl(parent, wxID_ANY, Pos(model), Size(model), style);
        root_ = tree_->AddRoot(wxString());
        Attach(tree_);
        OptionsChanged();
        tree_->Freeze();
        for (int i = 0; i < model->Items.Count(); ++i) NodeInserted(model->Items[i]);
        for (int i = 0; i < model->Items.Count(); ++i)
            if (model->Items[i]->Expanded()) NodeExpanded(model->Items[i]);
        tree_->Thaw();
        SelectionChanged();
        tree_->Bind(wxEVT_TREE_SEL_CHANGED, &WxTreeViewPeer::OnSelChanged, this);
        tree_->Bind(wxEVT_TREE_ITEM_EXPANDED,
                    [this](wxTreeEvent& e) { view_->UserExpanded(NodeOf(e.GetItem()), true); });
        tree_->Bind(wxEVT_TREE_ITEM_COLLAPSED,
                    [this](wxTreeEvent& e) { view_->UserExpanded(NodeOf(e.GetItem()), false); });
        // F2 renames the focused node, as file managers do.
        tree_->Bind(wxEVT_TREE_KEY_DOWN, [this](wxTreeEvent& e) {
            wxTreeItemId focus = tree_->GetFocusedItem();
            if (e.GetKeyCode() == WXK_F2 && !view_->ReadOnly && focus.IsOk())
                tree_->EditLabel(focus);
            else
                e.Skip();
        });
        tree_->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent& e) {
            editing_ = e.GetItem();
            e.Skip();
        });
        tree_->Bind(wxEVT_TREE_END_LABEL_EDIT, [this](wxTreeEvent& e) {
            TTreeNode* node = NodeOf(e.GetItem());
            if (e.IsEditCancelled() || !node) return;
            // The model decides the text (OnEdited may refuse it) and shows it.
            e.Veto();
            view_->UserEdited(node, FromWx(e.GetLabel()));
        });
    }

    void NodeInserted(TTreeNode* node) override {
        wxTreeItemId parent = node->Parent() ? IdOf(node->Parent()) : root_;
        if (!parent.IsOk()) return;
        wxTreeItemId id;
        if (TTreeNode* prev = node->GetPrevSibling())
            id = tree_->InsertItem(parent, IdOf(prev), ToWx(node->Text()), node->ImageIndex(),
                                   node->SelectedIndex(), new NodeData(node));
        else
            id = tree_->PrependItem(parent, ToWx(node->Text()), node->ImageIndex(),
                                    node->SelectedIndex(), new NodeData(node));
        ids_[node] = id;
    }
    void NodeDeleting(TTreeNode* node) override {
        wxTreeItemId id = IdOf(node);
        Forget(node);
        if (id.IsOk()) tree_->Delete(id);
    }
    void NodesCleared() override {
        ids_.clear();
        dropTarget_ = nullptr;
        editing_ = wxTreeItemId();
        tree_->DeleteChildren(root_);
    }
    void NodeChanged(TTreeNode* node) override {
        wxTreeItemId id = IdOf(node);
        if (!id.IsOk()) return;
        tree_->SetItemText(id, ToWx(node->Text()));
        tree_->SetItemImage(id, node->ImageIndex(), wxTreeItemIcon_Normal);
        tree_->SetItemImage(id, node->SelectedIndex(), wxTreeItemIcon_Selected);
    }
    void NodeExpanded(TTreeNode* node) override {
        wxTreeItemId id = IdOf(node);
        if (!id.IsOk()) return;
        if (node->Expanded())
            tree_->Expand(id);
        else
            tree_->Collapse(id);
    }
    void MakeVisible(TTreeNode* node) override {
        if (wxTreeItemId id = IdOf(node); id.IsOk()) tree_->EnsureVisible(id);
    }
    void SelectionChanged() override {
        if (SameSelection()) return;
        tree_->UnselectAll();
        for (int i = 0; i < view_->SelectionCount(); ++i)
            if (wxTreeItemId id = IdOf(view_->Selections(i)); id.IsOk())
                tree_->SelectItem(id, true);
        if (TTreeNode* focus = view_->Selected())
            if (wxTreeItemId id = IdOf(focus); id.IsOk()) tree_->SetFocusedItem(id);
    }
    void OptionsChanged() override {
        if (TImageList* images = view_->Images()) {
            tree_->SetImages(ToWxBundles(*images));
        } else {
            tree_->SetImages({});
            tree_->SetImageList(nullptr);
        }
        tree_->SetIndent(unsigned(std::max(0, view_->Indent())));
    }
    void UpdateBegun() override { tree_->Freeze(); }
    void UpdateEnded() override {
        if (tree_->IsFrozen()) tree_->Thaw();
    }
    void DropTargetChanged() override {
        if (wxTreeItemId id = IdOf(dropTarget_); id.IsOk()) tree_->SetItemDropHighlight(id, false);
        dropTarget_ = view_->DropTarget();
        if (wxTreeItemId id = IdOf(dropTarget_); id.IsOk()) tree_->SetItemDropHighlight(id, true);
    }
    TTreeNode* EditingNode() override {
        // The box is open from the begin event until the edit ends, accepted or not.
        return tree_->GetEditControl() ? NodeOf(editing_) : nullptr;
    }
    TTreeNode* NodeAt(int x, int y) override {
        int flags = 0;
        wxTreeItemId id = tree_->HitTest(wxPoint(x, y), flags);
        return id.IsOk() ? NodeOf(id) : nullptr;
    }

  private:
    wxTreeItemId IdOf(TTreeNode* node) const {
        auto it = ids_.find(node);
        return it == ids_.end() ? wxTreeItemId() : it->second;
    }
    TTreeNode* NodeOf(const wxTreeItemId& id) const {
        if (!id.IsOk()) return nullptr;
        auto* data = static_cast<NodeData*>(tree_->GetItemData(id));
        return data ? data->node : nullptr;
    }
    void Forget(TTreeNode* node) {
        if (auto it = ids_.find(node); it != ids_.end() && it->second == editing_)
            editing_ = wxTreeItemId();
        ids_.erase(node);
        if (node == dropTarget_) dropTarget_ = nullptr;
        for (int i = 0; i < node->Count(); ++i) Forget(node->Item(i));
    }
    std::vector<TTreeNode*> WxSelection() const {
        wxArrayTreeItemIds ids;
        tree_->GetSelections(ids);
        std::vector<TTreeNode*> nodes;
        for (const wxTreeItemId id : ids)
            if (TTreeNode* n = NodeOf(id)) nodes.push_back(n);
        return nodes;
    }
    bool SameSelection() const {
        std::vector<TTreeNode*> shown = WxSelection();
        if (int(shown.size()) != view_->SelectionCount()) return false;
        for (TTreeNode* n : shown)
            if (!n->Selected()) return false;
        return true;
    }
    void OnSelChanged(wxTreeEvent& e) {
        // The program's own selections arrive here too; they match the model already.
        if (SameSelection()) return;
        TTreeNode* node = NodeOf(e.GetItem());
        if (!node) return;
        bool extend =
            view_->MultiSelect && (wxGetKeyState(WXK_CONTROL) || wxGetKeyState(WXK_SHIFT));
        if (!extend || node->Selected() != tree_->IsSelected(e.GetItem()))
            view_->UserSelect(node, extend);
        // A click with Ctrl in a single-selection view still selects one node.
        if (!SameSelection()) SelectionChanged();
    }
    TTreeView* view_;
    wxTreeCtrl* tree_;
    wxTreeItemId root_;
    std::unordered_map<TTreeNode*, wxTreeItemId> ids_;
    TTreeNode* dropTarget_ = nullptr;  // the node highlighted as the drop target
    wxTreeItemId editing_;             // the item of the last in-place edit begun
};

}  // namespace

void RegisterWxTreeViewPeer(TWxPeerRegistry& r) {
    r.Add("TreeView", &MakeWxPeer<WxTreeViewPeer, TTreeView>);
}
