#include "components/qskinbitmaps.h"

#include <algorithm>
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

constexpr int kSkinCellW = 75;
constexpr int kSkinCellH = 22;
constexpr int kCheckCell = 13;

// One button cell: a frame with clipped corners around a face with a lighter top half.
void DrawButtonCell(TBitmap& b, int ox, int state) {
    TColor fill = kSkinFills[state];
    TColor light = RGB(std::min(255, GetRValue(fill) + 16), std::min(255, GetGValue(fill) + 16),
                       std::min(255, GetBValue(fill) + 16));
    for (int y = 0; y < kSkinCellH; ++y)
        for (int x = 0; x < kSkinCellW; ++x) {
            bool edgeX = x == 0 || x == kSkinCellW - 1, edgeY = y == 0 || y == kSkinCellH - 1;
            TColor c = y < kSkinCellH / 2 ? light : fill;
            if (edgeX && edgeY)
                c = kCheckKey;  // clipped corner, see-through when copied with a colour key
            else if (edgeX || edgeY)
                c = kSkinBorder;
            b.SetPixel(ox + x, y, c);
        }
}

// One 13 x 13 check cell at row `oy`: a framed square box, a tick when checked.
void DrawCheckCell(TBitmap& b, int oy, int state, bool checked) {
    for (int y = 0; y < kCheckCell; ++y)
        for (int x = 0; x < kCheckCell; ++x) {
            bool edgeX = x == 0 || x == kCheckCell - 1, edgeY = y == 0 || y == kCheckCell - 1;
            TColor c = kCheckFaces[state];
            if (edgeX && edgeY)
                c = kCheckKey;
            else if (edgeX || edgeY)
                c = kCheckBorder;
            b.SetPixel(x, oy + y, c);
        }
    if (!checked) return;
    // The tick: down from (3, 6) to (5, 8), then up to (9, 4), three pixels thick.
    for (int t = 0; t < 3; ++t) {
        for (int i = 0; i <= 2; ++i) b.SetPixel(3 + i, oy + 5 + i + t, kCheckMark);
        for (int i = 0; i <= 4; ++i) b.SetPixel(5 + i, oy + 7 - i + t, kCheckMark);
    }
}

// One 13 x 13 radio cell: a framed disc on the key colour, a dot when checked.
void DrawRadioCell(TBitmap& b, int oy, int state, bool checked) {
    auto inside = [](int x, int y, double r) {
        double dx = x - 6, dy = y - 6;
        return dx * dx + dy * dy <= r * r;
    };
    for (int y = 0; y < kCheckCell; ++y)
        for (int x = 0; x < kCheckCell; ++x) {
            TColor c = kCheckKey;
            if (inside(x, y, 6.3)) c = inside(x, y, 5.2) ? kCheckFaces[state] : kCheckBorder;
            if (checked && inside(x, y, 2.3)) c = kCheckMark;
            b.SetPixel(x, oy + y, c);
        }
}

}  // namespace

bool LoadSkinBitmap(int resourceId, TBitmap& out) {
    const TColor fills[3] = {kTabNormalFill, kTabHoverFill, kTabSelectedFill};
    switch (resourceId) {
        case kResButtonSkin:
            out.SetSize(4 * kSkinCellW, kSkinCellH);
            for (int i = 0; i < 4; ++i) DrawButtonCell(out, i * kSkinCellW, i);
            return true;
        case kResCheckBox:
            // Cells 8..11 (not drawn by the controls) repeat the checked look in grey.
            out.SetSize(kCheckCell, 12 * kCheckCell);
            for (int i = 0; i < 12; ++i)
                DrawCheckCell(out, i * kCheckCell, i < 8 ? i % 4 : 3, i >= 4);
            return true;
        case kResRadioBox:
            out.SetSize(kCheckCell, 8 * kCheckCell);
            for (int i = 0; i < 8; ++i) DrawRadioCell(out, i * kCheckCell, i % 4, i >= 4);
            return true;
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
