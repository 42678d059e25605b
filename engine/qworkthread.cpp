/*
 * Sets up and tears down a job, tracks its pieces in progress, lends two scratch buffers under the
 * job lock, writes the job log and publishes status for the window. The live status belongs to the
 * thread. PublishStatus copies it into the shared record under the job lock, after rebuilding the
 * views the window flagged as wanted. Reset frees every job-owned list and clears the shared
 * flags; PrepareRun also resets the published copy and the limits. LockScratch returns with the
 * lock still held, and only the matching UnlockScratch releases it, so a caller's buffer stays
 * stable while in use.
 */
#include "engine/qworkthread.h"

#include <algorithm>
#include <cstring>

#include "engine/qengineoptions.h"
#include "platform/sys/sysclock.h"
#include "storage/qnotices.h"
#include "toolkit/qmemorypool.h"

namespace {

// Stores a piece number in a list slot as a pointer-sized integer, so inProgress and its snapshot
// hold plain numbers. Lists filled this way are freed with a null deleter.
inline void* AsItem(int32_t v) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

}  // namespace

// --- list deleters --------------------------------------------------------------------------

bool DeletePeerItem(void* item, int32_t, void*) {
    delete static_cast<QPeer*>(item);
    return true;
}

bool DeletePeerIdItem(void* item, int32_t, void*) {
    delete static_cast<QPeerId*>(item);
    return true;
}

bool DeletePeerLogItem(void* item, int32_t, void*) {
    delete static_cast<QPeerLog*>(item);
    return true;
}

bool DeleteFileLogItem(void* item, int32_t, void*) {
    delete static_cast<QFileLog*>(item);
    return true;
}

bool DeleteFileFilterItem(void* item, int32_t, void*) {
    delete static_cast<QFileFilter*>(item);
    return true;
}

// With a job as argument it first calls SetPieceFetching(false), which drops every fetch entry of
// the piece and may release its receive buffer. A null item counts as handled.
bool DeleteRequestItem(void* item, int32_t, void* job) {
    auto* r = static_cast<QPeerRequest*>(item);
    if (!r) return true;
    if (job) static_cast<QWorkThread*>(job)->SetPieceFetching(r->index, false);
    delete r;
    return true;
}

// Linear search from a reset cursor for an exact match of piece, offset and length. On a miss the
// cursor is left at count + 1.
QPeerRequest* FindRequest(int32_t piece, int32_t offset, int32_t length, StlList* list) {
    if (!list) return nullptr;
    list->ResetCursor();
    while (list->items && list->cursor < list->count) {
        auto* r = static_cast<QPeerRequest*>(list->Next());
        if (r && r->index == piece && r->begin == offset && r->length == length) return r;
    }
    list->cursor = list->count + 1;
    return nullptr;
}

// --- construction and reset -----------------------------------------------------------------

QWorkThread::QWorkThread() {
    storage.owner = this;
}

QWorkThread::~QWorkThread() {
    // The body must not run on a half-destroyed object.
    StopAndWait();
    // Reset(true) also empties the job log. The storage's back pointer is cleared only after that
    // reset.
    Reset(true);
    storage.owner = nullptr;
}

// Job-owned lists, sockets and maps are cleared before the shared access is taken. The number
// lists take a null deleter, while peers and candidates own their objects.
void QWorkThread::Reset(bool clearLog, bool keepViews) {
    inProgress.ForEachAndFree(nullptr, nullptr);
    writeBackOff.clear();
    peers.ForEachAndFree(&DeletePeerItem, nullptr);
    candidates.ForEachAndFree(&DeletePeerIdItem, nullptr);
    status.Reset();
    storage.Clear();
    torrentText.Free();
    trackerSocket.Close();
    listenSocket.Close();
    pendingHaves.ForEachAndFree(nullptr, nullptr);
    have.Free();
    localTorrent.Clear();
    comment.Clear();
    peerSerial = lastChokeTime = rateSecond = chokeCount = retries = 0;
    pieceSources.clear();
    failedSenders.clear();
    reRequests.clear();
    bannedAddresses.clear();
    announced = 0;
    lastConnectTime = 0;
    endPhase = 0;
    transferStart = sentThisSecond = receivedThisSecond = 0;
    trackers.Clear();
    std::memset(handshake, 0, sizeof handshake);

    // The scratch buffers are freed under the job lock, the same lock LockScratch callers hold
    // while they use them.
    QJobSharedAccess s = Shared();
    scratchA.Free();
    scratchB.Free();
    // Raising every wanted byte makes the first publication after a reset rebuild all views. The
    // pending one-shot requests are dropped.
    s->trackerListChanged = s->PieceViewWanted = s->FileRowsWanted = s->PeerRowsWanted = 1;
    s->filtersChanged = s->AllFilesRequest = s->ResetConnectionsRequest = s->UpdatePeersRequest = 0;
    s->PeersToClose.ForEachAndFree(nullptr, nullptr);
    if (!keepViews) {
        s->inProgressSnapshot.ForEachAndFree(nullptr, nullptr);
        s->PublishedPieceBits.Free();
        s->PeerRows.ForEachAndFree(&DeletePeerLogItem, nullptr);
        s->FileRows.ForEachAndFree(&DeleteFileLogItem, nullptr);
    }
    s->FileFilterList.ForEachAndFree(&DeleteFileFilterItem, nullptr);
    // LogReset is raised only together with clearing the log, and tells the window to empty its
    // view as well.
    s->LogReset = clearLog ? 1 : 0;
    if (clearLog) s->JobLog.Clear();
}

// Beyond Reset, this also clears the published copy, AutoAdjust in both records (Reset leaves it),
// the limits and their pending flag, the referrer, the detail lines and the crash text.
void QWorkThread::PrepareRun() {
    Reset(true);
    QJobSharedAccess s = Shared();
    s->published.Reset();
    s->published.AutoAdjust = status.AutoAdjust = 0;
    limits = QJobControl();
    s->LimitsChanged = 0;
    referrer.Clear();
    s->DetailLines.Clear();
    s->AllFilesSelected = 1;
    s->DetailLinesWanted = 1;
    crashText.Clear();
}

// --- pieces in progress and the serve buffers -------------------------------------------------

bool QWorkThread::SetPieceFetching(int32_t piece, bool add) {
    if (add) {
        // A piece that the disk refused is not fetched again at once: the same fault would
        // only waste the download again.
        if (auto w = writeBackOff.find(piece); w != writeBackOff.end()) {
            // While the back-off runs the piece is refused. For example, an entry holding 130
            // refuses the piece at second 129; at 130 the entry is erased and the piece added.
            if (int32_t(sys::Now()) < w->second) return false;
            writeBackOff.erase(w);
        }
        // A piece may hold several entries; removal takes all of them.
        inProgress.Add(AsItem(piece));
        return true;
    }
    // The receive buffer is released only outside the end phase and for a piece number within the
    // loaded storage. Its sender records go with it.
    if (!endPhase && piece >= 0 && storage.IsValid() && piece < storage.pieceCount) {
        QSinglePiece* p = storage.pieces[piece];
        if (p && p->size >= 1 && p->receiveBuffer) {
            pieceSources.erase(piece);  // their blocks are gone
            p->ReleaseReceive();
        }
    }
    // The result reports only whether an entry was removed, whatever happened to the buffer.
    return inProgress.RemoveAll(AsItem(piece)) > 0;
}

int32_t QWorkThread::ScanStartPiece() {
    if (!storage.IsValid() || storage.fileCount < 2 || storage.pieceLength < 1) return 0;
    // With r = 1 and files of 100 and 50 bytes at piece length 64: s = 100, 100 / 64 = 1, and the
    // start is piece 2. With r = 0 the result is 1.
    uint32_t r = sys::TickCount() % static_cast<uint32_t>(storage.fileCount);
    int64_t s = 0;
    for (uint32_t i = 0; i < r; ++i)
        if (storage.files[i]) s += storage.files[i]->length;
    return static_cast<int32_t>(s / storage.pieceLength) + 1;
}

// On success the function returns with the job lock held, and the caller must pass the returned
// pointer to UnlockScratch. A buffer already large enough comes back with its old contents.
uint8_t* QWorkThread::LockScratch(QPooledMemory& buffer, int32_t size) {
    if (size < 1) size = storage.pieceLength;
    // No size and no piece length: null, returned before the lock is taken.
    if (size < 1) return nullptr;
    lock.Lock();
    if (buffer.capacity < size) {
        // Without pool memory there is no buffer: the caller then serves nothing.
        uint8_t* block = MemPoolGet(int64_t(size) + 1);
        if (!block) {
            lock.Unlock();
            return nullptr;
        }
        // The old block is freed only once the new one is in hand, so a failed grow leaves the
        // previous buffer intact.
        buffer.Free();
        buffer.data = block;
        buffer.length = 0;
        buffer.capacity = size;
        block[size] = 0;
        block[0] = 0;
    }
    return buffer.data;
}

void QWorkThread::UnlockScratch(QPooledMemory& buffer, uint8_t* block) {
    // Looks at the buffer under a hold of its own, then gives back LockScratch's hold only for
    // the block that it handed out: a null or foreign pointer leaves that hold in place.
    lock.Lock();
    if (block && block == buffer.data) lock.Unlock();
    lock.Unlock();
}

uint8_t* QWorkThread::LockStatusText(int32_t size) {
    return LockScratch(scratchA, size);
}
void QWorkThread::UnlockStatusText(uint8_t* b) {
    UnlockScratch(scratchA, b);
}
uint8_t* QWorkThread::LockPeerText(int32_t size) {
    return LockScratch(scratchB, size);
}
void QWorkThread::UnlockPeerText(uint8_t* b) {
    UnlockScratch(scratchB, b);
}

// --- the job log ---------------------------------------------------------------------------

QString QWorkThread::NoticeName() const {
    return storage.name.IsEmpty() ? storage.folder : storage.name;
}

void QWorkThread::QueueJobNotice(const QString& text, QEventKind kind) {
    QString line = QString::Concat(
        QString::ConcatCStr(QString::ConcatCStr(QString("["), NoticeName().c_str()), "] "), text);
    QueueNotice(line, kind);
}

void QWorkThread::WriteLog(const QString& text, QLogKind kind, bool notice, int32_t level) {
    // A line above the engine's log level is dropped before any lock is taken, and it leaves Error
    // unchanged.
    if (Engine().LogLevel.load() < level) return;
    {
        QJobSharedAccess s = Shared();
        // Makes room for two entries: a time mark with empty text, then the text tagged with its
        // kind.
        s->MakeLogRoom(2, kMaxLogEntries);
        s->JobLog.Add(nullptr, 0, static_cast<int32_t>(sys::Now()));
        s->JobLog.Add(text.text, text.length, kind);
    }
    // Error reflects only the last line written, so any line that is not an error clears it.
    status.Error = kind == lkError ? 1 : 0;
    // The event-log lock is taken only after the job lock was released. A notice is one step
    // milder than its line: information, progress and error lines give information, warning
    // and error notices.
    if (notice) QueueJobNotice(text, QEventKind(kind - 1));
}

int32_t LineBreaks(const QMemoryStream& text) {
    // A null or empty stream gives 0; otherwise the count of '\n' bytes.
    if (!text.data || text.length < 1) return 0;
    return int32_t(std::count(text.data, text.data + text.length, '\n'));
}

void QWorkThread::WriteLogKey(const char* key, QLogKind kind, bool notice) {
    WriteLog(EngineText(key), kind, notice);
}

// --- status ---------------------------------------------------------------------------------

void QWorkThread::CountPeers() {
    int32_t active = 0, choked = 0, seeds = 0;
    // A slot without a socket counts for nothing. Peers with a job that are not closed count as
    // choked, or as active once their socket has a connect time. Seeds are counted among all peers
    // with a socket, whatever their state, when their first PieceCount bits are set.
    for (int32_t i = 0; i < peers.count; ++i) {
        auto* p = peers.At<QPeer>(i);
        if (!p || !p->socket) continue;
        if (p->job && p->state != psClosed) {
            if (p->state == psChoked)
                ++choked;
            else if (p->socket->connectTime != 0)
                ++active;
        }
        if (status.PieceCount > 0 && p->remotePieces.FirstBitsSet(status.PieceCount)) ++seeds;
    }
    status.ActivePeers = active;
    status.ChokedPeers = choked;
    status.SeedPeers = seeds;
}

void QWorkThread::PublishStatus(bool rebuild, bool force) {
    if (force) {
        // With force, a failed full lock falls back to one try, and if both fail nothing is
        // published. Without force only a try is made, so a busy lock skips this publication.
        if (!lock.Lock() && !lock.TryLock()) return;
    } else if (!lock.TryLock()) {
        return;
    }
    // Held from here to the end: the shared part is read directly.
    // A paused job moves nothing: its rates and estimate read zero, in what it publishes (the
    // detail lines too) and in its own figures, until its pump counts a second after the pause.
    if (pause) status.ClearRates();
    // The views are built while the lock is held; the Shared() calls inside them re-enter the
    // recursive lock.
    if (rebuild) {
        CountPeers();
        if (shared_.FileRowsWanted || force) UpdateFileLogs(shared_.FileRows.count > 0);
        if (shared_.PeerRowsWanted || force) UpdatePeerLogs();
        if (shared_.DetailLinesWanted || force) BuildDetailLines();
        if (shared_.PieceViewWanted || force) PublishPieceView();
        shared_.PieceViewWanted = shared_.FileRowsWanted = shared_.PeerRowsWanted =
            shared_.DetailLinesWanted = 0;
    }
    // The copy comes last, so it carries the cleared rates and the fresh peer counts.
    shared_.published.CopyPublished(status);
    lock.Unlock();
    // Yields the rest of the time slice once the lock is released.
    sys::Sleep(0);
}

void QWorkThread::PublishPieceView() {
    QJobSharedAccess s = Shared();
    s->inProgressSnapshot.ForEachAndReset(nullptr, nullptr);
    for (int32_t i = 0; i < inProgress.count; ++i) s->inProgressSnapshot.Add(inProgress.items[i]);
    // An empty have leaves no published bits. Equal sizes are copied in place; otherwise the field
    // is freed and rebuilt with Or from have.
    if (have.IsEmpty()) {
        s->PublishedPieceBits.Free();
    } else if (s->PublishedPieceBits.size == have.size && s->PublishedPieceBits.bytes) {
        std::memcpy(s->PublishedPieceBits.bytes, have.bytes, size_t(have.size));
    } else {
        s->PublishedPieceBits.Free();
        s->PublishedPieceBits.Or(have);
    }
}

QString QWorkThread::GetStatusText() const {
    switch (status.State) {
        case jsStopped:
            return EngineText("STOPPED");
        case jsFetching:
            return EngineText("DOWNLOADTORRENT");
        case jsChecking:
            return EngineText("PARSETORRENT");
        case jsAnnouncing:
            return EngineText("TORRENTCHECKED");
        case jsRunning:
            // An unknown size (TotalBytes 0) or missing bytes reads RUNNING; all bytes done reads
            // UPLOADING.
            if (status.TotalBytes == 0 || status.DoneBytes < status.TotalBytes)
                return EngineText("RUNNING");
            return EngineText("UPLOADING");
        // The states the window sets (0, 2, 3, 8) give empty text.
        default:
            return QString();
    }
}

QString QWorkThread::GetTorrentFullPath() const {
    if (!storage.IsValid()) return QString();
    // Folder and name are joined as they are, with no separator added.
    return QString::Concat(storage.folder, storage.name);
}

bool QWorkThread::IsComplete() const {
    // At least one piece is required, so a job with zero counts is never complete. For example, 10
    // of 10 pieces with 900 of 1000 bytes is not complete.
    return status.PieceCount >= 1 && status.DonePieces >= status.PieceCount &&
           status.DoneBytes >= status.TotalBytes;
}
