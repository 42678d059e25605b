#include "client/core/qpowerlocks.h"

#include "platform/sys/syspower.h"

bool SleepInhibitorWanted(int32_t running, int32_t waiting, int32_t scheduled, bool denyHibernate) {
    return denyHibernate && (running > 0 || waiting > 0 || scheduled > 0);
}

bool ShutdownDelayWanted(int32_t running) {
    return running > 0;
}

void QPowerInhibitors::Update(int32_t running, int32_t waiting, int32_t scheduled,
                              bool denyHibernate) {
    bool sleep = SleepInhibitorWanted(running, waiting, scheduled, denyHibernate);
    if (sleep && !sleepWanted_) {
        sleepHandle_ = sys::Power().Inhibit("sleep", "Jobs are transferring", "block");
    } else if (!sleep && sleepHandle_ >= 0) {
        sys::Power().ReleaseInhibitor(sleepHandle_);
        sleepHandle_ = -1;
    }
    sleepWanted_ = sleep;
    bool delay = ShutdownDelayWanted(running);
    if (delay && !delayWanted_) {
        delayHandle_ = sys::Power().Inhibit("shutdown", "Saving the job list", "delay");
    } else if (!delay && delayHandle_ >= 0) {
        sys::Power().ReleaseInhibitor(delayHandle_);
        delayHandle_ = -1;
    }
    delayWanted_ = delay;
}

void QPowerInhibitors::ReleaseAll() {
    Update(0, 0, 0, false);
}
