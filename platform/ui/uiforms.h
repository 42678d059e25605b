// Forms, shown normally or modally with a modal result, the application object and timers.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/uicontrols.h"

class TMainMenu;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
// Where a form appears when it is first shown: where its bounds say, or centred on the screen.
enum TPosition { poDesigned, poScreenCenter };

// Window styles a form's CreateParams gives the window system; the peer reads the ones it can
// show: a popup window without caption, its thin border, staying on top of other windows and
// staying off the task bar.
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_CAPTION = WS_BORDER | WS_DLGFRAME;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
struct TCreateParams {
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
};

// A form's peer: its top-level window.
class TFormPeer : public TWinPeer {
  public:
    // StayOnTop, WindowState or the alpha blending changed.
    virtual void StateChanged() = 0;
    // The least client size changed.
    virtual void MinClientSizeChanged() {}
};

class TCustomForm : public TWinControl {
  public:
    // A form starts in the loading state: the derived constructor creates its components, then
    // calls FinishCreate, which runs Loaded on all of them and then OnCreate.
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;
    const char* ClassName() const override { return "TCustomForm"; }
    const char* PeerKind() const override { return "Form"; }

    void FinishCreate();
    // Forgets the main menu and the active control when they are freed.
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void SetVisible(bool v) override;
    int ShowModal();
    bool Modal() const { return FModal; }
    // The least client size the desktop lets the user give the form (0: no least), so that
    // its controls keep the room they can be drawn in.
    void SetMinClientSize(int width, int height);
    TSize MinClientSize() const { return FMinClientSize; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int r);
    // Asks OnCloseQuery and OnClose; hides the form (or ends the program for the main form).
    void Close();
    // Puts a visible (or modal) form in front of the program's other windows, and a visible one
    // at the front of VisibleForms; a hidden form is left hidden.
    void BringToFront();
    void SetFocus() { BringToFront(); }
    // The control that gets the keyboard focus when the form is shown.
    TWinControl* ActiveControl = nullptr;
    // Enter or Esc pressed while the focus is not on a button (nor in a multi-line text): the
    // form's default button (Enter) or its cancel button (Esc), shown and enabled, is clicked.
    // True when one was.
    bool DialogKey(uint16_t key);
    // A key pressed in the form: the item of the main menu or of a popup menu the form owns
    // whose shortcut it is runs. True when one did.
    bool IsShortCut(uint16_t key, TShiftState shift);
    // Alt+`key` (an upper-case letter or digit): the shown label whose mnemonic it is gives the
    // focus to its field. True when one did.
    bool AccelKey(char key);
    // Ctrl+Tab / Ctrl+PgDn (`delta` 1) and Ctrl+Shift+Tab / Ctrl+PgUp (-1): the page control
    // nearest the focus (around it, then around each of its parents) shows its next or
    // previous page. True when one did.
    bool PageKey(int delta);

    TMainMenu* Menu = nullptr;
    TFormBorderStyle BorderStyle = bsSizeable;
    bool StayOnTop = false;
    void SetStayOnTop(bool v);
    // Read when the window is made.
    TPosition Position = poDesigned;
    TWindowState WindowState = wsNormal;
    // The window's styles, read when its window is made: by default those of BorderStyle and
    // StayOnTop. A form that needs other ones overrides it and starts from the inherited ones.
    virtual void CreateParams(TCreateParams& Params) const;
    // Drawn translucent with the opacity AlphaBlendValue (0..255) while AlphaBlend is set; a
    // desktop without a compositing window manager draws it opaque.
    bool AlphaBlend = false;
    uint8_t AlphaBlendValue = 255;
    void SetAlphaBlend(bool on, uint8_t value);
    // Tells the peer that StayOnTop, WindowState or the alpha blending changed.
    void StateChanged() {
        if (auto* p = PeerAs<TFormPeer>()) p->StateChanged();
    }
    TIcon Icon;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // The modal answerer (tests script dialogs with it): ShowModal asks it instead of the user.
    // It acts on the form through its model (sets controls, clicks buttons, so that the form's
    // own checks run) and returns the modal result. With a backend the form is really shown
    // and the answerer runs inside its modal loop; the loop ends with the result the buttons
    // set, else with the one returned. Without answerer and backend ShowModal returns mrCancel.
    using TModalHook = std::function<int(TCustomForm* form)>;
    static void SetModalHook(TModalHook hook);
    static bool HasModalHook();
    // Runs the answerer on this form (the backend calls it once the modal form is shown).
    void AnswerModal();

    // Every form that exists, in the order they were made; the forms shown modally now, the
    // innermost last; and the visible forms, back to front (the last shown or brought to the
    // front last).
    static const std::vector<TCustomForm*>& Forms();
    static const std::vector<TCustomForm*>& ModalForms();
    static std::vector<TCustomForm*> VisibleForms();

  private:
    bool FModal = false;
    TSize FMinClientSize{0, 0};
    int FModalResult = mrNone;
};

class TForm : public TCustomForm {
  public:
    explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
    const char* ClassName() const override { return "TForm"; }
};

// The program: its title, executable, main form, icon, minimise and restore.
class TApplication : public TComponent {
  public:
    TApplication() : TComponent(nullptr) {}
    const char* ClassName() const override { return "TApplication"; }
    std::string Title;
    TIcon Icon;
    TCustomForm* MainForm = nullptr;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
    // The full path of the running program file.
    std::string ExeName() const;
    bool Minimized() const { return FMinimized; }
    // Minimise and restore the program's windows; each fires its event.
    void Minimize();
    void Restore();
    // In place of ShowWindow on the application's window: hides or shows the main form
    // (and with it the program's taskbar entry).
    void HideWindow();
    void ShowWindowRestored();
    void BringToFront();
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    void ProcessMessages();

  private:
    bool FMinimized = false;
    bool FTerminated = false;
};

TApplication* Application();

// In place of the screen object's cursor: while it is the hourglass, every window of the
// program shows the busy cursor (a long wait on the user-interface thread).
class TScreen {
  public:
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor c);
    // The program's forms in the order they were made; Forms(i) is null past the last one.
    int FormCount() const;
    TCustomForm* Forms(int i) const;

  private:
    TCursor FCursor = crDefault;
};

TScreen* Screen();

// The hourglass for a scope: the cursor that was set before comes back at its end.
class TBusyCursor {
  public:
    TBusyCursor() : FBefore(Screen()->Cursor()) { Screen()->SetCursor(crHourGlass); }
    ~TBusyCursor() { Screen()->SetCursor(FBefore); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

  private:
    TCursor FBefore;
};

// A timer: OnTimer every Interval ms while enabled (through the backend). Timer() fires it.
class TTimer : public TComponent {
  public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    const char* ClassName() const override { return "TTimer"; }
    int Interval() const { return FInterval; }
    void SetInterval(int ms);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    TNotifyEvent OnTimer;
    void SetOnTimer(TNotifyEvent e) {
        OnTimer = std::move(e);
        UpdatePeer();
    }
    void Timer() {
        if (FEnabled && OnTimer) OnTimer(this);
    }
    void Loaded() override;

  private:
    void UpdatePeer();
    int FInterval = 1000;
    bool FEnabled = true;
    std::unique_ptr<TTimerPeer> FPeer;
};
