#include "platform/ui/uigraphics.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "tests/support/sandbox.h"

namespace {

TBitmap Filled(int w, int h, TColor c) {
    TBitmap b(w, h);
    b.Canvas().Brush.Color = c;
    b.Canvas().FillRect(Rect(0, 0, w, h));
    return b;
}

TEST(UiCanvasTest, RasterOperationsOfBlockCopies) {
    struct Case {
        uint32_t rop;
        TColor dest, src, result;
    };
    const Case cases[] = {
        {cmSrcCopy, 0x0F0F0F, 0x30C0F0, 0x30C0F0},                         // plain copy
        {cmSrcAnd, 0x0F0F0F, 0x30C0F0, 0x000000 | (0x0F0F0F & 0x30C0F0)},  // mask pass
        {cmSrcPaint, 0x0F0F0F, 0x30C0F0, 0x3FCFFF},                        // paint pass (OR)
        {cmSrcInvert, 0xFFFFFF, 0x30C0F0, 0xCF3F0F},                       // XOR
        {cmBlackness, 0x123456, 0x30C0F0, 0x000000},
        {cmWhiteness, 0x123456, 0x30C0F0, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        TBitmap dest = Filled(4, 4, c.dest), src = Filled(2, 2, c.src);
        BitBlt(dest.Canvas(), 1, 1, 2, 2, src.Canvas(), 0, 0, c.rop);
        EXPECT_EQ(dest.Pixel(1, 1), c.result) << std::hex << c.rop;
        EXPECT_EQ(dest.Pixel(0, 0), c.dest) << std::hex << c.rop;  // outside the block
        EXPECT_EQ(dest.Pixel(3, 3), c.dest) << std::hex << c.rop;
    }
}

TEST(UiCanvasTest, ColourKeyAndStretchedCopies) {
    TBitmap src(2, 1);
    src.SetPixel(0, 0, clFuchsia);
    src.SetPixel(1, 0, clBlue);
    TBitmap dest = Filled(4, 2, clWhite);
    TransparentBlt(dest.Canvas(), 0, 0, 4, 2, src.Canvas(), 0, 0, 2, 1, clFuchsia);
    EXPECT_EQ(dest.Pixel(0, 0), clWhite);  // the key colour is skipped
    EXPECT_EQ(dest.Pixel(1, 1), clWhite);
    EXPECT_EQ(dest.Pixel(2, 0), clBlue);  // stretched twice as wide
    EXPECT_EQ(dest.Pixel(3, 1), clBlue);
}

TEST(UiCanvasTest, LinesLeaveOutTheirLastPixelAndClipToTheCanvas) {
    TBitmap b = Filled(10, 10, clBlack);
    TCanvas sub(&b, TPoint{2, 2}, Rect(2, 2, 6, 6));  // a 4 x 4 window at (2, 2)
    sub.Pen.Color = clRed;
    sub.MoveTo(0, 0);
    sub.LineTo(3, 0);
    EXPECT_EQ(b.Pixel(2, 2), clRed);
    EXPECT_EQ(b.Pixel(4, 2), clRed);
    EXPECT_EQ(b.Pixel(5, 2), clBlack);  // the end point is not drawn
    sub.MoveTo(-5, 1);
    sub.LineTo(20, 1);
    EXPECT_EQ(b.Pixel(1, 3), clBlack);  // left of the clip
    EXPECT_EQ(b.Pixel(5, 3), clRed);
    EXPECT_EQ(b.Pixel(6, 3), clBlack);  // right of the clip
    EXPECT_EQ(sub.ClipRect(), Rect(0, 0, 4, 4));
}

TEST(UiCanvasTest, EllipseAndPieFillTheirShapes) {
    TBitmap b = Filled(21, 21, clWhite);
    TCanvas& c = b.Canvas();
    c.Brush.Color = clBlue;
    c.Pen.Color = clBlack;
    // A quarter pie from the ray to the right counter-clockwise to the ray upwards.
    c.Pie(0, 0, 21, 21, 20, 10, 10, 0);
    EXPECT_EQ(b.Pixel(14, 6), clBlue);    // upper right quadrant
    EXPECT_EQ(b.Pixel(6, 6), clWhite);    // upper left: outside
    EXPECT_EQ(b.Pixel(14, 14), clWhite);  // lower right: outside
    EXPECT_EQ(b.Pixel(0, 0), clWhite);    // corner: outside any ellipse
    c.Ellipse(0, 0, 21, 21);
    EXPECT_EQ(b.Pixel(6, 14), clBlue);
    EXPECT_EQ(b.Pixel(0, 10), clBlack);  // the outline
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
}

TEST(UiCanvasTest, TextLayoutWithFixedMetrics) {
    // Without a toolkit the text engine measures 6 x 13 pixels a character at 8 points.
    TBitmap b = Filled(100, 60, clWhite);
    TCanvas& c = b.Canvas();
    EXPECT_EQ(c.TextExtent("abc"), (TSize{18, 13}));
    TRect r = Rect(10, 10, 10, 10);
    EXPECT_EQ(c.DrawText("ab\nabcd", r, DT_CALCRECT), 26);
    EXPECT_EQ(r, Rect(10, 10, 34, 36));  // the widest line, two lines high
    // Opaque text fills its cells with the brush: a centred single line in 0..60 x 0..20.
    c.Brush.Color = clYellow;
    TRect box = Rect(0, 0, 60, 20);
    c.DrawText("abcd", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EXPECT_EQ(b.Pixel(18, 4), clYellow);  // first cell column (60 - 24) / 2
    EXPECT_EQ(b.Pixel(17, 4), clWhite);
    EXPECT_EQ(b.Pixel(41, 15), clYellow);  // last row (20 - 13) / 2 + 12
    EXPECT_EQ(b.Pixel(42, 4), clWhite);
    c.TransparentText = true;  // SetBkMode(TRANSPARENT): nothing filled
    c.Brush.Color = clRed;
    c.TextOut(0, 40, "abcd");
    EXPECT_EQ(b.Pixel(2, 42), clWhite);
}

// Reads back the PNG the layer writes, from its bytes: signature, header, and the inflated
// rows with their filter bytes.
TEST(UiBitmapTest, SavesA24BitPng) {
    qtest::Sandbox box;
    TBitmap b = Filled(3, 2, RGB(10, 20, 30));
    b.SetPixel(2, 1, RGB(200, 100, 50));
    ASSERT_TRUE(b.SaveToPng(box.Path("x.png")));
    std::string png = box.ReadFile("x.png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 13), std::string("\0\0\0\x03\0\0\0\x02\x08\x02\0\0\0", 13));
    size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    uint32_t len = (uint8_t(png[idat - 4]) << 24) | (uint8_t(png[idat - 3]) << 16) |
                   (uint8_t(png[idat - 2]) << 8) | uint8_t(png[idat - 1]);
    std::string raw(2 * (1 + 9), '\0');
    uLongf rawLen = uLongf(raw.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawLen,
                         reinterpret_cast<const Bytef*>(png.data() + idat + 4), len),
              Z_OK);
    EXPECT_EQ(raw, std::string("\0\x0a\x14\x1e\x0a\x14\x1e\x0a\x14\x1e"
                               "\0\x0a\x14\x1e\x0a\x14\x1e\xc8\x64\x32",
                               20));
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

TEST(UiImageListTest, ImagesAndIcons) {
    TImageList list(nullptr);
    list.Width = list.Height = 4;
    list.BkColor = clFuchsia;
    TBitmap img = Filled(4, 4, clFuchsia);
    img.SetPixel(1, 1, clGreen);
    EXPECT_EQ(list.Add(img), 0);
    TIcon icon;
    EXPECT_TRUE(icon.Empty());
    EXPECT_EQ(icon.Handle(), 0u);
    ASSERT_TRUE(list.GetIcon(0, icon));
    EXPECT_NE(icon.Handle(), 0u);
    EXPECT_FALSE(list.GetIcon(1, icon));
    TBitmap dest = Filled(6, 6, clWhite);
    list.Draw(dest.Canvas(), 1, 1, 0);
    EXPECT_EQ(dest.Pixel(2, 2), clGreen);
    EXPECT_EQ(dest.Pixel(1, 1), clWhite);  // the background colour is see-through
}

// A theme that knows one icon, 4 x 4: opaque blue on its first row, half-transparent red on the
// second, clear below.
class TFourPixelTheme : public TIconTheme {
  public:
    bool Icon(const std::string& name, int size, TBitmap& out,
              std::vector<uint8_t>& alpha) override {
        if (name != "known" && name != "wrong-size") return false;
        const int n = name == "known" ? size : size + 1;
        out.SetSize(n, n);
        alpha.assign(size_t(n) * size_t(n), 0);
        for (int x = 0; x < n; ++x) {
            out.SetPixel(x, 0, RGB(0, 0, 255));
            alpha[size_t(x)] = 255;
            out.SetPixel(x, 1, RGB(255, 0, 0));
            alpha[size_t(n + x)] = 128;
        }
        return true;
    }
};

TEST(UiImageListTest, NamedImagesDrawTheThemesIconBlendedAndTheirOwnImageWithoutIt) {
    TImageList list(nullptr);
    list.Width = list.Height = 4;
    list.BkColor = clFuchsia;
    TBitmap img = Filled(4, 4, clFuchsia);
    img.SetPixel(0, 0, clGreen);
    for (int i = 0; i < 4; ++i) list.Add(img);
    list.SetIconName(0, "known");
    list.SetIconName(1, "unknown");
    list.SetIconName(2, "wrong-size");
    TFourPixelTheme theme;
    const struct {
        bool installed;
        int index;
        TColor row0, row1;
    } cases[] = {
        {true, 0, RGB(0, 0, 255), RGB(255, 127, 127)},  // the icon, row 1 half over white
        {true, 1, clGreen, clWhite},                    // the theme has no such icon
        {true, 2, clGreen, clWhite},                    // an icon of another size
        {true, 3, clGreen, clWhite},                    // no name
        {false, 0, clGreen, clWhite},                   // no theme installed
    };
    for (const auto& c : cases) {
        SetIconTheme(c.installed ? &theme : nullptr);
        TBitmap dest = Filled(6, 6, clWhite);
        list.Draw(dest.Canvas(), 1, 1, c.index);
        EXPECT_EQ(dest.Pixel(1, 1), c.row0) << c.index << " " << c.installed;
        EXPECT_EQ(dest.Pixel(2, 2), c.row1) << c.index << " " << c.installed;
        EXPECT_EQ(dest.Pixel(2, 3), clWhite);  // clear, or the list's see-through colour
    }
    SetIconTheme(nullptr);
}

}  // namespace
