// The periodic driver: the timer's picture of every job, the rates, the scheduler, the rotating
// one-job summary, and the drop of jobs found twins once they learn their torrent.
#include <cstdint>

#include "client/core/qclientcore.h"
#include "client/core/qimport.h"
#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "toolkit/qutility.h"

QRate RateFromBytes(uint64_t bytes, uint32_t elapsedHundredths) {
    uint64_t perSecond = elapsedHundredths ? bytes * 100 / elapsedHundredths : bytes;
    uint64_t whole = perSecond >> 10;
    QRate r;
    r.Whole = whole > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(whole);
    r.Tenths = static_cast<uint32_t>((perSecond - (whole << 10)) / 103);
    return r;
}

QString FormatRate(const QRate& rate) {
    return QString(std::to_string(rate.Whole) + "." + std::to_string(rate.Tenths));
}

bool QClientCore::IsWaiting(const QItemTagEx* e) {
    return e && !e->SeenRunning && !e->NotQueued &&
           (e->Option.Type == jtImmediately || e->Option.Type == jtScheduled);
}

int32_t QClientCore::DropLearnedDuplicates() {
    int32_t dropped = 0;
    for (int32_t i = 0; i < JobList.count;) {
        QItemTagEx* e = JobAt(i);
        if (!e || !e->InfoHashPending || e->ExInfoHash.IsEmpty()) {
            ++i;
            continue;
        }
        // Checked in list order: of two that learn one hash together, the first one stays.
        if (!JobWithInfoHashExists(e->ExInfoHash, e)) {
            e->InfoHashPending = false;
            ++i;
            continue;
        }
        StopJob(e);
        if (Host) Host->RemoveJobRow(e);
        JobList.Remove(e);
        DeleteDroppedJobFiles(*e);
        delete e;
        ++dropped;
    }
    // The box comes once the list is whole again: the timer goes on under a modal box.
    for (int32_t k = 0; k < dropped && Host; ++k) Host->ShowJobExists();
    return dropped;
}

void QClientCore::DeleteDroppedJobFiles(const QItemTagEx& entry) const {
    // An empty name counts as present: there is nothing of this job's to delete then.
    if (JobWithSourceExists(entry.LocalTorrent)) return;
    // A job learns its hash late also when it runs on the user's own torrent (one that lay in
    // the torrent folder, or whose copy failed): only what the import made may go with it.
    DeleteRefusedCopy(entry);
    DeleteJobSideFiles(entry.LocalTorrent);
}

void QClientCore::tUpdateTimer() {
    // A link's torrent is known only once its job has fetched it: a second job of that torrent
    // leaves before this tick counts it.
    DropLearnedDuplicates();
    const bool wasActive = RunningCount > 0 || QueuedDownloadCount > 0 || ScheduledCount > 0;
    DeletedCount = SeedingCount = DownloadingCount = QueuedDownloadCount = ScheduledCount = 0;
    JobCount = RunningCount = 0;
    SummaryFigures = Summary();

    for (int32_t i = 0; i < JobList.count; ++i) {
        QItemTagEx* e = JobAt(i);
        if (!e) continue;
        ++JobCount;
        if (e->ExDeleted) ++DeletedCount;
        if (IsWaiting(e)) {
            if (e->Option.Type == jtImmediately)
                ++QueuedDownloadCount;
            else
                ++ScheduledCount;
        }
        const bool wasRunning = e->SeenRunning;
        e->SeenRunning = false;
        e->UploadedSinceTick = e->DownloadedSinceTick = 0;
        bool running = false;
        if (QWorkThread* t = e->Thread) {
            // Never wait for a job: a busy one counts as running and keeps last tick's status.
            QJobTryLock held(t);
            if (!held) {
                running = true;
            } else {
                running = t->Runs();
                if (running || wasRunning || (e->Status.State != jsNotRunning && !IsWaiting(e)))
                    e->SetStatus(t->Shared()->published);
            }
        }
        e->SeenRunning = running;
        if (running) {
            if (e->ExFinished < 100)
                ++DownloadingCount;
            else
                ++SeedingCount;
            ++RunningCount;
            QWorkStatus& s = e->Status;
            // The low 32 bits of each total, as the per-tick rate cells read them.
            e->UploadedSinceTick = static_cast<int32_t>(static_cast<uint32_t>(s.UploadedBytes) -
                                                        static_cast<uint32_t>(s.PrevUploadedBytes));
            e->DownloadedSinceTick =
                static_cast<int32_t>(static_cast<uint32_t>(s.DownloadedBytes) -
                                     static_cast<uint32_t>(s.PrevDownloadedBytes));
            s.PrevUploadedBytes = static_cast<int64_t>(s.UploadedBytes);
            s.PrevDownloadedBytes = static_cast<int64_t>(s.DownloadedBytes);
        }
    }

    SumJobRates();
    const uint32_t now = sys::TickCount();
    // Unsigned difference: a wrap of the tick count does no harm.
    if (now - LastRateTick > kRateInterval || LastRateTick == 0) SampleSpeedGraph(now);

    if (Host) Host->RefreshDownloadsView();
    ScheduleQueuedJobs();
    if (Host) {
        Host->UpdateStatusBar();
        Host->UpdateCaptionTexts();
        Host->CheckNewVersion();
    }
    // Compared with the previous tick, so the countdown opens once, when the last job ends.
    if (wasActive && RunningCount == 0 && QueuedDownloadCount == 0 && ScheduledCount == 0 &&
        AppOption.Shutdown && Host)
        Host->ShowShutdownDialog(kShutdownCountdown);
}

void QClientCore::SumJobRates() {
    // The sum of the running jobs' own rates: bytes counted between two ticks would take a
    // capped job's burst at each second's start twice, or not at all. Summed at every tick, so
    // that a job that paused or stopped leaves the totals at once.
    uint64_t sent = 0, received = 0;
    for (int32_t i = 0; i < JobList.count; ++i) {
        const QItemTagEx* e = JobAt(i);
        if (!e || !e->SeenRunning) continue;
        if (e->Status.UploadRate > 0) sent += uint64_t(e->Status.UploadRate);
        if (e->Status.DownloadRate > 0) received += uint64_t(e->Status.DownloadRate);
    }
    UploadRate = RateFromBytes(sent, 100);
    DownloadRate = RateFromBytes(received, 100);
}

void QClientCore::SampleSpeedGraph(uint32_t now) {
    LastRateTick = now;
    if (!AppOption.DisableGlyph && AppOption.Scale > 0 && RunningCount > 0 && Host) {
        const uint32_t scale = static_cast<uint32_t>(AppOption.Scale);
        Host->AddSpeedGraphSamples(DownloadRate.Whole / scale, UploadRate.Whole / scale);
    }
}

bool QClientCore::StartJob(QItemTagEx* entry, bool force) {
    if (!entry) return false;
    if (entry->Thread && entry->Thread->Runs()) return false;
    if (entry->ExDeleted) {
        // Starting a deleted job restores it.
        --DeletedCount;
        entry->ExDeleted = false;
    }
    if (!force) {
        // The running limit counts the jobs that download; seeding jobs do not count, and a
        // scheduled job waits until nothing downloads.
        if (entry->Option.Type == jtScheduled) {
            if (DownloadingCount != 0 || RunningCount >= AppOption.MaxRunning)
                return entry->SetQueued2();
        } else if (DownloadingCount >= AppOption.MaxRunning) {
            return entry->SetQueued1();
        }
    }
    if (Host) Host->ImportTorrentFile(entry);
    if (!entry->Start()) return false;
    if (!entry->SeenRunning) {
        ++RunningCount;
        ++DownloadingCount;
        entry->SeenRunning = true;
    }
    if (!UpdateTimerEnabled) {
        UpdateTimerEnabled = true;
        if (Host) Host->EnableUpdateTimer();
    }
    return true;
}

bool QClientCore::StopJob(QItemTagEx* entry) {
    if (!entry) return false;
    // A stopped waiting entry leaves its queue's state.
    if (entry->SeenRunning || IsWaiting(entry)) entry->Status.State = jsStopRequested;
    const bool stopped = entry->Stop();
    if (stopped && entry->SeenRunning) {
        --RunningCount;
        entry->SeenRunning = false;
    }
    return stopped;
}

bool QClientCore::StartFirstWaiting(int32_t from, QJobType type) {
    for (int32_t i = from; i < JobList.count; ++i) {
        QItemTagEx* e = JobAt(i);
        if (IsWaiting(e) && e->Option.Type == type && StartJob(e, false) && e->SeenRunning)
            return true;
    }
    return false;
}

bool QClientCore::ScheduleQueuedJobs() {
    if (QueuedDownloadCount <= 0 && ScheduledCount <= 0) return false;
    const int32_t limit = AppOption.MaxRunning;
    bool started = false;
    // The download queue goes on after the last running entry ...
    if (QueuedDownloadCount > 0 && DownloadingCount < limit) {
        int32_t last = JobList.count - 1;
        while (last >= 0 && !(JobAt(last) && JobAt(last)->SeenRunning)) --last;
        started = StartFirstWaiting(last + 1, jtImmediately);
    }
    // ... scheduled entries run only while nothing downloads ...
    if (!started && ScheduledCount > 0 && DownloadingCount == 0 && RunningCount < limit)
        started = StartFirstWaiting(0, jtScheduled);
    // ... and the download queue wraps round to the start.
    if (!started && QueuedDownloadCount > 0 && DownloadingCount < limit)
        started = StartFirstWaiting(0, jtImmediately);
    return started;
}

bool QClientCore::NextActiveJobSummary() {
    SummaryImageIndex = 6;
    if (RunningCount < 1) return false;
    int32_t skip = static_cast<int32_t>(static_cast<uint32_t>(SummaryRotation) %
                                        static_cast<uint32_t>(RunningCount));
    QItemTagEx* found = nullptr;
    for (int32_t i = 0; i < JobList.count && !found; ++i) {
        QItemTagEx* e = JobAt(i);
        if (!e || !e->SeenRunning) continue;
        if (skip-- == 0) found = e;
    }
    if (found) {
        const QWorkStatus& s = found->Status;
        SummaryFigures.DoneMB = static_cast<uint32_t>(s.DoneBytes / 1048576);
        SummaryFigures.TotalMB = static_cast<uint32_t>(s.TotalBytes / 1048576);
        uint64_t progress = s.StorageProgress < s.TotalBytes ? s.StorageProgress : s.DoneBytes;
        SummaryFigures.Percent =
            s.TotalBytes == 0 ? 0 : static_cast<uint32_t>(progress * 100 / s.TotalBytes);
        SummaryFigures.Name = found->ExRecommend;

        bool paused = false;
        if (QWorkThread* t = found->Thread) {
            paused = t->Runs() && t->Paused();
        }
        if (paused)
            SummaryImageIndex = 28;
        else if (s.DonePieces >= 1 && s.DonePieces >= s.PieceCount)
            SummaryImageIndex = 3;
        else if (s.Error)
            SummaryImageIndex = 4;
        else if (s.State == jsRunning)
            SummaryImageIndex = 5;
        else if (s.ActivePeers < 1)
            SummaryImageIndex = 33;
        else
            SummaryImageIndex = 5;
    }
    // About every six seconds the summary moves on to the next running job.
    if ((sys::TickCount() / 1000) % 6 == 0) ++SummaryRotation;
    return true;
}
