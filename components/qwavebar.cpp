#include "components/qwavebar.h"

#include <algorithm>

QWaveBar::QWaveBar(TComponent* AOwner) : QBaseControl(AOwner) {}

void QWaveBar::UpdateMaxSamples() {
    // Each sample takes BlockSpace + 1 pixels, at least 1. With width 100 and BlockSpace 1 the
    // step is 2, so 100 / 2 + 1 = 51, which is odd and becomes 52.
    int32_t step = std::max(1, BlockSpace + 1);
    int32_t max = Width() / step + 1;
    if (max % 2) ++max;
    FMaxSamples = max;
}

void QWaveBar::Loaded() {
    QBaseControl::Loaded();
    UpdateMaxSamples();
}

void QWaveBar::Resize() {
    QBaseControl::Resize();
    UpdateMaxSamples();
}

void QWaveBar::AddValue(int32_t value) {
    FSamples.push_back(value);
    int32_t n = int32_t(FSamples.size());
    // In two-line mode the cap counts pairs, so five stored values make n = 2.
    if (DoubleLine) n /= 2;
    while (n > FMaxSamples) {
        FSamples.erase(FSamples.begin());
        if (DoubleLine && !FSamples.empty()) FSamples.erase(FSamples.begin());
        --n;
    }
    // In two-line mode the graph repaints once a pair is complete.
    if (!(DoubleLine && FSamples.size() % 2)) Invalidate();
}

bool QWaveBar::DrawGrid() {
    int w = Width(), h = Height();
    // Bad settings are reset to usable values here, before any division by them.
    if (BlockSpace < 0) BlockSpace = 0;
    if (BlockWidth < 1) BlockWidth = 5;
    if (BlockHeight < 1) BlockHeight = 6;
    if (WaveHeight < 1) WaveHeight = 10;
    // A control smaller than one block draws nothing, and Paint then leaves the canvas untouched.
    if (w < BlockWidth || h < BlockHeight) return false;
    // The bitmap is only recreated when the size changes, and its old content is repainted anyway.
    if (!FGrid || FGrid->Width() != w || FGrid->Height() != h)
        FGrid = std::make_unique<TBitmap>(w, h);
    TCanvas& c = FGrid->Canvas();
    c.Brush.Color = Background;
    c.Brush.Style = bsSolid;
    c.FillRect(Rect(0, 0, w, h));
    c.Pen.Color = BlockLine;
    for (int i = 0; i <= h / BlockHeight; ++i) {
        c.MoveTo(0, i * BlockHeight);
        c.LineTo(w, i * BlockHeight);
    }
    for (int j = 0; j <= w / BlockWidth; ++j) {
        c.MoveTo(j * BlockWidth, 0);
        c.LineTo(j * BlockWidth, h);
    }
    return true;
}

void QWaveBar::Paint() {
    if (!DrawGrid()) return;
    int w = Width(), h = Height();
    int step = BlockSpace + 1;
    int n = int(FSamples.size());
    if (DoubleLine) n /= 2;
    int points = w / step;
    FPointCount = 0;
    if (n > 0 && points >= 1) {
        // The buffers only grow, and FCapacity is updated only when they do.
        if (int(FPoints0.size()) < points + 1) {
            FPoints0.assign(size_t(points) + 1, TPoint{});
            if (DoubleLine) FPoints1.assign(size_t(points) + 1, TPoint{});
            FCapacity = points;
        }
        if (DoubleLine && int(FPoints1.size()) < points + 1)
            FPoints1.assign(size_t(points) + 1, TPoint{});
        auto y = [&](int32_t value) {
            // A value of WaveHeight maps to the top and 0 to the bottom. With WaveHeight 10, h 60
            // and value 4, v = 6 and y = 36.
            int32_t v = std::clamp(WaveHeight - value, 0, WaveHeight);
            return int(int64_t(v) * h / WaveHeight);
        };
        // The newest sample lands one step from the right edge. With w 100, step 2 and n 10, x
        // runs 80, 82 … 98.
        int x = w - n * step;
        int i = 0;
        size_t k = 0;
        while (k < FSamples.size() && i < FCapacity) {
            if (x < 0) {
                // Samples that would fall left of the control are skipped, a pair at a time in
                // two-line mode.
                k += DoubleLine ? 2 : 1;
            } else {
                FPoints0[size_t(i)] = TPoint{x, y(FSamples[k++])};
                if (DoubleLine) {
                    if (k >= FSamples.size()) break;
                    FPoints1[size_t(i)] = TPoint{x + 1, y(FSamples[k++])};
                }
                ++i;
            }
            x += step;
        }
        FPointCount = i;
        if (i > 0) {
            TCanvas& c = FGrid->Canvas();
            c.Pen.Color = Line0;
            c.Polyline(FPoints0.data(), i);
            if (DoubleLine) {
                c.Pen.Color = Line1;
                c.Polyline(FPoints1.data(), i);
            }
        }
    }
    BitBlt(Canvas(), 0, 0, w, h, FGrid->Canvas(), 0, 0, cmSrcCopy);
}
