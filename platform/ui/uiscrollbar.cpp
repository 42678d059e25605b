/*
 * Holds the scroll bar's range, page and position, clamping the position to the last reachable
 * place; program changes and user scrolls both fire OnChange when the position moves.
 */
#include "platform/ui/uiscrollbar.h"

#include <algorithm>

int TScrollBar::LastPosition() const {
    // Range 0..100 with page 10 ends at 91; a page of 0 or 1 ends at Max.
    return FPageSize > 1 ? std::max(FMin, FMax - FPageSize + 1) : FMax;
}

void TScrollBar::SetParams(int position, int min, int max) {
    if (max < min) return;
    bool rangeChanged = min != FMin || max != FMax;
    FMin = min;
    FMax = max;
    position = std::clamp(position, FMin, LastPosition());
    bool moved = position != FPosition;
    FPosition = position;
    if (rangeChanged || moved)
        if (auto* p = PeerAs<TScrollBarPeer>()) p->ParamsChanged();
    if (moved && OnChange) OnChange(this);
}

void TScrollBar::SetPageSize(int v) {
    v = std::clamp(v, 0, FMax - FMin + 1);
    if (v == FPageSize) return;
    FPageSize = v;
    if (auto* p = PeerAs<TScrollBarPeer>()) p->ParamsChanged();
    // Re-runs the clamp, since a larger page lowers the last position and may move the thumb.
    SetParams(FPosition, FMin, FMax);
}

void TScrollBar::UserScroll(TScrollCode code, int position) {
    int thumb = position;
    if (OnScroll) OnScroll(this, code, position);
    position = std::clamp(position, FMin, LastPosition());
    bool moved = position != FPosition;
    FPosition = position;
    // The thumb already stands where the user left it, unless the handler moved it.
    if (position != thumb)
        if (auto* p = PeerAs<TScrollBarPeer>()) p->ParamsChanged();
    if (moved && OnChange) OnChange(this);
}
