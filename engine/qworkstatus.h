// The status record of a job: the live copy its thread updates, the published copy the window
// reads, and the job entry's copy.
#pragma once
#include <cstdint>

#include "toolkit/qstring.h"

class QWorkStatus {
public:
    QString Name;               // display name (the metainfo's "name")
    int8_t State = 1;           // 1 stopped, 4 fetching, 5 checking, 6 first announce, 7 running
    uint8_t Error = 0;          // 1 right after an error line of the job log
    int32_t PiecesAtStart = 0;
    uint64_t TotalBytes = 0;
    uint64_t DoneBytes = 0;
    uint64_t StorageProgress = 0;
    int32_t PieceCount = 0;
    int32_t DonePieces = 0;
    int32_t PieceLength = 0;
    int64_t ReportedUploaded = 0;
    QString InfoHashText;       // the info hash as UrlEncode gives it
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
    int32_t Estimate = 0;
    int32_t DoneTime = 0;
    int32_t AutoAdjust = 0;           // not reset, not published

    QWorkStatus() = default;
    QWorkStatus(const QWorkStatus&) = delete;
    QWorkStatus& operator=(const QWorkStatus&) = delete;

    // State 1, Error 0, every number but AutoAdjust 0, the texts empty.
    void Reset();
    // Copies every published field of `from` (all but the two Prev counters and AutoAdjust).
    void CopyPublished(const QWorkStatus& from);
};
