#include "components/qbasecontrol.h"

TTransparentBltProc TransparentBltProc = nullptr;

namespace {
// Not tried yet, bound, or tried and unavailable; never goes back to "not tried".
enum class BindState { NotTried, Bound, Unavailable };
BindState gBindState = BindState::NotTried;
int gBindAttempts = 0;
}  // namespace

void LoadTransparentBlt() {
    if (gBindState != BindState::NotTried || TransparentBltProc) return;
    ++gBindAttempts;
    // The layer's canvas always has the colour-key copy; there is no library to load.
    TransparentBltProc = &TransparentBlt;
    // Never unavailable here; the state stays so that every control keeps its opaque copy for
    // a null pointer, the road a system without the colour-key copy takes.
    gBindState = TransparentBltProc ? BindState::Bound : BindState::Unavailable;
}

int TransparentBltBindAttempts() {
    return gBindAttempts;
}

QBaseControl::QBaseControl(TComponent* AOwner) : TGraphicControl(AOwner) {
    LoadTransparentBlt();
}

void QBaseControl::SetTransparent(bool v) {
    if (v == FTransparent) return;
    FTransparent = v;
    Invalidate();
}

void QBaseControl::SetCaption(const std::string& s) {
    if (s == FCaption) return;
    FCaption = s;
    if (Visible()) Invalidate();
}

void QBaseControl::DblClick() {
    Click();
}

void TPaintButton::Paint() {
    if (OnPaint) OnPaint(this);
}

void TPaintButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
        case CM_MOUSEENTER:
            DoMouseEnter();
            break;
        case CM_MOUSELEAVE:
            DoMouseLeave();
            break;
        default:
            QBaseControl::Dispatch(Message);
    }
}

void TPaintButton::DoMouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TPaintButton::DoMouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

void Register() {
    RegisterComponents("QControl",
                       {"TPaintButton", "QSkinButton", "QBitmapButton", "QCheckBox", "QRadioBox",
                        "QAnimatedButton", "QAnimateManager", "TCGauge", "QLanguage", "QTrayIcon",
                        "QWaveBar", "QTabControl", "QFolderDialog", "QAutoRun"});
}
