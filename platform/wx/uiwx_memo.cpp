// Memos: the lines of the model in a multi-line text control; an appended line is added at the
// end without re-reading the rest.
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class WxMemoPeer : public WxWindowPeer<TMemoPeer> {
  public:
    WxMemoPeer(TMemo* model, wxWindow* parent) : WxWindowPeer(model), memo_(model) {
        // WordWrap breaks long lines at the memo's width; without it they scroll sideways.
        long style = wxTE_MULTILINE | (model->WordWrap ? wxTE_WORDWRAP : wxTE_DONTWRAP);
        if (model->ReadOnly) style |= wxTE_READONLY;
        text_ = new wxTextCtrl(parent, wxID_ANY, ToWx(model->Lines.Text()), Pos(model), Size(model),
                               style);
        Attach(text_);
        if (!model->ReadOnly)
            text_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
                memo_->SetTextByUser(FromWx(text_->GetValue()));
            });
    }
    void LinesChanged() override {
        text_->ChangeValue(ToWx(memo_->Lines.Text()));
        text_->ShowPosition(text_->GetLastPosition());
    }
    void LineAppended() override {
        const TStringList& lines = memo_->Lines;
        if (lines.Count() > 0) text_->AppendText(ToWx(lines.Strings(lines.Count() - 1) + "\n"));
    }
    std::string SelectedText() override { return FromWx(text_->GetStringSelection()); }

  private:
    TMemo* memo_;
    wxTextCtrl* text_;
};

}  // namespace

void RegisterWxMemoPeer(TWxPeerRegistry& r) {
    r.Add("Memo", &MakeWxPeer<WxMemoPeer, TMemo>);
}
