/*
 * Draws in software onto TBitmap pixel arrays. A TCanvas takes a surface, an origin and a clip:
 * each drawing call turns canvas coordinates into surface ones and drops pixels outside the clip.
 * Shapes are rasterised pixel by pixel through Plot. Text is measured and drawn through a
 * swappable text engine, which falls back to fixed metrics. Block transfers scale with
 * nearest-neighbour sampling and apply a raster op; bitmaps can be written as PNG through zlib,
 * and image lists draw either their bitmaps or alpha-blended icons from an installed icon theme.
 */
#include "platform/ui/uigraphics.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// ---- text engines ----

namespace {

// Without a toolkit: fixed metrics from the pixel height, no glyphs.
class FixedTextEngine : public TTextEngine {
  public:
    // Each character is about 5/9 of the pixel height wide, at least 1, and a line is the height
    // plus a fifth. For example, a pixel height of 18 gives cw = 95/9 = 10, so "abc" measures 30 x
    // 21.
    TSize Extent(const TFont& font, std::string_view text) override {
        int ph = font.PixelHeight();
        int cw = std::max(1, (ph * 5 + 5) / 9);
        return TSize{int(text.size()) * cw, ph + ph / 5};
    }
    // Without a toolkit no glyphs are drawn; only the measurements are used.
    void Render(TBitmap&, int, int, const TRect&, const TFont&, std::string_view) override {}
};

FixedTextEngine gFixedEngine;
TTextEngine* gEngine = &gFixedEngine;

}  // namespace

TTextEngine& TextEngine() {
    return *gEngine;
}
void SetTextEngine(TTextEngine* engine) {
    // A null engine restores the fixed one, so TextEngine always has an engine to return.
    gEngine = engine ? engine : &gFixedEngine;
}

// ---- TCanvas ----

void TCanvas::Attach(TBitmap* surface, TPoint origin, const TRect& clip) {
    FSurface = surface;
    FOrigin = origin;
    // With no surface the clip becomes an empty rectangle, so every later Plot and Pixel call is
    // refused.
    TRect whole = surface ? Rect(0, 0, surface->Width(), surface->Height()) : TRect{};
    FClip = IntersectRect(clip, whole);
}

TRect TCanvas::ClipRect() const {
    // FClip is kept in surface coordinates; this returns it in the canvas's own coordinates.
    return OffsetRect(FClip, -FOrigin.x, -FOrigin.y);
}

TColor TCanvas::Pixel(int x, int y) const {
    int sx = x + FOrigin.x, sy = y + FOrigin.y;
    // clNone signals "no pixel here": StretchBlt and DrawThemeIcon rely on it to skip destination
    // pixels outside the clip.
    if (!FSurface || !FClip.Contains(sx, sy)) return clNone;
    return FSurface->Pixel(sx, sy);
}

void TCanvas::SetPixel(int x, int y, TColor c) {
    // Colours given by the caller go through ColorToRGB here; the drawing routines convert once
    // and pass RGB to Plot.
    Plot(x, y, ColorToRGB(c));
}

void TCanvas::Plot(int x, int y, TColor c) {
    int sx = x + FOrigin.x, sy = y + FOrigin.y;
    if (FSurface && FClip.Contains(sx, sy)) FSurface->SetPixel(sx, sy, c);
}

void TCanvas::HLine(int x1, int x2, int y, TColor c) {
    // Both ends are inclusive; when x1 > x2 nothing is drawn.
    for (int x = x1; x <= x2; ++x) Plot(x, y, c);
}

void TCanvas::FillRect(const TRect& r) {
    // Right and bottom edges are exclusive. The rectangle is moved to surface coordinates and cut
    // to the clip before filling.
    if (Brush.Style == bsClear || !FSurface) return;
    TColor c = ColorToRGB(Brush.Color);
    TRect d = IntersectRect(OffsetRect(r, FOrigin.x, FOrigin.y), FClip);
    for (int y = d.Top; y < d.Bottom; ++y)
        for (int x = d.Left; x < d.Right; ++x) FSurface->SetPixel(x, y, c);
}

void TCanvas::FrameRect(const TRect& r) {
    // Draws a one-pixel outline just inside r in the brush colour, not the pen's.
    if (r.IsEmpty() || Brush.Style == bsClear) return;
    TColor c = ColorToRGB(Brush.Color);
    HLine(r.Left, r.Right - 1, r.Top, c);
    HLine(r.Left, r.Right - 1, r.Bottom - 1, c);
    for (int y = r.Top; y < r.Bottom; ++y) {
        Plot(r.Left, y, c);
        Plot(r.Right - 1, y, c);
    }
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // The fill is inset by one pixel so the pen outline covers the outermost ring. For example,
    // Rectangle(0,0,4,3) fills x 1..2 on y 1 and outlines x 0..3 on rows 0 and 2.
    if (Brush.Style != bsClear) FillRect(Rect(x1 + 1, y1 + 1, x2 - 1, y2 - 1));
    if (Pen.Style == psClear) return;
    TColor c = ColorToRGB(Pen.Color);
    HLine(x1, x2 - 1, y1, c);
    HLine(x1, x2 - 1, y2 - 1, c);
    for (int y = y1; y < y2; ++y) {
        Plot(x1, y, c);
        Plot(x2 - 1, y, c);
    }
}

// Integer line stepping with a combined error term. Each step plots a Width x Width square offset
// by -w/2: width 3 covers offsets -1..1, width 2 covers -1..0. `last` decides whether the end
// point is plotted.
void TCanvas::Segment(int x1, int y1, int x2, int y2, bool last) {
    if (Pen.Style == psClear) return;
    TColor c = ColorToRGB(Pen.Color);
    int w = std::max(1, Pen.Width);
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    for (;;) {
        bool atEnd = (x == x2 && y == y2);
        if (atEnd && !last) break;
        for (int oy = 0; oy < w; ++oy)
            for (int ox = 0; ox < w; ++ox) Plot(x + ox - w / 2, y + oy - w / 2, c);
        if (atEnd) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void TCanvas::LineTo(int x, int y) {
    // The end pixel is left unplotted and the pen moves there, so the next LineTo starts on it
    // without plotting it twice.
    Segment(FPen.x, FPen.y, x, y, false);
    FPen = {x, y};
}

void TCanvas::Polyline(const TPoint* points, int count) {
    // A single point draws nothing, and the last point of the chain stays unplotted.
    if (!points || count < 1) return;
    for (int i = 1; i < count; ++i)
        Segment(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, false);
}

void TCanvas::Polygon(const TPoint* points, int count) {
    if (!points || count < 2) return;
    if (Brush.Style != bsClear) {
        TColor c = ColorToRGB(Brush.Color);
        int top = points[0].y, bottom = points[0].y;
        for (int i = 1; i < count; ++i) {
            top = std::min(top, points[i].y);
            bottom = std::max(bottom, points[i].y);
        }
        // Scanline fill sampled at pixel centres (y + 0.5). An edge counts only when the centre
        // lies in its half-open span [low y, high y), so a shared vertex is not counted twice and
        // horizontal edges are never counted.
        for (int y = top; y <= bottom; ++y) {
            std::vector<double> xs;
            double cy = y + 0.5;
            for (int i = 0; i < count; ++i) {
                TPoint a = points[i], b = points[(i + 1) % count];
                if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy))
                    xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / double(b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            // Sorted crossings pair up into spans, and a pixel is filled when its centre lies in
            // [xs[k], xs[k+1]). For example, crossings 1.0 and 4.0 give ceil(0.5) = 1 to ceil(3.5)
            // - 1 = 3, which is pixels 1..3.
            for (size_t k = 0; k + 1 < xs.size(); k += 2)
                HLine(int(std::ceil(xs[k] - 0.5)), int(std::ceil(xs[k + 1] - 0.5)) - 1, y, c);
        }
    }
    // The outline closes from the last point back to the first and is drawn over the fill.
    for (int i = 0; i < count; ++i) {
        TPoint a = points[i], b = points[(i + 1) % count];
        Segment(a.x, a.y, b.x, b.y, false);
    }
}

namespace {

struct EllipseShape {
    double cx, cy, rx, ry;
    EllipseShape(int x1, int y1, int x2, int y2) {
        if (x2 < x1) std::swap(x1, x2);
        if (y2 < y1) std::swap(y1, y2);
        // The box covers pixels x1..x2-1, so the centre sits between them. For example, (0,0,4,4)
        // gives cx = 1.5 and rx = 2. Radii have a floor of 0.5 so an empty box cannot divide by
        // zero.
        cx = (x1 + x2 - 1) / 2.0;
        cy = (y1 + y2 - 1) / 2.0;
        rx = std::max(0.5, (x2 - x1) / 2.0);
        ry = std::max(0.5, (y2 - y1) / 2.0);
    }
    bool Inside(int x, int y) const {
        double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    }
};

// Angle of (x, y) around the centre, counter-clockwise on screen, in [0, 2 pi).
double ScreenAngle(double cx, double cy, double x, double y) {
    // The y difference is flipped because screen y grows downward; this makes angles grow
    // counter-clockwise as seen.
    double a = std::atan2(cy - y, x - cx);
    return a < 0 ? a + 2 * M_PI : a;
}

}  // namespace

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    EllipseShape e(x1, y1, x2, y2);
    int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    TColor fill = ColorToRGB(Brush.Color), pen = ColorToRGB(Pen.Color);
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            if (!e.Inside(x, y)) continue;
            // A pixel inside the shape with a 4-neighbour outside it is an edge and gets the pen
            // colour. With a clear pen, edge pixels take the fill instead. Pen width is not used
            // here.
            bool edge = !e.Inside(x - 1, y) || !e.Inside(x + 1, y) || !e.Inside(x, y - 1) ||
                        !e.Inside(x, y + 1);
            if (edge && Pen.Style != psClear)
                Plot(x, y, pen);
            else if (Brush.Style != bsClear)
                Plot(x, y, fill);
        }
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    EllipseShape e(x1, y1, x2, y2);
    double a0 = ScreenAngle(e.cx, e.cy, x3, y3), a1 = ScreenAngle(e.cx, e.cy, x4, y4);
    // The wedge runs counter-clockwise from the angle of (x3,y3) to that of (x4,y4). For example,
    // from pi/2 to 0 the sweep is -pi/2 + 2 pi = 3 pi/2. Equal angles give a full ellipse.
    double sweep = a1 - a0;
    if (sweep <= 0) sweep += 2 * M_PI;
    auto in = [&](int x, int y) {
        if (!e.Inside(x, y)) return false;
        // The centre has no angle of its own, so it is always counted in; this keeps the wedge's
        // point drawn.
        if (std::abs(x - e.cx) < 0.5 && std::abs(y - e.cy) < 0.5) return true;
        double a = ScreenAngle(e.cx, e.cy, x, y) - a0;
        if (a < 0) a += 2 * M_PI;
        return a <= sweep;
    };
    int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    TColor fill = ColorToRGB(Brush.Color), pen = ColorToRGB(Pen.Color);
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            if (!in(x, y)) continue;
            bool edge = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
            if (edge && Pen.Style != psClear)
                Plot(x, y, pen);
            else if (Brush.Style != bsClear)
                Plot(x, y, fill);
        }
}

TSize TCanvas::TextExtent(std::string_view text) {
    return TextEngine().Extent(Font, text);
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
    TSize sz = TextExtent(text);
    // The background is filled over the text extent, then the pen position moves to the end of the
    // text on the same row.
    if (!TransparentText && Brush.Style != bsClear) FillRect(Bounds(x, y, sz.cx, sz.cy));
    if (FSurface) TextEngine().Render(*FSurface, x + FOrigin.x, y + FOrigin.y, FClip, Font, text);
    FPen = {x + sz.cx, y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, std::string_view text) {
    // The whole of r is filled, not just the text, and rendering is clipped to r as well as the
    // canvas clip.
    if (!TransparentText && Brush.Style != bsClear) FillRect(r);
    TRect clip = IntersectRect(OffsetRect(r, FOrigin.x, FOrigin.y), FClip);
    if (FSurface && !clip.IsEmpty())
        TextEngine().Render(*FSurface, x + FOrigin.x, y + FOrigin.y, clip, Font, text);
}

// "&&" stands for a literal '&'. The first single '&' marks the next character as the accelerator,
// giving its index in the stripped text, and a trailing '&' is dropped. For example, "&&Save &As"
// returns "&Save As" with accel 6.
std::string StripAccelChar(std::string_view caption, int* accel) {
    std::string out;
    out.reserve(caption.size());
    if (accel) *accel = -1;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            out += caption[i];
            continue;
        }
        if (++i >= caption.size()) break;
        if (caption[i] != '&' && accel && *accel < 0) *accel = int(out.size());
        out += caption[i];
    }
    return out;
}

char AccelCharOf(std::string_view caption) {
    int at = -1;
    std::string text = StripAccelChar(caption, &at);
    if (at < 0) return 0;
    unsigned char c = static_cast<unsigned char>(text[size_t(at)]);
    // Lower-case letters are upper-cased; an accelerator that is neither a letter nor a digit
    // gives 0. For example, "E&xit" gives 'X'.
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? char(c) : 0;
}

int TCanvas::DrawText(std::string_view text, TRect& r, uint32_t flags) {
    std::vector<std::string_view> lines;
    // In single-line mode newlines stay in the text. Otherwise the text is split on '\n', a
    // trailing '\r' is dropped from each line, and a final newline yields an empty last line.
    if (flags & DT_SINGLELINE) {
        lines.push_back(text);
    } else {
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == '\n') {
                std::string_view line = text.substr(start, i - start);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                lines.push_back(line);
                start = i + 1;
            }
    }
    if ((flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE) && r.Width() > 0) {
        // Each line breaks at the last blank that keeps it inside the width; a word wider than
        // the width stands on a line of its own.
        std::vector<std::string_view> wrapped;
        for (std::string_view l : lines) {
            // Breaks only at spaces and drops the one space at each break. A line with no space at
            // all is left wider than r.
            while (TextExtent(l).cx > r.Width()) {
                size_t cut = std::string_view::npos;
                for (size_t b = l.find(' '); b != std::string_view::npos; b = l.find(' ', b + 1)) {
                    if (TextExtent(l.substr(0, b)).cx > r.Width()) break;
                    cut = b;
                }
                // When even the first word is too wide, the line breaks right after it.
                if (cut == std::string_view::npos) cut = l.find(' ');
                if (cut == std::string_view::npos) break;
                wrapped.push_back(l.substr(0, cut));
                l.remove_prefix(cut + 1);
            }
            wrapped.push_back(l);
        }
        lines.swap(wrapped);
    }
    // One height serves for every line; it is taken from the extent of a sample string.
    int lineHeight = TextExtent("Wg").cy;
    int width = 0;
    for (std::string_view l : lines) width = std::max(width, TextExtent(l).cx);
    int height = lineHeight * int(lines.size());
    // With DT_CALCRECT, r is resized to the widest line and the total height, and nothing is
    // drawn.
    if (flags & DT_CALCRECT) {
        r.Right = r.Left + width;
        r.Bottom = r.Top + height;
        return height;
    }
    int y = r.Top;
    // Vertical centring and bottom alignment apply only to single-line text; multi-line text
    // starts at r.Top.
    if (flags & DT_SINGLELINE) {
        if (flags & DT_VCENTER)
            y = r.Top + (r.Height() - lineHeight) / 2;
        else if (flags & DT_BOTTOM)
            y = r.Bottom - lineHeight;
    }
    TRect clip =
        (flags & DT_NOCLIP) ? FClip : IntersectRect(OffsetRect(r, FOrigin.x, FOrigin.y), FClip);
    for (std::string_view l : lines) {
        int w = TextExtent(l).cx;
        int x = r.Left;
        if (flags & DT_CENTER)
            x = r.Left + (r.Width() - w) / 2;
        else if (flags & DT_RIGHT)
            x = r.Right - w;
        if (!TransparentText && Brush.Style != bsClear)
            FillRect(IntersectRect(Bounds(x, y, w, lineHeight), r));
        if (FSurface && !clip.IsEmpty())
            TextEngine().Render(*FSurface, x + FOrigin.x, y + FOrigin.y, clip, Font, l);
        y += lineHeight;
    }
    return height;
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& src) {
    // Both rectangles are in their canvases' own coordinates; different sizes scale the copy.
    StretchBlt(*this, dest.Left, dest.Top, dest.Width(), dest.Height(), source, src.Left, src.Top,
               src.Width(), src.Height(), CopyMode);
}

void TCanvas::Draw(int x, int y, TBitmap& bitmap) {
    BitBlt(*this, x, y, bitmap.Width(), bitmap.Height(), bitmap.Canvas(), 0, 0, CopyMode);
}

void TCanvas::StretchDraw(const TRect& dest, TBitmap& bitmap) {
    StretchBlt(*this, dest.Left, dest.Top, dest.Width(), dest.Height(), bitmap.Canvas(), 0, 0,
               bitmap.Width(), bitmap.Height(), CopyMode);
}

// ---- block transfers ----

static TColor ApplyRop(TColor s, TColor d, uint32_t rop) {
    // Results are masked to 24 bits, and any op not listed copies the source.
    switch (rop) {
        case cmSrcPaint:
            return (s | d) & 0xFFFFFF;
        case cmSrcAnd:
            return (s & d) & 0xFFFFFF;
        case cmSrcInvert:
            return (s ^ d) & 0xFFFFFF;
        case cmBlackness:
            return 0;
        case cmWhiteness:
            return 0xFFFFFF;
        default:
            return s & 0xFFFFFF;
    }
}

bool StretchBlt(TCanvas& dest, int x, int y, int w, int h, TCanvas& src, int sx, int sy, int sw,
                int sh, uint32_t rop) {
    // Nearest-neighbour sampling: destination column i reads source column sx + i*sw/w, computed
    // in 64 bits to avoid overflow. For example, w=4 and sw=2 map to 0,0,1,1. Source pixels
    // outside the source clip leave the destination unchanged.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || !dest.Surface()) return false;
    TRect srcClip = src.ClipRect();
    for (int j = 0; j < h; ++j) {
        int ty = y + j;
        int py = sy + int(int64_t(j) * sh / h);
        for (int i = 0; i < w; ++i) {
            int px = sx + int(int64_t(i) * sw / w);
            TColor s = 0;
            // Blackness and whiteness need no source, so they also fill where the source has no
            // pixels.
            if (rop != cmBlackness && rop != cmWhiteness) {
                if (!srcClip.Contains(px, py)) continue;
                s = src.Pixel(px, py);
            }
            TColor d = dest.Pixel(x + i, ty);
            if (d == clNone) continue;
            dest.SetPixel(x + i, ty, ApplyRop(s, d, rop));
        }
    }
    // The icon theme hears only of unscaled source copies.
    if (rop == cmSrcCopy && w == sw && h == sh && IconTheme())
        IconTheme()->Copied(dest, x, y, w, h, src, sx, sy);
    return true;
}

bool BitBlt(TCanvas& dest, int x, int y, int w, int h, TCanvas& src, int sx, int sy, uint32_t rop) {
    return StretchBlt(dest, x, y, w, h, src, sx, sy, w, h, rop);
}

bool TransparentBlt(TCanvas& dest, int x, int y, int w, int h, TCanvas& src, int sx, int sy, int sw,
                    int sh, TColor transparent) {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || !dest.Surface()) return false;
    // Source pixels equal to the key are skipped, leaving the destination pixel as it was.
    TColor key = ColorToRGB(transparent);
    TRect srcClip = src.ClipRect();
    for (int j = 0; j < h; ++j) {
        int py = sy + int(int64_t(j) * sh / h);
        for (int i = 0; i < w; ++i) {
            int px = sx + int(int64_t(i) * sw / w);
            if (!srcClip.Contains(px, py)) continue;
            TColor s = src.Pixel(px, py);
            if (s != key) dest.SetPixel(x + i, y + j, s);
        }
    }
    return true;
}

// ---- TBitmap ----

TBitmap& TBitmap::operator=(const TBitmap& o) {
    // The size and pixels are replaced together, then the canvas is reset for the new surface.
    if (this != &o) {
        FWidth = o.FWidth;
        FHeight = o.FHeight;
        FPixels = o.FPixels;
        ResetCanvas();
    }
    return *this;
}

void TBitmap::SetSize(int w, int h) {
    // Negative sizes become 0, and every pixel is cleared to 0.
    FWidth = std::max(0, w);
    FHeight = std::max(0, h);
    FPixels.assign(size_t(FWidth) * size_t(FHeight), 0);
    ResetCanvas();
}

namespace {

// PNG stores integers big-endian.
void PutU32(std::string& out, uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

// A chunk is its data length, then its type and data, then a CRC-32 taken over the type and data.
void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutU32(out, uint32_t(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    PutU32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

bool TBitmap::SaveToPng(const std::string& path) const {
    if (Empty()) return false;
    std::string raw;
    raw.reserve(size_t(FHeight) * (size_t(FWidth) * 3 + 1));
    // Each row is a filter byte of 0 followed by RGB triples; a width of 2 gives 7 bytes a row.
    for (int y = 0; y < FHeight; ++y) {
        raw += char(0);  // no filter
        for (int x = 0; x < FWidth; ++x) {
            TColor c = Pixel(x, y);
            raw += char(GetRValue(c));
            raw += char(GetGValue(c));
            raw += char(GetBValue(c));
        }
    }
    // The buffer is sized for the worst case, then cut to the compressed length.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    PutU32(ihdr, uint32_t(FWidth));
    PutU32(ihdr, uint32_t(FHeight));
    ihdr +=
        std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed write or close returns false; a partly written file may be left behind.
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

// ---- TImageList ----

namespace {
TIconTheme* gIconTheme = nullptr;
}  // namespace

TIconTheme* IconTheme() {
    return gIconTheme;
}
void SetIconTheme(TIconTheme* theme) {
    gIconTheme = theme;
}

void TImageList::SetIconName(int index, const std::string& name) {
    if (index < 0 || index >= Count()) return;
    // The name list grows to the image count only when a name is set; shorter lists read as empty
    // names.
    FIconNames.resize(FImages.size());
    FIconNames[size_t(index)] = name;
}

std::string TImageList::IconName(int index) const {
    return index >= 0 && size_t(index) < FIconNames.size() ? FIconNames[size_t(index)]
                                                           : std::string();
}

int TImageList::Add(const TBitmap& image) {
    // The image is copied into a bitmap of the list's size from its top-left corner, so a larger
    // image is cropped.
    TBitmap b(Width, Height);
    BitBlt(b.Canvas(), 0, 0, std::min(Width, image.Width()), std::min(Height, image.Height()),
           const_cast<TBitmap&>(image).Canvas(), 0, 0, cmSrcCopy);
    FImages.push_back(b);
    return Count() - 1;
}

const TBitmap* TImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return &FImages[size_t(index)];
}

bool TImageList::GetBitmap(int index, TBitmap& out) const {
    const TBitmap* b = Image(index);
    if (!b) return false;
    out = *b;
    return true;
}

bool TImageList::GetIcon(int index, TIcon& out) const {
    const TBitmap* b = Image(index);
    if (!b) return false;
    out.Image = *b;
    // The list's BkColor becomes the icon's transparent colour.
    out.TransparentColor = BkColor;
    out.Changed();
    return true;
}

bool TImageList::DrawThemeIcon(TCanvas& canvas, int x, int y, int index) const {
    const std::string name = IconName(index);
    // A theme icon is used only when the image has a name, a theme is installed and the list's
    // images are square.
    if (name.empty() || !gIconTheme || Width != Height) return false;
    TBitmap icon;
    std::vector<uint8_t> alpha;
    // An icon of another size than the list's would shift every rule that places an image.
    if (!gIconTheme->Icon(name, Width, icon, alpha) || icon.Width() != Width ||
        icon.Height() != Height || alpha.size() != size_t(Width) * size_t(Height))
        return false;
    const bool recording = gIconTheme->Recording();
    std::vector<TColor> under;
    // While the theme is recording, the pixels under the icon are saved before blending and handed
    // to Drawn afterwards.
    if (recording) {
        under.reserve(alpha.size());
        for (int iy = 0; iy < Height; ++iy)
            for (int ix = 0; ix < Width; ++ix) under.push_back(canvas.Pixel(x + ix, y + iy));
    }
    for (int iy = 0; iy < Height; ++iy)
        for (int ix = 0; ix < Width; ++ix) {
            // Alpha is stored row by row: 0 skips the pixel, 255 copies it, and other values blend
            // per channel. For example, a=128 over s=255, d=0 gives 128.
            const int a = alpha[size_t(iy) * size_t(Width) + size_t(ix)];
            if (a == 0) continue;
            const TColor s = icon.Pixel(ix, iy);
            if (a == 255) {
                canvas.SetPixel(x + ix, y + iy, s);
                continue;
            }
            const TColor d = canvas.Pixel(x + ix, y + iy);
            if (d == clNone) continue;  // outside the clip
            auto mix = [a](int sv, int dv) { return (sv * a + dv * (255 - a)) / 255; };
            canvas.SetPixel(x + ix, y + iy,
                            RGB(mix(GetRValue(s), GetRValue(d)), mix(GetGValue(s), GetGValue(d)),
                                mix(GetBValue(s), GetBValue(d))));
        }
    if (recording) gIconTheme->Drawn(canvas, x, y, name, Width, under);
    return true;
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
    const TBitmap* b = Image(index);
    if (!b) return;
    // A theme icon takes precedence. Otherwise a BkColor of clNone copies the bitmap as is, and
    // any other colour is treated as transparent.
    if (DrawThemeIcon(canvas, x, y, index)) return;
    TBitmap& src = const_cast<TBitmap&>(*b);
    if (BkColor == clNone)
        BitBlt(canvas, x, y, Width, Height, src.Canvas(), 0, 0, cmSrcCopy);
    else
        TransparentBlt(canvas, x, y, Width, Height, src.Canvas(), 0, 0, Width, Height, BkColor);
}
