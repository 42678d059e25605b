#include "components/qskinbitmaps.h"

#include <map>

namespace {

constexpr int kTabLong = 63;
constexpr int kTabShort = 33;

// Whether (a, b) lies on a tab, a across the strip (0..32, 32 where the tab meets the page) and
// b along it (0..62): the tab narrows by a quarter pixel a pixel away from the page.
bool OnTab(int a, int b) {
    if (a < 0 || a >= kTabShort || b < 0 || b >= kTabLong) return false;
    int inset = (kTabShort - 1 - a) / 4;
    return b >= inset && b <= kTabLong - 1 - inset;
}

bool OnBorder(int a, int b) {
    return OnTab(a, b) && (!OnTab(a - 1, b) || !OnTab(a, b - 1) || !OnTab(a, b + 1) || a == 0);
}

// One tab image at (ox, oy); see-through pixels black, as the mask-and-paint copy needs.
void DrawTab(TBitmap& b, int ox, int oy, bool vertical, TColor fill) {
    for (int a = 0; a < kTabShort; ++a)
        for (int t = 0; t < kTabLong; ++t) {
            TColor c = 0;
            if (OnBorder(a, t))
                c = kTabBorder;
            else if (OnTab(a, t))
                c = fill;
            if (vertical)
                b.SetPixel(ox + a, oy + t, c);
            else
                b.SetPixel(ox + t, oy + a, c);
        }
}

// The mask: black where the tab is opaque, white elsewhere.
void DrawMask(TBitmap& b, bool vertical) {
    for (int a = 0; a < kTabShort; ++a)
        for (int t = 0; t < kTabLong; ++t) {
            TColor c = OnTab(a, t) ? clBlack : clWhite;
            if (vertical)
                b.SetPixel(a, t, c);
            else
                b.SetPixel(t, a, c);
        }
}

}  // namespace

bool LoadSkinBitmap(int resourceId, TBitmap& out) {
    const TColor fills[3] = {kTabNormalFill, kTabHoverFill, kTabSelectedFill};
    switch (resourceId) {
        case kResVerticalTabs:
            out.SetSize(kTabShort, kTabLong * 3);
            for (int i = 0; i < 3; ++i) DrawTab(out, 0, i * kTabLong, true, fills[i]);
            return true;
        case kResHorizontalTabs:
            out.SetSize(kTabLong * 3, kTabShort);
            for (int i = 0; i < 3; ++i) DrawTab(out, i * kTabLong, 0, false, fills[i]);
            return true;
        case kResVerticalMask:
            out.SetSize(kTabShort, kTabLong);
            DrawMask(out, true);
            return true;
        case kResHorizontalMask:
            out.SetSize(kTabLong, kTabShort);
            DrawMask(out, false);
            return true;
        default:
            return false;
    }
}

TBitmap* SkinBitmap(int resourceId) {
    static std::map<int, TBitmap> bitmaps;
    auto it = bitmaps.find(resourceId);
    if (it != bitmaps.end() && !it->second.Empty()) return &it->second;
    TBitmap b;
    if (!LoadSkinBitmap(resourceId, b)) return nullptr;
    TBitmap& slot = bitmaps[resourceId];
    slot = b;
    return &slot;
}
