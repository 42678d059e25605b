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
// The clipboard watch (uiwxclipwatch.cpp, the one source that sees GTK).
class TClipboardWatch;
TClipboardWatch* NewWxClipboardWatch();
