/*
 * Runs the periodic version check on its own thread. Execute waits, applies pending changes under
 * the object's lock, fetches the list while CheckNewVersionEnabled is set, stores the parsed
 * number in LatestVersion, and waits again. Stop sets ending_ under waitMutex_ and wakes wake_, so
 * a pending Wait returns at once and the fetch's callbacks abort by polling Ending before the
 * thread is joined. Each wait's length goes through the process-wide sleeper, which is copied
 * under its own mutex.
 */
#include "client/core/qgetupdate.h"

#include <chrono>
#include <cstdlib>

#include "client/core/qclientcore.h"
#include "toolkit/qhttp.h"
#include "toolkit/qutility.h"

// Starting at the program's own version means TakeNewerVersion reports nothing until a larger
// number has been read.
std::atomic<uint32_t> LatestVersion{kProgramVersion};

namespace {

std::mutex gSleeperMutex;
QUpdateSleeper gSleeper;

// The fetch's and the name lookup's checks between their short waits: a stop ends them at
// once instead of after the server's or the resolver's time-out.
bool KeepFetching(const QString&, int32_t, QMemoryStream&, QMemoryStream&, int64_t, void* arg) {
    return !static_cast<QGetUpdate*>(arg)->Ending();
}
bool KeepResolving(const QString&, void* arg) {
    return !static_cast<QGetUpdate*>(arg)->Ending();
}

}  // namespace

std::string UpdateListUrl() {
    // An unset or empty variable both fall back to the built-in list.
    const char* url = std::getenv("Q_UPDATE_URL");
    return url && *url ? std::string(url) : std::string(kUpdateListUrl);
}

void SetUpdateSleeper(QUpdateSleeper sleeper) {
    std::lock_guard<std::mutex> g(gSleeperMutex);
    gSleeper = std::move(sleeper);
}

QGetUpdate::~QGetUpdate() {
    Stop();
}

void QGetUpdate::Stop() {
    {
        std::lock_guard<std::mutex> g(waitMutex_);
        ending_ = true;
    }
    // ending_ was set under waitMutex_, so a waiter checking its predicate cannot miss it, whether
    // it was already waiting or not yet.
    wake_.notify_all();
    StopAndWait();
}

bool QGetUpdate::Ending() {
    std::lock_guard<std::mutex> g(waitMutex_);
    return ending_;
}

bool QGetUpdate::Wait(uint32_t ms) {
    QUpdateSleeper sleeper;
    {
        std::lock_guard<std::mutex> g(gSleeperMutex);
        // The sleeper is copied out, so it runs without gSleeperMutex held.
        sleeper = gSleeper;
    }
    const uint32_t real = sleeper ? sleeper(ms) : ms;
    std::unique_lock<std::mutex> g(waitMutex_);
    // The predicate ignores spurious wakeups and returns at once when Stop came before the wait.
    wake_.wait_for(g, std::chrono::milliseconds(real), [this] { return ending_; });
    return !ending_;
}

bool QGetUpdate::TakeNewerVersion(uint32_t& notified) {
    QLockGuard g(lock);
    // With notified 5 and LatestVersion 7, notified becomes 7 and the result is true; a second
    // call then returns false.
    if (LatestVersion <= notified) return false;
    notified = LatestVersion;
    return true;
}

void QGetUpdate::Execute() {
    if (!Wait(kUpdateFirstWait)) return;
    for (;;) {
        lock.Lock();
        if (threadId != 0 && busy == 0) {
            busy = 1;
            ApplyPendingChanges();
            busy = 0;
        }
        if (pause) WaitWhilePaused();
        // A cleared thread id or a stop request ends the loop after the lock is released.
        const bool end = threadId == 0 || stop;
        lock.Unlock();
        if (end || Ending()) return;

        if (CheckNewVersionEnabled.load()) {
            QMemoryStream body, header;
            if (HttpGet(QString(std::string_view(UpdateListUrl())), body, header, KeepFetching,
                        this, KeepResolving, this) &&
                CheckNewVersionEnabled.load()) {
                const uint32_t version = uint32_t(ParseDecimal(body.c_str()));
                lock.Lock();
                LatestVersion = version;
                lock.Unlock();
                // After a read, both waits follow: 7200000 plus 120000 ms. A failed fetch waits
                // only the round wait.
                if (!Wait(kUpdateListWait)) return;
            }
        }
        if (!Wait(kUpdateRoundWait)) return;
    }
}
