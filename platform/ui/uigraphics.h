// Bitmaps, fonts, pens, brushes, the canvas, icons and image lists. Every drawing lands in a
// bitmap held in memory (0x00BBGGRR pixels), so the raster operations GTK cannot do (AND, OR,
// XOR, colour-key copies) work the same on and off screen, and tests read the pixels back
// without a display. Text goes through a text engine: the wx layer installs one that renders
// real glyphs; without it text is measured with fixed metrics and not drawn.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/uiclasses.h"

using TFontStyles = uint32_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

class TFont {
  public:
    std::string Name = "Tahoma";
    int Size = 8;  // points; the pixel height is Size * 96 / 72
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    int PixelHeight() const { return Size > 0 ? (Size * 96 + 36) / 72 : (Size < 0 ? -Size : 11); }
    // Height as the system gives it: negative pixels of the character cell.
    int Height() const { return -PixelHeight(); }
    void SetHeight(int h) { Size = h < 0 ? (-h * 72 + 48) / 96 : (h * 72 + 48) / 96; }
    bool operator==(const TFont&) const = default;
};

enum TPenStyle { psSolid, psDash, psDot, psClear };
class TPen {
  public:
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
};

enum TBrushStyle { bsSolid, bsClear };
class TBrush {
  public:
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// Raster operations of block copies.
enum TCopyMode : uint32_t {
    cmSrcCopy = 0x00CC0020,
    cmSrcPaint = 0x00EE0086,   // OR
    cmSrcAnd = 0x008800C6,     // AND
    cmSrcInvert = 0x00660046,  // XOR
    cmBlackness = 0x00000042,
    cmWhiteness = 0x00FF0062,
};

class TBitmap;

// What draws text: measures it and renders it into a bitmap.
class TTextEngine {
  public:
    virtual ~TTextEngine() = default;
    virtual TSize Extent(const TFont& font, std::string_view text) = 0;
    // Draws `text` with its cell's top-left at (x, y), only inside `clip`, in the font's colour.
    virtual void Render(TBitmap& target, int x, int y, const TRect& clip, const TFont& font,
                        std::string_view text) = 0;
};
// The engine in use; a fixed-metrics engine that draws nothing until another is installed.
TTextEngine& TextEngine();
void SetTextEngine(TTextEngine* engine);  // null restores the fixed-metrics one

// DrawText flags (the subset the programs use).
constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_CENTER = 0x0001;
constexpr uint32_t DT_RIGHT = 0x0002;
constexpr uint32_t DT_VCENTER = 0x0004;
constexpr uint32_t DT_BOTTOM = 0x0008;
constexpr uint32_t DT_WORDBREAK = 0x0010;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_NOCLIP = 0x0100;
constexpr uint32_t DT_NOPREFIX = 0x0800;
constexpr uint32_t DT_CALCRECT = 0x0400;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;

// A caption's text as drawn: "&x" marks x as the mnemonic (the & is not drawn), "&&" draws one
// ampersand. `accel` gets the byte index of the mnemonic in the result (-1: none).
std::string StripAccelChar(std::string_view caption, int* accel = nullptr);
// The mnemonic of a caption as an upper-case letter or digit; 0 when it has none.
char AccelCharOf(std::string_view caption);

// Drawing on a bitmap, through an origin and a clip rectangle (a control drawing on its
// parent's surface sees its own coordinates).
class TCanvas {
  public:
    TCanvas() = default;
    TCanvas(TBitmap* surface, TPoint origin, const TRect& clip) { Attach(surface, origin, clip); }
    void Attach(TBitmap* surface, TPoint origin, const TRect& clip);
    TBitmap* Surface() const { return FSurface; }
    TPoint Origin() const { return FOrigin; }
    // The clip rectangle in this canvas's own coordinates.
    TRect ClipRect() const;

    TPen Pen;
    TBrush Brush;
    TFont Font;
    TCopyMode CopyMode = cmSrcCopy;
    bool TransparentText = false;  // SetBkMode(TRANSPARENT): text cells are not filled

    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor c);
    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);
    void Rectangle(int x1, int y1, int x2, int y2);
    void MoveTo(int x, int y) { FPen = {x, y}; }
    TPoint PenPos() const { return FPen; }
    // A line from the pen position to (x, y), without its last pixel.
    void LineTo(int x, int y);
    void Polyline(const TPoint* points, int count);
    void Polygon(const TPoint* points, int count);
    void Ellipse(int x1, int y1, int x2, int y2);
    // The part of the ellipse in (x1,y1)-(x2,y2) from the ray through (x3,y3) counter-clockwise
    // to the ray through (x4,y4), filled with the brush and outlined with the pen.
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);

    TSize TextExtent(std::string_view text);
    int TextWidth(std::string_view text) { return TextExtent(text).cx; }
    int TextHeight(std::string_view text) { return TextExtent(text).cy; }
    void TextOut(int x, int y, std::string_view text);
    void TextRect(const TRect& r, int x, int y, std::string_view text);
    // In place of DrawTextA: lays the text out in `r` by the flags (DT_WORDBREAK breaks lines
    // between words to fit the width); with DT_CALCRECT only measures, widening or heightening
    // `r`. Returns the height of the text.
    int DrawText(std::string_view text, TRect& r, uint32_t flags);

    // Block copies from another canvas by the raster operation.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& src);
    void Draw(int x, int y, TBitmap& bitmap);
    void StretchDraw(const TRect& dest, TBitmap& bitmap);

  private:
    void Plot(int x, int y, TColor c);
    void HLine(int x1, int x2, int y, TColor c);
    void Segment(int x1, int y1, int x2, int y2, bool last);
    TBitmap* FSurface = nullptr;
    TPoint FOrigin;
    TRect FClip;  // in surface coordinates
    TPoint FPen;
};

// An off-screen image of 0x00BBGGRR pixels with its own canvas.
class TBitmap : public TObject {
  public:
    TBitmap() = default;
    TBitmap(int w, int h) { SetSize(w, h); }
    TBitmap(const TBitmap& o)
        : TObject(), FWidth(o.FWidth), FHeight(o.FHeight), FPixels(o.FPixels) {
        ResetCanvas();
    }
    TBitmap& operator=(const TBitmap& o);
    const char* ClassName() const override { return "TBitmap"; }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
    // A new size; the pixels start black.
    void SetSize(int w, int h);
    void Assign(const TBitmap& o) { *this = o; }
    TCanvas& Canvas() { return FCanvas; }
    TColor Pixel(int x, int y) const { return FPixels[size_t(y) * size_t(FWidth) + size_t(x)]; }
    void SetPixel(int x, int y, TColor c) {
        FPixels[size_t(y) * size_t(FWidth) + size_t(x)] = c & 0xFFFFFF;
    }
    const std::vector<TColor>& Pixels() const { return FPixels; }
    std::vector<TColor>& Pixels() { return FPixels; }
    // Writes a 24-bit PNG (for screenshots of tests); false on a write failure.
    bool SaveToPng(const std::string& path) const;

  private:
    void ResetCanvas() { FCanvas.Attach(this, TPoint{}, Rect(0, 0, FWidth, FHeight)); }
    int FWidth = 0;
    int FHeight = 0;
    std::vector<TColor> FPixels;
    TCanvas FCanvas;
};

// Block transfers between canvases, in place of BitBlt, StretchBlt and TransparentBlt.
bool BitBlt(TCanvas& dest, int x, int y, int w, int h, TCanvas& src, int sx, int sy, uint32_t rop);
bool StretchBlt(TCanvas& dest, int x, int y, int w, int h, TCanvas& src, int sx, int sy, int sw,
                int sh, uint32_t rop);
// Copies every source pixel that differs from `transparent`, stretched to the destination.
bool TransparentBlt(TCanvas& dest, int x, int y, int w, int h, TCanvas& src, int sx, int sy, int sw,
                    int sh, TColor transparent);

// An icon: an image with a transparent colour (clNone: opaque). Empty until it holds pixels.
class TIcon : public TObject {
  public:
    const char* ClassName() const override { return "TIcon"; }
    TBitmap Image;
    TColor TransparentColor = clNone;
    bool Empty() const { return Image.Empty(); }
    void Assign(const TIcon& o) {
        Image = o.Image;
        TransparentColor = o.TransparentColor;
        ++FGeneration;
    }
    void Clear() {
        Image.SetSize(0, 0);
        ++FGeneration;
    }
    // Non-zero while the icon holds an image; changes whenever the image is replaced.
    uintptr_t Handle() const { return Empty() ? 0 : FGeneration; }
    void Changed() { ++FGeneration; }

  private:
    uintptr_t FGeneration = 1;
};

// Where image lists find the desktop icon theme's icons: the icon `name` as the theme makes it
// for a square of `size` pixels, with each pixel's opacity in `alpha`; false where the theme
// has no such icon. Without one installed (no toolkit) the lists draw their own images.
class TIconTheme {
  public:
    virtual ~TIconTheme() = default;
    virtual bool Icon(const std::string& name, int size, TBitmap& out,
                      std::vector<uint8_t>& alpha) = 0;
    // Whether the theme wants to be told of the icons drawn (while a window of a larger scale
    // than the canvas's pixels paints); the canvas gathers what it needs for Drawn only then.
    virtual bool Recording() const { return false; }
    // Told that `canvas` has just drawn the icon `name` at (x, y) at `size`, with `under` what
    // the canvas showed there before, row by row (clNone outside its clip): a window of a
    // larger scale than the canvas's pixels draws the theme's larger icon there instead.
    virtual void Drawn(const TCanvas& canvas, int x, int y, const std::string& name, int size,
                       const std::vector<TColor>& under) {
        (void)canvas, (void)x, (void)y, (void)name, (void)size, (void)under;
    }
    // Told that the w x h pixels at (sx, sy) of `src` were copied unscaled to (x, y) of `dest`:
    // an icon drawn on a buffer moves with it to the window's canvas.
    virtual void Copied(const TCanvas& dest, int x, int y, int w, int h, const TCanvas& src, int sx,
                        int sy) {
        (void)dest, (void)x, (void)y, (void)w, (void)h, (void)src, (void)sx, (void)sy;
    }
};
TIconTheme* IconTheme();
void SetIconTheme(TIconTheme* theme);  // null: none

// A list of images of one size.
class TImageList : public TComponent {
  public:
    explicit TImageList(TComponent* AOwner) : TComponent(AOwner) {}
    const char* ClassName() const override { return "TImageList"; }
    int Width = 16;
    int Height = 16;
    TColor BkColor = clNone;  // the transparent colour of the images
    int Count() const { return int(FImages.size()); }
    int Add(const TBitmap& image);
    void Clear() {
        FImages.clear();
        FIconNames.clear();
    }
    const TBitmap* Image(int index) const;
    // The desktop icon theme's name for what image `index` means ("document-open"); a backend
    // that reaches the theme shows that icon in its place, at the size it is drawn at, and the
    // list's own image where the theme has none. Empty when the image has no such meaning.
    void SetIconName(int index, const std::string& name);
    std::string IconName(int index) const;
    bool GetBitmap(int index, TBitmap& out) const;
    bool GetIcon(int index, TIcon& out) const;
    // Draws image `index` at (x, y): the theme's icon named for it, blended over what is
    // there, where the icon theme has one at the list's size; else the list's own image,
    // leaving pixels of BkColor untouched.
    void Draw(TCanvas& canvas, int x, int y, int index) const;

  private:
    bool DrawThemeIcon(TCanvas& canvas, int x, int y, int index) const;
    std::vector<TBitmap> FImages;
    std::vector<std::string> FIconNames;
};
