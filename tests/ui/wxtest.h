// What the on-screen tests of the widget layer share: pumping until a condition holds, real
// input through xdotool and screenshots through ImageMagick.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/uicontrols.h"
#include "platform/ui/uiforms.h"
#include "platform/wx/uiwx.h"
#include "tests/support/childprocess.h"

namespace wxtest {

// A control of `form` with its name and bounds.
template <class T>
T* Make(TForm* form, const char* name, int l, int t, int w, int h) {
    auto* c = new T(form);
    c->Name = name;
    c->SetParent(form);
    c->SetBounds(l, t, w, h);
    return c;
}

// Pumps events until `done` holds, for at most five seconds.
template <class F>
bool PumpUntil(F done) {
    for (int i = 0; i < 100 && !done(); ++i) WxPump(50);
    return done();
}

// The share of the icon's opaque pixels (alpha 255) that `shot` shows at (x0, y0) in the same
// colour, give or take the blending's rounding; pixels outside the shot count as different.
inline double Matching(const TBitmap& shot, int x0, int y0, const TBitmap& icon,
                       const std::vector<uint8_t>& alpha) {
    int opaque = 0, same = 0;
    for (int y = 0; y < icon.Height(); ++y)
        for (int x = 0; x < icon.Width(); ++x) {
            if (alpha[size_t(y) * size_t(icon.Width()) + size_t(x)] < 255) continue;
            ++opaque;
            if (x0 + x < 0 || y0 + y < 0 || x0 + x >= shot.Width() || y0 + y >= shot.Height())
                continue;
            TColor s = shot.Pixel(x0 + x, y0 + y), i = icon.Pixel(x, y);
            if (std::abs(GetRValue(s) - GetRValue(i)) <= 8 &&
                std::abs(GetGValue(s) - GetGValue(i)) <= 8 &&
                std::abs(GetBValue(s) - GetBValue(i)) <= 8)
                ++same;
        }
    return opaque ? double(same) / opaque : 0;
}

// Runs a program to its end (at most ten seconds); true when it exits with 0.
inline bool Run(const std::vector<std::string>& argv) {
    qtest::SpawnedProcess p(argv, std::string(Q_BUILD_DIR) + "/wxtest-tool.log");
    return p.Started() && p.Wait(10) == 0;
}

// A real click (xdotool through the X server) at a client point of a shown windowed control.
inline bool XClick(TWinControl* control, int x, int y, int clicks = 1) {
    TPoint s;
    if (!ScreenPoint(control, x, y, s)) return false;
    return Run({"/usr/bin/xdotool", "mousemove", std::to_string(s.x), std::to_string(s.y), "click",
                "--repeat", std::to_string(clicks), "--delay", "80", "1"});
}

// Real keys (xdotool), such as "ctrl+a" or "Return", to the focused control of the window
// under the pointer; the pointer goes over `control` first (without a window manager the
// keyboard follows the pointer).
inline bool XKey(TWinControl* control, const std::string& keys) {
    TPoint s;
    if (!ScreenPoint(control, control->Width() / 2, control->Height() / 2, s)) return false;
    return Run({"/usr/bin/xdotool", "mousemove", std::to_string(s.x), std::to_string(s.y), "key",
                "--clearmodifiers", keys});
}

// Real typing (xdotool) into the focused control of `control`'s window.
inline bool XType(TWinControl* control, const std::string& text) {
    TPoint s;
    if (!ScreenPoint(control, control->Width() / 2, control->Height() / 2, s)) return false;
    return Run(
        {"/usr/bin/xdotool", "mousemove", std::to_string(s.x), std::to_string(s.y), "type", text});
}

// A screenshot of a control's client area taken by ImageMagick from the X server, as PNG.
inline bool Screenshot(TWinControl* control, const std::string& png) {
    TPoint s;
    if (!ScreenPoint(control, 0, 0, s)) return false;
    std::string crop = std::to_string(control->Width()) + "x" + std::to_string(control->Height()) +
                       "+" + std::to_string(s.x) + "+" + std::to_string(s.y);
    return Run({"/usr/bin/import", "-window", "root", "-crop", crop, "+repage", png});
}

// The colour (0x00BBGGRR) of a pixel of a PNG, read by ImageMagick; -1 when it cannot be read.
inline TColor PngPixel(const std::string& png, int x, int y) {
    std::string raw = png + ".pixel";
    if (!Run({"/usr/bin/convert", png, "-crop",
              "1x1+" + std::to_string(x) + "+" + std::to_string(y), "+repage", "-depth", "8",
              "rgb:" + raw}))
        return -1;
    FILE* f = std::fopen(raw.c_str(), "rb");
    if (!f) return -1;
    unsigned char rgb[3];
    size_t n = std::fread(rgb, 1, 3, f);
    std::fclose(f);
    return n == 3 ? RGB(rgb[0], rgb[1], rgb[2]) : -1;
}

}  // namespace wxtest
