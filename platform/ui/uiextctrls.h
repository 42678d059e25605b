// Windowless controls of pictures and lines: the image (a picture that can be clicked) and the
// bevel (a sunken or raised line or frame that separates parts of a form).
#pragma once
#include "platform/ui/uicontrols.h"

// A picture drawn at the control's top-left corner, or centred with Center. With Transparent
// the pixels of the picture's bottom-left colour are left out, so the parent shows through.
// Clicks reach OnClick and OnDblClick as on any control.
class TImage : public TGraphicControl {
  public:
    explicit TImage(TComponent* AOwner) : TGraphicControl(AOwner) {}
    const char* ClassName() const override { return "TImage"; }
    TBitmap Picture;
    bool Transparent = false;
    bool Center = false;
    // Call after changing Picture, so that the control is drawn again.
    void PictureChanged() { Invalidate(); }
    void Paint() override;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// Lines in the button shadow and highlight colours: a lowered bevel has its shadow above and
// left, a raised one below and right. A spacer draws nothing.
class TBevel : public TGraphicControl {
  public:
    explicit TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {}
    const char* ClassName() const override { return "TBevel"; }
    TBevelShape Shape = bsBox;
    TBevelStyle Style = bsLowered;
    void Paint() override;
};
