// Conversions between the layer's types and wx, for the backend's own sources only.
#pragma once
#include <wx/wx.h>

#include <string>

#include "platform/ui/uigraphics.h"

inline wxString ToWx(const std::string& s) {
    return wxString::FromUTF8(s.data(), s.size());
}
inline std::string FromWx(const wxString& s) {
    return std::string(s.utf8_str());
}
inline wxColour ToWxColour(TColor c) {
    c = ColorToRGB(c);
    return wxColour(GetRValue(c), GetGValue(c), GetBValue(c));
}
wxFont ToWxFont(const TFont& f);
wxImage ToWxImage(const TBitmap& b);
wxIcon ToWxIcon(const TIcon& icon);
// The text engine, the notification icon service and the folder picker of wx.
void InstallWxServices();
void RemoveWxServices();
// The clipboard watch (uiwxclipwatch.cpp, one of the sources that see GTK).
class TClipboardWatch;
TClipboardWatch* NewWxClipboardWatch();

// The tool-tip of a window that draws its own items (uiwxtooltip.cpp, another source that
// sees GTK): the hint of the item under the pointer, shown by GTK while the pointer stays in
// the item's area and never over the window's child windows. Lives no longer than the window.
class WxItemToolTip {
  public:
    explicit WxItemToolTip(wxWindow* window);
    ~WxItemToolTip();
    WxItemToolTip(const WxItemToolTip&) = delete;
    WxItemToolTip& operator=(const WxItemToolTip&) = delete;
    // The hint from now on, holding inside `area` (client coordinates); an empty text: none.
    void Set(const wxString& text, const wxRect& area);
    // GTK's question (its "query-tooltip", `tooltip` a GtkTooltip): true with the tip filled.
    bool Query(int x, int y, bool keyboard, void* tooltip) const;

  private:
    wxWindow* window_;
    wxString text_;
    wxRect area_;
    unsigned long handler_ = 0;
};
// Lets the pointer's presses and moves pass through every tooltip window of the program.
void WxToolTipsLetClicksThrough();
