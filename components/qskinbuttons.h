// The skinned buttons: a push button stretched from the shared four-cell skin, a glyph button,
// a check box and a radio button drawn from shared cell images. The shared images are made by
// the first control that needs them and live until the process ends.
#pragma once
#include <cstdint>
#include <functional>

#include "components/qbasecontrol.h"

enum QButtonState : uint8_t { qbsNormal, qbsHot, qbsDown, qbsDisabled };

// Each value equals the toolkit's modal result of the same name.
enum QModalResult : uint8_t {
    qmrNone,
    qmrOk,
    qmrCancel,
    qmrAbort,
    qmrRetry,
    qmrIgnore,
    qmrYes,
    qmrNo,
    qmrAll,
    qmrNoToAll,
    qmrYesToAll
};

enum QGlyphAlign : uint8_t { qalTop, qalLeft, qalBottom, qalRight, qalCenter };

using QDrawEvent = std::function<void(TObject* Sender, TCanvas& Canvas, const TRect& Rect,
                                      QButtonState ButtonState, bool& CallDefault)>;
using QAlertEvent = std::function<void(TObject* Sender, bool& Stop)>;

class QSkinButton : public QBaseControl {
  public:
    explicit QSkinButton(TComponent* AOwner);
    const char* ClassName() const override { return "QSkinButton"; }

    QDrawEvent OnDraw;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    QAlertEvent OnAlert;  // stored for the forms that assign it; nothing fires it

    QButtonState State() const { return FState; }
    bool Active() const { return FActive; }
    void SetActive(bool v);
    const TFont& HilightFont() const { return FHilightFont; }
    // Copies a font other than the button's own into HilightFont; no repaint.
    void SetHilightFont(const TFont* font);
    bool Down() const { return FDown; }
    void SetDown(bool v);
    QModalResult ModalResult = qmrNone;
    bool UseHilight = false;

    void Paint() override;
    void DoClick(bool& Handled) override;
    void Click() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Dispatch(TMessage& Message) override;

    // The bitmap and the cell to draw for the current state, or null.
    virtual TBitmap* GetImage(int& SrcX, int& SrcY, int& Width, int& Height, bool& DrawCaption,
                              bool& OffsetWhenDown);
    virtual void DrawCaption(bool OffsetWhenDown, int Left, bool Centre);

  protected:
    // Runs OnDraw when assigned; true when the library is to draw as well.
    bool CallOnDraw();
    // Picks the caption font for the state into the canvas (grey text when disabled).
    void SelectCaptionFont(bool hilight);
    void SetState(QButtonState s);
    QButtonState FState = qbsNormal;

  private:
    bool FActive = true;
    bool FDown = false;
    TFont FHilightFont;
};

class QBitmapButton : public QSkinButton {
  public:
    explicit QBitmapButton(TComponent* AOwner);
    const char* ClassName() const override { return "QBitmapButton"; }

    uint32_t TextFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    bool Stretch() const { return FStretch; }
    void SetStretch(bool v);
    const TBitmap& Glyph() const { return FGlyph; }
    // Copies the bitmap (null empties the glyph).
    void SetGlyph(const TBitmap* b);
    int32_t NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int32_t v);
    QGlyphAlign GlyphAlign() const { return FGlyphAlign; }
    void SetGlyphAlign(QGlyphAlign v);
    int32_t GlyphDistance() const { return FGlyphDistance; }
    void SetGlyphDistance(int32_t v);
    int32_t GlyphTop() const { return FGlyphTop; }
    void SetGlyphTop(int32_t v);

    void Paint() override;
    TBitmap* GetImage(int& SrcX, int& SrcY, int& Width, int& Height, bool& DrawCaption,
                      bool& OffsetWhenDown) override;

  private:
    void Changed() {
        if (Visible()) Invalidate();
    }
    bool FStretch = false;
    TBitmap FGlyph;
    int32_t FNumGlyphs = 4;
    QGlyphAlign FGlyphAlign = qalTop;
    int32_t FGlyphDistance = 2;
    int32_t FGlyphTop = 2;
};

class QCheckBox : public QSkinButton {
  public:
    explicit QCheckBox(TComponent* AOwner);
    const char* ClassName() const override { return "QCheckBox"; }

    bool Checked() const { return FChecked; }
    virtual void SetChecked(bool v);
    int32_t CaptionIndent() const { return FCaptionIndent; }
    void SetCaptionIndent(int32_t v);

    void Paint() override;
    // Flips Checked and fires OnClick; the modal result is not applied.
    void Click() override;
    TBitmap* GetImage(int&, int&, int&, int&, bool&, bool&) override { return nullptr; }

  protected:
    bool FChecked = false;

  private:
    int32_t FCaptionIndent = 2;
};

// Checking one unchecks the checked siblings of the same parent whose class name is exactly
// "QRadioBox".
class QRadioBox : public QCheckBox {
  public:
    explicit QRadioBox(TComponent* AOwner);
    const char* ClassName() const override { return "QRadioBox"; }
    void SetChecked(bool v) override;
    void Paint() override;
    // Checks the box (a checked one stays checked) and fires OnClick either way.
    void Click() override;
};

// The shared images: the skin with its cell size, the check cells and the radio image list.
TBitmap* SkinButtonBitmap();
TSize SkinButtonCell();
TBitmap* CheckBoxBitmap();
TImageList* RadioBoxImages();
// Draws resource `resourceId` into the shared skin and sets its cell size; false (the old
// skin kept) when the resource cannot be loaded.
bool LoadSkin(int resourceId);
// Cuts `source` into `count` cells side by side (Horizontal) or stacked and fills `list` with
// them, masked by the source's top-left colour; false on missing or unusable input.
bool BitmapToImageList(const TBitmap* source, TImageList* list, int count, bool Horizontal);
