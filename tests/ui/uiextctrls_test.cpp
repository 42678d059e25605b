// Images and bevels drawn on their parent's surface, the screen's work area and metrics, and
// the window styles a form gives its window.
#include "platform/ui/uiextctrls.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/uiforms.h"
#include "platform/ui/uiscreen.h"

namespace {

// The rows of a bitmap as letters: '.' the face, 'S' shadow, 'H' highlight (white), 'R' red,
// '?' anything else.
std::string Picture(const TBitmap& b) {
    std::string s;
    for (int y = 0; y < b.Height(); ++y) {
        if (y) s += '|';
        for (int x = 0; x < b.Width(); ++x) {
            TColor c = b.Pixel(x, y);
            s += c == ColorToRGB(clBtnFace)     ? '.'
                 : c == ColorToRGB(clBtnShadow) ? 'S'
                 : c == clWhite                 ? 'H'
                 : c == clRed                   ? 'R'
                                                : '?';
        }
    }
    return s;
}

TEST(UiBevelTest, ShapesAndStylesDrawTheirLines) {
    struct Case {
        TBevelShape shape;
        TBevelStyle style;
        const char* picture;  // 5 x 4 pixels
    };
    const Case cases[] = {
        {bsBox, bsLowered, "SSSSH|S...H|S...H|SHHHH"},    // shadow above and left
        {bsBox, bsRaised, "HHHHS|H...S|H...S|HSSSS"},     // the other way round
        {bsFrame, bsLowered, "SSSS.|SHHSH|SSSSH|.HHHH"},  // a groove
        {bsLeftLine, bsLowered, "SH...|SH...|SH...|SH..."},
        {bsRightLine, bsRaised, "...HS|...HS|...HS|...HS"},
        {bsTopLine, bsLowered, "SSSSS|HHHHH|.....|....."},
        {bsBottomLine, bsLowered, ".....|.....|SSSSS|HHHHH"},
        {bsSpacer, bsLowered, ".....|.....|.....|....."},  // draws nothing
    };
    for (const Case& c : cases) {
        TForm form(nullptr);
        form.SetBounds(0, 0, 9, 8);
        auto* bevel = new TBevel(&form);
        bevel->SetParent(&form);
        bevel->SetBounds(2, 2, 5, 4);
        bevel->Shape = c.shape;
        bevel->Style = c.style;
        TBitmap surface(9, 8);
        form.PaintTo(surface, TPoint{});
        TBitmap inner(5, 4);
        BitBlt(inner.Canvas(), 0, 0, 5, 4, surface.Canvas(), 2, 2, cmSrcCopy);
        EXPECT_EQ(Picture(inner), c.picture) << "shape " << c.shape << " style " << c.style;
    }
}

TEST(UiImageTest, TransparentPictureLeavesItsKeyColourOutAndClicksReachOnClick) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 8, 4);
    auto* image = new TImage(&form);
    image->SetParent(&form);
    image->SetBounds(1, 0, 6, 4);
    // A 4 x 2 picture: white is its key colour (the bottom-left pixel), red the drawing.
    image->Picture.SetSize(4, 2);
    image->Picture.Canvas().Brush.Color = clWhite;
    image->Picture.Canvas().FillRect(Rect(0, 0, 4, 2));
    image->Picture.SetPixel(1, 0, clRed);
    image->Picture.SetPixel(2, 1, clRed);
    struct Case {
        bool transparent, center;
        const char* picture;
    };
    const Case cases[] = {
        {false, false, ".HRHH...|.HHRH...|........|........"},  // opaque at the corner
        {true, false, "..R.....|...R....|........|........"},   // the white left out
        {true, true, "........|...R....|....R...|........"},    // centred in 6 x 4
    };
    for (const Case& c : cases) {
        image->Transparent = c.transparent;
        image->Center = c.center;
        TBitmap surface(8, 4);
        form.PaintTo(surface, TPoint{});
        EXPECT_EQ(Picture(surface), c.picture);
    }
    int clicks = 0;
    image->OnClick = [&](TObject* sender) { clicks += sender == image; };
    form.MouseInput(WM_LBUTTONDOWN, 0, 3, 1);
    form.MouseInput(WM_LBUTTONUP, 0, 3, 1);
    EXPECT_EQ(clicks, 1);
}

TEST(UiScreenTest, MetricsFallBackWhereTheDesktopGivesNone) {
    TFixedScreen screen;
    screen.Area = Rect(0, 24, 1280, 1000);
    SetScreenService(&screen);
    EXPECT_EQ(WorkAreaRect(), Rect(0, 24, 1280, 1000));
    EXPECT_EQ(GetSystemMetrics(SM_CXSMSIZE), 16);  // -1 from the desktop
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 20);
    screen.SmallButtonWidth = 18;
    screen.CaptionHeight = 0;  // a desktop that draws no captions
    EXPECT_EQ(GetSystemMetrics(SM_CXSMSIZE), 18);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 0);
    SetScreenService(nullptr);
    EXPECT_EQ(WorkAreaRect(), Rect(0, 0, 1024, 768));
}

TEST(UiFormTest, CreateParamsFollowTheBorderAndStayOnTop) {
    struct Case {
        TFormBorderStyle border;
        bool onTop;
        uint32_t style, exStyle;
    };
    const Case cases[] = {
        {bsSizeable, false, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0},
        {bsDialog, true, WS_CAPTION | WS_SYSMENU, WS_EX_TOPMOST},
        {bsNone, false, WS_POPUP, 0},  // no caption, no frame
        {bsToolWindow, false, WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW},
    };
    for (const Case& c : cases) {
        TForm form(nullptr);
        form.BorderStyle = c.border;
        form.StayOnTop = c.onTop;
        TCreateParams params;
        form.CreateParams(params);
        EXPECT_EQ(params.Style, c.style) << c.border;
        EXPECT_EQ(params.ExStyle, c.exStyle) << c.border;
    }
}

}  // namespace
