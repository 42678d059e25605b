#include "platform/ui/uidrag.h"

#include "platform/ui/uicontrols.h"

namespace {

// The drag in progress: what its events have reported so far.
struct TDrag {
    TControl* source = nullptr;
    TControl* target = nullptr;  // under the pointer, told dsDragEnter
    bool accepted = false;       // the target's last answer
    int x = 0, y = 0;            // the last point over the target
};
TDrag gDrag;

// Takes the drag down before anyone hears of its end, so that a handler may start the next
// one or show a modal dialog without the pointer still held by this one.
TDrag Finish() {
    TDrag ended = gDrag;
    gDrag = TDrag{};
    if (TUiBackend* b = UiBackend()) b->DragEnded();
    return ended;
}

void Leave(const TDrag& d) {
    bool accept = false;
    if (d.target) d.target->DragOver(d.source, d.x, d.y, dsDragLeave, accept);
}

}  // namespace

TControl* DragSource() {
    return gDrag.source;
}

bool DragMoveTo(TControl* target, int X, int Y) {
    if (!gDrag.source) return false;
    if (target && (!target->Showing() || !target->Enabled())) target = nullptr;
    TDragState state = dsDragMove;
    if (target != gDrag.target) {
        TDrag left = gDrag;
        gDrag.target = nullptr;
        gDrag.accepted = false;
        Leave(left);
        // The leave handler may have ended the drag.
        if (!gDrag.source) return false;
        gDrag.target = target;
        state = dsDragEnter;
    }
    if (!target) return false;
    gDrag.x = X;
    gDrag.y = Y;
    bool accept = false;
    TControl* source = gDrag.source;
    target->DragOver(source, X, Y, state, accept);
    if (gDrag.source != source || gDrag.target != target) return false;
    gDrag.accepted = accept;
    return accept;
}

void CancelDrag() {
    if (gDrag.source) Leave(Finish());
}

void ForgetDragControl(TControl* control) {
    if (!gDrag.source) return;
    if (gDrag.target == control) {
        gDrag.target = nullptr;
        gDrag.accepted = false;
    }
    if (gDrag.source == control) {
        // Mostly a form going with its controls, whose handlers must not run any more: the
        // target only takes its mark down.
        TDrag ended = Finish();
        if (ended.target) ended.target->DragCanceled();
    }
}

void TControl::BeginDrag(bool Immediate, int Threshold) {
    if (gDrag.source) return;
    gDrag.source = this;
    if (TUiBackend* b = UiBackend()) b->DragStarted(this, Immediate ? 0 : Threshold);
}

void TControl::EndDrag(bool Drop) {
    if (gDrag.source != this) return;
    TDrag ended = Finish();
    // A drop replaces the leave: the target hears one or the other.
    if (Drop && ended.target && ended.accepted)
        ended.target->DragDrop(ended.source, ended.x, ended.y);
    else
        Leave(ended);
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
    Accept = bool(OnDragOver);
    if (OnDragOver) OnDragOver(this, Source, X, Y, State, Accept);
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
    if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}
