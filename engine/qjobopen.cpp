// One attempt of a job: open the entry's torrent (fetched by URL when needed), check its data
// and make the first announce; and the wait between two attempts.
#include "engine/qengineoptions.h"
#include "engine/qitemtag.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "toolkit/qfile.h"
#include "toolkit/qhttp.h"
#include "toolkit/qutility.h"

namespace {

// A torrent file fetched by URL is not read past this size.
constexpr int64_t kMaxTorrentDownload = 32LL * 1024 * 1024;
// A host name of a torrent URL is looked up for at most this long.
constexpr uint32_t kFetchLookupMs = 30000;

int32_t InRange(int32_t v, int32_t lo, int32_t hi, int32_t otherwise) {
    return v >= lo && v <= hi ? v : otherwise;
}

QString WithSlash(const QString& s) {
    if (s.IsEmpty() || s.text[s.length - 1] == '/') return s;
    return QString::ConcatCStr(s, "/");
}

}  // namespace

// Sleeps in one-second steps for the engine's ErrorDelay, checking ServicePoint before each step
// so a stop request cuts the wait short. It returns true only when the whole delay passed with no
// service point firing. A delay of zero or less skips the sleep and only makes the final check.
bool QWorkThread::WaitSeconds() {
    int32_t delay = Engine().ErrorDelay.load();
    for (int32_t i = 0; i < delay; ++i) {
        if (ServicePoint()) break;
        sys::Sleep(1000);
    }
    return !ServicePoint();
}

// Applies the announce list first. A due tracker of the torrent itself wins over one of the
// thread's own list. The result is empty when neither list has a tracker due at `now`.
QString QWorkThread::NextTrackerUrl(int32_t now) {
    ApplyAnnounceList();
    QString url = DueTrackerUrl(storage.trackers, now);
    if (url.IsEmpty()) url = DueTrackerUrl(trackers, now);
    return url;
}

// Resets the thread and rebuilds its settings from the entry on every attempt, so each retry
// starts from the entry's current options. It returns false at once when the thread has no entry
// object.
bool QWorkThread::OpenJob() {
    if (!param || !param->object) return false;
    auto* entry = dynamic_cast<QItemTag*>(param->object);
    if (!entry) return false;
    Reset(true);
    torrentUnreadable = false;

    // The text reads "Job: <torrent> (<refer>)". CheckAndAnnounce appends the tracker to it once
    // the torrent loads.
    QString text = QString::ConcatCStr(QString("Job: "), entry->Torrent.c_str());
    text = QString::ConcatCStr(QString::ConcatCStr(text, " ("), entry->Option.Refer.c_str());
    crashText = QString::ConcatCStr(text, ")");

    localTorrent = entry->LocalTorrent;
    comment = entry->Option.Comment;
    referrer = entry->Option.Refer;

    limits = entry->Option.Control;
    // The retry count and delay come from the engine rather than from the job. Every limit outside
    // its range then takes its default: an engine ErrorRetry of 0 becomes 900, and a MaxUpload of
    // 200 becomes 0.
    limits.ErrorRetry = Engine().ErrorRetry.load();
    limits.ErrorDelay = Engine().ErrorDelay.load();
    limits.MaxDownload = InRange(limits.MaxDownload, 1, 128, 10);
    limits.MaxUpload = InRange(limits.MaxUpload, 0, 128, 0);
    limits.ErrorRetry = InRange(limits.ErrorRetry, 1, 10240, 900);
    limits.ErrorDelay = InRange(limits.ErrorDelay, 1, 600, 6);
    limits.UploadRatio = InRange(limits.UploadRatio, 1, 10240, 22);
    limits.CacheSize = InRange(limits.CacheSize, 1, 1024, 60);
    limits.ReseedTime = InRange(limits.ReseedTime, 1, 1024, 12);
    limits.DownloadSpeed = InRange(limits.DownloadSpeed, 1, INT32_MAX, 300);
    limits.UploadSpeed = InRange(limits.UploadSpeed, 1, INT32_MAX, 100);

    // SaveTo gets a slash, Rename is appended, and the result gets a slash again. For example,
    // SaveTo "d" with Rename "x" gives "d/x/", and an empty Rename gives "d/".
    QString folder = WithSlash(entry->Option.SaveTo);
    if (!entry->Option.Rename.IsEmpty()) folder = QString::Concat(folder, entry->Option.Rename);
    storage.folder = WithSlash(folder);
    storage.cacheLimit = limits.CacheSize >= 1 ? limits.CacheSize : 60;
    storage.allocate = limits.Allocate ? 1 : 0;
    storage.checkOption = limits.FastCheckRequest ? 1 : 0;
    storage.partListBase = localTorrent;
    // The resume bits live beside the local torrent as "<path>.bits". There is no resume path when
    // there is no local torrent.
    storage.resumePath =
        localTorrent.IsEmpty() ? QString() : QString::ConcatCStr(localTorrent, ".bits");

    if (entry->IsLink) {
        // A link is fetched when a refetch was requested, when it has no saved path, or when the
        // saved file is gone. Otherwise the saved copy is tried first.
        if (limits.RedownloadRequest || entry->LocalTorrent.IsEmpty() ||
            !sys::PathExists(entry->LocalTorrent.c_str()))
            return FetchTorrent(entry->Torrent, entry->LocalTorrent);
        QMemoryStream bytes;
        // The read's result is not checked. An unread file leaves an empty stream, which
        // CheckAndAnnounce rejects without marking the torrent unreadable, so the code below
        // returns false.
        ReadWholeFile(entry->LocalTorrent, bytes);
        torrentText = std::move(bytes);
        if (CheckAndAnnounce(torrentText.data, torrentText.length)) return true;
        // Every later attempt of this thread fetches the torrent again; a saved copy that does
        // not load is fetched again at once, and only what the site sends may end the job.
        entry->Option.Control.RedownloadRequest = true;
        // A failure that is not an unreadable torrent (a tracker that never answered, say), or a
        // pending stop, returns here. The flag set above still makes the next attempt fetch.
        if (!torrentUnreadable || ServicePoint()) return false;
        torrentUnreadable = false;  // a fetch that fails is retried as before
        return FetchTorrent(entry->Torrent, entry->LocalTorrent);
    }
    QMemoryStream bytes;
    // A plain local torrent that cannot be read is not retried: the thread asks itself to stop.
    if (!ReadWholeFile(entry->LocalTorrent, bytes)) {
        RequestStopSelf();
        return false;
    }
    torrentText = std::move(bytes);
    return CheckAndAnnounce(torrentText.data, torrentText.length);
}

bool QWorkThread::FetchTorrent(const QString& url, const QString& localPath) {
    // While the state is jsFetching, PeerTick only sleeps. The request counters start at zero so
    // the window shows this request's progress.
    status.State = jsFetching;
    status.RequestLength = status.RequestReceived = 0;
    HttpWaitContext ctx;
    ctx.job = this;
    ctx.stage = -1;
    ctx.timeOut = 0;
    ctx.stopOnRefusal = 1;
    WriteLogKey("DOWNLOADTORRENT", lkInformation);

    QMemoryStream body, header;
    // The host lookup gets 30 seconds from now. The LookupWait callback is given this object and
    // uses the deadline.
    lookupServiceTick = sys::TickCount();
    lookupDeadline = lookupServiceTick + kFetchLookupMs;
    // The body is read up to 32 MiB. On failure the state is left as jsFetching and false goes
    // back to Execute's retry path.
    if (!HttpGet(url, body, header, &QWorkThread::HttpStatus, &ctx, &QWorkThread::LookupWait, this,
                 kMaxTorrentDownload))
        return false;

    // An empty body counts as saved once the file is created. The entry stops being a link only
    // when the save succeeded to the thread's own local torrent path. Later starts then read the
    // file instead of fetching it.
    if (!localPath.IsEmpty()) {
        QFile f;
        bool saved = false;
        if (f.Create(localPath.c_str()))
            saved = body.length < 1 || f.WriteAt(body.data, body.length, 0) == body.length;
        f.Close();
        auto* entry = param ? dynamic_cast<QItemTag*>(param->object) : nullptr;
        if (saved && entry && entry->IsLink && localTorrent == localPath) entry->IsLink = false;
    }
    status.RequestLength = status.RequestReceived = 0;
    header.Free();
    WriteLogKey("TORRENTDOWNLOADED", lkJobState);
    torrentText = std::move(body);
    return CheckAndAnnounce(torrentText.data, torrentText.length);
}

// Empty input returns false without marking the torrent unreadable. A failed load logs the storage
// error and sets torrentUnreadable, which lets Execute end the job.
bool QWorkThread::CheckAndAnnounce(const uint8_t* bytes, int32_t length) {
    if (length < 1 || !bytes) return false;
    WriteLogKey("PARSETORRENT", lkInformation);
    status.State = jsChecking;
    bool loaded = storage.LoadMetainfo(reinterpret_cast<const char*>(bytes), length, 0);
    if (!loaded && !storage.loadError.IsEmpty()) WriteLog(storage.loadError, lkError);
    torrentUnreadable = !loaded;
    if (loaded && !limits.RecheckRequest) {
        crashText =
            QString::Concat(QString::ConcatCStr(crashText, "\nTracker: "), storage.announce);
        status.TotalBytes = uint64_t(storage.total);
        status.DoneBytes = uint64_t(storage.doneBytes);
        status.PieceCount = storage.pieceCount;
        status.DonePieces = storage.donePieces;
        status.PieceLength = storage.pieceLength;
        if (status.Name.IsEmpty()) status.Name = storage.name;
        const int32_t now = static_cast<int32_t>(sys::Now());
        const bool complete = IsComplete();
        // This repeats CompletionHandling for a job found complete at load. For example, an
        // UploadSpeed of 100 with AutoAdjust 3 gives 33, while AutoAdjust 200 gives 0, which
        // becomes 2048.
        if (complete && status.DoneTime == 0) {
            status.DoneTime = now;
            status.AutoAdjust = Engine().AutoAdjust.load();
            if (status.AutoAdjust > 0) {
                limits.UploadSpeed /= status.AutoAdjust;
                if (limits.UploadSpeed < 1) limits.UploadSpeed = 2048;
            }
        }
        // During shutdown, a complete job without seeding time is given one hour of seeding.
        if (complete && Engine().Shutdown.load() && (!limits.Reseed || limits.ReseedTime < 1)) {
            limits.Reseed = true;
            limits.ReseedTime = 1;
        }
        // A job whose seeding is already over stops itself but reports success. Execute's
        // SeedingOver check then ends it with JOBFINISHED rather than retrying.
        if (complete && (!limits.Reseed || (now - status.DoneTime) / 3600 >= limits.ReseedTime)) {
            RequestStopSelf();
            return true;
        }
        LoadSeeds();
        status.State = jsAnnouncing;
        status.PiecesAtStart = storage.donePieces;
        status.AnnounceUrl = storage.announce;
        // The info hash is shown URL-encoded from its 20 bytes. It is empty when the storage is
        // not valid.
        status.InfoHashText = storage.IsValid() && storage.infoHash.length >= 20
                                  ? UrlEncode(storage.infoHash.data, 20)
                                  : QString();
        PublishStatus(true, true);

        QString url;
        bool first = true;
        // The first pass logs the check. A later pass waits only when the previous pass tried a
        // tracker URL. Every pass adds to the thread's shared retry count, so passes with no
        // tracker due still end after ErrorRetry.
        for (;;) {
            if (first) {
                WriteLogKey("TORRENTCHECKED", lkJobState);
            } else if (!url.IsEmpty()) {
                WriteLogKey("ERRORRETRY", lkError, true);
                if (!WaitSeconds()) break;
            }
            first = false;
            url = NextTrackerUrl(static_cast<int32_t>(sys::Now()));
            // When no tracker is due, every tracker's state is reset so they become due again. The
            // network still starts if a usable candidate is already known.
            if (url.IsEmpty()) {
                ApplyAnnounceList();
                storage.trackers.ResetState();
                trackers.ResetState();
                if (status.ValidCandidates >= 1 && StartNetwork()) return true;
            } else if (StartNetwork() && Announce(url, QString("started"))) {
                return true;
            }
            if (++retries > Engine().ErrorRetry.load()) break;
            if (ServicePoint()) break;
        }
        trackerSocket.Close();
        RequestStopSelf();
    }
    // The load failed or a check was requested. A recheck or fast check acts on this one start, so
    // the thread stops itself once the check is done.
    if (limits.RecheckRequest || limits.FastCheckRequest) RequestStopSelf();
    return false;
}
