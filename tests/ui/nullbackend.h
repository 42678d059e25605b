// A backend for headless tests that shows nothing; a test overrides what it records.
#pragma once
#include <memory>

#include "platform/ui/uibackend.h"
#include "platform/ui/uilistview.h"

// Every method overridden here does nothing or returns null, zero or an empty point. Each test
// that must watch the backend derives a local struct from it, overrides only the call it logs
// (BringToFront, ScreenCursorChanged, DragStarted), installs it with SetUiBackend and sets the
// backend back to null before it goes out of scope.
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

// A list view peer that shows nothing; a test overrides what it records.
class TNullListViewPeer : public TListViewPeer {
  public:
    void Invalidate(const TRect&) override {}
    void BoundsChanged() override {}
    void VisibleChanged() override {}
    void EnabledChanged() override {}
    void TextChanged() override {}
    void FontChanged() override {}
    void ColorChanged() override {}
    void SetToolTip(const std::string&, const TRect&) override {}
    // Native returns null and ItemRect an empty rectangle, so a list view on this peer has no
    // native handle and every item measures as empty.
    void* Native() override { return nullptr; }
    void ColumnsChanged() override {}
    void ImagesChanged() override {}
    void RowCountChanged() override {}
    void RowsChanged(int, int) override {}
    void SelectionChanged(int, int) override {}
    void MakeVisible(int) override {}
    TRect ItemRect(int) override { return TRect{}; }
};
