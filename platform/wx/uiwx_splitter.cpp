// Splitters: a thin window with the sizing cursor that owns the drag. The pointer is captured
// on a press, and the distance it has moved on the screen since then goes to the model, which
// resizes its neighbour; the release ends the drag.
#include "platform/ui/uisplitter.h"
#include "platform/wx/uiwxpeer.h"

namespace {

class SplitterWindow : public wxWindow {
  public:
    SplitterWindow(wxWindow* parent, TSplitter* splitter)
        : wxWindow(parent, wxID_ANY, wxPoint(splitter->Left(), splitter->Top()),
                   wxSize(std::max(1, splitter->Width()), std::max(1, splitter->Height()))),
          splitter_(splitter) {
        // A splitter takes no keys: Tab passes it by and a press leaves the focus where it is.
        SetCanFocus(false);
        SetBackgroundColour(ToWxColour(splitter->Color()));
        Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) {
            if (!splitter_) return;
            bool across = splitter_->Align == alLeft || splitter_->Align == alRight;
            SetCursor(wxCursor(across ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS));
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
            if (!splitter_ || !splitter_->BeginSizing()) return;
            start_ = wxGetMousePosition();
            CaptureMouse();
        });
        Bind(wxEVT_MOTION, [this](wxMouseEvent&) {
            if (!splitter_ || !splitter_->Sizing()) return;
            // Screen coordinates: the window itself moves with the drag.
            wxPoint p = wxGetMousePosition();
            bool across = splitter_->Align == alLeft || splitter_->Align == alRight;
            splitter_->SizeBy(across ? p.x - start_.x : p.y - start_.y);
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
            if (HasCapture()) ReleaseMouse();
            if (splitter_) splitter_->EndSizing();
        });
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
            if (splitter_) splitter_->EndSizing();
        });
    }
    void Detach() { splitter_ = nullptr; }
    bool AcceptsFocus() const override { return false; }

  private:
    TSplitter* splitter_;
    wxPoint start_;
};

class WxSplitterPeer : public WxWindowPeer<TWinPeer> {
  public:
    WxSplitterPeer(TSplitter* model, wxWindow* parent) : WxWindowPeer(model) {
        Attach(new SplitterWindow(parent, model), false);
    }
    ~WxSplitterPeer() override { static_cast<SplitterWindow*>(window_)->Detach(); }
    void TextChanged() override {}
};

}  // namespace

void RegisterWxSplitterPeer(TWxPeerRegistry& r) {
    r.Add("Splitter", &MakeWxPeer<WxSplitterPeer, TSplitter>);
}
