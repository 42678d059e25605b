/*
 * Implements forms, the application object, the screen and timers. Every live form sits in gForms,
 * visible ones in gShown (back to front) and those whose ShowModal is running in gModalForms. A
 * modal run goes through the backend when one exists, otherwise through the modal hook, and
 * SetModalResult or AnswerModal end it through the backend's EndModal. Keys reach a form through
 * DialogKey (Enter and Escape buttons), IsShortCut (menu shortcuts), AccelKey (label accelerators)
 * and PageKey (page switching), each returning whether it handled the key. Application() and
 * Screen() are single function-local instances.
 */
#include "platform/ui/uiforms.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/ui/uimenus.h"
#include "platform/ui/uistdctrls.h"

namespace {
// Answers ShowModal when there is no backend, and also AnswerModal, for example in a test.
TCustomForm::TModalHook gModalHook;
std::vector<TCustomForm*> gForms;
// Innermost modal form last. Each form is added on entering ShowModal and removed on leaving it.
std::vector<TCustomForm*> gModalForms;
// The visible forms, back to front.
std::vector<TCustomForm*> gShown;
}  // namespace

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    gForms.push_back(this);
    SetLoading();
    // Calls the base setter, so constructing a form neither adds it to gShown nor fires OnShow.
    TControl::SetVisible(false);
    SetColor(clBtnFace);
}

TCustomForm::~TCustomForm() {
    // The form leaves every list before OnDestroy runs, so a handler enumerating forms no longer
    // sees it.
    std::erase(gForms, this);
    std::erase(gModalForms, this);
    std::erase(gShown, this);
    if (OnDestroy) OnDestroy(this);
    if (Application()->MainForm == this) Application()->MainForm = nullptr;
    DestroyComponents();
}

void TCustomForm::FinishCreate() {
    AlignControls();
    LoadedTree(this);
    // The first form created without an owner becomes the main form. OnCreate runs after layout
    // and Loaded.
    if (!Application()->MainForm && !Owner()) Application()->MainForm = this;
    if (OnCreate) OnCreate(this);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    // Drops references to a menu or active control being removed, so neither is left dangling.
    if (Operation == opRemove && Menu && AComponent == static_cast<TComponent*>(Menu))
        Menu = nullptr;
    if (Operation == opRemove && ActiveControl &&
        AComponent == static_cast<TComponent*>(ActiveControl))
        ActiveControl = nullptr;
}

void TCustomForm::SetModalHook(TModalHook hook) {
    gModalHook = std::move(hook);
}

bool TCustomForm::HasModalHook() {
    return bool(gModalHook);
}

const std::vector<TCustomForm*>& TCustomForm::Forms() {
    return gForms;
}

const std::vector<TCustomForm*>& TCustomForm::ModalForms() {
    return gModalForms;
}

std::vector<TCustomForm*> TCustomForm::VisibleForms() {
    std::vector<TCustomForm*> visible;
    for (TCustomForm* f : gShown)
        if (f->Visible()) visible.push_back(f);
    return visible;
}

void TCustomForm::AnswerModal() {
    if (!FModal || !gModalHook) return;
    int result = gModalHook(this);
    // Ends the run with the hook's answer only if the form is still modal and the hook did not set
    // a ModalResult itself. Without a backend nothing is ended.
    if (FModal && FModalResult == mrNone && UiBackend()) UiBackend()->EndModal(this, result);
}

namespace {
// The first shown and enabled button below `parent` that answers `key`.
TButton* DialogButton(TWinControl* parent, uint16_t key) {
    // Depth first, in control order. A hidden or disabled windowed control is skipped together
    // with everything inside it. Enter matches a Default button and Escape a Cancel one.
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* w = dynamic_cast<TWinControl*>(parent->Controls(i));
        if (!w || !w->Visible() || !w->Enabled()) continue;
        if (auto* b = dynamic_cast<TButton*>(w))
            if ((key == VK_RETURN && b->Default) || (key == VK_ESCAPE && b->Cancel)) return b;
        if (TButton* b = DialogButton(w, key)) return b;
    }
    return nullptr;
}
}  // namespace

bool TCustomForm::DialogKey(uint16_t key) {
    TButton* b = DialogButton(this, key);
    if (b) b->Click();
    return b != nullptr;
}

bool TCustomForm::IsShortCut(uint16_t key, TShiftState shift) {
    TShortCut sc = ShortCut(key, shift);
    // The main menu is searched first, then the popup menus the form owns, in component order.
    // Only the first match is clicked.
    TMenuItem* item = Menu ? Menu->Items()->FindShortCut(sc) : nullptr;
    for (int i = 0; !item && i < ComponentCount(); ++i)
        if (auto* popup = dynamic_cast<TPopupMenu*>(Components(i)))
            item = popup->Items()->FindShortCut(sc);
    if (item) item->Click();
    return item != nullptr;
}

namespace {
TCustomLabel* AccelLabel(TWinControl* parent, char key) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        // A hidden or disabled control is skipped with its children. The label must show its
        // accelerator character and match the key.
        if (!c->Visible() || !c->Enabled()) continue;
        if (auto* label = dynamic_cast<TCustomLabel*>(c);
            label && label->ShowAccelChar && AccelCharOf(label->Caption()) == key)
            return label;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TCustomLabel* label = AccelLabel(w, key)) return label;
    }
    return nullptr;
}

TWinControl* FocusedIn(TWinControl* parent) {
    // Follows tab order and returns the innermost focused control. Children that are hidden or
    // have no handle are not searched.
    for (TWinControl* child : parent->TabList())
        if (child->Visible() && child->HandleAllocated()) {
            if (TWinControl* inner = FocusedIn(child)) return inner;
            if (child->Focused()) return child;
        }
    return nullptr;
}

bool SwitchIn(TControl* c, int delta) {
    if (!c->Visible()) return false;
    // The first visible control, depth first, whose SwitchPage accepts the delta handles the key.
    if (c->SwitchPage(delta)) return true;
    auto* w = dynamic_cast<TWinControl*>(c);
    for (int i = 0; w && i < w->ControlCount(); ++i)
        if (SwitchIn(w->Controls(i), delta)) return true;
    return false;
}
}  // namespace

bool TCustomForm::AccelKey(char key) {
    TCustomLabel* label = AccelLabel(this, key);
    TWinControl* target = label ? label->AccelTarget() : nullptr;
    // A matching label without an accelerator target leaves the key unhandled.
    if (!target) return false;
    target->SetFocus();
    return true;
}

bool TCustomForm::PageKey(int delta) {
    TWinControl* focus = FocusedIn(this);
    // Starts at the focused control, or at the form when nothing is focused. At each level it
    // tries that control, then everything below it, then moves to the parent. The walk stops at
    // this form.
    for (TWinControl* around = focus ? focus : this; around; around = around->Parent()) {
        if (around->SwitchPage(delta)) return true;
        for (int i = 0; i < around->ControlCount(); ++i)
            if (SwitchIn(around->Controls(i), delta)) return true;
        if (around == this) break;
    }
    return false;
}

void TCustomForm::SetVisible(bool v) {
    if (v == Visible()) return;
    // The handle is made before the control becomes visible.
    if (v) HandleNeeded();
    TControl::SetVisible(v);
    std::erase(gShown, this);
    // Showing always moves the form to the front of gShown, and hiding removes it.
    if (v) gShown.push_back(this);
    if (v && OnShow) OnShow(this);
    if (!v && OnHide) OnHide(this);
}

int TCustomForm::ShowModal() {
    FModalResult = mrNone;
    FModal = true;
    gModalForms.push_back(this);
    int result = mrCancel;
    // A backend runs the modal loop itself. Otherwise the hook answers, and with neither the
    // result is mrCancel.
    if (UiBackend()) {
        HandleNeeded();
        if (OnShow) OnShow(this);
        result = UiBackend()->ShowModal(this);
    } else if (gModalHook) {
        if (OnShow) OnShow(this);
        result = gModalHook(this);
    }
    FModal = false;
    std::erase(gModalForms, this);
    // Stored after the run, so ModalResult reads the final answer even once the form is no longer
    // modal.
    FModalResult = result;
    return result;
}

void TCustomForm::SetMinClientSize(int width, int height) {
    // Negative sizes clamp to zero, so (-5, 100) becomes (0, 100). The peer is told only when the
    // value changes.
    TSize least{std::max(0, width), std::max(0, height)};
    if (least == FMinClientSize) return;
    FMinClientSize = least;
    if (auto* p = PeerAs<TFormPeer>()) p->MinClientSizeChanged();
}

void TCustomForm::SetModalResult(int r) {
    FModalResult = r;
    // Outside a modal run, or with mrNone, the value is only stored.
    if (FModal && r != mrNone && UiBackend()) UiBackend()->EndModal(this, r);
}

void TCustomForm::Close() {
    // On a modal form, Close just ends the run with mrCancel, and no close events fire.
    if (FModal) {
        SetModalResult(mrCancel);
        return;
    }
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    // The main form defaults to caFree and other forms to caHide; OnClose may change the action.
    // caFree on a form other than the main one only hides it here.
    TCloseAction action = Application()->MainForm == this ? caFree : caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    if (action == caMinimize) {
        Application()->Minimize();
        return;
    }
    Hide();
    if (Application()->MainForm == this && action == caFree) Application()->Terminate();
}

void TCustomForm::BringToFront() {
    // A hidden window stays hidden: the desktop would show a window it is asked to raise.
    if (!Visible() && !FModal) return;
    // A visible form moves to the back of gShown, which is the front of the stacking order.
    if (Visible()) {
        std::erase(gShown, this);
        gShown.push_back(this);
    }
    if (UiBackend()) UiBackend()->BringToFront(this);
}

void TCustomForm::CreateParams(TCreateParams& Params) const {
    // bsNone gives a bare popup, the sizeable styles add a thick frame, and every other style gets
    // a caption and system menu.
    switch (BorderStyle) {
        case bsNone:
            Params.Style = WS_POPUP;
            break;
        case bsSizeable:
        case bsSizeToolWin:
            Params.Style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
            break;
        default:
            Params.Style = WS_CAPTION | WS_SYSMENU;
            break;
    }
    Params.ExStyle = 0;
    if (BorderStyle == bsToolWindow || BorderStyle == bsSizeToolWin)
        Params.ExStyle |= WS_EX_TOOLWINDOW;
    if (StayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
}

void TCustomForm::SetAlphaBlend(bool on, uint8_t value) {
    // StateChanged runs only when something actually changes.
    if (on == AlphaBlend && value == AlphaBlendValue) return;
    AlphaBlend = on;
    AlphaBlendValue = value;
    StateChanged();
}

void TCustomForm::SetStayOnTop(bool v) {
    if (v == StayOnTop) return;
    StayOnTop = v;
    StateChanged();
}

// ---- TApplication ----

TApplication* Application() {
    static TApplication app;
    return &app;
}

std::string TApplication::ExeName() const {
    char buf[PATH_MAX];
    // One byte is held back and the length comes from readlink, because readlink does not add a
    // terminator. An error gives an empty name.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::string();
    return std::string(buf, size_t(n));
}

void TApplication::Minimize() {
    // The flag and OnMinimize apply even when there is no main form.
    FMinimized = true;
    if (MainForm) MainForm->WindowState = wsMinimized;
    if (MainForm) MainForm->StateChanged();
    if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
    FMinimized = false;
    if (MainForm) MainForm->WindowState = wsNormal;
    if (MainForm) MainForm->StateChanged();
    if (OnRestore) OnRestore(this);
}

void TApplication::HideWindow() {
    if (MainForm) MainForm->Hide();
}

void TApplication::ShowWindowRestored() {
    if (!MainForm) return;
    MainForm->WindowState = wsNormal;
    MainForm->Show();
    MainForm->StateChanged();
}

void TApplication::BringToFront() {
    if (MainForm) MainForm->BringToFront();
}

void TApplication::Run() {
    // A Terminate issued before Run, for example during start-up, keeps the event loop from
    // starting.
    if (UiBackend() && !FTerminated) UiBackend()->Run();
}

void TApplication::Terminate() {
    FTerminated = true;
    if (UiBackend()) UiBackend()->Terminate();
}

void TApplication::ProcessMessages() {
    if (UiBackend()) UiBackend()->ProcessMessages();
}

// ---- TScreen ----

TScreen* Screen() {
    static TScreen screen;
    return &screen;
}

int TScreen::FormCount() const {
    return int(gForms.size());
}

TCustomForm* TScreen::Forms(int i) const {
    // An index out of range gives null.
    return i >= 0 && i < int(gForms.size()) ? gForms[size_t(i)] : nullptr;
}

void TScreen::SetCursor(TCursor c) {
    if (c == FCursor) return;
    FCursor = c;
    // The backend is told only whether the cursor is the hourglass.
    if (UiBackend()) UiBackend()->ScreenCursorChanged(c == crHourGlass);
}

// ---- TTimer ----

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    // While loading, the peer is left to Loaded.
    if (!IsLoading()) UpdatePeer();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int ms) {
    if (ms == FInterval) return;
    FInterval = ms;
    UpdatePeer();
}

void TTimer::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    UpdatePeer();
}

void TTimer::Loaded() {
    TComponent::Loaded();
    UpdatePeer();
}

void TTimer::UpdatePeer() {
    // There is no peer while loading or designing. It is created on the first update once a
    // backend exists, then told of each change to Interval or Enabled.
    if (IsLoading() || IsDesigning()) return;
    if (!FPeer && UiBackend()) FPeer = UiBackend()->CreateTimerPeer(this);
    if (FPeer) FPeer->Update();
}
