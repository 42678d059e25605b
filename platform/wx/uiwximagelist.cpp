#include "platform/wx/uiwximagelist.h"

#include <wx/artprov.h>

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
    for (int i = 0; i < images.Count(); ++i) list->Add(ToWxBitmap(images, i));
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
