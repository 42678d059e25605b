// Push buttons: a press runs the model's Click (its handler, then its modal result).
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class WxButtonPeer : public WxWindowPeer<TWinPeer> {
  public:
    WxButtonPeer(TButton* model, wxWindow* parent) : WxWindowPeer(model) {
        // Exact fit: the natural size is GTK's own, not wx's default button size.
        auto* w = new wxButton(parent, wxID_ANY, ToWx(model->Caption()), Pos(model), Size(model),
                               wxBU_EXACTFIT);
        w->Bind(wxEVT_BUTTON, [model](wxCommandEvent&) { model->Click(); });
        if (model->Default) w->SetDefault();  // Enter presses it
        Attach(w, kContextMenu | kNaturalHeight | kNaturalWidth);
    }
};

}  // namespace

void RegisterWxButtonPeer(TWxPeerRegistry& r) {
    r.Add("Button", &MakeWxPeer<WxButtonPeer, TButton>);
}
