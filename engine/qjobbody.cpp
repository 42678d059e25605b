// The job thread's body: passes of open, transfer and retry until the job ends, and one tick of
// the transfer.
#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "toolkit/qmemorypool.h"

bool QWorkThread::SeedingOver(int32_t now) const {
    if (!IsComplete()) return false;
    return !limits.Reseed || (int64_t(now) - status.DoneTime) / 3600 >= limits.ReseedTime;
}

void QWorkThread::CompletionHandling(int32_t now) {
    if (!IsComplete()) return;
    if (status.DoneTime == 0) {
        status.DoneTime = now;
        if (status.State == jsRunning) QueueJobNotice(EngineText("WHENJOBDONE"), ekWarning);
        status.AutoAdjust = Engine().AutoAdjust.load();
        if (status.AutoAdjust > 0) {
            limits.UploadSpeed /= status.AutoAdjust;
            if (limits.UploadSpeed < 1) limits.UploadSpeed = 2048;
        }
    }
    if (Engine().Shutdown.load() && (!limits.Reseed || limits.ReseedTime <= 0)) {
        limits.Reseed = true;
        limits.ReseedTime = 1;
    }
}

int32_t QWorkThread::PeerTick() {
    if (status.State == jsFetching) {
        sys::Sleep(1000);
        return 0;
    }
    if (status.State != jsRunning) sys::Sleep(30);
    ConnectCandidates();
    AcceptIncoming();
    FlushPendingHaves();
    int32_t before = static_cast<int32_t>(sys::Now());
    PumpPeers(before);
    int32_t after = ChokeRound();
    if (after > before) PublishStatus(true, false);
    return after;
}

void QWorkThread::Execute() {
    limits.ForceRange();
    int32_t lastSchedule = 0;
    auto now = [] { return static_cast<int32_t>(sys::Now()); };

    for (;;) {
        if (ServicePoint()) break;
        status.State = jsStopped;
        crashText.Clear();
        bool opened = OpenJob();
        trackerSocket.Close();
        if (limits.RecheckRequest) {
            WriteLogKey("JOBFINISHED", lkJobState);
            break;
        }
        // A torrent that does not load ends the job with its error line: retrying the same
        // bytes would only hold a running place.
        if (!opened && torrentUnreadable) break;
        CompletionHandling(now());
        if (SeedingOver(now())) {
            WriteLogKey("JOBFINISHED", lkJobState);
            break;
        }
        if (!opened) {
            // A job stopped before its transfer leaves with its figures too, as one stopped in
            // it does: the reset below would leave its last publication without its torrent.
            if (ServicePoint()) {
                SaveSeeds();
                break;
            }
            if (++retries > Engine().ErrorRetry.load()) break;
            WriteLogKey("ERRORRETRY", lkError, true);
            if (!WaitSeconds()) break;
            status.State = jsStopped;
            lastChokeTime = transferStart = now();
            SaveSeeds();
            Reset(false);
            continue;
        }

        status.State = jsRunning;
        WriteLogKey(IsComplete() ? "UPLOADING" : "RUNNING", lkJobState);
        QueueJobNotice(EngineText("WHENJOBREADY"), ekInformation);
        lastChokeTime = transferStart = now();
        bool finished = false;
        if (!ServicePoint()) {
            for (;;) {
                CompletionHandling(now());
                if (SeedingOver(now())) {
                    WriteLogKey("JOBFINISHED", lkJobState);
                    finished = true;
                    break;
                }
                int32_t t = PeerTick();
                if (t - lastSchedule > 10) {
                    lastSchedule = ScheduleAnnounce(t);
                    int32_t cache = limits.CacheSize > 0 ? limits.CacheSize : 60;
                    if (cache != storage.cacheLimit) storage.cacheLimit = cache;
                    {
                        QJobSharedAccess s = Shared();
                        if (s->JobLog.Count() > kMaxLogEntries) {
                            // Held once more, as every writer of the log holds it for its own
                            // change; the lock is recursive, so this only nests.
                            QJobSharedAccess again = Shared();
                            again->LogReset = 1;
                            again->JobLog.Clear();
                        }
                    }
                    if (Engine().FreeMemory.load() && t % 2 == 0 &&
                        (sys::AvailablePhysicalMemory() >> 20) <
                            uint64_t(Engine().FreeRatio.load())) {
                        MemPoolPack(GlobalMemoryPool());
                        storage.ReleaseFinishedBuffers();
                    }
                }
                if (ServicePoint()) break;
            }
        }
        CompletionHandling(now());
        if (finished || SeedingOver(now())) break;
        SaveSeeds();
        // A stopped job leaves before its figures are reset: its last publication shows them.
        if (ServicePoint()) break;
        Reset(false);
    }

    Reset(false, PublishStopped());
}

bool QWorkThread::PublishStopped() {
    QLockGuard g(lock);
    status.State = jsStopped;
    // The window shows what an ended job published: no rate it no longer has.
    status.ClearRates();
    WriteLogKey("STOPPED", lkProgress);
    // The window asks for a page only while it shows it, so a page that was not on screen while
    // the job ran would keep the lines of its start for good: every view is built once more, with
    // the figures the job ended with. A check cut short shows what it found valid so far, as
    // its row does.
    const bool views = StorageLoaded();
    if (views) {
        // The connections and open files end with the job.
        status.ActivePeers = status.ChokedPeers = status.SeedPeers = 0;
        UpdateFileLogs(shared_.FileRows.count > 0);
        for (int32_t k = 0; k < shared_.FileRows.count; ++k)
            if (auto* row = shared_.FileRows.At<QFileLog>(k)) row->Open = 0;
        shared_.PeerRows.ForEachAndFree(&DeletePeerLogItem, nullptr);
        BuildDetailLines();
        PublishPieceView();
        // Nothing is being fetched any more.
        shared_.inProgressSnapshot.ForEachAndReset(nullptr, nullptr);
    } else {
        // Lines built before the end (a torrent still being fetched, say) would tell an earlier
        // moment as the end: without them the page shows the entry's stored fields.
        shared_.DetailLines.Clear();
    }
    PublishStatus(false, false);
    return views;
}
