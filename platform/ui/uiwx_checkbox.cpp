// Check boxes: the user's toggle goes to the model, the program's to the box.
#include "platform/ui/uistdctrls.h"
#include "platform/ui/uiwxpeer.h"

namespace {

// Keeps a native check box and its TCheckBox model in step in both directions.
class WxCheckBoxPeer : public WxWindowPeer<TCheckablePeer> {
  public:
    WxCheckBoxPeer(TCheckBox* model, wxWindow* parent) : WxWindowPeer(model), box_(model) {
        check_ = new wxCheckBox(parent, wxID_ANY, ToWx(model->Caption()), Pos(model), Size(model));
        check_->SetValue(model->Checked());
        // The user's toggle goes through SetCheckedByUser. A program change comes back through
        // CheckedChanged.
        check_->Bind(wxEVT_CHECKBOX,
                     [this](wxCommandEvent&) { box_->SetCheckedByUser(check_->GetValue()); });
        Attach(check_);
    }
    void CheckedChanged() override { check_->SetValue(box_->Checked()); }

  private:
    TCheckBox* box_;
    wxCheckBox* check_;
};

}  // namespace

void RegisterWxCheckBoxPeer(TWxPeerRegistry& r) {
    // Makes this peer the factory for the "CheckBox" kind.
    r.Add("CheckBox", &MakeWxPeer<WxCheckBoxPeer, TCheckBox>);
}
