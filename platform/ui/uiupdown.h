// The up-down control as a model: a signed 16-bit position kept within its own range, shown in
// (and read back from) the edit it is bound to.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/uistdctrls.h"

enum TUDBtnType { btNext, btPrev };
enum TUDOrientation { udHorizontal, udVertical };
enum TUDAlignButton { udLeft, udRight };

using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TUpDownPeer : public TWinPeer {
  public:
    // Min, Max or Position.
    virtual void RangeChanged() = 0;
};

class TUpDown : public TNativeControl {
  public:
    explicit TUpDown(TComponent* AOwner) : TNativeControl(AOwner) {}
    const char* ClassName() const override { return "TUpDown"; }
    const char* PeerKind() const override { return "UpDown"; }

    // The edit that shows the position. It holds the position's text from then on.
    TWinControl* Associate() const { return FAssociate; }
    void SetAssociate(TWinControl* edit);
    int Min() const { return FMin; }
    void SetMin(int v);
    int Max() const { return FMax; }
    void SetMax(int v);
    // The position. With an edit bound, what stands in the edit is taken when it is a whole
    // number within the range; anything else leaves the last valid position.
    int Position() const;
    // A value outside the range takes the nearest bound; the edit shows the result.
    void SetPosition(int v);
    int Increment = 1;
    bool Wrap = false;
    // Digit grouping in the shown text ("1,024").
    bool Thousands = true;
    bool ArrowKeys = true;
    TUDOrientation Orientation = udVertical;
    TUDAlignButton AlignButton = udRight;

    TUDClickEvent OnClick;
    TUDChangingEvent OnChanging;

    // Input from the peer (or a test): an arrow pressed (button or arrow key). Steps from the
    // position as Position reads it; OnChanging may refuse; OnClick follows.
    void UserStep(TUDBtnType button);

    void Notification(TComponent* AComponent, TOperation Operation) override;

    // The number a text stands for, when it is a whole signed 16-bit number (blanks around it
    // allowed, and with `thousands` commas between digits); false otherwise.
    static bool ParseWhole(const std::string& text, bool thousands, int16_t& value);

  private:
    int Low() const { return FMin < FMax ? FMin : FMax; }
    int High() const { return FMin < FMax ? FMax : FMin; }
    // Stores a position already within range and shows it.
    void Store(int v);
    std::string Format(int v) const;
    TWinControl* FAssociate = nullptr;
    int FMin = 0;
    int FMax = 100;
    mutable int FPosition = 0;
};
