/*
 * Turns image lists into wx bitmaps and bundles, preferring an icon the theme names over the
 * list's own pixels, and gives the layer's canvases theme icons. On a scaled display,
 * BeginSharpIcons starts recording where Icon results are drawn (Drawn) and where they are carried
 * by copies between surfaces (Copied). EndSharpIcons then paints each recorded icon again over the
 * surface at physical resolution, so icons stay sharp where the surface itself is scaled up.
 */
#include "platform/wx/uiwximagelist.h"

#include <wx/artprov.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "platform/ui/uicontrols.h"
#include "platform/wx/uiwx.h"
#include "platform/wx/uiwxcommon.h"

// A missing image yields an invalid bitmap; a BkColor other than clNone becomes the mask colour,
// so those pixels turn transparent.
wxBitmap ToWxBitmap(const TImageList& images, int index) {
    const TBitmap* image = images.Image(index);
    if (!image) return wxBitmap();
    wxImage img = ToWxImage(*image);
    if (images.BkColor != clNone) {
        TColor k = ColorToRGB(images.BkColor);
        img.SetMaskColour(static_cast<unsigned char>(GetRValue(k)),
                          static_cast<unsigned char>(GetGValue(k)),
                          static_cast<unsigned char>(GetBValue(k)));
    }
    return wxBitmap(img);
}

wxBitmapBundle ThemeBundle(const TImageList& images, int index, const wxArtClient& client) {
    const std::string name = images.IconName(index);
    if (name.empty()) return wxBitmapBundle();
    return wxArtProvider::GetBitmapBundle(ToWx(name), client, wxSize(images.Width, images.Height));
}

// Yields one bundle per index, including for missing images, so the bundle at each index matches
// the list's image index.
wxVector<wxBitmapBundle> ToWxBundles(const TImageList& images) {
    wxVector<wxBitmapBundle> bundles;
    const wxSize size(std::max(1, images.Width), std::max(1, images.Height));
    for (int i = 0; i < images.Count(); ++i) {
        // The theme's icon where it names one at the list's size, as a canvas draws it.
        wxBitmapBundle theme = ThemeBundle(images, i);
        // A theme icon is used only when it comes at exactly the list's size; for example, a 16x16
        // list whose theme bitmap arrives as 24x24 falls back to the list image.
        if (theme.IsOk() && theme.GetBitmap(size).GetSize() == size) {
            bundles.push_back(theme);
            continue;
        }
        // The list's own image: its key colour made transparent before any scaling, and each
        // pixel doubled for a doubled desktop, as sharp as a drawn image can be there.
        wxBitmap own = ToWxBitmap(images, i);
        // With no image, a fully transparent image at the list's size keeps the index slot filled.
        wxImage img = own.IsOk() ? own.ConvertToImage() : wxImage(size.x, size.y);
        if (!img.HasAlpha()) img.InitAlpha();
        if (!own.IsOk()) std::fill_n(img.GetAlpha(), size_t(size.x) * size_t(size.y), 0);
        // Nearest-neighbour doubling: 16x16 becomes 32x32, with each pixel a 2x2 block.
        wxImage twice = img.Scale(img.GetWidth() * 2, img.GetHeight() * 2, wxIMAGE_QUALITY_NEAREST);
        bundles.push_back(wxBitmapBundle::FromBitmaps(wxBitmap(img), wxBitmap(twice)));
    }
    return bundles;
}

// With a window, the theme bundle picks the bitmap for that window's scale; if the theme gives
// nothing usable, the list image is used.
wxBitmap ThemeOrListBitmap(const TImageList& images, int index, wxWindow* window) {
    wxBitmapBundle theme = ThemeBundle(images, index);
    if (theme.IsOk()) {
        wxBitmap b = window ? theme.GetBitmapFor(window) : theme.GetBitmap(wxDefaultSize);
        if (b.IsOk()) return b;
    }
    return ToWxBitmap(images, index);
}

namespace {
// Copies pixels row by row; the alpha buffer starts fully opaque, so an image without alpha comes
// out opaque. Alpha index is y * width + x.
void FromWxImage(const wxImage& img, TBitmap& out, std::vector<uint8_t>* alpha) {
    out.SetSize(img.GetWidth(), img.GetHeight());
    if (alpha) alpha->assign(size_t(img.GetWidth()) * size_t(img.GetHeight()), 255);
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            out.SetPixel(x, y, RGB(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)));
            if (alpha && img.HasAlpha())
                (*alpha)[size_t(y) * size_t(img.GetWidth()) + size_t(x)] = img.GetAlpha(x, y);
        }
}
}  // namespace

bool ThemeIcon(const std::string& name, int size, double scale, TBitmap& out,
               std::vector<uint8_t>& alpha) {
    wxBitmapBundle theme =
        wxArtProvider::GetBitmapBundle(ToWx(name), wxART_TOOLBAR, wxSize(size, size));
    if (!theme.IsOk()) return false;
    // Rounds to the nearest pixel: size 16 at scale 1.25 gives 20, and at scale 1.5 gives 24.
    int physical = int(size * scale + 0.5);
    wxBitmap b = theme.GetBitmap(wxSize(physical, physical));
    if (!b.IsOk()) return false;
    FromWxImage(b.ConvertToImage(), out, &alpha);
    return true;
}

// Fails without a peer; `scale` tells the caller the window's content scale, since the bitmap may
// be larger than the list's size.
bool DrawnListImage(TWinControl* control, const TImageList& images, int index, TBitmap& out,
                    double& scale) {
    if (!control->Peer()) return false;
    auto* window = static_cast<wxWindow*>(control->Peer()->Native());
    wxBitmap b = ThemeOrListBitmap(images, index, window);
    if (!b.IsOk()) return false;
    scale = window->GetContentScaleFactor();
    FromWxImage(b.ConvertToImage(), out, nullptr);
    return true;
}

namespace {

// The theme's icons as the layer's canvases draw them, each looked up once: a paint asks
// for the same few icons again and again.
class WxIconTheme : public TIconTheme {
  public:
    // Canvases get the icon at logical size (scale 1); the sharp copy is drawn only at End.
    bool Icon(const std::string& name, int size, TBitmap& out,
              std::vector<uint8_t>& alpha) override {
        const Entry* e = Find(name, size, 1);
        if (!e) return false;
        out = e->image;
        alpha = e->alpha;
        return true;
    }

    bool Recording() const override { return surface_ != nullptr; }

    // Records only while recording and on a canvas with a surface; the place is in surface pixels
    // through the canvas origin, and `after` holds the size*size pixels row by row, read just
    // after the icon was drawn.
    void Drawn(const TCanvas& canvas, int x, int y, const std::string& name, int size,
               const std::vector<TColor>& under) override {
        if (!surface_ || !canvas.Surface()) return;
        Placed p{canvas.Surface(),
                 {canvas.Origin().x + x, canvas.Origin().y + y},
                 name,
                 size,
                 under,
                 {}};
        p.after.reserve(under.size());
        for (int iy = 0; iy < size; ++iy)
            for (int ix = 0; ix < size; ++ix) p.after.push_back(canvas.Pixel(x + ix, y + iy));
        placed_.push_back(std::move(p));
    }

    void Copied(const TCanvas& dest, int x, int y, int w, int h, const TCanvas& src, int sx,
                int sy) override {
        if (!surface_ || !dest.Surface() || !src.Surface()) return;
        const TRect from = IntersectRect(Rect(sx, sy, sx + w, sy + h), src.ClipRect());
        // Only records that existed before this copy are scanned, so those appended below are not
        // copied again, including when source and destination are the same surface.
        const size_t known = placed_.size();
        for (size_t k = 0; k < known; ++k) {
            if (placed_[k].on != src.Surface()) continue;
            Placed p = placed_[k];
            // The icon's corner in the source canvas, then in the destination canvas.
            const int cx = p.at.x - src.Origin().x, cy = p.at.y - src.Origin().y;
            const int dx = cx - sx + x, dy = cy - sy + y;
            if (cx >= from.Right || cy >= from.Bottom || cx + p.size <= from.Left ||
                cy + p.size <= from.Top)
                continue;
            for (int iy = 0; iy < p.size; ++iy)
                for (int ix = 0; ix < p.size; ++ix)
                    if (!from.Contains(cx + ix, cy + iy) || dest.Pixel(dx + ix, dy + iy) == clNone)
                        p.under[size_t(iy) * size_t(p.size) + size_t(ix)] = clNone;
            p.on = dest.Surface();
            p.at = {dest.Origin().x + dx, dest.Origin().y + dy};
            placed_.push_back(std::move(p));
        }
    }

    // Recording runs only above scale 1; earlier records are dropped.
    void Begin(const TBitmap* surface, double scale) {
        surface_ = scale > 1 ? surface : nullptr;
        scale_ = scale;
        placed_.clear();
    }

    // Only records on the surface being recorded are repainted, with `at` as the surface's place
    // in the dc; recording ends afterwards.
    void End(wxDC& dc, const TBitmap& surface, const wxPoint& at) {
        if (!surface_) return;
        for (const Placed& p : placed_)
            if (p.on == surface_) Redraw(dc, surface, p, at);
        surface_ = nullptr;
        placed_.clear();
    }

  private:
    struct Entry {
        bool found = false;
        TBitmap image;
        std::vector<uint8_t> alpha;
    };
    // An icon drawn on a surface while a scaled window paints: where, what was under it, and
    // what it left there (to see whether anything was drawn over it later).
    struct Placed {
        const TBitmap* on;
        TPoint at;  // in surface pixels
        std::string name;
        int size;
        std::vector<TColor> under, after;
    };

    // The key holds the physical size, so scale 1 and scaled entries sit side by side. Failed
    // lookups are cached as not found, so a missing icon is asked for only once, and an entry
    // counts only when its image and alpha are exactly physical by physical.
    const Entry* Find(const std::string& name, int size, double scale) {
        const int physical = int(size * scale + 0.5);
        auto key = std::make_tuple(name, size, physical);
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            Entry e;
            e.found = ThemeIcon(name, size, scale, e.image, e.alpha);
            e.found = e.found && e.image.Width() == physical && e.image.Height() == physical &&
                      e.alpha.size() == size_t(physical) * size_t(physical);
            it = cache_.emplace(key, std::move(e)).first;
        }
        return it->second.found ? &it->second : nullptr;
    }

    // The theme's icon at the scale, blended over what the canvas had under the icon; the
    // pixels drawn over since, or outside the canvas's clip, stay as the surface shows them.
    void Redraw(wxDC& dc, const TBitmap& surface, const Placed& p, const wxPoint& at) {
        const Entry* big = Find(p.name, p.size, scale_);
        if (!big) return;
        const int physical = big->image.Width();
        wxImage img(physical, physical);
        img.SetAlpha();
        bool any = false;
        for (int py = 0; py < physical; ++py)
            for (int px = 0; px < physical; ++px) {
                // Each physical pixel maps back to a logical one: at scale 2, px 5 gives lx 2; min
                // keeps rounding inside the icon.
                const int lx = std::min(p.size - 1, int(px / scale_));
                const int ly = std::min(p.size - 1, int(py / scale_));
                const size_t at = size_t(ly) * size_t(p.size) + size_t(lx);
                const int sx = p.at.x + lx, sy = p.at.y + ly;
                const TColor under = p.under[at];
                img.SetAlpha(px, py, 0);
                // A pixel is skipped when its `under` was cleared, it lies off the surface, or the
                // surface no longer shows what the icon left there, meaning something was drawn
                // over it.
                if (under == clNone || sx < 0 || sy < 0 || sx >= surface.Width() ||
                    sy >= surface.Height() || surface.Pixel(sx, sy) != (p.after[at] & 0xFFFFFF))
                    continue;
                // Blends by the theme alpha: a 255 gives the theme pixel, a 0 gives what lay
                // under; a 128 over 0 with source 255 gives 128.
                const int a = big->alpha[size_t(py) * size_t(physical) + size_t(px)];
                const TColor s = big->image.Pixel(px, py);
                auto mix = [a](int sv, int dv) {
                    return static_cast<unsigned char>((sv * a + dv * (255 - a)) / 255);
                };
                img.SetRGB(px, py, mix(GetRValue(s), GetRValue(under)),
                           mix(GetGValue(s), GetGValue(under)),
                           mix(GetBValue(s), GetBValue(under)));
                img.SetAlpha(px, py, 255);
                any = true;
            }
        // No pixel survived, so nothing is drawn.
        if (!any) return;
        wxBitmap b(img);
        // The scale factor makes the physical-size bitmap cover the icon's logical area.
        b.SetScaleFactor(scale_);
        dc.DrawBitmap(b, at.x + p.at.x, at.y + p.at.y, true);
    }

    // Entries stay for the theme's lifetime; nothing removes them.
    std::map<std::tuple<std::string, int, int>, Entry> cache_;
    const TBitmap* surface_ = nullptr;
    double scale_ = 1;
    std::vector<Placed> placed_;
};

WxIconTheme* gIconTheme = nullptr;

}  // namespace

// The theme is created once and registered again on each call.
void InstallWxIconTheme() {
    if (!gIconTheme) gIconTheme = new WxIconTheme;
    SetIconTheme(gIconTheme);
}

// It is unregistered before it is deleted, so the layer never holds a freed theme.
void RemoveWxIconTheme() {
    SetIconTheme(nullptr);
    delete gIconTheme;
    gIconTheme = nullptr;
}

// Without an installed theme these do nothing.
void BeginSharpIcons(const TBitmap* surface, double scale) {
    if (gIconTheme) gIconTheme->Begin(surface, scale);
}

void EndSharpIcons(wxDC& dc, const TBitmap& surface, const wxPoint& at) {
    if (gIconTheme) gIconTheme->End(dc, surface, at);
}
