// Radio buttons: the user's choice goes to the model (which unchecks the others of the group
// and fires OnClick), the program's to the button.
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class WxRadioButtonPeer : public WxCheckablePeer<TRadioButton, wxRadioButton> {
  public:
    WxRadioButtonPeer(TRadioButton* model, wxWindow* parent)
        : WxCheckablePeer(model, parent, wxEVT_RADIOBUTTON) {}
};

}  // namespace

void RegisterWxRadioButtonPeer(TWxPeerRegistry& r) {
    r.Add("RadioButton", &MakeWxPeer<WxRadioButtonPeer, TRadioButton>);
}
