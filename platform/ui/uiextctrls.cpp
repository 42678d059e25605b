#include "platform/ui/uiextctrls.h"

// ---- TImage ----

void TImage::Paint() {
    if (Picture.Empty()) return;
    int x = Center ? (Width() - Picture.Width()) / 2 : 0;
    int y = Center ? (Height() - Picture.Height()) / 2 : 0;
    TCanvas& c = Canvas();
    if (!Transparent) {
        c.Draw(x, y, Picture);
        return;
    }
    TransparentBlt(c, x, y, Picture.Width(), Picture.Height(), Picture.Canvas(), 0, 0,
                   Picture.Width(), Picture.Height(), Picture.Pixel(0, Picture.Height() - 1));
}

// ---- TBevel ----

void TBevel::Paint() {
    TCanvas& c = Canvas();
    TColor first = Style == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor second = Style == bsLowered ? clBtnHighlight : clBtnShadow;
    int w = Width(), h = Height();
    auto line = [&](TColor color, int x1, int y1, int x2, int y2) {
        c.Pen.Color = color;
        c.Pen.Style = psSolid;
        c.Pen.Width = 1;
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    };
    // The left and top edges in one colour from the bottom-left corner, then the right and
    // bottom edges in the other, which stop short of that corner.
    auto frame = [&](TColor topLeft, TColor bottomRight, int l, int t, int r, int b) {
        line(topLeft, l, b, l, t);
        line(topLeft, l, t, r, t);
        line(bottomRight, r, t, r, b);
        line(bottomRight, r, b, l, b);
    };
    switch (Shape) {
        case bsBox:
            frame(first, second, 0, 0, w - 1, h - 1);
            break;
        case bsFrame:
            // Two frames one pixel apart make a groove (lowered) or a ridge (raised).
            frame(second, second, 1, 1, w - 1, h - 1);
            frame(first, first, 0, 0, w - 2, h - 2);
            break;
        case bsTopLine:
            line(first, 0, 0, w, 0);
            line(second, 0, 1, w, 1);
            break;
        case bsBottomLine:
            line(first, 0, h - 2, w, h - 2);
            line(second, 0, h - 1, w, h - 1);
            break;
        case bsLeftLine:
            line(first, 0, 0, 0, h);
            line(second, 1, 0, 1, h);
            break;
        case bsRightLine:
            line(first, w - 2, 0, w - 2, h);
            line(second, w - 1, 0, w - 1, h);
            break;
        case bsSpacer:
            break;
    }
}
