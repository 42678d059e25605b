// Up-down controls: a native spin button beside the edit it is bound to. An arrow (on the
// button, or an arrow key in the edit) steps the model, which shows the new position in the
// edit; the button itself keeps no value of its own.
#include <wx/spinbutt.h>
#include <wx/weakref.h>

#include "platform/ui/uiupdown.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class WxUpDownPeer : public WxWindowPeer<TUpDownPeer> {
  public:
    WxUpDownPeer(TUpDown* model, wxWindow* parent) : WxWindowPeer(model), ud_(model) {
        long style = model->Orientation == udVertical ? wxSP_VERTICAL : wxSP_HORIZONTAL;
        spin_ = new wxSpinButton(parent, wxID_ANY, Pos(model), Size(model), style);
        Attach(spin_);
        BoundsChanged();
        RangeChanged();
        // The model steps from what the edit holds and decides the new position.
        spin_->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& e) { Step(e, btNext); });
        spin_->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& e) { Step(e, btPrev); });
    }
    ~WxUpDownPeer() override {
        if (edit_) edit_->Unbind(wxEVT_KEY_DOWN, &WxUpDownPeer::OnEditKey, this);
    }
    // GTK's spin button cannot be drawn narrower or lower than its own arrows; it takes at
    // least that size from the model's place.
    void BoundsChanged() override {
        wxSize best = spin_->GetBestSize();
        spin_->SetSize(ud_->Left(), ud_->Top(), std::max(ud_->Width(), best.x),
                       std::max(ud_->Height(), best.y));
    }
    void RangeChanged() override {
        spin_->SetRange(std::min(ud_->Min(), ud_->Max()), std::max(ud_->Min(), ud_->Max()));
        spin_->SetValue(ud_->Position());
        BindEdit();
    }

  private:
    void Step(wxSpinEvent& e, TUDBtnType button) {
        e.Veto();
        ud_->UserStep(button);
    }
    // Arrow keys in the bound edit step the position, as the arrows do.
    void BindEdit() {
        wxWindow* edit = nullptr;
        if (TWinControl* a = ud_->Associate(); a && a->Peer())
            edit = static_cast<wxWindow*>(a->Peer()->Native());
        if (edit == edit_.get()) return;
        if (edit_) edit_->Unbind(wxEVT_KEY_DOWN, &WxUpDownPeer::OnEditKey, this);
        edit_ = edit;
        if (edit_) edit_->Bind(wxEVT_KEY_DOWN, &WxUpDownPeer::OnEditKey, this);
    }
    void OnEditKey(wxKeyEvent& e) {
        int key = e.GetKeyCode();
        bool up = key == WXK_UP || key == WXK_NUMPAD_UP;
        bool down = key == WXK_DOWN || key == WXK_NUMPAD_DOWN;
        if (!ud_->ArrowKeys || !(up || down)) {
            e.Skip();
            return;
        }
        ud_->UserStep(up ? btNext : btPrev);
    }
    TUpDown* ud_;
    wxSpinButton* spin_;
    wxWeakRef<wxWindow> edit_;
};

}  // namespace

void RegisterWxUpDownPeer(TWxPeerRegistry& r) {
    r.Add("UpDown", &MakeWxPeer<WxUpDownPeer, TUpDown>);
}
