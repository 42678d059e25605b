// The library's bitmap resources, by resource number: our own artwork, drawn in code at the
// sizes the controls expect. Each is made on first use and lives until the process ends.
#pragma once
#include "platform/ui/uigraphics.h"

// The tab control's sheets and masks.
constexpr int kResVerticalTabs = 4117;    // 33 x 189: normal, hover, selected stacked
constexpr int kResHorizontalTabs = 4118;  // 189 x 33: normal, hover, selected side by side
constexpr int kResVerticalMask = 4119;    // 33 x 63
constexpr int kResHorizontalMask = 4120;  // 63 x 33

// The fills of the tab artwork (the tests look for them on screen).
constexpr TColor kTabNormalFill = 0xDEC4B0;    // RGB(176, 196, 222)
constexpr TColor kTabHoverFill = 0xF5E1D2;     // RGB(210, 225, 245)
constexpr TColor kTabSelectedFill = 0xFFFFFF;  // white
constexpr TColor kTabBorder = 0x685040;        // RGB(64, 80, 104)

// The bitmap of a resource number, or null for a number the library does not carry.
TBitmap* SkinBitmap(int resourceId);
// Draws a resource into `out` (replacing its contents); false for an unknown number.
bool LoadSkinBitmap(int resourceId, TBitmap& out);
