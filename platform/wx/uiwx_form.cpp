// Forms: a frame (a dialog while the form is shown modally) whose client area is a surface the
// layer paints; the main menu becomes the frame's menu bar.
#include <set>

#include "platform/ui/uiforms.h"
#include "platform/ui/uilayout.h"
#include "platform/ui/uimenus.h"
#include "platform/wx/uiwxpeer.h"

namespace {

// The virtual key of a wx key code (0 for keys the forms do not use).
uint16_t VirtualKey(int code) {
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return uint16_t(code);
    if (code >= 'a' && code <= 'z') return uint16_t(code - 'a' + 'A');
    if (code >= WXK_F1 && code <= WXK_F12) return uint16_t(VK_F1 + (code - WXK_F1));
    static const std::pair<int, uint16_t> kKeys[] = {{WXK_BACK, VK_BACK},
                                                     {WXK_TAB, VK_TAB},
                                                     {WXK_RETURN, VK_RETURN},
                                                     {WXK_NUMPAD_ENTER, VK_RETURN},
                                                     {WXK_ESCAPE, VK_ESCAPE},
                                                     {WXK_SPACE, VK_SPACE},
                                                     {WXK_PAGEUP, VK_PRIOR},
                                                     {WXK_PAGEDOWN, VK_NEXT},
                                                     {WXK_END, VK_END},
                                                     {WXK_HOME, VK_HOME},
                                                     {WXK_LEFT, VK_LEFT},
                                                     {WXK_UP, VK_UP},
                                                     {WXK_RIGHT, VK_RIGHT},
                                                     {WXK_DOWN, VK_DOWN},
                                                     {WXK_INSERT, VK_INSERT},
                                                     {WXK_DELETE, VK_DELETE},
                                                     {WXK_NUMPAD_INSERT, VK_INSERT},
                                                     {WXK_NUMPAD_DELETE, VK_DELETE}};
    for (const auto& [wx, vk] : kKeys)
        if (wx == code) return vk;
    return 0;
}

// A key pressed anywhere in the form, before the focused control sees it: menu shortcuts
// first (as the toolkit gives them precedence), then Enter and Esc for the default and cancel
// buttons. True when the form used the key.
bool FormKey(TCustomForm* form, const wxKeyEvent& e) {
    uint16_t key = VirtualKey(e.GetKeyCode());
    if (!key) return false;
    TShiftState shift = 0;
    if (e.ShiftDown()) shift |= ssShift;
    if (e.ControlDown()) shift |= ssCtrl;
    if (e.AltDown()) shift |= ssAlt;
    if (form->IsShortCut(key, shift)) return true;
    if (shift == ssAlt && key < 0x80 && form->AccelKey(char(key))) return true;
    if ((shift & ssCtrl) && !(shift & ssAlt) &&
        (key == VK_TAB || key == VK_NEXT || key == VK_PRIOR)) {
        bool back = key == VK_PRIOR || (key == VK_TAB && (shift & ssShift));
        return form->PageKey(back ? -1 : 1);
    }
    if (shift) return false;
    if (key == VK_ESCAPE) {
        // Esc is the cancel button; a modal form without one closes as its close box does.
        if (form->DialogKey(VK_ESCAPE)) return true;
        if (form->Modal()) form->Close();
        return form->Modal();
    }
    if (key == VK_RETURN) {
        // A focused button presses itself; a multi-line text takes the line break.
        wxWindow* focus = wxWindow::FindFocus();
        if (dynamic_cast<wxButton*>(focus)) return false;
        if (auto* text = dynamic_cast<wxTextCtrl*>(focus); text && text->IsMultiLine())
            return false;
        return form->DialogKey(VK_RETURN);
    }
    return false;
}

// A form's top-level window. Closing asks the form; a size the user gives goes to the model.
template <class Base>
class TopWindow : public Base {
  public:
    template <class... Args>
    TopWindow(TCustomForm* form, Args&&... args) : Base(std::forward<Args>(args)...), form_(form) {
        this->Bind(wxEVT_CLOSE_WINDOW, &TopWindow::OnClose, this);
        this->Bind(wxEVT_SIZE, &TopWindow::OnSize, this);
        this->Bind(wxEVT_MENU, [](wxCommandEvent& e) { OnMenuCommand(e); });
        this->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            if (!form_ || !FormKey(form_, e)) e.Skip();
        });
        this->Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& e) {
            e.Skip();
            // Minimised by the user: the program minimises (a minimise the program asked for
            // finds the application minimised already).
            if (form_ && e.IsIconized() && Application()->MainForm == form_ &&
                !Application()->Minimized())
                Application()->Minimize();
        });
    }
    // The form is gone; the window lives on until wx destroys it.
    void Detach() {
        form_ = nullptr;
        surface = nullptr;
    }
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
    void OnSize(wxSizeEvent& e) {
        e.Skip();
        if (!surface || !form_) return;
        wxSize c = this->GetClientSize();
        surface->SetSize(c);
        form_->SetBoundsByUser(form_->Left(), form_->Top(), c.x, c.y);
    }
    TCustomForm* form_;
};
using FormFrame = TopWindow<wxFrame>;
using FormDialog = TopWindow<wxDialog>;

class WxFormPeer;
std::set<WxFormPeer*> gForms;

class WxFormPeer : public WxWindowPeer<TFormPeer> {
  public:
    WxFormPeer(TCustomForm* form, wxWindow*) : WxWindowPeer(form), form_(form) {
        gForms.insert(this);
        wxWindow* owner = nullptr;
        if (Application()->MainForm && Application()->MainForm != form &&
            Application()->MainForm->Peer())
            owner = static_cast<wxWindow*>(Application()->MainForm->Peer()->Native());
        TCreateParams params;
        form->CreateParams(params);
        long style = 0;
        if ((params.Style & WS_CAPTION) != WS_CAPTION)
            style = (params.Style & WS_BORDER) ? wxBORDER_SIMPLE : wxBORDER_NONE;
        else if (params.Style & WS_THICKFRAME)
            style = wxDEFAULT_FRAME_STYLE;
        else
            style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
        if (params.ExStyle & WS_EX_TOPMOST) style |= wxSTAY_ON_TOP;
        if (params.ExStyle & WS_EX_TOOLWINDOW) style |= wxFRAME_NO_TASKBAR;
        wxString title = ToWx(form->Caption());
        if (form->Modal()) {
            dialog_ = new FormDialog(form, owner, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                                     style);
            top_ = dialog_;
        } else {
            frame_ = new FormFrame(form, nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                                   style);
            top_ = frame_;
            if (form->Menu) {
                frame_->SetMenuBar(new wxMenuBar);
                RebuildMenuBar();
            }
        }
        top_->SetClientSize(form->Width(), form->Height());
        if (form->Position == poScreenCenter)
            top_->Centre(wxBOTH);
        else if (form->Left() || form->Top())
            top_->Move(form->Left(), form->Top());
        placed_ = wxPoint(form->Left(), form->Top());
        MinClientSizeChanged();
        ApplyAlphaBlend();
        surface_ = new SurfaceWindow(top_, form, wxPoint(0, 0), Size(form));
        if (frame_) frame_->surface = surface_;
        if (dialog_) dialog_->surface = surface_;
        if (!form->Icon.Empty() || !Application()->Icon.Empty())
            top_->SetIcon(ToWxIcon(form->Icon.Empty() ? Application()->Icon : form->Icon));
        window_ = top_;
    }
    ~WxFormPeer() override {
        gForms.erase(this);
        if (frame_) frame_->Detach();
        if (dialog_) dialog_->Detach();
        surface_->Detach();
        top_->Hide();
    }

    void Invalidate(const TRect& r) override {
        surface_->RefreshRect(wxRect(r.Left, r.Top, r.Width(), r.Height()), false);
    }
    // The program placed the form anew (a form it never placed stays where the desktop put it).
    void BoundsChanged() override {
        top_->SetClientSize(model_->Width(), model_->Height());
        wxPoint placed(model_->Left(), model_->Top());
        if (placed != placed_) {
            placed_ = placed;
            top_->Move(placed);
        }
    }
    void VisibleChanged() override {
        // A modal form is shown by its modal loop, not through Visible.
        if (dialog_ && dialog_->IsModal()) return;
        // A frame hidden while minimised would come back minimised (the desktop keeps the
        // state of a window it no longer shows), and its minimise event would hide it again:
        // a form shown in the normal state is restored first.
        if (frame_ && model_->Visible() && form_->WindowState != wsMinimized)
            frame_->Iconize(false);
        top_->Show(model_->Visible());
        if (model_->Visible()) FocusActiveControl();
    }
    // Once the form is on the screen, its active control takes the focus.
    void FocusActiveControl() {
        if (!form_->ActiveControl) return;
        WxFormPeer* self = this;
        top_->CallAfter([self] {
            if (gForms.count(self) && self->form_->ActiveControl)
                self->form_->ActiveControl->SetFocus();
        });
    }
    // Runs the modal answerer once the modal loop runs (the form may be gone by then if the
    // loop never ran). Only the innermost modal form is answered, as only it can take a user's
    // input; one beneath waits until those above it have closed (AnswerWaiting).
    void AnswerWhenShown() {
        WxFormPeer* self = this;
        dialog_->CallAfter([self] {
            if (!gForms.count(self)) return;
            const std::vector<TCustomForm*>& modal = TCustomForm::ModalForms();
            if (!modal.empty() && modal.back() != self->form_) {
                self->answerWaits_ = true;
                return;
            }
            self->form_->AnswerModal();
        });
    }
    // The modal form above this one has closed: a waiting answer goes ahead.
    void AnswerWaiting() {
        if (!answerWaits_) return;
        answerWaits_ = false;
        AnswerWhenShown();
    }
    void ChildrenChanged() override {
        // The desktop's fonts are known now: the texts get their room, and the form keeps the
        // margin below its lowest control that it gave it.
        int placedBottom = ModelBottom();
        WxWindowPeer::ChildrenChanged();
        GrowToFit(placedBottom);
    }
    void MinClientSizeChanged() override {
        TSize least = form_->MinClientSize();
        top_->SetMinClientSize(wxSize(least.cx > 0 ? least.cx : -1, least.cy > 0 ? least.cy : -1));
    }
    void TextChanged() override { top_->SetTitle(ToWx(model_->Caption())); }
    void ColorChanged() override {}  // the layer paints the surface
    void StateChanged() override {
        ApplyAlphaBlend();
        if (!frame_) return;
        TCreateParams params;
        form_->CreateParams(params);
        long style = frame_->GetWindowStyleFlag();
        frame_->SetWindowStyleFlag((params.ExStyle & WS_EX_TOPMOST) ? (style | wxSTAY_ON_TOP)
                                                                    : (style & ~wxSTAY_ON_TOP));
        if (form_->WindowState == wsMinimized && !frame_->IsIconized())
            frame_->Iconize(true);
        else if (form_->WindowState == wsNormal && frame_->IsIconized())
            frame_->Iconize(false);
    }
    void* NativeClient() override { return surface_; }
    // Translucency needs a compositing window manager; without one (Xvfb, a bare X server)
    // GTK would only darken the window, so it stays opaque there.
    void ApplyAlphaBlend() {
        bool translucent = form_->AlphaBlend && form_->AlphaBlendValue < 255;
        if (translucent && top_->CanSetTransparent())
            top_->SetTransparent(form_->AlphaBlendValue);
        else if (alphaApplied_)
            top_->SetTransparent(wxIMAGE_ALPHA_OPAQUE);
        alphaApplied_ = translucent && top_->CanSetTransparent();
    }

    TCustomForm* Form() const { return form_; }
    wxDialog* Dialog() const { return dialog_; }
    wxTopLevelWindow* Top() const { return top_; }
    wxMenuBar* MenuBar() const { return frame_ ? frame_->GetMenuBar() : nullptr; }

    // Fills the frame's menu bar anew from the form's main menu.
    void RebuildMenuBar() {
        rebuildPending_ = false;
        wxMenuBar* bar = MenuBar();
        if (!form_->Menu || !bar) return;
        while (bar->GetMenuCount() > 0) delete bar->Remove(0);
        TMenuItem* root = form_->Menu->Items();
        for (int i = 0; i < root->Count(); ++i) {
            if (!root->Items(i)->Visible()) continue;
            auto* sub = new wxMenu;
            FillMenu(sub, root->Items(i));
            bar->Append(sub, ToWx(root->Items(i)->Caption()));
        }
    }
    // Rebuilds the menu bar once the current event is handled and no menu handler runs (its
    // item's native menu must outlive it).
    void ScheduleMenuRebuild() {
        if (rebuildPending_ || !wxTheApp) return;
        rebuildPending_ = true;
        WxFormPeer* self = this;
        WxAfterMenuCommand([self] {
            if (gForms.count(self)) self->RebuildMenuBar();
        });
    }

  private:
    // Forms grow to fit: when native controls took a taller natural height, the client area
    // grows so that the lowest control keeps the margin below it that the form gave it.
    int ModelBottom() const {
        int bottom = 0;
        for (TWinControl* child : form_->TabList())
            if (child->Peer() && child->Align == alNone && child->Visible())
                bottom = std::max(bottom, child->Top() + child->Height());
        return bottom;
    }
    void GrowToFit(int modelBottom) {
        int windowBottom = 0;
        for (TWinControl* child : form_->TabList()) {
            if (!child->Peer() || child->Align != alNone || !child->Visible()) continue;
            auto* w = static_cast<wxWindow*>(child->Peer()->Native());
            windowBottom = std::max(windowBottom, w->GetRect().GetBottom() + 1);
        }
        int margin = std::max(0, form_->Height() - modelBottom);
        int need = windowBottom + margin;
        if (windowBottom > modelBottom && need > form_->Height()) {
            top_->SetClientSize(form_->Width(), need);
            // The size event may come later: the model learns the size now.
            surface_->SetSize(top_->GetClientSize());
            form_->SetBoundsByUser(form_->Left(), form_->Top(), form_->Width(), need);
        }
    }
    TCustomForm* form_;
    wxTopLevelWindow* top_ = nullptr;
    FormFrame* frame_ = nullptr;
    FormDialog* dialog_ = nullptr;
    SurfaceWindow* surface_ = nullptr;
    bool rebuildPending_ = false;
    bool answerWaits_ = false;
    // Where the program last placed the form.
    wxPoint placed_;
    bool alphaApplied_ = false;
};

std::unique_ptr<TWinPeer> MakeFormPeer(TWinControl* model, wxWindow* parent) {
    return std::make_unique<WxFormPeer>(static_cast<TCustomForm*>(model), parent);
}

}  // namespace

void RegisterWxFormPeer(TWxPeerRegistry& r) {
    r.Add("Form", &MakeFormPeer);
}

int WxShowModal(TCustomForm* form) {
    // A form shown before as a frame is made again as a dialog.
    auto* peer = form->PeerAs<WxFormPeer>();
    if (peer && !peer->Dialog()) {
        form->DestroyHandle();
        peer = nullptr;
    }
    if (!peer) {
        form->HandleNeeded();
        peer = form->PeerAs<WxFormPeer>();
    }
    if (!peer || !peer->Dialog()) return mrCancel;
    peer->FocusActiveControl();
    // The answerer acts once the form is on the screen, inside its modal loop.
    if (TCustomForm::HasModalHook()) peer->AnswerWhenShown();
    int r = peer->Dialog()->ShowModal();
    // The modal form beneath (the model lists this one until it returns) is the innermost now.
    const std::vector<TCustomForm*>& modal = TCustomForm::ModalForms();
    if (modal.size() >= 2 && modal.back() == form)
        if (auto* below = modal[modal.size() - 2]->PeerAs<WxFormPeer>();
            below && gForms.count(below) && below->Dialog())
            below->AnswerWaiting();
    return r == wxID_CANCEL ? mrCancel : r;
}

void WxEndModal(TCustomForm* form, int result) {
    auto* peer = form->PeerAs<WxFormPeer>();
    if (peer && peer->Dialog() && peer->Dialog()->IsModal()) peer->Dialog()->EndModal(result);
}

void WxBringToFront(TCustomForm* form) {
    if (auto* peer = form ? form->PeerAs<WxFormPeer>() : nullptr) {
        peer->Top()->Raise();
        peer->Top()->SetFocus();
    }
}

void WxMenuBarsChanged(TMenuItem* item) {
    TMenuItem* root = item;
    while (root->ParentItem()) root = root->ParentItem();
    for (WxFormPeer* peer : gForms) {
        TCustomForm* form = peer->Form();
        wxMenuBar* bar = peer->MenuBar();
        if (!form->Menu || form->Menu->Items() != root || !bar) continue;
        int id = FindMenuId(item);
        wxMenuItem* mi = id ? bar->FindItem(id) : nullptr;
        // Captions, check marks and enabled states change in place; anything else (an item
        // added or removed, a first check mark) builds the bar again.
        if (!mi || item->Count() > 0 || (item->Checked() && !mi->IsCheckable()) ||
            !item->Visible() || item->ParentItem() == root) {
            peer->ScheduleMenuRebuild();
            continue;
        }
        mi->SetItemLabel(MenuLabel(item));
        if (mi->IsCheckable()) mi->Check(item->Checked());
        mi->Enable(item->Enabled());
    }
}

bool WxChooseMenuItem(TMenuItem* item) {
    int id = FindMenuId(item);
    for (WxFormPeer* peer : gForms) {
        wxMenuBar* bar = peer->MenuBar();
        wxMenu* menu = nullptr;
        wxMenuItem* mi = bar && id ? bar->FindItem(id, &menu) : nullptr;
        if (!mi || !menu) continue;
        // As GTK's activation does: a check item toggles itself first.
        if (mi->GetKind() == wxITEM_RADIO)
            mi->Check(true);
        else if (mi->IsCheckable())
            mi->Check(!mi->IsChecked());
        menu->SendEvent(id, mi->IsCheckable() ? mi->IsChecked() : -1);
        return true;
    }
    return false;
}

bool MenuBarItemImage(TMenuItem* item, TBitmap& out) {
    int id = FindMenuId(item);
    for (WxFormPeer* peer : gForms) {
        wxMenuBar* bar = peer->MenuBar();
        wxMenuItem* mi = bar && id ? bar->FindItem(id) : nullptr;
        if (!mi || !MenuImageShown(mi)) continue;
        wxImage img = mi->GetBitmap().ConvertToImage();
        out.SetSize(img.GetWidth(), img.GetHeight());
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                out.SetPixel(x, y, RGB(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)));
        return true;
    }
    return false;
}

std::string MenuBarCaptions(TCustomForm* form) {
    auto* peer = form ? form->PeerAs<WxFormPeer>() : nullptr;
    wxMenuBar* bar = peer ? peer->MenuBar() : nullptr;
    std::string captions;
    for (size_t i = 0; bar && i < bar->GetMenuCount(); ++i)
        captions += (i ? "|" : "") + FromWx(bar->GetMenuLabelText(i));
    return captions;
}
