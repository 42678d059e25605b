// The progress bar as a model: a position within Min..Max.
#pragma once
#include "platform/ui/uistdctrls.h"

enum TProgressBarOrientation { pbHorizontal, pbVertical };

class TProgressBarPeer : public TWinPeer {
  public:
    // Min, Max or Position.
    virtual void PositionChanged() = 0;
};

class TProgressBar : public TNativeControl {
  public:
    explicit TProgressBar(TComponent* AOwner) : TNativeControl(AOwner) {}
    const char* ClassName() const override { return "TProgressBar"; }
    const char* PeerKind() const override { return "ProgressBar"; }

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    // A range whose Max lies below Min is refused.
    void SetRange(int min, int max);
    void SetMin(int v) { SetRange(v, FMax); }
    void SetMax(int v) { SetRange(FMin, v); }
    int Position() const { return FPosition; }
    // Kept within Min..Max.
    void SetPosition(int v);
    int Step = 10;
    void StepIt() { SetPosition(FPosition + Step); }
    void StepBy(int delta) { SetPosition(FPosition + delta); }
    // Read when the window is made.
    bool Smooth = false;
    TProgressBarOrientation Orientation = pbHorizontal;

  private:
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
};
