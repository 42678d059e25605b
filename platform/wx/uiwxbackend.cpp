// The wx backend: creates each windowed control's peer from the registry of control kinds,
// runs timers, modal loops and the event loop, and shows menus.
#include <wx/wx.h>

#include "platform/ui/uiforms.h"
#include "platform/ui/uimenus.h"
#include "platform/wx/uiwx.h"
#include "platform/wx/uiwxpeer.h"

namespace {

// Every control kind the backend shows, one line a kind.
void RegisterWxPeers(TWxPeerRegistry& r) {
    // Each call adds one control kind's factory to the registry, and CreatePeer looks kinds up by
    // the control's PeerKind, so a kind not registered here gets no peer at all.
    RegisterWxFormPeer(r);
    RegisterWxSurfacePeer(r);
    RegisterWxButtonPeer(r);
    RegisterWxCheckBoxPeer(r);
    RegisterWxRadioButtonPeer(r);
    RegisterWxStaticTextPeer(r);
    RegisterWxEditPeer(r);
    RegisterWxMemoPeer(r);
    RegisterWxListViewPeer(r);
    RegisterWxStatusBarPeer(r);
    RegisterWxToolBarPeer(r);
    RegisterWxNotebookPeer(r);
    RegisterWxPageControlPeer(r);
    RegisterWxSplitterPeer(r);
    RegisterWxTreeViewPeer(r);
    RegisterWxComboBoxPeer(r);
    RegisterWxUpDownPeer(r);
    RegisterWxProgressBarPeer(r);
    RegisterWxScrollBarPeer(r);
}

// One object serves both as the model's timer peer and as the wx timer: wx calls Notify on each
// tick, which goes straight to the model's Timer, and the destructor stops it so no tick comes
// after the object is gone.
class WxTimer : public TTimerPeer, public wxTimer {
  public:
    explicit WxTimer(TTimer* model) : model_(model) {}
    ~WxTimer() override { Stop(); }
    // An interval of zero or below stops the timer even while the model is enabled; for example,
    // Enabled with Interval 0 takes the Stop branch.
    void Update() override {
        // Runs while enabled; a tick without a handler does nothing (the handler may be
        // assigned after the timer started).
        if (model_->Enabled() && model_->Interval() > 0)
            Start(model_->Interval());
        else
            Stop();
    }
    void Notify() override { model_->Timer(); }

  private:
    TTimer* model_;
};

class WxBackend : public TUiBackend {
  public:
    WxBackend() { RegisterWxPeers(registry_); }
    // Yields null for an unknown kind, or when the control has a parent whose peer does not exist
    // yet; a control without a parent gets a null wx parent. Children are placed in the parent's
    // NativeClient window.
    std::unique_ptr<TWinPeer> CreatePeer(TWinControl* control) override {
        TWxPeerFactory make = registry_.Find(control->PeerKind());
        if (!make) {
            wxLogDebug("no peer for the control kind %s", control->PeerKind());
            return nullptr;
        }
        wxWindow* parent = nullptr;
        if (TWinControl* p = control->Parent()) {
            if (!p->Peer()) return nullptr;
            parent = static_cast<wxWindow*>(p->Peer()->NativeClient());
        }
        return make(control, parent);
    }
    std::unique_ptr<TTimerPeer> CreateTimerPeer(TTimer* timer) override {
        return std::make_unique<WxTimer>(timer);
    }
    int ShowModal(TCustomForm* form) override { return WxShowModal(form); }
    void EndModal(TCustomForm* form, int result) override { WxEndModal(form, result); }
    // OnRun runs the main loop until Terminate calls ExitMainLoop; without an app (the backend was
    // never started) these calls do nothing.
    void Run() override {
        if (wxTheApp) wxTheApp->OnRun();
    }
    void Terminate() override {
        if (wxTheApp) wxTheApp->ExitMainLoop();
    }
    // Yield(true) returns at once instead of nesting when a yield is already running.
    void ProcessMessages() override {
        if (wxTheApp) wxTheApp->Yield(true);
    }
    TPoint CursorPos() override {
        wxPoint p = wxGetMousePosition();
        return TPoint{p.x, p.y};
    }
    void Popup(TPopupMenu* menu, int x, int y) override { PopupMenuAt(menu, x, y); }
    void BringToFront(TCustomForm* form) override { WxBringToFront(form); }
    void MenuChanged(TMenuItem* item) override { WxMenuBarsChanged(item); }
    void MenuItemDestroyed(TMenuItem* item) override { ForgetMenuItem(item); }
    void DragStarted(TControl* source, int threshold) override { WxDragStarted(source, threshold); }
    void DragEnded() override { WxDragEnded(); }
    // wxIsBusy tells whether a busy cursor is on, and the early return keeps the nesting at most
    // one level deep, so a single call with false always ends it.
    void ScreenCursorChanged(bool busy) override {
        if (busy == wxIsBusy()) return;
        if (busy)
            wxBeginBusyCursor();
        else
            wxEndBusyCursor();
    }
    bool WatchHandle(int fd, std::function<void()> onReadable) override {
        return WxWatchHandle(fd, std::move(onReadable));
    }
    void UnwatchHandle(int fd) override { WxUnwatchHandle(fd); }

  private:
    TWxPeerRegistry registry_;
};

class QWxApp : public wxApp {
  public:
    // No window is made at start-up; every window comes from a control model through CreatePeer.
    bool OnInit() override { return true; }
};

WxBackend* gBackend = nullptr;

}  // namespace

// A second call while running returns true without starting wx again. wxEntryStart sets up the
// toolkit without running the loop, and each failure path cleans up so a later call can try again.
bool StartWxBackend(int argc, char** argv) {
    if (gBackend) return true;
    wxApp::SetInstance(new QWxApp);
    if (!wxEntryStart(argc, argv)) {
        wxEntryCleanup();
        return false;
    }
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    gBackend = new WxBackend;
    SetUiBackend(gBackend);
    InstallWxServices();
    WxToolTipsLetClicksThrough();
    return true;
}

// Undoes StartWxBackend in reverse order; menu items are forgotten only after the backend is
// deleted, and wx is cleaned up last.
void StopWxBackend() {
    if (!gBackend) return;
    RemoveWxServices();
    WxUnwatchAllHandles();
    SetUiBackend(nullptr);
    delete gBackend;
    gBackend = nullptr;
    ForgetAllMenuItems();
    wxEntryCleanup();
}

bool WxBackendRunning() {
    return gBackend != nullptr;
}

// Yields, then naps 5 ms, until `ms` have passed, running at least once; the last Yield handles
// events queued during the final nap. With ms = 0 there are two yields and one nap.
void WxPump(int ms) {
    if (!gBackend) return;
    wxStopWatch watch;
    do {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while (watch.Time() < ms);
    wxTheApp->Yield(true);
}
