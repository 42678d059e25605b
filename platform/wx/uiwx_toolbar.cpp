// Tool bars: a window that draws the model's buttons with the native renderer (the button's
// image from the bar's image list, greyed when disabled, a pressed frame when Down) and keeps
// the pointer's hover and press to itself; a finished click goes to the button's model, and
// the hint of the button under the pointer is the window's tool-tip over that button. Windowed
// children
// (panels, check boxes) live in this window at the places the model gives them.
#include <wx/dcbuffer.h>
#include <wx/renderer.h>

#include "platform/ui/uitoolbar.h"
#include "platform/wx/uiwximagelist.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class ToolBarWindow : public wxWindow {
  public:
    ToolBarWindow(wxWindow* parent, TToolBar* bar)
        : wxWindow(parent, wxID_ANY, wxPoint(bar->Left(), bar->Top()),
                   wxSize(std::max(1, bar->Width()), std::max(1, bar->Height())),
                   wxFULL_REPAINT_ON_RESIZE),
          bar_(bar),
          tip_(this) {
        // The buttons take clicks only: Tab passes the bar by (reaching the windowed children
        // it holds) and a click leaves the focus with the control the command acts on.
        SetCanFocus(false);
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &ToolBarWindow::OnPaint, this);
        Bind(wxEVT_MOTION, &ToolBarWindow::OnMotion, this);
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
            SetHot(nullptr);
            tip_.Set(wxString(), wxRect());
        });
        Bind(wxEVT_LEFT_DOWN, &ToolBarWindow::OnLeftDown, this);
        Bind(wxEVT_LEFT_DCLICK, &ToolBarWindow::OnLeftDown, this);
        Bind(wxEVT_LEFT_UP, &ToolBarWindow::OnLeftUp, this);
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { SetPressed(nullptr); });
    }
    void Detach() {
        bar_ = nullptr;
        hot_ = pressed_ = nullptr;
    }
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusRecursively() const override {
        for (wxWindow* child : GetChildren())
            if (child->CanAcceptFocus()) return true;
        return false;
    }
    bool AcceptsFocusFromKeyboard() const override { return AcceptsFocusRecursively(); }

  private:
    // A button the model freed since it was remembered is not used.
    TToolButton* Live(TToolButton* b) const {
        if (!bar_ || !b) return nullptr;
        for (int i = 0; i < bar_->ButtonCount(); ++i)
            if (bar_->Buttons(i) == b) return b;
        return nullptr;
    }
    TToolButton* ButtonAt(wxPoint p) const {
        TToolButton* b = bar_ ? bar_->ButtonAtPos(TPoint{p.x, p.y}) : nullptr;
        return b && !b->IsSeparator() ? b : nullptr;
    }
    void RefreshButton(TToolButton* b) {
        if (Live(b)) RefreshRect(wxRect(b->Left(), b->Top(), b->Width(), b->Height()), false);
    }
    void SetHot(TToolButton* b) {
        if (b == hot_) return;
        RefreshButton(hot_);
        hot_ = b;
        RefreshButton(hot_);
    }
    void SetPressed(TToolButton* b) {
        if (b == pressed_) return;
        RefreshButton(pressed_);
        pressed_ = b;
        RefreshButton(pressed_);
    }

    void OnMotion(wxMouseEvent& e) {
        TToolButton* b = ButtonAt(e.GetPosition());
        SetHot(b);
        if (b && (bar_->ShowHint || b->ShowHint) && !b->Hint().empty())
            tip_.Set(ToWx(b->Hint()), wxRect(b->Left(), b->Top(), b->Width(), b->Height()));
        else
            tip_.Set(wxString(), wxRect());
    }
    void OnLeftDown(wxMouseEvent& e) {
        TToolButton* b = ButtonAt(e.GetPosition());
        if (!b || !b->Enabled()) return;
        SetPressed(b);
        if (!HasCapture()) CaptureMouse();
    }
    void OnLeftUp(wxMouseEvent& e) {
        if (HasCapture()) ReleaseMouse();
        TToolButton* b = Live(pressed_);
        SetPressed(nullptr);
        // A press released elsewhere is no click.
        if (b && ButtonAt(e.GetPosition()) == b) b->UserClick();
    }

    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        wxSize size = GetClientSize();
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        if (!bar_) return;
        PaintEdges(dc, size);
        for (int i = 0; i < bar_->ButtonCount(); ++i) {
            TToolButton* b = bar_->Buttons(i);
            if (b->Visible()) PaintButton(dc, b);
        }
    }
    void PaintEdges(wxDC& dc, wxSize size) {
        wxPen shadow(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
        wxPen light(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
        TEdgeBorders edges = bar_->EdgeBorders();
        // Each edge is an etched line: shadow, then light.
        if (edges & ebTop) {
            dc.SetPen(shadow);
            dc.DrawLine(0, 0, size.x, 0);
            dc.SetPen(light);
            dc.DrawLine(0, 1, size.x, 1);
        }
        if (edges & ebBottom) {
            dc.SetPen(shadow);
            dc.DrawLine(0, size.y - 2, size.x, size.y - 2);
            dc.SetPen(light);
            dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
        }
        if (edges & ebLeft) {
            dc.SetPen(shadow);
            dc.DrawLine(0, 0, 0, size.y);
            dc.SetPen(light);
            dc.DrawLine(1, 0, 1, size.y);
        }
        if (edges & ebRight) {
            dc.SetPen(shadow);
            dc.DrawLine(size.x - 2, 0, size.x - 2, size.y);
            dc.SetPen(light);
            dc.DrawLine(size.x - 1, 0, size.x - 1, size.y);
        }
    }
    void PaintButton(wxDC& dc, TToolButton* b) {
        wxRect r(b->Left(), b->Top(), b->Width(), b->Height());
        if (b->IsSeparator()) {
            if (bar_->Flat() || b->Style() == tbsDivider) {
                int x = r.x + r.width / 2 - 1;
                dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
                dc.DrawLine(x, r.y + 2, x, r.GetBottom() - 1);
                dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
                dc.DrawLine(x + 1, r.y + 2, x + 1, r.GetBottom() - 1);
            }
            return;
        }
        bool enabled = b->Enabled() && bar_->Enabled();
        bool pressed = enabled && b == pressed_ && b == hot_;
        bool hot = enabled && b == hot_;
        int flags = 0;
        if (!enabled) flags |= wxCONTROL_DISABLED;
        if (pressed || b->Down()) flags |= wxCONTROL_PRESSED;
        if (b->Down()) flags |= wxCONTROL_CHECKED;
        if (hot) flags |= wxCONTROL_CURRENT;
        // A flat bar frames a button only while it is hot or down.
        if (!bar_->Flat() || hot || b->Down() || pressed)
            wxRendererNative::Get().DrawPushButton(this, dc, r, flags);
        if (!bar_->Images()) return;
        wxBitmap image = ThemeOrListBitmap(*bar_->Images(), b->ImageIndex(), this);
        if (!image.IsOk()) return;
        if (!enabled) image = image.ConvertToDisabled();
        int shift = (pressed || b->Down()) ? 1 : 0;
        wxSize logical = image.GetLogicalSize();
        dc.DrawBitmap(image, r.x + (r.width - logical.x) / 2 + shift,
                      r.y + (r.height - logical.y) / 2 + shift, true);
    }

    TToolBar* bar_;
    WxItemToolTip tip_;
    TToolButton* hot_ = nullptr;
    TToolButton* pressed_ = nullptr;
};

class WxToolBarPeer : public WxWindowPeer<TToolBarPeer> {
  public:
    WxToolBarPeer(TToolBar* model, wxWindow* parent) : WxWindowPeer(model) {
        window_ = new ToolBarWindow(parent, model);
        window_->SetBackgroundColour(ToWxColour(model->Color()));
        Attach(window_, false);
    }
    ~WxToolBarPeer() override { static_cast<ToolBarWindow*>(window_)->Detach(); }
    void Invalidate(const TRect& r) override {
        window_->RefreshRect(wxRect(r.Left, r.Top, r.Width(), r.Height()), false);
    }
    void TextChanged() override {}
    void ColorChanged() override {
        WxWindowPeer::ColorChanged();
        window_->Refresh();
    }
    void LookChanged() override { window_->Refresh(); }
};

}  // namespace

void RegisterWxToolBarPeer(TWxPeerRegistry& r) {
    r.Add("ToolBar", &MakeWxPeer<WxToolBarPeer, TToolBar>);
}
