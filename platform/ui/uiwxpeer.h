// What the wx peers share: the registry that creates a peer for a model's kind, the base that
// carries the calls every window has, the surface the layer paints on, and the form and menu
// entry points the backend calls. For the backend's own sources only.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/ui/uicontrols.h"
#include "platform/ui/uiwxcommon.h"

class TCustomForm;
class TMenuItem;
class TPopupMenu;

// Creates the peer of one kind. `parent` is the window the parent control's children live in
// (null for a form); a factory returns null when it cannot show the model.
using TWxPeerFactory = std::unique_ptr<TWinPeer> (*)(TWinControl* model, wxWindow* parent);

class TWxPeerRegistry {
  public:
    void Add(const std::string& kind, TWxPeerFactory factory) { factories_[kind] = factory; }
    TWxPeerFactory Find(const std::string& kind) const {
        auto it = factories_.find(kind);
        return it == factories_.end() ? nullptr : it->second;
    }

  private:
    std::map<std::string, TWxPeerFactory> factories_;
};

// One registration per control kind, each beside its peer in uiwx_<kind>.cpp; the backend
// calls them all from one list (uiwxbackend.cpp).
void RegisterWxFormPeer(TWxPeerRegistry& r);
void RegisterWxSurfacePeer(TWxPeerRegistry& r);
void RegisterWxButtonPeer(TWxPeerRegistry& r);
void RegisterWxCheckBoxPeer(TWxPeerRegistry& r);
void RegisterWxRadioButtonPeer(TWxPeerRegistry& r);
void RegisterWxStaticTextPeer(TWxPeerRegistry& r);
void RegisterWxEditPeer(TWxPeerRegistry& r);
void RegisterWxMemoPeer(TWxPeerRegistry& r);
void RegisterWxListViewPeer(TWxPeerRegistry& r);
void RegisterWxStatusBarPeer(TWxPeerRegistry& r);
void RegisterWxToolBarPeer(TWxPeerRegistry& r);
void RegisterWxNotebookPeer(TWxPeerRegistry& r);
void RegisterWxPageControlPeer(TWxPeerRegistry& r);
void RegisterWxSplitterPeer(TWxPeerRegistry& r);
void RegisterWxTreeViewPeer(TWxPeerRegistry& r);
void RegisterWxComboBoxPeer(TWxPeerRegistry& r);
void RegisterWxUpDownPeer(TWxPeerRegistry& r);
void RegisterWxProgressBarPeer(TWxPeerRegistry& r);
void RegisterWxScrollBarPeer(TWxPeerRegistry& r);

TShiftState ShiftOf(const wxMouseState& m);

// The calls every window has, on the wx window that shows the model. `Interface` is the
// kind's typed peer interface (TWinPeer or one derived from it).
template <class Interface>
class WxWindowPeer : public Interface {
  public:
    explicit WxWindowPeer(TWinControl* model) : model_(model) {}
    ~WxWindowPeer() override {
        if (window_) window_->Destroy();
    }
    void Invalidate(const TRect&) override { window_->Refresh(); }
    void BoundsChanged() override {
        window_->SetSize(model_->Left(), model_->Top(), model_->Width(), model_->Height());
    }
    void VisibleChanged() override { window_->Show(model_->Visible()); }
    void EnabledChanged() override { window_->Enable(model_->Enabled()); }
    void TextChanged() override { window_->SetLabel(ToWx(model_->Caption())); }
    void FontChanged() override { window_->SetFont(ToWxFont(model_->Font)); }
    void ColorChanged() override { window_->SetBackgroundColour(ToWxColour(model_->Color())); }
    void SetToolTip(const std::string& text, int) override {
        auto* w = static_cast<wxWindow*>(this->NativeClient());
        if (text.empty()) {
            if (w->GetToolTip()) w->UnsetToolTip();
        } else if (!w->GetToolTip() || w->GetToolTipText() != ToWx(text)) {
            w->SetToolTip(ToWx(text));
        }
    }
    void* Native() override { return window_; }

  protected:
    // Takes the created window: shows and enables it as the model says and (for a native
    // control) lets the model decide about its context menu.
    void Attach(wxWindow* w, bool nativeContextMenu = true) {
        window_ = w;
        window_->Show(model_->Visible());
        window_->Enable(model_->Enabled());
        if (!nativeContextMenu) return;
        window_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
            // OnContextPopup may mark the menu handled, and then none is shown.
            if (!model_->OnContextPopup) {
                e.Skip();
                return;
            }
            bool handled = false;
            wxPoint p = window_->ScreenToClient(e.GetPosition());
            model_->OnContextPopup(model_, TPoint{p.x, p.y}, handled);
            if (!handled) e.Skip();
        });
    }
    static wxPoint Pos(const TControl* m) { return wxPoint(m->Left(), m->Top()); }
    static wxSize Size(const TControl* m) {
        return wxSize(std::max(1, m->Width()), std::max(1, m->Height()));
    }
    TWinControl* model_;
    wxWindow* window_ = nullptr;
};

// Makes the peer class P for a model of kind M shown inside `parent`.
template <class P, class M>
std::unique_ptr<TWinPeer> MakeWxPeer(TWinControl* model, wxWindow* parent) {
    if (!parent) return nullptr;
    return std::make_unique<P>(static_cast<M*>(model), parent);
}

// The client area of a layer-painted control: the layer paints its background and windowless
// children, and the mouse goes to the model.
class SurfaceWindow : public wxPanel {
  public:
    SurfaceWindow(wxWindow* parent, TWinControl* model, const wxPoint& pos, const wxSize& size);
    void Detach() { model_ = nullptr; }

  private:
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent& e);
    TWinControl* model_;
};

// Forms (uiwx_form.cpp).
int WxShowModal(TCustomForm* form);
void WxEndModal(TCustomForm* form, int result);
void WxBringToFront(TCustomForm* form);
// A menu item changed: the menu bars that show it follow.
void WxMenuBarsChanged(TMenuItem* item);

// Menus (uiwxmenus.cpp): native menus built from the model's items, whose commands go back
// to the items.
void FillMenu(wxMenu* menu, TMenuItem* parent);
void OnMenuCommand(wxCommandEvent& e);
// The native id a menu item was given, or 0.
int FindMenuId(TMenuItem* item);
void PopupMenuAt(TPopupMenu* menu, int x, int y);
void ForgetMenuItem(TMenuItem* item);
void ForgetAllMenuItems();
