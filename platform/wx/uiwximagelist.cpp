#include "platform/wx/uiwximagelist.h"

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
