// The status record of a job: the live copy its thread updates, the published copy the window
// reads, and the job entry's copy.
#pragma once
#include <cstdint>

#include "toolkit/qstring.h"

// The state byte of a job's status. The engine sets 1 and 4 to 7; the window gives its own
// copy 0, 2, 3 and 8.
enum QJobState : int8_t {
    jsStopRequested = 0,  // the window's mark after its stop command
    jsStopped = 1,        // not running, or between attempts
    jsQueued = 2,         // waiting for a running place
    jsScheduled = 3,      // waiting in the scheduled queue
    jsFetching = 4,       // fetching the .torrent file by URL
    jsChecking = 5,       // loading the metainfo and checking the data files
    jsAnnouncing = 6,     // the first announce
    jsRunning = 7,        // exchanging pieces with peers
    jsNotRunning = 8,     // the window's mark for an entry it no longer counts as running
};

class QWorkStatus {
  public:
    QString Name;  // display name (the metainfo's "name")
    QJobState State = jsStopped;
    uint8_t Error = 0;  // 1 right after an error line of the job log
    int32_t PiecesAtStart = 0;
    uint64_t TotalBytes = 0;
    uint64_t DoneBytes = 0;
    uint64_t StorageProgress = 0;
    int32_t PieceCount = 0;
    int32_t DonePieces = 0;
    int32_t PieceLength = 0;
    int64_t ReportedUploaded = 0;
    QString InfoHashText;  // the info hash as UrlEncode gives it
    QString AnnounceUrl;
    int32_t Spare = 0;
    QString LocalAddress;
    int32_t ListenPort = 0;
    int32_t Interval = 0;
    int32_t DonePeers = 0;
    int32_t NumCompleted = 0;
    int32_t ValidCandidates = 0;
    int32_t RequestLength = 0;
    int32_t RequestReceived = 0;
    int32_t ActivePeers = 0;
    int32_t ChokedPeers = 0;
    int32_t SeedPeers = 0;
    int32_t TickSent = 0;
    int32_t TickReceived = 0;
    uint64_t UploadedBytes = 0;
    uint64_t DownloadedBytes = 0;
    int64_t PrevUploadedBytes = 0;    // kept by the window, never published
    int64_t PrevDownloadedBytes = 0;  // likewise
    int32_t AverageUpload = 0;
    int32_t AverageDownload = 0;
    // Bytes a second over the job's last whole second (or the seconds its last pump spanned):
    // the rate the window shows. Bytes between two window ticks would not do, as the cap
    // lets a second's bytes come in one burst and a tick may span two of them or none.
    int32_t UploadRate = 0;
    int32_t DownloadRate = 0;
    int32_t Estimate = 0;
    int32_t DoneTime = 0;
    int32_t AutoAdjust = 0;  // not reset, not published

    QWorkStatus() = default;
    QWorkStatus(const QWorkStatus&) = delete;
    QWorkStatus& operator=(const QWorkStatus&) = delete;

    // State jsStopped, Error 0, every number but AutoAdjust 0, the texts empty.
    void Reset();
    // Copies every published field of `from` (all but the two Prev counters and AutoAdjust).
    void CopyPublished(const QWorkStatus& from);
    // A job that moves nothing (paused or ended): no rate and no estimate.
    void ClearRates() { UploadRate = DownloadRate = Estimate = 0; }
};
