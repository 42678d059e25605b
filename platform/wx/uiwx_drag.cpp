// Drags: while one runs, the source's window holds the mouse and an event filter takes the
// pointer's moves and the release before any window sees them. Each move finds the control
// under the pointer and reports it to the models, which ask the control's OnDragOver; the
// cursor shows the answer. Esc, the right button or a lost capture cancel.
// weakref.h expects what wx.h brings along.
#include <wx/wx.h>
// (kept apart so that sorting keeps the order)
#include <wx/weakref.h>

#include <cstdlib>

#include "platform/ui/uidrag.h"
#include "platform/wx/uiwxpeer.h"

namespace {

// The window a control's input arrives in: its own, or its parent's for a windowless one.
wxWindow* WindowOf(TControl* control) {
    for (TControl* c = control; c; c = c->Parent())
        if (TWinPeer* p = c->Peer()) return static_cast<wxWindow*>(p->NativeClient());
    return nullptr;
}

// The model's control under a screen point, with the point in its client coordinates: the
// nearest surface the layer paints, then the deepest shown windowed control below it whose
// window holds the point, then a windowless child there.
TControl* ControlAt(const wxPoint& screen, TPoint& client) {
    wxWindow* hit = wxFindWindowAtPoint(screen);
    TWinControl* control = nullptr;
    for (wxWindow* w = hit; w && !control; w = w->GetParent())
        if (auto* s = dynamic_cast<SurfaceWindow*>(w)) control = s->Model();
    if (!control) return nullptr;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (int i = control->ControlCount(); i-- > 0;) {
            auto* child = dynamic_cast<TWinControl*>(control->Controls(i));
            if (!child || !child->Peer() || !child->Visible()) continue;
            auto* w = static_cast<wxWindow*>(child->Peer()->Native());
            if (w == hit || w->IsDescendant(hit)) {
                control = child;
                deeper = true;
                break;
            }
        }
    }
    wxPoint p = static_cast<wxWindow*>(control->Peer()->NativeClient())->ScreenToClient(screen);
    client = TPoint{p.x, p.y};
    if (TControl* inner = control->ControlAtPos(client)) {
        client = TPoint{client.x - inner->Left(), client.y - inner->Top()};
        return inner;
    }
    return control;
}

class DragTracker : public wxEventFilter {
  public:
    void Start(TControl* source, int threshold) {
        wxWindow* w = WindowOf(source);
        // Nothing on the screen to follow the pointer from: the drag cannot go anywhere.
        if (!w) {
            CancelDrag();
            return;
        }
        window_ = w;
        start_ = wxGetMousePosition();
        threshold_ =
            threshold < 0 ? std::max(wxSystemSettings::GetMetric(wxSYS_DRAG_X), 1) : threshold;
        moved_ = threshold_ == 0;
        cursor_ = w->GetCursor();
        if (!w->HasCapture()) w->CaptureMouse();
        if (!filtering_) wxEvtHandler::AddFilter(this);
        filtering_ = true;
        if (moved_) Move();
    }
    void Stop() {
        if (filtering_) wxEvtHandler::RemoveFilter(this);
        filtering_ = false;
        if (wxWindow* w = window_.get()) {
            w->SetCursor(cursor_);
            // Also the capture a surface took for the press: the release went to the drag.
            if (w->HasCapture()) w->ReleaseMouse();
        }
        window_ = nullptr;
        cursor_ = wxNullCursor;
    }
    int FilterEvent(wxEvent& e) override {
        wxEventType type = e.GetEventType();
        if (type == wxEVT_MOTION) {
            Move();
        } else if (type == wxEVT_LEFT_UP) {
            // A press that never moved far enough was a click: the window has its release.
            if (!moved_) {
                CancelDrag();
                return Event_Skip;
            }
            Release();
        } else if (type == wxEVT_RIGHT_DOWN) {
            CancelDrag();
        } else if (type == wxEVT_MOUSE_CAPTURE_LOST) {
            Forget();  // wx took it back: nothing to release
            CancelDrag();
        } else if (type == wxEVT_DESTROY && e.GetEventObject() == window_.get()) {
            // The source's window goes, mostly with its form: give the mouse back while the
            // window can, and end the drag without the handlers of a form that is going.
            if (window_->HasCapture()) window_->ReleaseMouse();
            Forget();
            ForgetDragControl(DragSource());
            return Event_Skip;
        } else if ((type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK) &&
                   static_cast<wxKeyEvent&>(e).GetKeyCode() == WXK_ESCAPE) {
            CancelDrag();
        } else {
            return Event_Skip;
        }
        return Event_Processed;
    }

  private:
    void Forget() {
        if (wxWindow* w = window_.get()) w->SetCursor(cursor_);
        window_ = nullptr;
    }
    void Move() {
        wxPoint screen = wxGetMousePosition();
        if (!moved_) {
            if (std::abs(screen.x - start_.x) < threshold_ &&
                std::abs(screen.y - start_.y) < threshold_)
                return;
            moved_ = true;
        }
        TPoint client;
        TControl* target = ControlAt(screen, client);
        bool accepted = DragMoveTo(target, client.x, client.y);
        if (wxWindow* w = window_.get())
            w->SetCursor(wxCursor(accepted ? wxCURSOR_HAND : wxCURSOR_NO_ENTRY));
    }
    void Release() {
        TControl* source = DragSource();
        // The release point decides, not the last move.
        Move();
        if (source && DragSource() == source) source->EndDrag(true);
    }
    wxWeakRef<wxWindow> window_;
    wxCursor cursor_;
    wxPoint start_;
    int threshold_ = 0;
    bool moved_ = false;
    bool filtering_ = false;
};

DragTracker gTracker;

}  // namespace

void WxDragStarted(TControl* source, int threshold) {
    gTracker.Start(source, threshold);
}

void WxDragEnded() {
    gTracker.Stop();
}
