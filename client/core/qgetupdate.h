// The update check: a thread that fetches the maker's version list every two hours while the
// option "CheckNewVersion" is on, and keeps the latest version it read for the window to offer.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "toolkit/qthread.h"

// Where the version list lives; the environment variable Q_UPDATE_URL replaces it (tests point
// it at a local server).
constexpr const char* kUpdateListUrl = "http://www.quorlavin.net/QVupdate.txt";
std::string UpdateListUrl();

// The thread's waits: the first one after start, after a list was read, and between rounds.
constexpr uint32_t kUpdateFirstWait = 1000;
constexpr uint32_t kUpdateListWait = 7200000;
constexpr uint32_t kUpdateRoundWait = 120000;

// The latest packed version the list named (the program's own until one was read); written by
// the thread under its object's lock.
extern std::atomic<uint32_t> LatestVersion;

// How long the thread really waits for a wait of `ms`; tests scale the hours down and count the
// waits. Null: the wait as asked.
using QUpdateSleeper = std::function<uint32_t(uint32_t ms)>;
void SetUpdateSleeper(QUpdateSleeper sleeper);

class QGetUpdate : public QThread {
  public:
    QGetUpdate() = default;
    // Stops the thread first: its body must not run on a half-destroyed object.
    ~QGetUpdate() override;

    void Execute() override;
    void ApplyPendingChanges() override {}

    // Ends a wait or a fetch at once and joins the thread; the exit roads call it so that no
    // static clean-up runs under the thread.
    void Stop();
    // True once Stop was called.
    bool Ending();
    // Under the thread's lock: a version found newer than `notified` becomes it; true when one
    // did.
    bool TakeNewerVersion(uint32_t& notified);

  private:
    // Waits `ms` (as the sleeper scales it); false when asked to end meanwhile.
    bool Wait(uint32_t ms);

    std::mutex waitMutex_;
    std::condition_variable wake_;
    bool ending_ = false;  // guarded by waitMutex_; set by Stop on the stopping thread
};
