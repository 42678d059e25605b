// What the wx peers share: the registry that creates a peer for a model's kind, the base that
// carries the calls every window has, the surface the layer paints on, and the form and menu
// entry points the backend calls. For the backend's own sources only.
//
// A control kind K comes in as: the model returns "K" from PeerKind() and declares its peer
// interface TKPeer (TWinPeer plus K's own events) beside it, telling it of the program's
// changes through PeerAs<TKPeer>(); uiwx_k.cpp holds a class derived from
// WxWindowPeer<TKPeer> that creates the wx control, calls Attach, feeds the user's input to
// the model's input methods (which do not call back), and RegisterWxKPeer; the declaration
// below, one line in RegisterWxPeers (uiwxbackend.cpp) and one in CMakeLists.txt add it.
#pragma once
#include <wx/listctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/uicontrols.h"
#include "platform/ui/uilayout.h"
#include "platform/ui/uimenus.h"
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwxcommon.h"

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

// Descriptor watches of the event loop (uiwx_handlewatch.cpp); all go when the backend stops.
bool WxWatchHandle(int fd, std::function<void()> onReadable);
void WxUnwatchHandle(int fd);
void WxUnwatchAllHandles();

TShiftState ShiftOf(const wxMouseState& m);

// The calls every window has, on the wx window that shows the model. `Interface` is the
// kind's typed peer interface (TWinPeer or one derived from it).
template <class Interface>
class WxWindowPeer : public Interface {
  public:
    explicit WxWindowPeer(TWinControl* model) : model_(model) {}
    ~WxWindowPeer() override {
        tip_.reset();
        if (window_) window_->Destroy();
    }
    void Invalidate(const TRect&) override { window_->Refresh(); }
    void BoundsChanged() override {
        window_->SetSize(model_->Left(), model_->Top(), Width(), Height());
    }
    void VisibleChanged() override { window_->Show(model_->Visible()); }
    void EnabledChanged() override { window_->Enable(model_->Enabled()); }
    void TextChanged() override { window_->SetLabel(ToWx(model_->Caption())); }
    void FontChanged() override { window_->SetFont(ToWxFont(model_->Font)); }
    void ColorChanged() override { window_->SetBackgroundColour(ToWxColour(model_->Color())); }
    void SetToolTip(const std::string& text, const TRect& area) override {
        if (!tip_) {
            if (text.empty()) return;
            tip_ = std::make_unique<WxItemToolTip>(static_cast<wxWindow*>(this->NativeClient()));
        }
        tip_->Set(ToWx(text), wxRect(area.Left, area.Top, area.Width(), area.Height()));
    }
    // Tab moves the focus through the children's windows in the model's tab order; children
    // made now (a page first shown) get room for their texts.
    void ChildrenChanged() override {
        FitToText(model_);
        wxWindow* previous = nullptr;
        for (TWinControl* child : model_->TabList()) {
            if (!child->Peer()) continue;
            auto* w = static_cast<wxWindow*>(child->Peer()->Native());
            if (previous) w->MoveAfterInTabOrder(previous);
            previous = w;
        }
    }
    void SetFocus() override { static_cast<wxWindow*>(this->NativeClient())->SetFocus(); }
    bool Focused() override {
        wxWindow* focus = wxWindow::FindFocus();
        return focus &&
               (focus == window_ || focus == this->NativeClient() || window_->IsDescendant(focus));
    }
    void* Native() override { return window_; }
    TSize NaturalSize() override {
        if (!(traits_ & kNaturalHeight)) return TSize{};
        wxSize best = window_->GetBestSize();
        return TSize{(traits_ & kNaturalWidth) ? best.x : 0, best.y};
    }

  protected:
    // How a peer's window takes part in the layer's rules.
    enum Traits : unsigned {
        // The model decides about the window's context menu (a native control).
        kContextMenu = 1,
        // The layout rule for native one-line controls, whose fonts and frames on GTK are
        // taller than the forms assume: the window keeps the model's position and width and
        // takes at least its natural height (controls placed by Align take what it gives).
        kNaturalHeight = 2,
        // A control that shows a text of its own is never drawn narrower than the text (GTK
        // cannot draw it smaller); the forms' layout rule makes room for it beside it.
        kNaturalWidth = 4,
    };
    // Takes the created window: sizes, shows and enables it as the model says.
    void Attach(wxWindow* w, unsigned traits = kContextMenu) {
        window_ = w;
        traits_ = traits;
        if (traits & (kNaturalHeight | kNaturalWidth)) BoundsChanged();
        window_->Show(model_->Visible());
        window_->Enable(model_->Enabled());
        if (!(traits & kContextMenu)) return;
        window_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
            // OnContextPopup may mark the menu handled, and then none is shown; otherwise the
            // control's own popup menu opens where the click was (from the keyboard, at the
            // focused row or the window's corner). Without either, the native menu, if any.
            TPopupMenu* menu = model_->PopupMenu;
            if (!model_->OnContextPopup && !(menu && menu->AutoPopup)) {
                e.Skip();
                return;
            }
            wxPoint screen = e.GetPosition();
            if (screen == wxDefaultPosition) screen = window_->ClientToScreen(KeyboardMenuPoint());
            wxPoint p = window_->ScreenToClient(screen);
            bool handled = false;
            if (model_->OnContextPopup) model_->OnContextPopup(model_, TPoint{p.x, p.y}, handled);
            if (handled) return;
            if (menu && menu->AutoPopup)
                menu->Popup(screen.x, screen.y);
            else
                e.Skip();
        });
    }
    // Where a menu asked for from the keyboard opens, in client coordinates: below the
    // focused row of a list, else near the window's corner.
    wxPoint KeyboardMenuPoint() const {
        if (auto* list = dynamic_cast<wxListCtrl*>(window_)) {
            long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
            if (row < 0) row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            wxRect r;
            if (row >= 0 && list->GetItemRect(row, r)) return wxPoint(r.x + 16, r.GetBottom());
        }
        return wxPoint(8, 8);
    }
    // The window's width: the model's, or the natural one when the rule applies and that is
    // wider (controls placed by Align take what it gives).
    int Width() const {
        int w = model_->Width();
        if ((traits_ & kNaturalWidth) && model_->Align == alNone)
            w = std::max(w, window_->GetBestSize().x);
        return w;
    }
    // The window's height: the model's, or the natural one when the rule applies and that is
    // taller.
    int Height() const {
        int h = model_->Height();
        if ((traits_ & kNaturalHeight) && model_->Align == alNone)
            h = std::max(h, window_->GetBestSize().y);
        return h;
    }
    static wxPoint Pos(const TControl* m) { return wxPoint(m->Left(), m->Top()); }
    static wxSize Size(const TControl* m) {
        return wxSize(std::max(1, m->Width()), std::max(1, m->Height()));
    }
    TWinControl* model_;
    wxWindow* window_ = nullptr;
    unsigned traits_ = 0;
    // The hint of the windowless child under the pointer, once there was one.
    std::unique_ptr<WxItemToolTip> tip_;
};

// A check box or radio button (`Box` the wx control, `Model` the model): the user's toggle
// goes to the model, the program's to the control.
template <class Model, class Box>
class WxCheckablePeer : public WxWindowPeer<TCheckablePeer> {
  public:
    WxCheckablePeer(Model* model, wxWindow* parent, const wxEventTypeTag<wxCommandEvent>& event)
        : WxWindowPeer(model), button_(model) {
        box_ = new Box(parent, wxID_ANY, ToWx(model->Caption()), Pos(model), Size(model));
        box_->SetValue(model->Checked());
        box_->Bind(event, [this](wxCommandEvent&) { button_->SetCheckedByUser(box_->GetValue()); });
        Attach(box_, kContextMenu | kNaturalHeight | kNaturalWidth);
    }
    void CheckedChanged() override { box_->SetValue(button_->Checked()); }

  private:
    Model* button_;
    Box* box_;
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
    TWinControl* Model() const { return model_; }

  private:
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent& e);
    TWinControl* model_;
    bool handCursor_ = false;  // the hand is shown over a link
};

// Drags (uiwx_drag.cpp): the pointer is followed from the source's window until the drag ends.
void WxDragStarted(TControl* source, int threshold);
void WxDragEnded();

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
// Runs `f` from the event loop once no menu handler is running (when none is, as soon as the
// event being handled is done, before the next one): what rebuilds or destroys native menus
// waits for it.
void WxAfterMenuCommand(std::function<void()> f);
// The item's caption with its shortcut, as a native label.
wxString MenuLabel(TMenuItem* item);
// The native id a menu item was given, or 0.
int FindMenuId(TMenuItem* item);
// Whether GTK draws the image a native menu item was given.
bool MenuImageShown(wxMenuItem* item);
void PopupMenuAt(TPopupMenu* menu, int x, int y);
void ForgetMenuItem(TMenuItem* item);
void ForgetAllMenuItems();
