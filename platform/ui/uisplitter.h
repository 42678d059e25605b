// The splitter: a bar aligned beside another aligned control that the user drags to resize it.
// The peer owns the drag (pointer capture, cursor) and reports the distance moved; the model
// finds the control, keeps it within the limits and tells OnMoved once the drag ends.
#pragma once
#include "platform/ui/uicontrols.h"

class TSplitter : public TWinControl {
  public:
    explicit TSplitter(TComponent* AOwner);
    const char* ClassName() const override { return "TSplitter"; }
    const char* PeerKind() const override { return "Splitter"; }

    // Neither the resized control nor the space left beside it gets smaller than this.
    int MinSize = 30;
    TNotifyEvent OnMoved;

    // The control the splitter resizes: the visible sibling with the same alignment whose edge
    // touches the splitter's near side (left of a left-aligned splitter, above a top-aligned
    // one, ...). Null when there is none or the splitter is not aligned.
    TControl* ResizeControl() const;
    // A drag: begins (false when there is nothing to resize), moves by `delta` pixels from
    // where it began (rightwards or downwards positive) and ends; the control follows at once.
    bool BeginSizing();
    void SizeBy(int delta);
    void EndSizing();
    bool Sizing() const { return FControl != nullptr; }
    // Forgets the control when it is freed during a drag.
    void Notification(TComponent* AComponent, TOperation Operation) override;

  private:
    bool Horizontal() const { return Align == alLeft || Align == alRight; }
    TControl* FControl = nullptr;
    int FStartSize = 0;
    int FMaxSize = 0;
};
