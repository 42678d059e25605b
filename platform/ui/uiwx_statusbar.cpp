// Status bars: one native field per panel, with the panel's width and text.
#include <wx/statusbr.h>

#include "platform/ui/uistdctrls.h"
#include "platform/ui/uiwxpeer.h"

namespace {

class WxStatusBarPeer : public WxWindowPeer<TStatusBarPeer> {
  public:
    WxStatusBarPeer(TStatusBar* model, wxWindow* parent) : WxWindowPeer(model), bar_(model) {
        // The size grip is removed, and the bar is placed with SetSize because this constructor
        // takes no position or size.
        status_ = new wxStatusBar(parent, wxID_ANY, wxSTB_DEFAULT_STYLE & ~wxSTB_SIZEGRIP);
        status_->SetSize(model->Left(), model->Top(), model->Width(), model->Height());
        Attach(status_);
        PanelsChanged();
    }
    void PanelsChanged() override {
        const auto& panels = bar_->Panels;
        // There is always at least one field. With no panels there is a single field of width -1,
        // which wx treats as variable width.
        int n = std::max<int>(1, int(panels.size()));
        std::vector<int> widths(size_t(n), -1);
        for (size_t i = 0; i < panels.size(); ++i) widths[i] = panels[i].Width;
        // The field count and widths are set only when the count differs. Each panel's text is
        // written on every call.
        if (status_->GetFieldsCount() != n) status_->SetFieldsCount(n, widths.data());
        for (size_t i = 0; i < panels.size(); ++i)
            status_->SetStatusText(ToWx(panels[i].Text), int(i));
    }

  private:
    TStatusBar* bar_;
    wxStatusBar* status_;
};

}  // namespace

void RegisterWxStatusBarPeer(TWxPeerRegistry& r) {
    r.Add("StatusBar", &MakeWxPeer<WxStatusBarPeer, TStatusBar>);
}
