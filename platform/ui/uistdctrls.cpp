#include "platform/ui/uistdctrls.h"

void TCustomLabel::Paint() {
    TCanvas& c = Canvas();
    if (!Transparent) {
        c.Brush.Color = Color();
        c.Brush.Style = bsSolid;
        c.FillRect(ClientRect());
    }
    c.TransparentText = true;
    c.Font = Font;
    TRect r = ClientRect();
    c.DrawText(Caption(), r, Alignment);
}

void TButton::Click() {
    TControl::Click();
    if (ModalResult == mrNone) return;
    for (TWinControl* p = Parent(); p; p = p->Parent())
        if (auto* form = dynamic_cast<TCustomForm*>(p)) {
            form->SetModalResult(ModalResult);
            break;
        }
}

void TCheckBox::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    if (auto* p = PeerAs<TCheckablePeer>()) p->CheckedChanged();
    Click();
}

void TCheckBox::SetCheckedByUser(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    Click();
}

void TRadioButton::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    UncheckSiblings();
    if (auto* p = PeerAs<TCheckablePeer>()) p->CheckedChanged();
    if (v) Click();
}

void TRadioButton::SetCheckedByUser(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    // The native group unchecks the others on screen; their models follow here.
    UncheckSiblings();
    if (v) Click();
}

void TRadioButton::UncheckSiblings() {
    if (!FChecked || !Parent()) return;
    for (int i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* other = dynamic_cast<TRadioButton*>(Parent()->Controls(i));
            other && other != this)
            other->SetChecked(false);
}

void TEdit::SetCaption(const std::string& s) {
    if (s == FText) return;
    TControl::SetCaption(s);
    if (OnChange) OnChange(this);
}

void TEdit::SetTextByUser(const std::string& s) {
    if (s == FText) return;
    FText = s;
    if (OnChange) OnChange(this);
}

void TMemo::Append(const std::string& line) {
    Lines.Add(line);
    if (auto* p = PeerAs<TMemoPeer>()) p->LineAppended();
}

std::string TMemo::SelText() const {
    auto* p = PeerAs<TMemoPeer>();
    return p ? p->SelectedText() : FSelText;
}

void TMemo::Clear() {
    Lines.Clear();
    LinesChanged();
}

void TPanel::PaintBackground(TCanvas& canvas) {
    TWinControl::PaintBackground(canvas);
    if (Caption().empty()) return;
    canvas.TransparentText = true;
    canvas.Font = Font;
    TRect r = ClientRect();
    canvas.DrawText(Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void TGroupBox::PaintBackground(TCanvas& canvas) {
    TWinControl::PaintBackground(canvas);
    canvas.Brush.Color = clBtnShadow;
    canvas.FrameRect(Rect(0, 6, Width(), Height()));
    if (Caption().empty()) return;
    canvas.Brush.Color = Color();
    canvas.Brush.Style = bsSolid;
    canvas.TransparentText = false;
    canvas.Font = Font;
    canvas.TextOut(8, 0, Caption());
}
