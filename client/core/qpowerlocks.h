// The computer's power from the client's side: holding off sleep and the session's end while
// jobs work.
#pragma once
#include <cstdint>
#include <functional>

// Sleep is held off while a job runs, waits or is scheduled, and only when "DenyHibernate" is
// set.
bool SleepInhibitorWanted(int32_t running, int32_t waiting, int32_t scheduled, bool denyHibernate);
// The session's end is delayed while a job runs, so that the save on the way out has its time.
bool ShutdownDelayWanted(int32_t running);
// Shut-down is refused while a job runs, and only when "DenyShutdown" is set.
bool ShutdownBlockWanted(int32_t running, bool denyShutdown);

// The three logind locks of the main window, taken and given back as the job counts change.
class QPowerInhibitors {
  public:
    QPowerInhibitors() = default;
    ~QPowerInhibitors();
    QPowerInhibitors(const QPowerInhibitors&) = delete;
    QPowerInhibitors& operator=(const QPowerInhibitors&) = delete;

    // Asks for a lock when it becomes wanted and gives it back when it no longer is; a lock that
    // could not be had (no logind) is not asked for again until it has been unwanted once.
    void Update(int32_t running, int32_t waiting, int32_t scheduled, bool denyHibernate,
                bool denyShutdown);
    void ReleaseAll();
    // Listens for logind's word that the computer shuts down: `save` then writes the files, and
    // only after it the delay lock is given back, so that the shut-down goes on once they are
    // written. Without logind nothing comes, and nothing changes.
    void WatchShutdown(std::function<void()> save);
    // logind's PrepareForShutdown as it arrives: true saves and releases the delay lock, which is
    // not taken again while the shut-down goes on; false (cancelled) takes it again if a job
    // still runs.
    void PrepareForShutdown(bool starting);
    bool SleepBlocked() const { return sleepHandle_ >= 0; }
    bool ShutdownDelayed() const { return delayHandle_ >= 0; }
    bool ShutdownBlocked() const { return blockHandle_ >= 0; }

  private:
    void HoldDelay(bool want);

    bool sleepWanted_ = false, delayWanted_ = false, blockWanted_ = false;
    int sleepHandle_ = -1, delayHandle_ = -1, blockHandle_ = -1;
    int32_t running_ = 0;        // as the last Update saw it
    bool shuttingDown_ = false;  // between PrepareForShutdown(true) and a cancel
    bool watching_ = false;
    std::function<void()> save_;
};
