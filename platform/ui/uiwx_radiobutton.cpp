// Radio buttons: the user's choice goes to the model (which unchecks the others of the group),
// the program's to the button.
#include "platform/ui/uistdctrls.h"
#include "platform/ui/uiwxpeer.h"

namespace {

class WxRadioButtonPeer : public WxWindowPeer<TCheckablePeer> {
  public:
    WxRadioButtonPeer(TRadioButton* model, wxWindow* parent) : WxWindowPeer(model), button_(model) {
        radio_ =
            new wxRadioButton(parent, wxID_ANY, ToWx(model->Caption()), Pos(model), Size(model));
        radio_->SetValue(model->Checked());
        radio_->Bind(wxEVT_RADIOBUTTON,
                     [this](wxCommandEvent&) { button_->SetCheckedByUser(radio_->GetValue()); });
        Attach(radio_);
    }
    void CheckedChanged() override { radio_->SetValue(button_->Checked()); }

  private:
    TRadioButton* button_;
    wxRadioButton* radio_;
};

}  // namespace

void RegisterWxRadioButtonPeer(TWxPeerRegistry& r) {
    r.Add("RadioButton", &MakeWxPeer<WxRadioButtonPeer, TRadioButton>);
}
