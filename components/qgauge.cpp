#include "components/qgauge.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/probe/uiprobe.h"

namespace {

// Turns the whole bitmap black: a BLACKNESS copy of itself onto itself.
void Blacken(TBitmap& b) {
    TCanvas& c = b.Canvas();
    c.CopyMode = cmBlackness;
    TRect all = Rect(0, 0, b.Width(), b.Height());
    c.CopyRect(all, c, all);
    c.CopyMode = cmSrcCopy;
}

void Fill(TBitmap& b, const TRect& r, TColor colour) {
    TCanvas& c = b.Canvas();
    c.Brush.Color = colour;
    c.Brush.Style = bsSolid;
    c.FillRect(r);
}

}  // namespace

void TBltBitmap::FillLike(const TBitmap& tmpl) {
    SetSize(tmpl.Width(), tmpl.Height());
    Fill(*this, Rect(0, 0, Width(), Height()), clWindowFrame);
}

int32_t PercentOf(int64_t a, int64_t b) {
    if (b == 0) return 0;
    return int32_t(std::floor(double(a) * 100.0 / double(b)));
}

int32_t ScaleByPercent(int32_t a, int32_t b) {
    return int32_t(std::floor(a * 0.01 * b));
}

TCGauge::TCGauge(TComponent* AOwner) : TGraphicControl(AOwner) {
    // The gauge paints every pixel of itself (through a work bitmap), so nothing below shows.
    SetColor(clWindow);
    SetBounds(Left(), Top(), 100, 100);
}

// Stores a changed look and repaints; an unchanged value costs nothing.
template <class T>
void TCGauge::Change(T& field, T v) {
    if (v == field) return;
    field = v;
    Invalidate();
}

int32_t TCGauge::GetPercent() const {
    return PercentOf(int64_t(FProgress) - FMinValue, int64_t(FMaxValue) - FMinValue);
}

void TCGauge::SetMinValue(int32_t v) {
    if (v == FMinValue || v > FMaxValue) return;
    FMinValue = v;
    if (FProgress < v) FProgress = v;
    Invalidate();
}

void TCGauge::SetMaxValue(int32_t v) {
    if (v == 0 || v < FMinValue) return;
    FMaxValue = v;
    if (FProgress > v) FProgress = v;
    Invalidate();
}

void TCGauge::SetProgress(int32_t v) {
    if (v < FMinValue) v = FMinValue;
    if (v > FMaxValue) v = FMaxValue;
    if (v == FProgress) return;
    int32_t before = GetPercent();
    FProgress = v;
    if (GetPercent() != before) Invalidate();
}

void TCGauge::SetKind(TCGaugeKind v) {
    Change(FKind, v);
}

void TCGauge::SetShowText(bool v) {
    Change(FShowText, v);
}

void TCGauge::SetBorderStyle(TFormBorderStyle v) {
    Change(FBorderStyle, v);
}

void TCGauge::SetForeColor(TColor v) {
    Change(FForeColor, v);
}

void TCGauge::SetBackColor(TColor v) {
    Change(FBackColor, v);
}

TColor TCGauge::FaceColor() const {
    return ParentColor && Parent() ? Parent()->Color() : Color();
}

void TCGauge::Paint() {
    TBitmap work(Width(), Height());
    Blacken(work);
    TRect r = ClientRect();
    if (FBorderStyle == bsSingle) r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    TBltBitmap overlay;
    overlay.FillLike(work);
    Blacken(overlay);
    switch (FKind) {
        case gkText:
            DrawPlainField(overlay, r);
            break;
        case gkHorizontalBar:
        case gkVerticalBar:
            DrawBar(overlay, r);
            break;
        case gkPie:
            DrawPie(overlay, r);
            break;
        case gkNeedle:
            DrawNeedle(overlay, r);
            break;
    }
    // XOR over black copies the overlay; the frame outside the paint rectangle stays black.
    work.Canvas().CopyMode = cmSrcInvert;
    work.Canvas().Draw(0, 0, overlay);
    work.Canvas().CopyMode = cmSrcCopy;
    if (FShowText) DrawPercentText(work, r);
    BitBlt(Canvas(), 0, 0, Width(), Height(), work.Canvas(), 0, 0, cmSrcCopy);
}

void TCGauge::DrawPlainField(TBitmap& b, const TRect& r) {
    Fill(b, r, FBackColor);
}

void TCGauge::DrawBar(TBitmap& b, const TRect& r) {
    const int W = r.Right - r.Left + 1, H = r.Bottom - r.Top + 1;
    Fill(b, r, FBackColor);
    TCanvas& c = b.Canvas();
    c.Pen.Color = FForeColor;
    c.Pen.Width = 1;
    c.Brush.Color = FForeColor;
    int percent = GetPercent();
    // The far edges are the plain fill sizes, not offsets from the rectangle's corner.
    if (FKind == gkHorizontalBar) {
        int size = std::min(ScaleByPercent(percent, W), W);
        if (size > 0) c.FillRect(Rect(r.Left, r.Top, size, H));
    } else {
        int size = ScaleByPercent(percent, H);
        if (size >= H) size = H - 1;
        c.FillRect(Rect(r.Left, H - size, W, H));
    }
}

void TCGauge::DrawPie(TBitmap& b, const TRect& r) {
    int extra = FBorderStyle == bsSingle ? 1 : 0;
    const int W = r.Right - r.Left + extra, H = r.Bottom - r.Top + extra;
    Fill(b, r, FaceColor());
    TCanvas& c = b.Canvas();
    c.Brush.Color = FBackColor;
    c.Brush.Style = bsSolid;
    c.Pen.Color = FForeColor;
    c.Pen.Width = 1;
    c.Ellipse(r.Left, r.Top, W, H);
    int percent = GetPercent();
    if (percent <= 0) return;
    c.Brush.Color = FForeColor;
    int mx = W / 2, my = H / 2;
    double angle = M_PI * (percent * 0.02 + 0.5);
    // Counter-clockwise from the end of the slice to the top centre: on screen the slice grows
    // clockwise from the top.
    c.Pie(r.Left, r.Top, W, H, int(std::floor(mx * (1 - std::cos(angle)))),
          int(std::floor(my * (1 - std::sin(angle)))), mx, 0);
}

void TCGauge::DrawNeedle(TBitmap& b, const TRect& r) {
    int extra = FBorderStyle == bsSingle ? 1 : 0;
    const int W = r.Right - r.Left + extra, H = r.Bottom - r.Top + extra;
    Fill(b, r, FaceColor());
    TCanvas& c = b.Canvas();
    c.Brush.Color = FBackColor;
    c.Brush.Style = bsSolid;
    c.Pen.Color = FForeColor;
    c.Pen.Width = 1;
    // The dial: the upper half of an ellipse twice the height, and its base line.
    c.Pie(r.Left, r.Top, W, 2 * H - 1, r.Left + W, r.Bottom - 1, r.Left, r.Bottom - 1);
    c.MoveTo(r.Left, r.Bottom);
    c.LineTo(r.Left + W, r.Bottom);
    int percent = GetPercent();
    if (percent <= 0) return;
    int half = Width() / 2;
    double angle = percent * 0.01 * M_PI;
    c.MoveTo(half, r.Bottom - 1);
    c.LineTo(int(std::floor(half * (1 - std::cos(angle)))),
             int(std::floor((r.Bottom - 1) * (1 - std::sin(angle)))));
}

void TCGauge::DrawPercentText(TBitmap& b, const TRect& r) {
    TBltBitmap text;
    text.FillLike(b);
    Blacken(text);
    std::string s = std::to_string(GetPercent()) + "%";
    TCanvas& c = text.Canvas();
    c.Brush.Style = bsClear;
    c.Font = Font;
    c.Font.Color = clWhite;
    TSize size = c.TextExtent(s);
    int x = ((r.Right - r.Left + 1) - size.cx) / 2;
    int y = ((r.Bottom - r.Top + 1) - size.cy) / 2;
    c.TextRect(r, x, y, s);
    // Every pixel of a letter shows the inverse of the colour below it.
    b.Canvas().CopyMode = cmSrcInvert;
    b.Canvas().Draw(0, 0, text);
    b.Canvas().CopyMode = cmSrcCopy;
}

namespace {

// The probe reads a gauge as a range: its progress between its bounds.
class TCGaugeProbe : public TProbeKind {
  public:
    bool Describes(TComponent* c) const override { return dynamic_cast<TCGauge*>(c); }
    void Dump(TComponent* c, std::vector<std::string>& lines) const override {
        auto* gauge = static_cast<TCGauge*>(c);
        lines.push_back("position " + std::to_string(gauge->Progress()));
        lines.push_back("min " + std::to_string(gauge->MinValue()));
        lines.push_back("max " + std::to_string(gauge->MaxValue()));
    }
};
const TProbeKindRegistration kProbe(std::make_unique<TCGaugeProbe>());

}  // namespace
