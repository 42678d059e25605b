// The seam between the models and a real toolkit. Without a backend (tests) the models keep
// their state and nothing is shown; the wx backend (uiwx.h) creates a peer for each windowed
// control, mirrors the model into it and feeds the user's input back.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/uitypes.h"

class TWinControl;
class TCustomForm;
class TTimer;
class TPopupMenu;
class TMenuItem;

// What a peer re-reads from its model.
// pcAppend: one line was added at the end of a memo (the peer appends it, without
// re-reading the whole text).
enum TPeerChange { pcBounds, pcVisible, pcEnabled, pcText, pcFont, pcColor, pcState, pcItems, pcAppend };

class TWinPeer {
  public:
    virtual ~TWinPeer() = default;
    // Repaint a part of the window's client area.
    virtual void Invalidate(const TRect& r) = 0;
    virtual void Changed(TPeerChange what) = 0;
    // Show (or with an empty text withdraw) the tool-tip of the window.
    virtual void SetToolTip(const std::string& text, int reshowMs) = 0;
    virtual void* Native() = 0;
    // The text the user has selected in the control (empty when none).
    virtual std::string SelectedText() { return std::string(); }
};

class TTimerPeer {
  public:
    virtual ~TTimerPeer() = default;
    virtual void Update() = 0;  // interval or enabled changed
};

class TUiBackend {
  public:
    virtual ~TUiBackend() = default;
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
};

TUiBackend* UiBackend();
void SetUiBackend(TUiBackend* backend);
