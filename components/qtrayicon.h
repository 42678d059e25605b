// The notification-area icon: tip, balloons, icon animation through an image list, the mouse
// over the icon turned into events, restore or popup menu on a chosen mouse action, and
// minimising the program to the notification area.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/uiforms.h"
#include "platform/ui/uishell.h"

class TPopupMenu;

enum QTrayIconMessage : uint8_t {
    imClick,
    imDoubleClick,
    imMouseDown,
    imMouseUp,
    imLeftClickUp,
    imLeftDoubleClick,
    imRightClickUp,
    imRightDoubleClick,
    imNone
};
enum QBalloonType : uint8_t { btBalloonInfo, btBalloonWarning, btBalloonError };

// The message the icon's window receives for mouse activity over the icon.
constexpr uint32_t WM_TRAYNOTIFY = WM_USER + 0x9D;

class QTrayIcon : public TComponent {
  public:
    explicit QTrayIcon(TComponent* AOwner);
    ~QTrayIcon() override;
    const char* ClassName() const override { return "QTrayIcon"; }

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool v);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& text);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* menu);
    bool Hide = true;
    QTrayIconMessage RestoreOn = imClick;
    QTrayIconMessage PopupMenuOn = imNone;
    TImageList* Icons() const { return FIcons; }
    void SetIcons(TImageList* list);
    int IconIndex() const { return FIconIndex; }
    virtual void SetIconIndex(int value);
    int AnimateInterval() const;
    void SetAnimateInterval(int ms);
    bool Animate() const { return FAnimate; }
    void SetAnimate(bool v);
    // The hidden window that receives the icon's messages.
    TMessageWindow* Handle() { return &FWindow; }

    TNotifyEvent OnMinimize, OnRestore, OnClick, OnDblClick, OnMouseEnter, OnMouseExit;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp, OnMouseDown;
    TNotifyEvent OnAnimate, OnCreate, OnDestroy, OnActivate, OnDeactivate;

    TIcon& TrayIcon() { return FTrayIcon; }
    void SetTrayIcon(const TIcon& icon);
    // Writing Balloon shows it.
    const std::string& Balloon() const { return FBalloon; }
    void ShowBalloon(const std::string& text);
    QBalloonType BalloonType = btBalloonInfo;
    int32_t BalloonTimeout = 10;
    std::string BalloonTitle;

    // The notification record as last sent (tests read it).
    const TNotifyIconData& Data() const { return FData; }
    TTimer* AnimateTimer() const { return FTimer.get(); }

    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    virtual void WndProc(TMessage& Message);
    virtual void Click();
    virtual void DblClick();
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void AnimateTick(TObject* Sender);
    virtual void Minimize(TObject* Sender);
    virtual void Restore(TObject* Sender);
    virtual void UpdateIcon();
    virtual void PopupAtCursor();

  private:
    void Notify(uint32_t message);
    void EnsureTimer();
    void ActOn(QTrayIconMessage m);
    TNotifyIconData FData;
    TMessageWindow FWindow;
    TIcon FTrayIcon;
    TImageList* FIcons = nullptr;
    TPopupMenu* FPopupMenu = nullptr;
    std::unique_ptr<TTimer> FTimer;
    std::string FHint;
    int FIconIndex = 0;
    bool FVisible = false;
    bool FAnimate = false;
    bool FHookedApplication = false;
    std::string FBalloon;
};
