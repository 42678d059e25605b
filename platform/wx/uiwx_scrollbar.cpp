// Scroll bars: a native scroll bar whose thumb reaches the model's Max (PageSize 0 makes the
// thumb one position wide). The user's scrolling goes to the model with its scroll code.
#include <wx/scrolbar.h>

#include "platform/ui/uiscrollbar.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class WxScrollBarPeer : public WxWindowPeer<TScrollBarPeer> {
  public:
    WxScrollBarPeer(TScrollBar* model, wxWindow* parent) : WxWindowPeer(model), sb_(model) {
        bar_ = new wxScrollBar(parent, wxID_ANY, Pos(model), Size(model),
                               model->Kind == sbVertical ? wxSB_VERTICAL : wxSB_HORIZONTAL);
        Attach(bar_);
        ParamsChanged();
        const std::pair<wxEventTypeTag<wxScrollEvent>, TScrollCode> codes[] = {
            {wxEVT_SCROLL_LINEUP, scLineUp},     {wxEVT_SCROLL_LINEDOWN, scLineDown},
            {wxEVT_SCROLL_PAGEUP, scPageUp},     {wxEVT_SCROLL_PAGEDOWN, scPageDown},
            {wxEVT_SCROLL_THUMBTRACK, scTrack},  {wxEVT_SCROLL_THUMBRELEASE, scPosition},
            {wxEVT_SCROLL_TOP, scTop},           {wxEVT_SCROLL_BOTTOM, scBottom},
            {wxEVT_SCROLL_CHANGED, scEndScroll},
        };
        for (const auto& [type, code] : codes)
            bar_->Bind(type, [this, code = code](wxScrollEvent& e) {
                sb_->UserScroll(code, e.GetPosition() + sb_->Min());
            });
    }
    void ParamsChanged() override {
        // wx counts positions from 0 up to range - thumb.
        int thumb = std::max(1, sb_->PageSize());
        int range = sb_->Max() - sb_->Min() + 1;
        bar_->SetScrollbar(sb_->Position() - sb_->Min(), thumb, range,
                           std::max(1, sb_->LargeChange));
    }

  private:
    TScrollBar* sb_;
    wxScrollBar* bar_;
};

}  // namespace

void RegisterWxScrollBarPeer(TWxPeerRegistry& r) {
    r.Add("ScrollBar", &MakeWxPeer<WxScrollBarPeer, TScrollBar>);
}
