// The computer's power services, in place of ExitWindowsEx, the shut-down privilege and the
// answers to the suspend and end-of-session queries: on Linux they belong to logind, reached over
// the system bus. Where no logind runs (a container, a CI machine) every request fails quietly.
// A test installs a recording backend instead; no test may reach the real one.
#pragma once
#include <functional>

namespace sys {

class PowerBackend {
  public:
    virtual ~PowerBackend() = default;
    // in place of holding the shut-down privilege: logind's CanPowerOff answers "yes" or
    // "challenge".
    virtual bool CanPowerOff() = 0;
    // in place of ExitWindowsEx: asks logind to power the computer off without forcing it, so
    // that other programs' inhibitors are respected. 0 when the request was taken, else an error
    // number.
    virtual int PowerOff() = 0;
    // logind's Inhibit: `what` is "sleep" or "shutdown", `mode` "block" or "delay". A handle that
    // holds the lock until released; -1 when none could be had.
    virtual int Inhibit(const char* what, const char* why, const char* mode) = 0;
    virtual void ReleaseInhibitor(int handle) = 0;
    // logind's PrepareForShutdown: `onPrepare` gets true when a shut-down begins (the delay
    // locks are then waited for until they are released) and false when it was cancelled. It
    // runs on the thread that asked, from that thread's event loop (the user-interface
    // thread's), never on a bus thread. One listener at a time: a second call replaces the
    // first. False when the signal cannot be listened for (no system bus): nothing comes then.
    virtual bool WatchShutdown(std::function<void(bool starting)> onPrepare) = 0;
    // No signal reaches the listener after this returns.
    virtual void UnwatchShutdown() = 0;
};

// The backend in use: logind, unless a test installed another.
PowerBackend& Power();
// Installs a backend for a scope (null: logind again); returns the previous one.
PowerBackend* SetPowerBackend(PowerBackend* backend);

// The real power-off request is made only when this variable is "1" in the environment: without
// it PowerOff refuses with EPERM, so that no test and no run by mistake switches a machine off.
constexpr const char* kPowerOffOptIn = "Q_ALLOW_POWEROFF";

}  // namespace sys
