// Windows the layer paints itself: plain windowed controls, custom controls, panels and group
// boxes. wx gives them a surface; the model paints its background and windowless children on
// it and gets the mouse.
#include "platform/wx/uiwximagelist.h"
#include "platform/wx/uiwxpeer.h"

SurfaceWindow::SurfaceWindow(wxWindow* parent, TWinControl* model, const wxPoint& pos,
                             const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, size, wxFULL_REPAINT_ON_RESIZE | wxTAB_TRAVERSAL),
      model_(model) {
    // The model takes no keys: Tab passes the surface by to the windowed controls inside it
    // (a panel of none is no stop where the focus would vanish) and a click on it leaves the
    // focus where it is.
    m_container.DisableSelfFocus();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &SurfaceWindow::OnPaint, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN,
                      wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                      wxEVT_MIDDLE_DCLICK, wxEVT_MOTION})
        Bind(type, &SurfaceWindow::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        if (model_) model_->MouseExit();
        e.Skip();
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
}

void SurfaceWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!model_) return;
    wxSize sz = GetClientSize();
    if (sz.x <= 0 || sz.y <= 0) return;
    TBitmap surface(sz.x, sz.y);
    // The model paints in logical pixels; on a scaled desktop its theme icons are then drawn
    // again from the theme's larger icon instead of being stretched with the rest.
    BeginSharpIcons(&surface, GetContentScaleFactor());
    model_->PaintTo(surface, TPoint{0, 0});
    dc.DrawBitmap(wxBitmap(ToWxImage(surface)), 0, 0);
    EndSharpIcons(dc, surface);
}

void SurfaceWindow::OnMouse(wxMouseEvent& e) {
    e.Skip();
    if (!model_) return;
    static const std::pair<wxEventType, uint32_t> kMessages[] = {
        {wxEVT_LEFT_DOWN, WM_LBUTTONDOWN},      {wxEVT_LEFT_UP, WM_LBUTTONUP},
        {wxEVT_LEFT_DCLICK, WM_LBUTTONDBLCLK},  {wxEVT_RIGHT_DOWN, WM_RBUTTONDOWN},
        {wxEVT_RIGHT_UP, WM_RBUTTONUP},         {wxEVT_RIGHT_DCLICK, WM_RBUTTONDBLCLK},
        {wxEVT_MIDDLE_DOWN, WM_MBUTTONDOWN},    {wxEVT_MIDDLE_UP, WM_MBUTTONUP},
        {wxEVT_MIDDLE_DCLICK, WM_MBUTTONDBLCLK}};
    uint32_t msg = WM_MOUSEMOVE;
    for (const auto& [type, m] : kMessages)
        if (e.GetEventType() == type) msg = m;
    bool down = e.ButtonDown() || e.ButtonDClick();
    if (down && !HasCapture()) CaptureMouse();
    model_->MouseInput(msg, ShiftOf(e), e.GetX(), e.GetY());
    if (msg == WM_MOUSEMOVE) {
        // The window's pointer follows the windowless child it is over.
        TControl* over = model_->MouseControl();
        const bool hand = over && over->Cursor == crHandPoint;
        if (hand != handCursor_) {
            handCursor_ = hand;
            SetCursor(hand ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
        }
    }
    if (e.ButtonUp() && HasCapture() && !e.LeftIsDown() && !e.RightIsDown() && !e.MiddleIsDown())
        ReleaseMouse();
}

TShiftState ShiftOf(const wxMouseState& m) {
    TShiftState s = 0;
    if (m.ShiftDown()) s |= ssShift;
    if (m.ControlDown()) s |= ssCtrl;
    if (m.AltDown()) s |= ssAlt;
    if (m.LeftIsDown()) s |= ssLeft;
    if (m.RightIsDown()) s |= ssRight;
    if (m.MiddleIsDown()) s |= ssMiddle;
    return s;
}

namespace {

class WxSurfacePeer : public WxWindowPeer<TWinPeer> {
  public:
    WxSurfacePeer(TWinControl* model, wxWindow* parent) : WxWindowPeer(model) {
        surface_ = new SurfaceWindow(parent, model, Pos(model), Size(model));
        Attach(surface_, 0);
    }
    ~WxSurfacePeer() override { surface_->Detach(); }
    void Invalidate(const TRect& r) override {
        surface_->RefreshRect(wxRect(r.Left, r.Top, r.Width(), r.Height()), false);
    }
    // The layer paints the caption and the colour (the model has asked for the repaint).
    void TextChanged() override {}
    void ColorChanged() override {}

  private:
    SurfaceWindow* surface_;
};

}  // namespace

void RegisterWxSurfacePeer(TWxPeerRegistry& r) {
    for (const char* kind : {"WinControl", "CustomControl", "Panel", "GroupBox"})
        r.Add(kind, &MakeWxPeer<WxSurfacePeer, TWinControl>);
}
