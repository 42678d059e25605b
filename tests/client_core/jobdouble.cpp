#include "tests/client_core/jobdouble.h"

#include <chrono>
#include <thread>

namespace qtest {

namespace {

// Polls a flag in real time; a generous bound, never a speed the test relies on.
template <class Pred>
bool WaitFor(Pred done) {
    for (int i = 0; i < 60000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

}  // namespace

void StandInJobThread::Execute() {
    for (;;) {
        // The flag is read without the lock: a stand-in that took it now and then would make
        // the driver's try-lock fail by chance, and the tests would see a busy job.
        if (__atomic_load_n(&stop, __ATOMIC_ACQUIRE)) return;
        if (holdLock) {
            lock.Lock();
            holding = true;
            WaitFor([this] { return !holdLock; });
            holding = false;
            lock.Unlock();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

JobDouble::JobDouble(QJobType type, const char* torrent) {
    Option.Type = type;
    Torrent = torrent;
    LocalTorrent = torrent;
    Option.SaveTo = "/data/";
}

bool JobDouble::Start() {
    // What the entry's own start does to its fields, then a stand-in thread.
    NotQueued = true;
    ExFinished = UploadedSinceTick = DownloadedSinceTick = 0;
    ++starts;
    if (startFails) return false;
    if (!Thread) Thread = new StandInJobThread;
    return Thread->Start(new QThreadParam(nullptr, false));
}

bool JobDouble::RequestStop() {
    ++stopRequests;
    return QItemTagEx::RequestStop();
}

void JobDouble::Publish(uint64_t total, uint64_t done) {
    QJobSharedAccess s = Thread->Shared();
    s->published.TotalBytes = total;
    s->published.DoneBytes = done;
    s->published.StorageProgress = total;
    s->published.State = jsRunning;
}

void JobDouble::End() {
    Thread->StopAndWait();
}

bool JobDouble::Hold() {
    StandIn()->holdLock = true;
    return WaitFor([this] { return StandIn()->holding.load(); });
}

void JobDouble::Release() {
    StandIn()->holdLock = false;
    WaitFor([this] { return !StandIn()->holding; });
}

}  // namespace qtest
