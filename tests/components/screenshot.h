// What the on-screen component tests share: waiting until the real toolkit has painted, colour
// probes at client points, and the count of pixels where the screen and the off-screen
// rendering differ.
#pragma once
#include <gtest/gtest.h>

#include <span>

#include "platform/wx/uiwx.h"

namespace screentest {

// Lets the toolkit map and paint until the screen shows `colour` at a client point of the
// form, for at most five seconds; returns the last screen read.
inline TBitmap WaitForScreen(TWinControl* form, int x, int y, TColor colour) {
    TBitmap shot;
    for (int i = 0; i < 100; ++i) {
        WxPump(50);
        if (ReadClientArea(form, shot) && x < shot.Width() && y < shot.Height() &&
            shot.Pixel(x, y) == colour)
            break;
    }
    return shot;
}

struct Probe {
    int x, y;
    TColor colour;
    const char* what;
};

inline void ExpectProbes(const TBitmap& shot, std::span<const Probe> probes) {
    for (const Probe& p : probes) EXPECT_EQ(shot.Pixel(p.x, p.y), p.colour) << p.what;
}

// Pixels of the form's client area where the screen differs from the form painted off screen.
inline int DifferFromOffscreen(TWinControl* form, const TBitmap& shot, int width, int height) {
    TBitmap offscreen(width, height);
    form->PaintTo(offscreen, TPoint{0, 0});
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) differing += shot.Pixel(x, y) != offscreen.Pixel(x, y);
    return differing;
}

}  // namespace screentest
