// A windowless progress gauge (text, bars, pie or needle) with the percentage written over it in
// inverted colours, and the bitmap that can take another's size and fill itself.
#pragma once
#include <cstdint>

#include "platform/ui/uiforms.h"

// A bitmap that can make itself the size of another, filled with one colour.
class TBltBitmap : public TBitmap {
  public:
    const char* ClassName() const override { return "TBltBitmap"; }
    // The template's size, filled with the window-frame colour.
    void FillLike(const TBitmap& tmpl);
};

enum TCGaugeKind : uint8_t { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };

class TCGauge : public TGraphicControl {
  public:
    explicit TCGauge(TComponent* AOwner);
    const char* ClassName() const override { return "TCGauge"; }

    int32_t MinValue() const { return FMinValue; }
    void SetMinValue(int32_t v);
    int32_t MaxValue() const { return FMaxValue; }
    void SetMaxValue(int32_t v);
    int32_t Progress() const { return FProgress; }
    // Clamped to MinValue..MaxValue; repaints only when the whole percentage changes.
    void SetProgress(int32_t v);
    TCGaugeKind Kind() const { return FKind; }
    void SetKind(TCGaugeKind v);
    bool ShowText() const { return FShowText; }
    void SetShowText(bool v);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v);
    TColor ForeColor() const { return FForeColor; }
    void SetForeColor(TColor v);
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor v);
    // With ParentColor the pie and needle kinds stand on the parent's colour, else on Color.
    bool ParentColor = true;

    int32_t GetPercent() const;
    void Paint() override;

  private:
    template <class T>
    void Change(T& field, T v);
    TColor FaceColor() const;
    void DrawPlainField(TBitmap& b, const TRect& r);
    void DrawBar(TBitmap& b, const TRect& r);
    void DrawPie(TBitmap& b, const TRect& r);
    void DrawNeedle(TBitmap& b, const TRect& r);
    void DrawPercentText(TBitmap& b, const TRect& r);
    int32_t FMinValue = 0;
    int32_t FMaxValue = 100;
    int32_t FProgress = 0;
    TCGaugeKind FKind = gkHorizontalBar;
    bool FShowText = true;
    TFormBorderStyle FBorderStyle = bsSingle;
    TColor FForeColor = clBlack;
    TColor FBackColor = clWhite;
};

// 0 when b is 0, else floor(a * 100 / b); 64-bit, so a span over the whole 32-bit range holds.
int32_t PercentOf(int64_t a, int64_t b);
// floor(a * 0.01 * b).
int32_t ScaleByPercent(int32_t a, int32_t b);
