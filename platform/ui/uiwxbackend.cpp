// The wx backend: one wx window per windowed control, mirroring the model and feeding the
// user's input back. Forms are frames (dialogs while shown modally) whose client area is a
// surface the layer paints (background and windowless controls); native controls are wx
// controls on that surface.
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/wx.h>

#include <map>
#include <set>

#include "platform/ui/uimenus.h"
#include "platform/ui/uistdctrls.h"
#include "platform/ui/uiwx.h"
#include "platform/ui/uiwxcommon.h"

namespace {

// Builds the layer's shift state from modifier keys and held buttons. Mouse events pass straight
// in, since wxMouseEvent is a wxMouseState.
TShiftState ShiftOf(const wxMouseState& m) {
    TShiftState s = 0;
    if (m.ShiftDown()) s |= ssShift;
    if (m.ControlDown()) s |= ssCtrl;
    if (m.AltDown()) s |= ssAlt;
    if (m.LeftIsDown()) s |= ssLeft;
    if (m.RightIsDown()) s |= ssRight;
    if (m.MiddleIsDown()) s |= ssMiddle;
    return s;
}

// ---- menus ----

std::map<int, TMenuItem*> gMenuIds;
// Maps ids to items and items to ids. MenuIdOf and MenuItemDestroyed keep the two maps in step,
// and StopWxBackend clears both.
std::map<TMenuItem*, int> gMenuItemIds;
// Ids start above wxID_HIGHEST, so they never clash with wx's own ids. They only grow and are
// never reused.
int gNextMenuId = wxID_HIGHEST + 1000;

// Gives an item the same id on every call, so a rebuilt bar keeps its ids and MenuChanged can find
// items by them.
int MenuIdOf(TMenuItem* item) {
    auto it = gMenuItemIds.find(item);
    if (it != gMenuItemIds.end()) return it->second;
    int id = gNextMenuId++;
    gMenuIds[id] = item;
    gMenuItemIds[item] = id;
    return id;
}

// Recurses through the model's tree. A hidden item is skipped together with its whole submenu, an
// item with children becomes a submenu, and a leaf becomes a command.
void FillMenu(wxMenu* menu, TMenuItem* parent) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible()) continue;
        if (item->IsLine()) {
            menu->AppendSeparator();
            continue;
        }
        // The id is taken before the submenu check, so submenu parents are also in the maps.
        // MenuChanged relies on this and rebuilds the bar for them.
        int id = MenuIdOf(item);
        if (item->Count() > 0) {
            auto* sub = new wxMenu;
            FillMenu(sub, item);
            menu->AppendSubMenu(sub, ToWx(item->Caption()))->Enable(item->Enabled());
            continue;
        }
        // An item that gets its check mark later makes the menu be built again.
        wxItemKind kind = (item->RadioItem || item->Checked()) ? wxITEM_CHECK : wxITEM_NORMAL;
        wxMenuItem* w = menu->Append(id, ToWx(item->Caption()), wxString(), kind);
        if (w->IsCheckable()) w->Check(item->Checked());
        w->Enable(item->Enabled());
    }
}

// Ids not made by MenuIdOf are ignored. Click may run a handler that destroys the item, which
// removes it from the maps, so the id is looked up again before the item is touched.
void OnMenuCommand(wxCommandEvent& e) {
    auto it = gMenuIds.find(e.GetId());
    if (it == gMenuIds.end()) return;
    it->second->Click();
    // The model decides the check mark (the native item toggled itself); the handler may
    // also have freed the item.
    it = gMenuIds.find(e.GetId());
    if (it == gMenuIds.end()) return;
    // Only a menu source gets its check mark reset from the model's Checked.
    if (auto* menu = wxDynamicCast(e.GetEventObject(), wxMenu))
        if (wxMenuItem* mi = menu->FindItem(e.GetId()); mi && mi->IsCheckable())
            mi->Check(it->second->Checked());
}

// ---- windows ----

class WxPeer;

// The client area of a layer-painted control.
class SurfaceWindow : public wxPanel {
  public:
    // Paint-only background with full repaint on resize: OnPaint covers the whole client area
    // itself.
    SurfaceWindow(wxWindow* parent, TWinControl* model, const wxPoint& pos, const wxSize& size)
        : wxPanel(parent, wxID_ANY, pos, size, wxFULL_REPAINT_ON_RESIZE | wxTAB_TRAVERSAL),
          model_(model) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &SurfaceWindow::OnPaint, this);
        for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN,
                          wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                          wxEVT_MIDDLE_DCLICK, wxEVT_MOTION})
            Bind(type, &SurfaceWindow::OnMouse, this);
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
            if (model_) model_->MouseExit();
            e.Skip();
        });
        // wx requires a handler for lost capture on windows that capture the mouse; nothing else
        // needs doing here.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    }
    // Cuts the link to the model so events that arrive during teardown do nothing; the peer
    // destroys the window.
    void Detach() { model_ = nullptr; }

  private:
    // The paint DC is made before any early return, since wx expects one in every paint handler.
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        if (!model_) return;
        wxSize sz = GetClientSize();
        if (sz.x <= 0 || sz.y <= 0) return;
        // Renders the whole client area through the model into a bitmap at origin 0,0, then draws
        // it in one step.
        TBitmap surface(sz.x, sz.y);
        model_->PaintTo(surface, TPoint{0, 0});
        dc.DrawBitmap(wxBitmap(ToWxImage(surface)), 0, 0);
    }
    void OnMouse(wxMouseEvent& e) {
        e.Skip();
        if (!model_) return;
        // Events are translated to Win32-style message codes; motion stays WM_MOUSEMOVE.
        uint32_t msg = WM_MOUSEMOVE;
        auto t = e.GetEventType();
        if (t == wxEVT_LEFT_DOWN)
            msg = WM_LBUTTONDOWN;
        else if (t == wxEVT_LEFT_UP)
            msg = WM_LBUTTONUP;
        else if (t == wxEVT_LEFT_DCLICK)
            msg = WM_LBUTTONDBLCLK;
        else if (t == wxEVT_RIGHT_DOWN)
            msg = WM_RBUTTONDOWN;
        else if (t == wxEVT_RIGHT_UP)
            msg = WM_RBUTTONUP;
        else if (t == wxEVT_RIGHT_DCLICK)
            msg = WM_RBUTTONDBLCLK;
        else if (t == wxEVT_MIDDLE_DOWN)
            msg = WM_MBUTTONDOWN;
        else if (t == wxEVT_MIDDLE_UP)
            msg = WM_MBUTTONUP;
        else if (t == wxEVT_MIDDLE_DCLICK)
            msg = WM_MBUTTONDBLCLK;
        // The mouse is captured on a press, so a drag outside the window keeps reporting. It is
        // released only once no button is still held.
        bool down = e.ButtonDown() || e.ButtonDClick();
        if (down && !HasCapture()) CaptureMouse();
        TWinControl* model = model_;
        model->MouseInput(msg, ShiftOf(e), e.GetX(), e.GetY());
        if (e.ButtonUp() && HasCapture() && !e.LeftIsDown() && !e.RightIsDown() &&
            !e.MiddleIsDown())
            ReleaseMouse();
    }
    TWinControl* model_;
};

// A form's top-level window: a frame, or a dialog while the form is modal.
template <class Base>
class TopWindow : public Base {
  public:
    // Closing is vetoed and handed to form->Close(), so the model decides. After Detach the
    // default close goes ahead.
    template <class... Args>
    TopWindow(TCustomForm* form, Args&&... args) : Base(std::forward<Args>(args)...), form_(form) {
        this->Bind(wxEVT_CLOSE_WINDOW, &TopWindow::OnClose, this);
        this->Bind(wxEVT_SIZE, &TopWindow::OnSize, this);
        this->Bind(wxEVT_MENU, [](wxCommandEvent& e) { OnMenuCommand(e); });
        this->Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& e) {
            e.Skip();
            if (!form_ || syncing) return;
            // Minimizing the main form's window minimizes the whole application, unless the
            // backend itself is iconizing (syncing).
            if (e.IsIconized() && Application()->MainForm == form_ && !Application()->Minimized())
                Application()->Minimize();
        });
    }
    void Detach() { form_ = nullptr; }
    // Set while the backend or OnSize pushes a size or state, so the echoed wx events do not write
    // back into the model.
    bool syncing = false;
    SurfaceWindow* surface = nullptr;

  private:
    void OnClose(wxCloseEvent& e) {
        if (!form_) {
            e.Skip();
            return;
        }
        e.Veto();
        form_->Close();
    }
    // The surface always follows the client size. Then the model gets the new size with Left and
    // Top kept: dragging to 640x480 over a 600x400 model calls SetBounds(Left, Top, 640, 480), and
    // syncing stops pcBounds from resizing the window back.
    void OnSize(wxSizeEvent& e) {
        e.Skip();
        if (surface) surface->SetSize(this->GetClientSize());
        if (!form_ || syncing) return;
        wxSize c = this->GetClientSize();
        if (c.x != form_->Width() || c.y != form_->Height()) {
            syncing = true;
            form_->SetBounds(form_->Left(), form_->Top(), c.x, c.y);
            syncing = false;
        }
    }
    TCustomForm* form_;
};
using FormFrame = TopWindow<wxFrame>;
using FormDialog = TopWindow<wxDialog>;

class WxPeer;
// Every existing peer. The deferred menu rebuild checks that its peer still exists, and
// MenuChanged walks this set to find forms.
std::set<WxPeer*> gLivePeers;

// One wx window per windowed control. Create picks the wx class by the model's type, Changed
// mirrors model edits onto it, and bound wx events feed user input back to the model.
class WxPeer : public TWinPeer {
  public:
    WxPeer(TWinControl* model) : model_(model) { gLivePeers.insert(this); }
    // Top windows and the surface are detached first, so events during destruction no longer reach
    // the model. A form's surface is a child of top_ and goes with it; other controls destroy
    // window_ directly.
    ~WxPeer() override {
        gLivePeers.erase(this);
        if (frame_) {
            frame_->Detach();
            frame_->surface = nullptr;
        }
        if (dialog_) {
            dialog_->Detach();
            dialog_->surface = nullptr;
        }
        if (surface_) surface_->Detach();
        if (top_) {
            top_->Hide();
            top_->Destroy();
        } else if (window_) {
            window_->Destroy();
        }
    }
    // Forms get a top window plus a surface, and return early; any other control gets a child of
    // its parent's client window, and the first matching type in the cast chain wins.
    void Create() {
        TWinControl* m = model_;
        auto* form = dynamic_cast<TCustomForm*>(m);
        if (form) {
            wxWindow* owner = nullptr;
            if (Application()->MainForm && Application()->MainForm != form &&
                Application()->MainForm->Peer())
                owner = static_cast<wxWindow*>(Application()->MainForm->Peer()->Native());
            // Without bsSizeable the window has a caption, system menu and close box, but no
            // resize border or maximize box.
            long style = form->BorderStyle == bsSizeable
                             ? wxDEFAULT_FRAME_STYLE
                             : (wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
            if (form->StayOnTop) style |= wxSTAY_ON_TOP;
            // Modal() is read only here, so a frame cannot turn into a dialog later; ShowModal
            // recreates the peer for that.
            if (form->Modal()) {
                // A dialog is owned by the main form's native window when there is one; frames
                // have no parent.
                dialog_ = new FormDialog(form, owner, wxID_ANY, ToWx(form->Caption()),
                                         wxDefaultPosition, wxDefaultSize, style);
                top_ = dialog_;
            } else {
                frame_ = new FormFrame(form, nullptr, wxID_ANY, ToWx(form->Caption()),
                                       wxDefaultPosition, wxDefaultSize, style);
                top_ = frame_;
                // Only frames get a menu bar; a modal form shows no main menu.
                if (form->Menu) {
                    frame_->SetMenuBar(new wxMenuBar);
                    RebuildMenuBar();
                }
            }
            top_->SetClientSize(form->Width(), form->Height());
            // When Left and Top are both 0, wx chooses the position.
            if (form->Left() || form->Top()) top_->Move(form->Left(), form->Top());
            surface_ =
                new SurfaceWindow(top_, m, wxPoint(0, 0), wxSize(form->Width(), form->Height()));
            if (frame_) frame_->surface = surface_;
            if (dialog_) dialog_->surface = surface_;
            window_ = surface_;
            // The form's icon wins, then the application's; with neither, no icon is set.
            if (!form->Icon.Empty() || !Application()->Icon.Empty()) {
                const TIcon& icon = form->Icon.Empty() ? Application()->Icon : form->Icon;
                top_->SetIcon(ToWxIcon(icon));
            }
            return;
        }
        wxWindow* parent = ParentWindow();
        // If the parent has no peer yet, nothing is created, and CreatePeer then returns null
        // because Native() is null.
        if (!parent) return;
        wxPoint pos(m->Left(), m->Top());
        // Each dimension is at least 1.
        wxSize size(std::max(1, m->Width()), std::max(1, m->Height()));
        if (auto* b = dynamic_cast<TButton*>(m)) {
            auto* w = new wxButton(parent, wxID_ANY, ToWx(b->Caption()), pos, size);
            w->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
                if (model_) model_->Click();
            });
            if (b->Default) w->SetDefault();  // Enter presses it
            window_ = w;
        } else if (auto* c = dynamic_cast<TCheckBox*>(m)) {
            auto* w = new wxCheckBox(parent, wxID_ANY, ToWx(c->Caption()), pos, size);
            w->SetValue(c->Checked());
            // model_ is typed TWinControl, so each toggle re-checks its type before passing the
            // value on.
            w->Bind(wxEVT_CHECKBOX, [this, w](wxCommandEvent&) {
                if (auto* cb = dynamic_cast<TCheckBox*>(model_)) cb->SetChecked(w->GetValue());
            });
            window_ = w;
        } else if (auto* r = dynamic_cast<TRadioButton*>(m)) {
            auto* w = new wxRadioButton(parent, wxID_ANY, ToWx(r->Caption()), pos, size);
            w->SetValue(r->Checked());
            w->Bind(wxEVT_RADIOBUTTON, [this, w](wxCommandEvent&) {
                if (auto* rb = dynamic_cast<TRadioButton*>(model_)) rb->SetChecked(w->GetValue());
            });
            window_ = w;
        } else if (auto* memo = dynamic_cast<TMemo*>(m)) {
            long style = wxTE_MULTILINE | wxTE_DONTWRAP;
            if (memo->ReadOnly) style |= wxTE_READONLY;
            auto* w = new wxTextCtrl(parent, wxID_ANY, ToWx(memo->Lines.Text()), pos, size, style);
            window_ = w;
        } else if (auto* e = dynamic_cast<TEdit*>(m)) {
            auto* w = new wxTextCtrl(parent, wxID_ANY, ToWx(e->Caption()), pos, size,
                                     e->ReadOnly ? wxTE_READONLY : 0);
            // syncing_ marks a change that started from typing. pcText then skips ChangeValue, so
            // the text and caret are not reset under the user.
            w->Bind(wxEVT_TEXT, [this, w](wxCommandEvent&) {
                if (model_ && !syncing_) {
                    syncing_ = true;
                    model_->SetCaption(FromWx(w->GetValue()));
                    syncing_ = false;
                }
            });
            window_ = w;
        } else if (auto* st = dynamic_cast<TStaticText*>(m)) {
            window_ = new wxStaticText(parent, wxID_ANY, ToWx(st->Caption()), pos, size);
        } else if (dynamic_cast<TListView*>(m)) {
            auto* w = new wxListCtrl(parent, wxID_ANY, pos, size, wxLC_REPORT);
            window_ = w;
            // SyncItems casts window_, so it must run after window_ is set.
            SyncItems();
        } else if (dynamic_cast<TStatusBar*>(m)) {
            window_ = new wxStatusBar(parent, wxID_ANY, wxSTB_DEFAULT_STYLE & ~wxSTB_SIZEGRIP);
            window_->SetSize(m->Left(), m->Top(), m->Width(), m->Height());
            SyncItems();
        } else {
            // Every other windowed control is painted by the layer on a surface.
            surface_ = new SurfaceWindow(parent, m, pos, size);
            window_ = surface_;
        }
        window_->Show(m->Visible());
        window_->Enable(m->Enabled());
        if (!surface_) {
            // The model decides about a native control's context menu (OnContextPopup may
            // mark it handled, and then none is shown).
            window_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
                if (!model_ || !model_->OnContextPopup) {
                    e.Skip();
                    return;
                }
                bool handled = false;
                wxPoint p = window_->ScreenToClient(e.GetPosition());
                model_->OnContextPopup(model_, TPoint{p.x, p.y}, handled);
                if (!handled) e.Skip();
            });
        }
    }

    // A surface repaints only the given rectangle, without erasing; a native control repaints
    // whole.
    void Invalidate(const TRect& r) override {
        if (surface_)
            surface_->RefreshRect(wxRect(r.Left, r.Top, r.Width(), r.Height()), false);
        else if (window_)
            window_->Refresh();
    }

    // Does nothing until Create has made a window.
    void Changed(TPeerChange what) override {
        TWinControl* m = model_;
        if (!window_) return;
        switch (what) {
            case pcBounds:
                if (top_) {
                    // A resize that OnSize started is not pushed back. While this one is pushed,
                    // syncing stops OnSize from writing the model again.
                    if ((frame_ && frame_->syncing) || (dialog_ && dialog_->syncing)) return;
                    if (frame_) frame_->syncing = true;
                    if (dialog_) dialog_->syncing = true;
                    top_->SetClientSize(m->Width(), m->Height());
                    if (frame_) frame_->syncing = false;
                    if (dialog_) dialog_->syncing = false;
                } else {
                    window_->SetSize(m->Left(), m->Top(), m->Width(), m->Height());
                }
                break;
            case pcVisible:
                if (top_) {
                    // A modal form is shown by its modal loop, not through Visible.
                    if (!(dialog_ && dialog_->IsModal())) top_->Show(m->Visible());
                } else {
                    window_->Show(m->Visible());
                }
                break;
            case pcEnabled:
                window_->Enable(m->Enabled());
                break;
            case pcText:
                // Forms show the caption as their title, text controls get it through ChangeValue
                // (which sends no text event), and other controls as their label.
                if (top_)
                    top_->SetTitle(ToWx(m->Caption()));
                else if (auto* t = dynamic_cast<wxTextCtrl*>(window_)) {
                    if (!syncing_) t->ChangeValue(ToWx(m->Caption()));
                } else {
                    window_->SetLabel(ToWx(m->Caption()));
                }
                break;
            case pcFont:
                window_->SetFont(ToWxFont(m->Font));
                break;
            case pcColor:
                // Surfaces paint their own background, so the colour is applied only to native
                // controls.
                if (!surface_) window_->SetBackgroundColour(ToWxColour(m->Color()));
                break;
            case pcState:
                if (auto* c = dynamic_cast<TCheckBox*>(m))
                    static_cast<wxCheckBox*>(window_)->SetValue(c->Checked());
                if (auto* r = dynamic_cast<TRadioButton*>(m))
                    static_cast<wxRadioButton*>(window_)->SetValue(r->Checked());
                // syncing keeps the iconize handler from treating this change as the user
                // minimizing the main form.
                if (auto* f = dynamic_cast<TCustomForm*>(m); f && frame_) {
                    frame_->syncing = true;
                    long style = frame_->GetWindowStyleFlag();
                    frame_->SetWindowStyleFlag(f->StayOnTop ? (style | wxSTAY_ON_TOP)
                                                            : (style & ~wxSTAY_ON_TOP));
                    if (f->WindowState == wsMinimized && !frame_->IsIconized())
                        frame_->Iconize(true);
                    else if (f->WindowState == wsNormal && frame_->IsIconized())
                        frame_->Iconize(false);
                    frame_->syncing = false;
                }
                break;
            case pcItems:
                SyncItems();
                break;
            case pcAppend:
                // Each notification appends only the model's last line plus a newline, not the
                // whole text.
                if (auto* memo = dynamic_cast<TMemo*>(m); memo && memo->Lines.Count() > 0) {
                    auto* t = static_cast<wxTextCtrl*>(window_);
                    t->AppendText(ToWx(memo->Lines.Strings(memo->Lines.Count() - 1) + "\n"));
                }
                break;
        }
    }

    // An unchanged text leaves the tip alone; an empty text removes it.
    void SetToolTip(const std::string& text, int) override {
        if (!window_) return;
        if (text.empty()) {
            if (window_->GetToolTip()) window_->UnsetToolTip();
        } else if (!window_->GetToolTip() || window_->GetToolTipText() != ToWx(text)) {
            window_->SetToolTip(ToWx(text));
        }
    }

    // The top window for forms, else window_; it serves as owner for dialogs and lets CreatePeer
    // detect failure.
    void* Native() override { return top_ ? static_cast<wxWindow*>(top_) : window_; }
    std::string SelectedText() override {
        if (auto* t = dynamic_cast<wxTextCtrl*>(window_)) return FromWx(t->GetStringSelection());
        return std::string();
    }
    // Where child controls are placed: the surface for forms and painted controls.
    wxWindow* ClientWindow() const { return surface_ ? surface_ : window_; }
    TWinControl* Model() const { return model_; }
    // Fills the frame's menu bar anew from the form's main menu.
    void RebuildMenuBar() {
        // The flag is cleared first, so a later change can schedule another rebuild. Hidden
        // top-level items get no menu.
        rebuildPending_ = false;
        auto* form = dynamic_cast<TCustomForm*>(model_);
        wxMenuBar* bar = frame_ ? frame_->GetMenuBar() : nullptr;
        if (!form || !form->Menu || !bar) return;
        while (bar->GetMenuCount() > 0) delete bar->Remove(0);
        TMenuItem* root = form->Menu->Items();
        for (int i = 0; i < root->Count(); ++i) {
            if (!root->Items(i)->Visible()) continue;
            auto* sub = new wxMenu;
            FillMenu(sub, root->Items(i));
            bar->Append(sub, ToWx(root->Items(i)->Caption()));
        }
    }
    // Rebuilds the menu bar once the current event is handled (a menu handler may be running).
    void ScheduleMenuRebuild() {
        // At most one rebuild is queued. The raw pointer is checked against gLivePeers because the
        // peer may be gone before the call runs.
        if (rebuildPending_ || !wxTheApp) return;
        rebuildPending_ = true;
        WxPeer* self = this;
        wxTheApp->CallAfter([self] {
            if (gLivePeers.count(self)) self->RebuildMenuBar();
        });
    }
    wxMenuBar* MenuBar() const { return frame_ ? frame_->GetMenuBar() : nullptr; }
    wxDialog* Dialog() const { return dialog_; }
    wxTopLevelWindow* Top() const { return top_; }

  private:
    // Null when the model has no parent or its parent has no peer yet.
    wxWindow* ParentWindow() const {
        TWinControl* p = model_->Parent();
        if (!p || !p->Peer()) return nullptr;
        return static_cast<WxPeer*>(p->Peer())->ClientWindow();
    }
    // A memo gets its full text and scrolls to the end; list views rebuild their columns; status
    // bars get their fields and texts set.
    void SyncItems() {
        if (auto* memo = dynamic_cast<TMemo*>(model_)) {
            auto* t = static_cast<wxTextCtrl*>(window_);
            t->ChangeValue(ToWx(memo->Lines.Text()));
            t->ShowPosition(t->GetLastPosition());
        } else if (auto* lv = dynamic_cast<TListView*>(model_)) {
            auto* l = static_cast<wxListCtrl*>(window_);
            l->DeleteAllColumns();
            for (size_t i = 0; i < lv->Columns.size(); ++i)
                l->InsertColumn(long(i), ToWx(lv->Columns[i].Caption), wxLIST_FORMAT_LEFT,
                                lv->Columns[i].Width);
        } else if (auto* sb = dynamic_cast<TStatusBar*>(model_)) {
            auto* s = static_cast<wxStatusBar*>(window_);
            int n = std::max<int>(1, int(sb->Panels.size()));
            std::vector<int> widths(size_t(n), -1);
            for (size_t i = 0; i < sb->Panels.size(); ++i) widths[i] = sb->Panels[i].Width;
            if (s->GetFieldsCount() != n) s->SetFieldsCount(n, widths.data());
            for (size_t i = 0; i < sb->Panels.size(); ++i)
                s->SetStatusText(ToWx(sb->Panels[i].Text), int(i));
        }
    }
    TWinControl* model_;
    wxWindow* window_ = nullptr;
    SurfaceWindow* surface_ = nullptr;
    wxTopLevelWindow* top_ = nullptr;
    FormFrame* frame_ = nullptr;
    FormDialog* dialog_ = nullptr;
    bool syncing_ = false;
    bool rebuildPending_ = false;
};

// A wx timer driven by a TTimer model; each Update restarts or stops it.
class WxTimer : public TTimerPeer, public wxTimer {
  public:
    explicit WxTimer(TTimer* model) : model_(model) {}
    ~WxTimer() override { Stop(); }
    void Update() override {
        // Runs while enabled; a tick without a handler does nothing (the handler may be
        // assigned after the timer started).
        if (model_->Enabled() && model_->Interval() > 0)
            Start(model_->Interval());
        else
            Stop();
    }
    // Each tick goes to the model's Timer.
    void Notify() override { model_->Timer(); }

  private:
    TTimer* model_;
};

class WxBackend : public TUiBackend {
  public:
    // A control whose window could not be created gets no peer.
    std::unique_ptr<TWinPeer> CreatePeer(TWinControl* control) override {
        auto peer = std::make_unique<WxPeer>(control);
        peer->Create();
        if (!peer->Native()) return nullptr;
        return peer;
    }
    std::unique_ptr<TTimerPeer> CreateTimerPeer(TTimer* timer) override {
        return std::make_unique<WxTimer>(timer);
    }
    // A peer that is a frame, made while the form was not modal, is destroyed and rebuilt, so
    // Create builds a dialog. wxID_CANCEL becomes mrCancel and other codes pass through, so
    // EndModal(form, mrOk) returns mrOk.
    int ShowModal(TCustomForm* form) override {
        auto* peer = static_cast<WxPeer*>(form->Peer());
        if (peer && !peer->Dialog()) {
            form->DestroyHandle();
            peer = nullptr;
        }
        if (!peer) {
            form->HandleNeeded();
            peer = static_cast<WxPeer*>(form->Peer());
        }
        if (!peer || !peer->Dialog()) return mrCancel;
        int r = peer->Dialog()->ShowModal();
        return r == wxID_CANCEL ? mrCancel : r;
    }
    void EndModal(TCustomForm* form, int result) override {
        auto* peer = static_cast<WxPeer*>(form->Peer());
        // Does nothing unless the form's dialog is currently running modally.
        if (peer && peer->Dialog() && peer->Dialog()->IsModal()) peer->Dialog()->EndModal(result);
    }
    void Run() override {
        if (wxTheApp) wxTheApp->OnRun();
    }
    void Terminate() override {
        if (wxTheApp) wxTheApp->ExitMainLoop();
    }
    void ProcessMessages() override {
        if (wxTheApp) wxTheApp->Yield(true);
    }
    TPoint CursorPos() override {
        wxPoint p = wxGetMousePosition();
        return TPoint{p.x, p.y};
    }
    // The popup is hosted on the main form's client window at screen point x, y; PopupMenu returns
    // only when the menu closes, so a local menu is enough.
    void Popup(TPopupMenu* menu, int x, int y) override {
        TCustomForm* host = Application()->MainForm;
        if (!host || !host->Peer()) return;
        auto* peer = static_cast<WxPeer*>(host->Peer());
        wxWindow* w = peer->ClientWindow();
        wxMenu popup;
        FillMenu(&popup, menu->Items());
        popup.Bind(wxEVT_MENU, [](wxCommandEvent& e) { OnMenuCommand(e); });
        w->PopupMenu(&popup, w->ScreenToClient(wxPoint(x, y)));
    }
    void BringToFront(TCustomForm* form) override {
        if (auto* peer = static_cast<WxPeer*>(form ? form->Peer() : nullptr); peer && peer->Top()) {
            peer->Top()->Raise();
            peer->Top()->SetFocus();
        }
    }
    // Finds the changed item's root and updates every frame whose main menu has that root. A
    // top-level item (ParentItem() == root) is a menu title on the bar, so renaming "File"
    // rebuilds the bar, while a leaf under it changes in place.
    void MenuChanged(TMenuItem* item) override {
        TMenuItem* root = item;
        while (root->ParentItem()) root = root->ParentItem();
        for (WxPeer* peer : gLivePeers) {
            auto* form = dynamic_cast<TCustomForm*>(peer->Model());
            wxMenuBar* bar = peer->MenuBar();
            if (!form || !form->Menu || form->Menu->Items() != root || !bar) continue;
            auto it = gMenuItemIds.find(item);
            wxMenuItem* mi = it == gMenuItemIds.end() ? nullptr : bar->FindItem(it->second);
            // Captions, check marks and enabled states change in place; anything else (an
            // item added or removed, a first check mark) builds the bar again.
            if (!mi || item->Count() > 0 || (item->Checked() && !mi->IsCheckable()) ||
                !item->Visible() || item->ParentItem() == root) {
                peer->ScheduleMenuRebuild();
                continue;
            }
            mi->SetItemLabel(ToWx(item->Caption()));
            if (mi->IsCheckable()) mi->Check(item->Checked());
            mi->Enable(item->Enabled());
        }
    }
    // Drops the item from both maps, so its stale id resolves to nothing in OnMenuCommand and
    // MenuChanged.
    void MenuItemDestroyed(TMenuItem* item) override {
        auto it = gMenuItemIds.find(item);
        if (it == gMenuItemIds.end()) return;
        gMenuIds.erase(it->second);
        gMenuItemIds.erase(it);
    }
};

// Startup creates no window; forms get theirs when their peers are created.
class QWxApp : public wxApp {
  public:
    bool OnInit() override { return true; }
};

WxBackend* gBackend = nullptr;

}  // namespace

// A second call returns true at once. The app instance is set before wxEntryStart, a failed start
// cleans wx up, and the services are installed only after the backend is set.
bool StartWxBackend(int argc, char** argv) {
    if (gBackend) return true;
    wxApp::SetInstance(new QWxApp);
    if (!wxEntryStart(argc, argv)) {
        wxEntryCleanup();
        return false;
    }
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    gBackend = new WxBackend;
    SetUiBackend(gBackend);
    InstallWxServices();
    return true;
}

// Undoes the start in reverse order and empties the menu maps; gNextMenuId keeps counting.
void StopWxBackend() {
    if (!gBackend) return;
    RemoveWxServices();
    SetUiBackend(nullptr);
    delete gBackend;
    gBackend = nullptr;
    gMenuIds.clear();
    gMenuItemIds.clear();
    wxEntryCleanup();
}

bool WxBackendRunning() {
    return gBackend != nullptr;
}

// Yields with 5 ms sleeps until at least ms milliseconds have passed, then yields once more. With
// ms 0 or less, it still yields twice.
void WxPump(int ms) {
    if (!gBackend) return;
    wxStopWatch watch;
    do {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while (watch.Time() < ms);
    wxTheApp->Yield(true);
}
