// The screen as the program places its windows on it: the work area (in place of
// SystemParametersInfo with SPI_GETWORKAREA) and the system metrics (in place of
// GetSystemMetrics). A service answers from the real desktop; tests install a fixed screen.
#pragma once
#include "platform/ui/uitypes.h"

constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXSMSIZE = 52;

class TScreenService {
  public:
    virtual ~TScreenService() = default;
    // The part of the screen that windows may cover (without panels and docks), in screen
    // coordinates.
    virtual TRect WorkArea() = 0;
    // A system metric as the desktop gives it; -1 when it does not know it.
    virtual int Metric(int index) = 0;
};
// The installed service; a fixed 1024 x 768 screen that knows no metric when none was
// installed.
TScreenService& ScreenService();
void SetScreenService(TScreenService* service);

// The work area of the installed service.
TRect WorkAreaRect();
// The metric from the service; where it has no answer (-1 or less), the size a desktop of the
// usual settings gives: 16 px for SM_CXSMSIZE, 20 px for SM_CYCAPTION, 0 for any other.
int GetSystemMetrics(int index);

// A screen with a set work area and set metrics (tests).
class TFixedScreen : public TScreenService {
  public:
    TRect Area{0, 0, 1024, 768};
    int CaptionHeight = -1;     // SM_CYCAPTION
    int SmallButtonWidth = -1;  // SM_CXSMSIZE
    TRect WorkArea() override { return Area; }
    int Metric(int index) override;
};
