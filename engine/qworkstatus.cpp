/*
 * Resets a job's status record to its starting values and copies the published fields from one
 * record to another. Reset returns every field except AutoAdjust to its starting value.
 * CopyPublished replaces each text only when it differs. It copies every number except the two
 * Prev counters and AutoAdjust, which stay as the receiving record holds them.
 */
#include "engine/qworkstatus.h"

void QWorkStatus::Reset() {
    // State goes back to jsStopped (1), not to zero, because zero is jsStopRequested, the window's
    // stop mark.
    State = jsStopped;
    Error = 0;
    PiecesAtStart = 0;
    TotalBytes = DoneBytes = StorageProgress = 0;
    PieceCount = DonePieces = PieceLength = 0;
    ReportedUploaded = 0;
    Spare = ListenPort = Interval = DonePeers = NumCompleted = ValidCandidates = 0;
    RequestLength = RequestReceived = ActivePeers = ChokedPeers = SeedPeers = 0;
    TickSent = TickReceived = 0;
    UploadedBytes = DownloadedBytes = 0;
    PrevUploadedBytes = PrevDownloadedBytes = 0;
    AverageUpload = AverageDownload = Estimate = DoneTime = 0;
    UploadRate = DownloadRate = 0;
    Name.Clear();
    InfoHashText.Clear();
    AnnounceUrl.Clear();
    LocalAddress.Clear();
}

void QWorkStatus::CopyPublished(const QWorkStatus& f) {
    if (!(Name == f.Name)) Name = f.Name;  // texts are reallocated only when they differ
    if (!(InfoHashText == f.InfoHashText)) InfoHashText = f.InfoHashText;
    if (!(AnnounceUrl == f.AnnounceUrl)) AnnounceUrl = f.AnnounceUrl;
    if (!(LocalAddress == f.LocalAddress)) LocalAddress = f.LocalAddress;
    // The numbers are copied unconditionally. The Prev counters and AutoAdjust are left out, so
    // the receiving record's own bookkeeping survives every copy.
    State = f.State;
    Error = f.Error;
    PiecesAtStart = f.PiecesAtStart;
    TotalBytes = f.TotalBytes;
    DoneBytes = f.DoneBytes;
    StorageProgress = f.StorageProgress;
    PieceCount = f.PieceCount;
    DonePieces = f.DonePieces;
    PieceLength = f.PieceLength;
    ReportedUploaded = f.ReportedUploaded;
    Spare = f.Spare;
    ListenPort = f.ListenPort;
    Interval = f.Interval;
    DonePeers = f.DonePeers;
    NumCompleted = f.NumCompleted;
    ValidCandidates = f.ValidCandidates;
    RequestLength = f.RequestLength;
    RequestReceived = f.RequestReceived;
    ActivePeers = f.ActivePeers;
    ChokedPeers = f.ChokedPeers;
    SeedPeers = f.SeedPeers;
    TickSent = f.TickSent;
    TickReceived = f.TickReceived;
    UploadedBytes = f.UploadedBytes;
    DownloadedBytes = f.DownloadedBytes;
    AverageUpload = f.AverageUpload;
    AverageDownload = f.AverageDownload;
    UploadRate = f.UploadRate;
    DownloadRate = f.DownloadRate;
    Estimate = f.Estimate;
    DoneTime = f.DoneTime;
}
