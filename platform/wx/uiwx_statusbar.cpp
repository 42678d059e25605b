// Status bars: wx's status bar with one field a panel. Fields keep the panels' widths (the last
// takes the rest), texts are placed by the panel's alignment, and an owner-drawn panel is
// painted by the model through the layer's canvas into a bitmap that is put on the field.
#include <wx/statusbr.h>

#include "platform/ui/uistatusbar.h"
#include "platform/wx/uiwxpeer.h"

namespace {

// The room kept between a panel's text and its field's edges.
constexpr int kTextMargin = 3;

// On GTK wx's status bar is its generic one, which draws each field through these two hooks.
class StatusBarWindow : public wxStatusBar {
  public:
    StatusBarWindow(wxWindow* parent, TStatusBar* bar)
        : wxStatusBar(parent, wxID_ANY, wxSTB_SHOW_TIPS | wxFULL_REPAINT_ON_RESIZE), bar_(bar) {}
    void Detach() { bar_ = nullptr; }

  protected:
    void DrawField(wxDC& dc, int i, int textHeight) override {
        TStatusPanel* panel = bar_ ? bar_->Panels[i] : nullptr;
        if (!panel || panel->Style() != psOwnerDraw) {
            wxStatusBar::DrawField(dc, i, textHeight);
            return;
        }
        wxRect r;
        if (!GetFieldRect(i, r) || r.width <= 0 || r.height <= 0) return;
        TBitmap image(r.width, r.height);
        image.Canvas().Brush.Color = bar_->Color();
        image.Canvas().FillRect(Rect(0, 0, r.width, r.height));
        bar_->PaintOwnerDrawn(i, image, TPoint{-r.x, -r.y}, Bounds(r.x, r.y, r.width, r.height));
        dc.DrawBitmap(wxBitmap(ToWxImage(image)), r.x, r.y);
    }
    void DrawFieldText(wxDC& dc, const wxRect& r, int i, int textHeight) override {
        TStatusPanel* panel = bar_ ? bar_->Panels[i] : nullptr;
        wxString text = GetStatusText(i);
        if (!panel || text.empty()) return;
        int width = dc.GetTextExtent(text).x;
        int x = r.x + kTextMargin;
        if (panel->Alignment() == taCenter)
            x = r.x + (r.width - width) / 2;
        else if (panel->Alignment() == taRightJustify)
            x = r.x + r.width - width - kTextMargin;
        wxDCClipper clip(dc, r);
        dc.DrawText(text, x, r.y + (r.height - textHeight) / 2);
    }

  private:
    TStatusBar* bar_;
};

class WxStatusBarPeer : public WxWindowPeer<TStatusBarPeer> {
  public:
    WxStatusBarPeer(TStatusBar* model, wxWindow* parent) : WxWindowPeer(model), bar_(model) {
        status_ = new StatusBarWindow(parent, model);
        status_->SetSize(model->Left(), model->Top(), model->Width(), model->Height());
        status_->SetBackgroundColour(ToWxColour(model->Color()));
        Attach(status_);
        PanelsChanged();
    }
    ~WxStatusBarPeer() override { status_->Detach(); }

    void PanelsChanged() override {
        const TStatusPanels& panels = bar_->Panels;
        int n = std::max(1, panels.Count());
        std::vector<int> widths = Widths(), styles(size_t(n), wxSB_SUNKEN);
        for (int i = 0; i < panels.Count(); ++i) {
            const int kStyles[] = {wxSB_FLAT, wxSB_SUNKEN, wxSB_RAISED};
            styles[size_t(i)] = kStyles[panels[i]->Bevel()];
        }
        if (status_->GetFieldsCount() != n)
            status_->SetFieldsCount(n, widths.data());
        else
            status_->SetStatusWidths(n, widths.data());
        fitted_ = widths;
        status_->SetStatusStyles(n, styles.data());
        for (int i = 0; i < panels.Count(); ++i) PanelTextChanged(i);
        status_->Refresh();
    }
    void BoundsChanged() override {
        WxWindowPeer::BoundsChanged();
        Refit();
    }
    void PanelTextChanged(int index) override {
        TStatusPanel* panel = bar_->Panels[index];
        if (!panel) return;
        // An owner-drawn panel shows what its handler paints, never its text.
        wxString text = panel->Style() == psOwnerDraw ? wxString() : ToWx(panel->Text());
        if (status_->GetStatusText(index) == text) return;
        status_->SetStatusText(text, index);
        Refit();
    }

    TRect ShownPanelRect(int index) override {
        wxRect r;
        if (index < 0 || index >= status_->GetFieldsCount() || !status_->GetFieldRect(index, r))
            return TRect{};
        return Bounds(r.x, r.y, r.width, r.height);
    }
    int PanelTextWidth(int index) override {
        TStatusPanel* panel = bar_->Panels[index];
        if (!panel || panel->Style() == psOwnerDraw || panel->Text().empty()) return 0;
        return status_->GetTextExtent(ToWx(panel->Text())).x + 2 * kTextMargin;
    }

  private:
    // The room a panel's text needs in the bar's font: its margins and bevel beside it.
    int Natural(int index) {
        TStatusPanel* panel = bar_->Panels[index];
        if (!panel) return 0;
        // What a handler paints cannot be measured: it keeps its width.
        if (panel->Style() == psOwnerDraw) return panel->Width();
        if (panel->Text().empty()) return 0;
        return status_->GetTextExtent(ToWx(panel->Text())).x + 12;
    }
    // The fields' widths: each panel's own, widened to its text; the last takes what the
    // others leave. When the texts need more than the bar has, the panels before give back
    // the room they have beyond their texts, the first first (the one the program stretches).
    std::vector<int> Widths() {
        const TStatusPanels& panels = bar_->Panels;
        int n = std::max(1, panels.Count());
        std::vector<int> widths(size_t(n), -1), natural(size_t(n), 0);
        int sum = 0;
        for (int i = 0; i < panels.Count(); ++i) {
            natural[size_t(i)] = Natural(i);
            if (i == panels.Count() - 1) break;
            widths[size_t(i)] = std::max(panels[i]->Width(), natural[size_t(i)]);
            sum += widths[size_t(i)];
        }
        // The bar's borders and the gaps between its fields take room from the fields too.
        int overhead = 0;
        if (status_->GetFieldsCount() == n) {
            overhead = status_->GetClientSize().x;
            wxRect r;
            for (int i = 0; i < n; ++i)
                if (status_->GetFieldRect(i, r)) overhead -= r.width;
            overhead = std::max(0, overhead);
        }
        int excess = sum + natural[size_t(n - 1)] + overhead - status_->GetClientSize().x;
        for (int i = 0; i + 1 < n && excess > 0; ++i) {
            int give = std::min(excess, widths[size_t(i)] - natural[size_t(i)]);
            if (give <= 0) continue;
            widths[size_t(i)] -= give;
            excess -= give;
        }
        return widths;
    }
    void Refit() {
        if (int(fitted_.size()) != status_->GetFieldsCount()) return;
        std::vector<int> widths = Widths();
        if (widths == fitted_) return;
        fitted_ = widths;
        status_->SetStatusWidths(int(widths.size()), widths.data());
        status_->Refresh();
    }

    TStatusBar* bar_;
    StatusBarWindow* status_;
    std::vector<int> fitted_;
};

}  // namespace

void RegisterWxStatusBarPeer(TWxPeerRegistry& r) {
    r.Add("StatusBar", &MakeWxPeer<WxStatusBarPeer, TStatusBar>);
}
