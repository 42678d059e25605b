/*
 * Keeps the position inside Min..Max; the peer hears only of real changes.
 */
#include "platform/ui/uiprogressbar.h"

#include <algorithm>

void TProgressBar::SetRange(int min, int max) {
    if (max < min || (min == FMin && max == FMax)) return;
    FMin = min;
    FMax = max;
    // Narrowing 0..100 at 80 to 0..50 leaves position 50.
    FPosition = std::clamp(FPosition, FMin, FMax);
    if (auto* p = PeerAs<TProgressBarPeer>()) p->PositionChanged();
}

void TProgressBar::SetPosition(int v) {
    v = std::clamp(v, FMin, FMax);
    if (v == FPosition) return;
    FPosition = v;
    if (auto* p = PeerAs<TProgressBarPeer>()) p->PositionChanged();
}
