// A text engine for tests: every character is a 6 x 10 block in the font's colour, and each
// text drawn is recorded, so tests see where captions land and in which colour.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/uigraphics.h"

class BlockTextEngine : public TTextEngine {
  public:
    struct Drawn {
        std::string text;
        int x, y;  // surface coordinates of the text's top-left
        TRect clip;
        TColor colour;
    };
    static constexpr int kCharWidth = 6;
    static constexpr int kHeight = 10;

    BlockTextEngine() { SetTextEngine(this); }
    ~BlockTextEngine() override { SetTextEngine(nullptr); }
    TSize Extent(const TFont&, std::string_view text) override {
        return TSize{int(text.size()) * kCharWidth, kHeight};
    }
    void Render(TBitmap& target, int x, int y, const TRect& clip, const TFont& font,
                std::string_view text) override {
        drawn.push_back(Drawn{std::string(text), x, y, clip, ColorToRGB(font.Color)});
        TRect box = IntersectRect(Bounds(x, y, int(text.size()) * kCharWidth, kHeight), clip);
        for (int py = box.Top; py < box.Bottom; ++py)
            for (int px = box.Left; px < box.Right; ++px)
                target.SetPixel(px, py, ColorToRGB(font.Color));
    }
    std::vector<Drawn> drawn;
};
