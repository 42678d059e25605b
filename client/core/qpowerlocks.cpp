#include "client/core/qpowerlocks.h"

#include <utility>

#include "platform/sys/syspower.h"

namespace {

// Takes the lock when it becomes wanted and gives it back when it no longer is; a lock that could
// not be had is not asked for again until it has been unwanted once.
void Hold(bool want, bool& wanted, int& handle, const char* what, const char* why,
          const char* mode) {
    if (want && !wanted) {
        handle = sys::Power().Inhibit(what, why, mode);
    } else if (!want && handle >= 0) {
        sys::Power().ReleaseInhibitor(handle);
        handle = -1;
    }
    wanted = want;
}

}  // namespace

bool SleepInhibitorWanted(int32_t running, int32_t waiting, int32_t scheduled, bool denyHibernate) {
    return denyHibernate && (running > 0 || waiting > 0 || scheduled > 0);
}

bool ShutdownDelayWanted(int32_t running) {
    return running > 0;
}

bool ShutdownBlockWanted(int32_t running, bool denyShutdown) {
    return denyShutdown && running > 0;
}

void QPowerInhibitors::Update(int32_t running, int32_t waiting, int32_t scheduled,
                              bool denyHibernate, bool denyShutdown) {
    Hold(SleepInhibitorWanted(running, waiting, scheduled, denyHibernate), sleepWanted_,
         sleepHandle_, "sleep", "Jobs are transferring", "block");
    running_ = running;
    // Once the shut-down has begun the save is done: a new delay would only hold it up.
    HoldDelay(!shuttingDown_ && ShutdownDelayWanted(running));
    // The delay stays beside the block: when the user overrides the block, the save still runs.
    Hold(ShutdownBlockWanted(running, denyShutdown), blockWanted_, blockHandle_, "shutdown",
         "Jobs are transferring", "block");
}

void QPowerInhibitors::HoldDelay(bool want) {
    Hold(want, delayWanted_, delayHandle_, "shutdown", "Saving the job list", "delay");
}

void QPowerInhibitors::ReleaseAll() {
    Update(0, 0, 0, false, false);
}

QPowerInhibitors::~QPowerInhibitors() {
    if (watching_) sys::Power().UnwatchShutdown();
    ReleaseAll();
}

void QPowerInhibitors::WatchShutdown(std::function<void()> save) {
    save_ = std::move(save);
    watching_ = sys::Power().WatchShutdown([this](bool starting) { PrepareForShutdown(starting); });
}

void QPowerInhibitors::PrepareForShutdown(bool starting) {
    if (!starting) {
        if (!shuttingDown_) return;
        shuttingDown_ = false;
        HoldDelay(ShutdownDelayWanted(running_));
        return;
    }
    shuttingDown_ = true;
    // The lock goes whatever the save did: holding it would only make logind wait its longest.
    try {
        if (save_) save_();
    } catch (...) {
    }
    HoldDelay(false);
}
