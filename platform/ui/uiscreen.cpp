/*
 * Routes screen queries to the installed service, falling back to a built-in fixed screen, and
 * supplies default metrics where the service has none.
 */
#include "platform/ui/uiscreen.h"

namespace {
TFixedScreen gDefaultScreen;
TScreenService* gScreen = nullptr;
}  // namespace

TScreenService& ScreenService() {
    return gScreen ? *gScreen : gDefaultScreen;
}

void SetScreenService(TScreenService* service) {
    gScreen = service;
}

TRect WorkAreaRect() {
    return ScreenService().WorkArea();
}

int GetSystemMetrics(int index) {
    int value = ScreenService().Metric(index);
    // Zero is a known answer; only negative values take the defaults below.
    if (value >= 0) return value;
    // GTK does not tell the sizes of decorations that its window manager draws.
    switch (index) {
        case SM_CXSMSIZE:
            return 16;
        case SM_CYCAPTION:
            return 20;
        default:
            return 0;
    }
}

int TFixedScreen::Metric(int index) {
    switch (index) {
        // An unset field stays -1, which sends GetSystemMetrics to its default.
        case SM_CXSMSIZE:
            return SmallButtonWidth;
        case SM_CYCAPTION:
            return CaptionHeight;
        default:
            return -1;
    }
}
