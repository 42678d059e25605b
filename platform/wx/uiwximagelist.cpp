#include "platform/wx/uiwximagelist.h"

#include <wx/artprov.h>

#include <map>
#include <utility>

#include "platform/ui/uicontrols.h"
#include "platform/wx/uiwx.h"
#include "platform/wx/uiwxcommon.h"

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

wxImageList* ToWxImageList(const TImageList& images) {
    auto* list = new wxImageList(images.Width, images.Height, true, images.Count());
    const wxSize size(images.Width, images.Height);
    for (int i = 0; i < images.Count(); ++i) {
        // The theme's icon where it names one at the list's size, as a canvas draws it.
        std::string name = images.IconName(i);
        wxBitmap theme;
        if (!name.empty())
            theme = wxArtProvider::GetBitmapBundle(ToWx(name), wxART_TOOLBAR, size).GetBitmap(size);
        list->Add(theme.IsOk() && theme.GetSize() == size ? theme : ToWxBitmap(images, i));
    }
    return list;
}

wxBitmap ThemeOrListBitmap(const TImageList& images, int index, wxWindow* window) {
    std::string name = images.IconName(index);
    if (!name.empty()) {
        wxBitmapBundle theme = wxArtProvider::GetBitmapBundle(ToWx(name), wxART_TOOLBAR,
                                                              wxSize(images.Width, images.Height));
        if (theme.IsOk()) {
            wxBitmap b = window ? theme.GetBitmapFor(window) : theme.GetBitmap(wxDefaultSize);
            if (b.IsOk()) return b;
        }
    }
    return ToWxBitmap(images, index);
}

namespace {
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
    int physical = int(size * scale + 0.5);
    wxBitmap b = theme.GetBitmap(wxSize(physical, physical));
    if (!b.IsOk()) return false;
    FromWxImage(b.ConvertToImage(), out, &alpha);
    return true;
}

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
    bool Icon(const std::string& name, int size, TBitmap& out,
              std::vector<uint8_t>& alpha) override {
        auto key = std::make_pair(name, size);
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            Entry e;
            e.found = ThemeIcon(name, size, 1, e.image, e.alpha);
            it = cache_.emplace(key, std::move(e)).first;
        }
        if (!it->second.found) return false;
        out = it->second.image;
        alpha = it->second.alpha;
        return true;
    }

  private:
    struct Entry {
        bool found = false;
        TBitmap image;
        std::vector<uint8_t> alpha;
    };
    std::map<std::pair<std::string, int>, Entry> cache_;
};

WxIconTheme* gIconTheme = nullptr;

}  // namespace

void InstallWxIconTheme() {
    if (!gIconTheme) gIconTheme = new WxIconTheme;
    SetIconTheme(gIconTheme);
}

void RemoveWxIconTheme() {
    SetIconTheme(nullptr);
    delete gIconTheme;
    gIconTheme = nullptr;
}
