/*
 * Shows the application as an icon in the system tray through FWindow, whose messages reach
 * WndProc, and turns the tray's callback messages into mouse events. It can also hide the
 * application on minimise and bring it back from the icon. FData is the single notify record sent
 * by every call; setters change it, and UpdateIcon or SetVisible send it with NIM_MODIFY, NIM_ADD
 * or NIM_DELETE. Nothing is sent while designing or loading, and Loaded sends the first NIM_ADD. A
 * timer, created on first need, steps through the Icons list for animation.
 */
#include "components/qtrayicon.h"

#include <cstring>

#include "platform/ui/uimenus.h"

namespace {
// The id of the message the shell broadcasts when the taskbar is recreated. The first instance
// registers it, and it is 0 until then or if registration fails.
uint32_t gTaskbarCreated = 0;
// Set while a minimise or restore runs, for every instance: the application's own event
// comes back into the same operation.
bool gMinimizing = false;

// Copies at most size - 1 bytes and always ends the field with a zero byte.
void CopyField(char* field, size_t size, const std::string& text) {
    // size must be at least 1, since size - 1 is the byte limit.
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Sets the flag for the lifetime of a scope and clears it on any exit, including an exception, so
// an early return cannot leave minimise and restore blocked.
struct GuardFlag {
    explicit GuardFlag(bool& f) : flag(f) { flag = true; }
    ~GuardFlag() { flag = false; }
    bool& flag;
};
}  // namespace

QTrayIcon::QTrayIcon(TComponent* AOwner)
    : TComponent(AOwner), FWindow([this](TMessage& m) { WndProc(m); }) {
    FData.cbSize = 488;
    FData.Wnd = &FWindow;
    // The instance's address serves as its icon id, so each icon the process adds is distinct.
    FData.uID = reinterpret_cast<uintptr_t>(this);
    FData.uFlags = NIF_MESSAGE | NIF_ICON;
    FData.uCallbackMessage = WM_TRAYNOTIFY;
    if (!gTaskbarCreated) gTaskbarCreated = RegisterWindowMessage("TaskbarCreated");
}

QTrayIcon::~QTrayIcon() {
    // Removes the icon from the tray only when Loaded or SetVisible could have added it.
    if (FVisible && !IsDesigning()) Notify(NIM_DELETE);
    if (FHookedApplication) {
        // The application outlives the icon: its events must not call into a freed object.
        Application()->OnMinimize = nullptr;
        Application()->OnRestore = nullptr;
    }
    if (FIcons) RemoveFreeNotification(FIcons);
    if (FPopupMenu) RemoveFreeNotification(FPopupMenu);
}

void QTrayIcon::Notify(uint32_t message) {
    TrayService().NotifyIcon(message, FData, FTrayIcon.Empty() ? nullptr : &FTrayIcon);
}

void QTrayIcon::Loaded() {
    TComponent::Loaded();
    // Animation defaults to AnimateTick unless the form assigned its own handler. A timer created
    // before loading gets the handler here.
    if (!OnAnimate) OnAnimate = [this](TObject* s) { AnimateTick(s); };
    if (FTimer && !FTimer->OnTimer) FTimer->SetOnTimer(OnAnimate);
    // Without an image list there is nothing to animate, so the streamed Animate value is dropped.
    if (!FIcons) {
        FAnimate = false;
    } else {
        EnsureTimer();
        FTimer->SetEnabled(FAnimate);
        FIcons->GetIcon(FIconIndex, FTrayIcon);
    }
    if (IsDesigning()) return;
    // Falls back to the application's icon when neither the list nor SetTrayIcon supplied one.
    if (FTrayIcon.Empty()) FTrayIcon.Assign(Application()->Icon);
    FData.hIcon = FTrayIcon.Handle();
    // Replaces any handlers the application had, so every minimise and restore of the application
    // runs through Minimize and Restore.
    Application()->OnMinimize = [this](TObject* s) { Minimize(s); };
    Application()->OnRestore = [this](TObject* s) { Restore(s); };
    FHookedApplication = true;
    // During loading SetVisible only stored the value, so the icon is added here.
    if (FVisible) Notify(NIM_ADD);
}

void QTrayIcon::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // Drops references to a list or menu being destroyed, so later ticks and popups see null.
    if (AComponent == FIcons) FIcons = nullptr;
    if (AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void QTrayIcon::SetPopupMenu(TPopupMenu* menu) {
    if (FPopupMenu) RemoveFreeNotification(FPopupMenu);
    FPopupMenu = menu;
    if (menu) FreeNotification(menu);
}

void QTrayIcon::SetIcons(TImageList* list) {
    if (FIcons) RemoveFreeNotification(FIcons);
    FIcons = list;
    if (list) FreeNotification(list);
}

void QTrayIcon::SetVisible(bool v) {
    if (v == FVisible) return;
    FVisible = v;
    if (IsDesigning() || IsLoading()) return;
    Notify(v ? NIM_ADD : NIM_DELETE);
}

void QTrayIcon::SetHint(const std::string& text) {
    if (text == FHint) return;
    FHint = text.size() > 64 ? text.substr(0, 63) : text;
    // The tip field gets at most sizeof(szTip) - 1 bytes of the full text. NIF_TIP is set only for
    // non-empty text, so an empty hint removes the tip.
    CopyField(FData.szTip, sizeof(FData.szTip), text);
    if (!text.empty())
        FData.uFlags |= NIF_TIP;
    else
        FData.uFlags &= ~NIF_TIP;
    UpdateIcon();
}

void QTrayIcon::ShowBalloon(const std::string& text) {
    FBalloon = text;
    if (!FVisible || IsLoading() || IsDesigning()) return;
    // Any other BalloonType gives the information icon.
    FData.dwInfoFlags = BalloonType == btBalloonWarning ? NIIF_WARNING
                        : BalloonType == btBalloonError ? NIIF_ERROR
                                                        : NIIF_INFO;
    FData.uFlags |= NIF_INFO;
    // Converts seconds to milliseconds: a BalloonTimeout of 10 sends 10000.
    FData.uTimeout = uint32_t(BalloonTimeout) * 1000u;
    CopyField(FData.szInfo, sizeof(FData.szInfo), text);
    // Empty text also sends an empty title.
    CopyField(FData.szInfoTitle, sizeof(FData.szInfoTitle),
              text.empty() ? std::string() : BalloonTitle);
    UpdateIcon();
    // The info fields and flags are cleared once sent, so later NIM_MODIFY calls from UpdateIcon
    // do not show the balloon again.
    FData.szInfo[0] = '\0';
    FData.szInfoTitle[0] = '\0';
    // Only message and icon remain: the tip is not sent again until SetHint sets it.
    FData.uFlags = NIF_MESSAGE | NIF_ICON;
}

void QTrayIcon::UpdateIcon() {
    if (IsDesigning() || IsLoading()) return;
    if (FTrayIcon.Empty()) FTrayIcon.Assign(Application()->Icon);
    FData.hIcon = FTrayIcon.Handle();
    // A hidden icon only has its record updated; SetVisible(true) sends it later with NIM_ADD.
    if (FVisible && FData.hIcon != 0) Notify(NIM_MODIFY);
}

void QTrayIcon::SetTrayIcon(const TIcon& icon) {
    FTrayIcon.Assign(icon);
    UpdateIcon();
}

void QTrayIcon::SetIconIndex(int value) {
    FIconIndex = value;
    // Only fetches the image; the caller sends it with UpdateIcon, as AnimateTick does.
    if (FIcons) FIcons->GetIcon(value, FTrayIcon);
}

void QTrayIcon::EnsureTimer() {
    if (FTimer) return;
    // Created on first need and owned by the icon; it starts enabled only if Animate is already
    // set.
    FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->SetEnabled(FAnimate);
    if (OnAnimate) FTimer->SetOnTimer(OnAnimate);
}

int QTrayIcon::AnimateInterval() const {
    // Without a timer the interval reads as 1000 ms, and setting it creates the timer.
    return FTimer ? FTimer->Interval() : 1000;
}

void QTrayIcon::SetAnimateInterval(int ms) {
    EnsureTimer();
    FTimer->SetInterval(ms);
}

void QTrayIcon::SetAnimate(bool v) {
    // Outside loading, Animate stays false without an image list. While loading it is stored, and
    // Loaded checks it once the list is known.
    if (FIcons || IsLoading()) FAnimate = v;
    if (FIcons && !IsDesigning()) {
        EnsureTimer();
        FTimer->SetEnabled(v);
    }
}

void QTrayIcon::AnimateTick(TObject*) {
    if (!FIcons) return;
    // Wraps to the first image: with 3 images, index 2 steps to 0.
    int next = FIconIndex + 1;
    if (next >= FIcons->Count()) next = 0;
    SetIconIndex(next);
    UpdateIcon();
}

void QTrayIcon::WndProc(TMessage& m) {
    if (m.Msg == WM_TRAYNOTIFY) {
        // Keeps only the modifier keys; each case adds its own button.
        TShiftState shift = GetKeyShiftState() & (ssShift | ssCtrl | ssAlt);
        // Positions come from the cursor in screen coordinates, not from the message.
        TPoint p = GetCursorPos();
        switch (uint32_t(m.LParam)) {
            case WM_MOUSEMOVE:
                MouseMove(shift, p.x, p.y);
                break;
            case WM_LBUTTONDOWN:
                MouseDown(mbLeft, shift | ssLeft, p.x, p.y);
                break;
            case WM_LBUTTONUP:
                MouseUp(mbLeft, shift | ssLeft, p.x, p.y);
                // MouseUp has already run the imMouseUp actions. These add the button-specific
                // ones, restoring before the popup.
                if (RestoreOn == imLeftClickUp) Restore(this);
                if (PopupMenuOn == imLeftClickUp) PopupAtCursor();
                break;
            case WM_RBUTTONDOWN:
                MouseDown(mbRight, shift | ssRight, p.x, p.y);
                break;
            case WM_RBUTTONUP:
                MouseUp(mbRight, shift | ssRight, p.x, p.y);
                if (RestoreOn == imRightClickUp) Restore(this);
                if (PopupMenuOn == imRightClickUp) PopupAtCursor();
                break;
            case WM_MBUTTONDOWN:
                MouseDown(mbMiddle, shift | ssMiddle, p.x, p.y);
                break;
            case WM_MBUTTONUP:
                MouseUp(mbMiddle, shift | ssMiddle, p.x, p.y);
                break;
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
            case WM_MBUTTONDBLCLK:
                // A double click with any button goes to DblClick, which is not told which button.
                DblClick();
                break;
            default:
                break;
        }
    } else if (m.Msg == WM_QUERYENDSESSION) {
        // The end of the session is never refused here.
        m.Result = 1;
        return;
    } else if (m.Msg == gTaskbarCreated && gTaskbarCreated != 0) {
        if (FVisible) {
            SetVisible(false);
            SetVisible(true);
        }
    }
}

void QTrayIcon::ActOn(QTrayIconMessage m) {
    // Both settings can match the same event; the window is restored before the menu opens.
    if (RestoreOn == m) Restore(this);
    if (PopupMenuOn == m) PopupAtCursor();
}

void QTrayIcon::Click() {
    ActOn(imClick);
    if (OnClick) OnClick(this);
}

void QTrayIcon::DblClick() {
    ActOn(imDoubleClick);
    if (OnDblClick) OnDblClick(this);
}

void QTrayIcon::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    ActOn(imMouseDown);
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void QTrayIcon::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    ActOn(imMouseUp);
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void QTrayIcon::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void QTrayIcon::PopupAtCursor() {
    TPoint p = GetCursorPos();
    Application()->BringToFront();
    // With no menu, the call only brings the application to the front.
    if (FPopupMenu) FPopupMenu->Popup(p.x, p.y);
}

void QTrayIcon::Minimize(TObject* Sender) {
    // Application()->Minimize raises the application's OnMinimize, which Loaded routes back here;
    // the flag makes that nested call return at once.
    if (gMinimizing) return;
    GuardFlag guard(gMinimizing);
    // The window is hidden only when Hide is set and the icon is visible, so a hidden window still
    // has its tray icon.
    if (Hide && FVisible) {
        Application()->Minimize();
        Application()->HideWindow();
    }
    // Called with no sender, OnMinimize receives the icon itself.
    if (OnMinimize) OnMinimize(Sender ? Sender : this);
}

void QTrayIcon::Restore(TObject* Sender) {
    // Uses the same guard as Minimize, since Application()->Restore raises OnRestore, which comes
    // back here.
    if (gMinimizing) return;
    GuardFlag guard(gMinimizing);
    if (Hide && FVisible) {
        Application()->ShowWindowRestored();
        Application()->Restore();
        Application()->BringToFront();
    }
    if (OnRestore) OnRestore(Sender ? Sender : this);
}
