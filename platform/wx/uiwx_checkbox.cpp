// Check boxes: the user's toggle goes to the model (which fires OnClick), the program's to the
// box.
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class WxCheckBoxPeer : public WxCheckablePeer<TCheckBox, wxCheckBox> {
  public:
    WxCheckBoxPeer(TCheckBox* model, wxWindow* parent)
        : WxCheckablePeer(model, parent, wxEVT_CHECKBOX) {}
};

}  // namespace

void RegisterWxCheckBoxPeer(TWxPeerRegistry& r) {
    r.Add("CheckBox", &MakeWxPeer<WxCheckBoxPeer, TCheckBox>);
}
