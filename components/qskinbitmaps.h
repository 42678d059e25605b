// The library's bitmap resources, by resource number: our own artwork, drawn in code at the
// sizes the controls expect. Each is made on first use and lives until the process ends.
#pragma once
#include "platform/ui/uigraphics.h"

// The button skin (four 75 x 22 cells side by side: normal, hot, down, disabled), the check box
// cells (twelve 13 x 13 stacked: unchecked normal, hot, down, disabled, the same checked, three
// more) and the radio button cells (eight 13 x 13 stacked, as the first eight check cells).
constexpr int kResButtonSkin = 4114;  // 300 x 22
constexpr int kResCheckBox = 4115;    // 13 x 156
constexpr int kResRadioBox = 4116;    // 13 x 104

// The fills of the button artwork by state (normal, hot, down, disabled) and its frame.
constexpr TColor kSkinFills[4] = {0xF0E4DC, 0xBEECFA, 0xD2B4A0, 0xC8C8C8};
constexpr TColor kSkinBorder = 0x604030;
// The check and radio cells: the see-through colour (also the button cells' corners; the button
// face, so an opaque copy looks right as well), the box face by state, its frame and the mark.
constexpr TColor kCheckKey = 0xF0F0F0;
constexpr TColor kCheckFaces[4] = {0xFFFFFF, 0xD8F4FF, 0xC0C0C0, 0xE0E0E0};
constexpr TColor kCheckBorder = 0x604030;
constexpr TColor kCheckMark = 0x208000;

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
