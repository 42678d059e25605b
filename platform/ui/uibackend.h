// The seam between the models and a real toolkit. Without a backend (tests) the models keep
// their state and nothing is shown; the wx backend (uiwx.h) creates a peer for each windowed
// control from the model's kind (TWinControl::PeerKind), and the model tells its peer of
// program changes through typed calls: those below, which every window has, and those of the
// kind's own peer interface, declared beside the kind's model.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/uitypes.h"

class TControl;
class TWinControl;
class TCustomForm;
class TTimer;
class TPopupMenu;
class TMenuItem;

// A program change reaches the peer by one of these calls; the user's input reaches the
// model through the model's own input methods (which do not call back into the peer).
class TWinPeer {
  public:
    virtual ~TWinPeer() = default;
    // Repaint a part of the window's client area.
    virtual void Invalidate(const TRect& r) = 0;
    virtual void BoundsChanged() = 0;
    virtual void VisibleChanged() = 0;
    virtual void EnabledChanged() = 0;
    virtual void TextChanged() = 0;
    virtual void FontChanged() = 0;
    virtual void ColorChanged() = 0;
    // The children's windows were created, or their tab order changed.
    virtual void ChildrenChanged() {}
    virtual void SetFocus() {}
    virtual bool Focused() { return false; }
    // The smallest size the toolkit draws the window's text and frame in, for the kinds that
    // show a text of their own; {0, 0} for the others.
    virtual TSize NaturalSize() { return TSize{}; }
    // The tool-tip of the window while the pointer stays inside `area` (client coordinates);
    // an empty text withdraws it.
    virtual void SetToolTip(const std::string& text, const TRect& area) = 0;
    // The toolkit's window (a form's top-level window) and the one its children live in.
    virtual void* Native() = 0;
    virtual void* NativeClient() { return Native(); }
};

class TTimerPeer {
  public:
    virtual ~TTimerPeer() = default;
    virtual void Update() = 0;  // interval or enabled changed
};

class TUiBackend {
  public:
    virtual ~TUiBackend() = default;
    // The peer of the control's kind; null when the backend has none for it (nothing shown).
    virtual std::unique_ptr<TWinPeer> CreatePeer(TWinControl* control) = 0;
    virtual std::unique_ptr<TTimerPeer> CreateTimerPeer(TTimer* timer) = 0;
    // Runs the form modally until its ModalResult is set; returns it.
    virtual int ShowModal(TCustomForm* form) = 0;
    virtual void EndModal(TCustomForm* form, int result) = 0;
    virtual void Run() = 0;
    virtual void Terminate() = 0;
    virtual void ProcessMessages() = 0;
    virtual TPoint CursorPos() = 0;
    virtual void Popup(TPopupMenu* menu, int x, int y) = 0;
    virtual void BringToFront(TCustomForm* form) = 0;
    virtual void MenuChanged(TMenuItem* item) = 0;
    virtual void MenuItemDestroyed(TMenuItem* item) = 0;
    // A drag of `source` started (uidrag.h): follow the pointer and report its moves once it
    // has moved `threshold` pixels (0: at once; -1: the desktop's distance), then the release
    // or Esc. DragEnded: the drag is over, also when the program ended it.
    virtual void DragStarted(TControl* source, int threshold) {
        (void)source;
        (void)threshold;
    }
    virtual void DragEnded() {}
    // The screen's cursor: the busy cursor over every window of the program, or the normal one.
    // Shown at once, also while the user-interface thread then stays busy.
    virtual void ScreenCursorChanged(bool busy) { (void)busy; }
    // in place of WSAAsyncSelect's read notice: `onReadable` runs on the user-interface thread
    // whenever the descriptor has bytes to read. False when the backend cannot watch it.
    virtual bool WatchHandle(int /*fd*/, std::function<void()> /*onReadable*/) { return false; }
    virtual void UnwatchHandle(int /*fd*/) {}
};

TUiBackend* UiBackend();
void SetUiBackend(TUiBackend* backend);
