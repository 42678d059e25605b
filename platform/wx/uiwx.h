// The wx backend of the widget layer. Nothing here names a wx type, so callers and tests need
// no wx headers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/uigraphics.h"

class TCustomForm;
class TMenuItem;
class TWinControl;

// Initialises wxWidgets (GTK3) and installs the backend, the text engine, the notification
// icon service and the folder picker. False (and nothing installed) when no display can be
// opened.
bool StartWxBackend(int argc, char** argv);
// Removes everything StartWxBackend installed and shuts wxWidgets down.
void StopWxBackend();
bool WxBackendRunning();
// Handles pending events for up to `ms` milliseconds (tests let windows map and paint).
void WxPump(int ms);
// Reads the client area of a shown windowed control back from its window on the screen.
class TWinControl;
bool ReadClientArea(TWinControl* control, TBitmap& out);
// The screen position of a client point of a shown windowed control (for tests that drive
// the real pointer).
bool ScreenPoint(TWinControl* control, int x, int y, TPoint& screen);
// Paints now what waits to be painted in a shown windowed control's window (benchmarks time a
// refresh with it).
bool PaintPending(TWinControl* control);
// The rectangle of a windowed control's window in its parent's client area, as wx placed it.
bool NativeBounds(TWinControl* control, TRect& bounds);
// Whether a windowed control's window is on the screen: it and every window around it shown,
// and each page among them its book's chosen one (tests).
bool ShownOnScreen(TWinControl* control);
// Moves the real pointer to a client point of a shown windowed control and, when asked,
// clicks a button there (synthetic input through the X server, for tests).
bool SimulateMouse(TWinControl* control, int x, int y, bool click, TMouseButton button = mbLeft);
// Types text into the window that has the keyboard focus (synthetic input, for tests).
bool SimulateText(const std::string& text);
// Presses one key with Shift, Ctrl or Alt held as `shift` says (synthetic input, for tests).
bool SimulateKey(char key, TShiftState shift);
// Chooses an item of a form's menu bar the way the toolkit delivers a user's choice: the
// command comes from the native menu that holds the item. False when no bar shows it (tests).
bool WxChooseMenuItem(TMenuItem* item);
// The image a menu bar shows beside `item` (its pixels); false when it shows none (tests).
bool MenuBarItemImage(TMenuItem* item, TBitmap& out);
// The captions of the menus of a form's native menu bar, joined by "|" (tests).
std::string MenuBarCaptions(TCustomForm* form);
// The face, point size and weight the desktop shows `font` in: "<face> <points>", " bold"
// after it for a bold one (tests).
std::string ShownFont(const TFont& font);
// The icon theme's icon `name` as made for `size` logical pixels at `scale` (physical pixels
// in `out`, each one's opacity in `alpha`); false when the theme has no such icon.
bool ThemeIcon(const std::string& name, int size, double scale, TBitmap& out,
               std::vector<uint8_t>& alpha);
// The image a shown windowed control draws for `index` of `images` (the theme's icon named
// for it, else the list's own): its physical pixels, and the window's scale.
bool DrawnListImage(TWinControl* control, const TImageList& images, int index, TBitmap& out,
                    double& scale);
// What a list view's control showed at one paint of its rows (tests).
struct TListPaint {
    int Rows = 0;      // the model's rows then
    int Count = 0;     // the rows wx held
    int Drawn = 0;     // the model's rows the paint asked for (each row it drew, at least once)
    int Top = -1;      // the first row in sight
    int Focused = -1;  // the row with the keyboard focus, -1 for none
};
// From now on, each paint of a shown list view's rows is appended to `paints`; null stops it.
// The paint's record fills while wx draws, so read it once events have been handled (tests).
bool WatchListViewPaints(TWinControl* view, std::vector<TListPaint>* paints);
// Whether the desktop offers a notification area.
bool TrayAvailable();
