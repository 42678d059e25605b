// Static text: a native label with a window of its own.
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class WxStaticTextPeer : public WxWindowPeer<TWinPeer> {
  public:
    WxStaticTextPeer(TStaticText* model, wxWindow* parent) : WxWindowPeer(model) {
        Attach(new wxStaticText(parent, wxID_ANY, ToWx(model->Caption()), Pos(model), Size(model)),
               kContextMenu | kNaturalHeight | kNaturalWidth);
    }
};

}  // namespace

void RegisterWxStaticTextPeer(TWxPeerRegistry& r) {
    r.Add("StaticText", &MakeWxPeer<WxStaticTextPeer, TStaticText>);
}
