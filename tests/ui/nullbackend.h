// A backend for headless tests that shows nothing; a test overrides what it records.
#pragma once
#include <memory>

#include "platform/ui/uibackend.h"

class TNullBackend : public TUiBackend {
  public:
    std::unique_ptr<TWinPeer> CreatePeer(TWinControl*) override { return nullptr; }
    std::unique_ptr<TTimerPeer> CreateTimerPeer(TTimer*) override { return nullptr; }
    int ShowModal(TCustomForm*) override { return 0; }
    void EndModal(TCustomForm*, int) override {}
    void Run() override {}
    void Terminate() override {}
    void ProcessMessages() override {}
    TPoint CursorPos() override { return TPoint{}; }
    void Popup(TPopupMenu*, int, int) override {}
    void BringToFront(TCustomForm*) override {}
    void MenuChanged(TMenuItem*) override {}
    void MenuItemDestroyed(TMenuItem*) override {}
};
