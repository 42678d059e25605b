// The scroll bar as a model. Max is inclusive: with PageSize 0 the position runs over
// Min..Max, both ends reachable; a page of n positions stops it at Max - n + 1.
#pragma once
#include <functional>

#include "platform/ui/uistdctrls.h"

enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};
using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

class TScrollBarPeer : public TWinPeer {
  public:
    // Min, Max, PageSize or Position.
    virtual void ParamsChanged() = 0;
};

class TScrollBar : public TNativeControl {
  public:
    explicit TScrollBar(TComponent* AOwner) : TNativeControl(AOwner) {}
    const char* ClassName() const override { return "TScrollBar"; }
    const char* PeerKind() const override { return "ScrollBar"; }

    TScrollBarKind Kind = sbHorizontal;  // read when the window is made
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int PageSize() const { return FPageSize; }
    int Position() const { return FPosition; }
    // Every change of the position fires OnChange, the program's changes too, as the native
    // control does; a new range pulls the position inside it first. A range whose Max lies
    // below Min is refused.
    void SetParams(int position, int min, int max);
    void SetPosition(int v) { SetParams(v, FMin, FMax); }
    void SetMin(int v) { SetParams(FPosition, v, FMax); }
    void SetMax(int v) { SetParams(FPosition, FMin, v); }
    void SetPageSize(int v);
    // The last position the thumb can reach.
    int LastPosition() const;
    int SmallChange = 1;
    int LargeChange = 1;

    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

    // Input from the peer (or a test): the user scrolled. OnScroll may adjust the position it
    // is given; the result is kept within range and, when it differs, fires OnChange.
    void UserScroll(TScrollCode code, int position);

  private:
    int FMin = 0;
    int FMax = 100;
    int FPageSize = 0;
    int FPosition = 0;
};
