/*
 * Implements the behaviour of labels, buttons, check boxes, radio buttons, edits, memos, panels
 * and group boxes. Painted controls draw through a canvas. Native controls push state changes to
 * their peer only when one exists. The ByUser setters take input the peer already shows, so they
 * update the model and fire events without notifying the peer back. Checking a radio button
 * unchecks the other radio buttons under the same parent.
 */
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
    int accel = -1;
    // The mnemonic marks are removed up front and accel receives the position of the underlined
    // character, so DrawText is told not to interpret prefixes again.
    std::string text = ShowAccelChar ? StripAccelChar(Caption(), &accel) : Caption();
    c.DrawText(text, r, Alignment | DT_NOPREFIX);
    // The underline is drawn by hand only for single-line, unwrapped text, where the character's
    // position can be worked out.
    if (accel < 0 || (Alignment & DT_WORDBREAK) || text.find('\n') != std::string::npos) return;
    // The mnemonic is underlined on the text's one line, as the label drew it.
    int x = 0, w = c.TextWidth(text);
    // The start follows the alignment; e.g. width 100, text 40 wide and centred gives x = 30, and
    // with 12 pixels of text before the mnemonic the underline starts at 42.
    if (Alignment & DT_CENTER)
        x = (Width() - w) / 2;
    else if (Alignment & DT_RIGHT)
        x = Width() - w;
    x += c.TextWidth(std::string_view(text).substr(0, size_t(accel)));
    int charWidth = c.TextWidth(std::string_view(text).substr(size_t(accel), 1));
    // The underline sits one pixel above the bottom of the first line of text.
    int y = c.TextHeight("Wg") - 1;
    c.Pen.Color = Font.Color;
    c.Pen.Width = 1;
    c.Pen.Style = psSolid;
    c.MoveTo(x, y);
    c.LineTo(x + charWidth, y);
}

std::string TCustomLabel::DrawnText() const {
    return ShowAccelChar ? StripAccelChar(Caption()) : Caption();
}

TSize TCustomLabel::NaturalSize() {
    std::string text = DrawnText();
    if (text.empty()) return TSize{};
    TCanvas measure;
    measure.Font = Font;
    TRect r = Rect(0, 0, Width(), 0);
    // DT_CALCRECT makes DrawText measure into r instead of drawing; the label's width bounds the
    // lines only when it wraps.
    measure.DrawText(text, r, (Alignment & DT_WORDBREAK) | DT_CALCRECT | DT_NOPREFIX);
    return TSize{r.Width(), r.Height()};
}

TWinControl* TCustomLabel::AccelTarget() const {
    if (FocusControl) return FocusControl;
    TWinControl* parent = Parent();
    if (!parent) return nullptr;
    // The nearest field on the label's line to its right, else the nearest one below it.
    TWinControl* best = nullptr;
    long bestScore = 0;
    int middle = Top() + Height() / 2;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* w = dynamic_cast<TWinControl*>(parent->Controls(i));
        if (!w || !w->Visible() || !w->Enabled()) continue;
        // A field on the label's line scores its horizontal distance, and one below scores 100000
        // plus 100 per pixel down plus its horizontal offset, so fields on the line outrank those
        // below; e.g. for a label at (10, 10) sized 60 by 20, a field at (80, 8) 24 high scores
        // 70, and one at (10, 40) scores 103000.
        long score;
        if (w->Left() >= Left() + Width() / 2 && middle >= w->Top() &&
            middle < w->Top() + std::max(w->Height(), Height()))
            score = w->Left() - Left();
        else if (w->Top() >= Top() + Height() / 2)
            score = 100000L + long(w->Top() - Top()) * 100 + std::abs(w->Left() - Left());
        else
            continue;
        // On a tie the earlier control in the parent's order is kept.
        if (!best || score < bestScore) {
            best = w;
            bestScore = score;
        }
    }
    return best;
}

void TButton::Click() {
    TControl::Click();
    // OnClick has already run; the nearest TCustomForm among the ancestors receives the result.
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

// There is no peer call, because the native box already shows the user's toggle; OnClick still
// fires.
void TCheckBox::SetCheckedByUser(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    Click();
}

void TRadioButton::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    // Each sibling is unchecked through its SetChecked(false), which goes no further because an
    // unchecked button skips UncheckSiblings, and which fires no Click.
    UncheckSiblings();
    if (auto* p = PeerAs<TCheckablePeer>()) p->CheckedChanged();
    // Only becoming checked fires OnClick.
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
    // The stored text is compared first, so setting the same text fires no OnChange.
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
    // The peer is told only about the new last line, not given a full LinesChanged refresh.
    if (auto* p = PeerAs<TMemoPeer>()) p->LineAppended();
}

std::string TMemo::SelText() const {
    auto* p = PeerAs<TMemoPeer>();
    // Without a peer, the value set by SetSelText is returned.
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
    // The frame starts six pixels down, so the caption drawn at the top crosses its upper line.
    canvas.FrameRect(Rect(0, 6, Width(), Height()));
    if (Caption().empty()) return;
    // Drawing the caption opaque in the box's colour hides the frame line behind the text.
    canvas.Brush.Color = Color();
    canvas.Brush.Style = bsSolid;
    canvas.TransparentText = false;
    canvas.Font = Font;
    canvas.TextOut(8, 0, Caption());
}
