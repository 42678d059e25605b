// A small form for the component tests: loaded, sized, painted into a bitmap on demand.
#pragma once
#include "platform/ui/uiforms.h"

class TTestForm : public TForm {
  public:
    TTestForm() : TForm(nullptr) {
        Name = "frmTest";
        SetBounds(0, 0, 300, 240);
        SetColor(0x336699);
    }
    const char* ClassName() const override { return "TfrmTest"; }
    // The form's surface as the layer paints it.
    TBitmap Snapshot() {
        TBitmap b(Width(), Height());
        PaintTo(b, TPoint{0, 0});
        return b;
    }
};
