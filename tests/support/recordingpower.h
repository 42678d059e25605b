// A power service for tests in place of logind: it records every request as one word of `log`,
// hands out lock handles 100, 101, ... (none with `noLogind`), and delivers logind's
// PrepareForShutdown when the test says so, as the event loop would.
#pragma once
#include <functional>
#include <string>
#include <utility>

#include "platform/sys/syspower.h"

namespace qtest {

class RecordingPower : public sys::PowerBackend {
  public:
    RecordingPower() { previous_ = sys::SetPowerBackend(this); }
    ~RecordingPower() override { sys::SetPowerBackend(previous_); }
    RecordingPower(const RecordingPower&) = delete;
    RecordingPower& operator=(const RecordingPower&) = delete;

    bool CanPowerOff() override { return true; }
    int PowerOff() override {
        log += "poweroff ";
        return refuse;
    }
    int Inhibit(const char* what, const char*, const char* mode) override {
        log += std::string("inhibit:") + what + ":" + mode + " ";
        return noLogind ? -1 : next++;
    }
    void ReleaseInhibitor(int handle) override {
        log += "release:" + std::to_string(handle) + " ";
        if (onRelease) onRelease(handle);
    }
    bool WatchShutdown(std::function<void(bool)> onPrepare) override {
        if (noLogind) return false;
        listener_ = std::move(onPrepare);
        return true;
    }
    void UnwatchShutdown() override { listener_ = nullptr; }

    // logind's PrepareForShutdown(starting); false when nobody listens.
    bool Deliver(bool starting) {
        if (!listener_) return false;
        auto listener = listener_;
        listener(starting);
        return true;
    }
    bool Listened() const { return bool(listener_); }

    std::string log;
    int refuse = 0;
    bool noLogind = false;
    int next = 100;
    // Called as a lock is given back: a test looks at what was done before it.
    std::function<void(int handle)> onRelease;

  private:
    sys::PowerBackend* previous_;
    std::function<void(bool)> listener_;
};

}  // namespace qtest
