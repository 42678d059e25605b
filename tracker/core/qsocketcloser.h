// Closes the descriptors of finished connections away from the service thread. On loopback and
// on a busy host a close carries the connection's last segments through the whole network stack
// in the caller's time: a quarter of what serving an announce costs the service.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "toolkit/qthread.h"

class QSocketCloser : public QThread {
  public:
    ~QSocketCloser() override;

    bool Begin();
    // Closes what is queued, then ends the thread.
    void Shutdown();
    bool Up() const { return up_.load(); }

    // The handle is the closer's from now on; closed here and now when the thread is not up.
    // It waits for the next Kick (or at most a slice of the thread's wait), so that a pass that
    // ends many connections wakes the thread once; a pass that ended one closes it in Kick.
    // With `reset` the connection ends with a reset (its client sent nothing and waits for
    // nothing); such ones are closed after the orderly closes of the same pass.
    void Post(int handle, bool reset = false);
    void Kick();

    void Execute() override;
    void ApplyPendingChanges() override {}

  private:
    // The most a Kick closes on the calling thread.
    static constexpr size_t kClosedHere = 2;
    // The orderly closes first, then the resets.
    static void CloseAll(std::vector<int>& handles);
    std::mutex m_;
    std::condition_variable cv_;
    // Handles to close in order, a reset one as ~handle.
    std::vector<int> queue_;
    bool quit_ = false;
    std::atomic<bool> up_{false};
};
