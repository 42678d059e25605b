// Progress bars: a native gauge over the model's range.
#include <wx/gauge.h>

#include "platform/ui/uiprogressbar.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class WxProgressBarPeer : public WxWindowPeer<TProgressBarPeer> {
  public:
    WxProgressBarPeer(TProgressBar* model, wxWindow* parent) : WxWindowPeer(model), bar_(model) {
        long style = model->Orientation == pbVertical ? wxGA_VERTICAL : wxGA_HORIZONTAL;
        if (model->Smooth) style |= wxGA_SMOOTH;
        // The gauge counts from 0 to Max - Min, kept at least 1 so equal bounds still give a valid
        // range.
        gauge_ = new wxGauge(parent, wxID_ANY, std::max(1, model->Max() - model->Min()), Pos(model),
                             Size(model), style);
        Attach(gauge_);
        // Sets the starting value from the model.
        PositionChanged();
    }
    void PositionChanged() override {
        gauge_->SetRange(std::max(1, bar_->Max() - bar_->Min()));
        // Positions are shifted by Min: Min 20, Max 120 and Position 70 give range 100 and value
        // 50.
        gauge_->SetValue(bar_->Position() - bar_->Min());
    }

  private:
    TProgressBar* bar_;
    wxGauge* gauge_;
};

}  // namespace

void RegisterWxProgressBarPeer(TWxPeerRegistry& r) {
    r.Add("ProgressBar", &MakeWxPeer<WxProgressBarPeer, TProgressBar>);
}
