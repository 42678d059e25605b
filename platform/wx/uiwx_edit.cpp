// One-line edits: what the user types goes to the model; the program's text is set without
// an event, so it does not come back as typing.
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class WxEditPeer : public WxWindowPeer<TWinPeer> {
  public:
    WxEditPeer(TEdit* model, wxWindow* parent) : WxWindowPeer(model), edit_(model) {
        text_ = new wxTextCtrl(
            parent, wxID_ANY, ToWx(model->Caption()), Pos(model), Size(model),
            (model->ReadOnly ? wxTE_READONLY : 0) | (model->PasswordChar ? wxTE_PASSWORD : 0));
        text_->Bind(wxEVT_TEXT,
                    [this](wxCommandEvent&) { edit_->SetTextByUser(FromWx(text_->GetValue())); });
        Attach(text_, kContextMenu | kNaturalHeight);
    }
    void TextChanged() override { text_->ChangeValue(ToWx(edit_->Caption())); }

  private:
    TEdit* edit_;
    wxTextCtrl* text_;
};

}  // namespace

void RegisterWxEditPeer(TWxPeerRegistry& r) {
    r.Add("Edit", &MakeWxPeer<WxEditPeer, TEdit>);
}
