// The job thread: one running download job on a thread of its own, with its storage, sockets,
// peers and candidates, the live and published status, the job log and the requests that the
// window queues for it.
#pragma once
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/qjoboption.h"
#include "engine/qpeer.h"
#include "engine/qworkstatus.h"
#include "storage/qannounce.h"
#include "storage/qnotices.h"
#include "storage/qpieces.h"
#include "storage/qsinglepiece.h"
#include "storage/qstoragenotice.h"
#include "toolkit/qbitfield.h"
#include "toolkit/qmemorystream.h"
#include "toolkit/qsocket.h"
#include "toolkit/qstring.h"
#include "toolkit/qthread.h"
#include "toolkit/stllist.h"

class QWorkThread;

// The kind of a job log line (its tag), which chooses the line's image in the window.
enum QLogKind : int32_t {
    lkBlockLine = 0,    // a line of a raw block: it shows as the block's head does
    lkInformation = 1,  // information and per-peer lines
    lkProgress = 2,     // the stages of an HTTP exchange, the end of the thread
    lkError = 3,
    lkRequestHead = 4,  // heads the request text of an HTTP exchange
    lkAnswerHead = 5,   // heads the head of a server's answer
    lkJobState = 6,
};

// A per-file choice queued by the window.
struct QFileFilter {
    QString name;             // full name; empty when given by number
    int32_t fileNumber = -1;  // position in the metainfo's file list
    uint8_t skip = 0;         // 1 pause, 0 resume
};

// One row of the file view.
struct QFileLog {
    QString Name;
    int64_t Length = 0;    // as the row was built; 64-bit for files of 2 GiB and more
    uint8_t PartFlag = 0;  // the file is left out of the download
    uint8_t Complete = 0;  // the job is complete or every piece of the file passed its check
    uint8_t Open = 0;      // the file's handle is open
};

// One row of the peer view.
struct QPeerLog {
    uint8_t Complete = 0;  // a seed
    uint8_t Choked = 0;    // choked in either direction
    uint8_t Incoming = 0;
    uint32_t Address = 0;  // network byte order, as the socket holds it
    int32_t Port = 0;
    uint64_t SentBytes = 0;
    uint64_t ReceivedBytes = 0;
    int32_t AverageSent = 0;  // bytes a second since the connect
    int32_t AverageReceived = 0;
    int32_t RemoteRequests = 0;  // the peer's requests waiting to be served
    int32_t OurRequests = 0;     // ours, outstanding
    int32_t SendQueued = 0;
    int32_t ConnectTime = 0;
    int32_t Serial = 0;
    uint8_t PeerId[20] = {};
    int32_t ReceiveCapacity = 0;
    int32_t SendCapacity = 0;
    QBitField Pieces;
};

// A range of a piece being filled, with the remote whose bytes are in it.
struct QBlockSender {
    int32_t begin = 0;
    int32_t end = 0;
    uint32_t address = 0;  // the remote's, network byte order
    uint64_t hash = 0;     // once the piece failed: the first 8 bytes of the range's SHA-1
};

// A request that a remote dropped, to be asked again of any remote that has the piece; of the
// remote that dropped it only from `originAfter` on.
struct QReRequest {
    QPeerRequest request;
    int32_t origin = 0;  // the serial number of the connection that dropped it
    int64_t originAfter = 0;
};

// The progress record that a job hands to the HTTP client with its callback.
struct HttpWaitContext {
    QWorkThread* job = nullptr;
    int32_t stage = -1;         // last stage logged; -1 before the request and after a redirect
    int32_t timeOut = 0;        // seconds; 0 or less means 600
    int32_t replyTimeOut = 0;   // seconds for the reply to begin; 0 or less: timeOut alone
    int32_t stopOnRefusal = 0;  // a 40x reply asks the job to stop
    int32_t notFound = 0;       // set to -1 once "Bad request or File not found!" was logged
    int32_t timedOut = 0;       // the seconds of the time-out that ended the wait, if one did
};

// What the window and the job thread share, reached only through QWorkThread::Shared(), which
// holds the job lock for as long as the access lives. The job thread writes the published
// status, the snapshot lists and the log; the window raises the "wanted" bytes (the next
// publication rebuilds what was asked for and clears them), leaves the one-shot requests, the
// file filters, the peers to close, the limits and the tracker list, which the job takes up at
// its next service point, and clears the log.
struct QJobShared {
    QWorkStatus published;
    StlList PeersToClose;  // peer serial numbers
    uint8_t PieceViewWanted = 1;
    StlList inProgressSnapshot;
    QBitField PublishedPieceBits;
    uint8_t filtersChanged = 0;
    StlList FileFilterList;  // QFileFilter, owned
    uint8_t LogReset = 1;
    QStringList JobLog;
    uint8_t PeerRowsWanted = 1;
    StlList PeerRows;  // QPeerLog, owned
    uint8_t FileRowsWanted = 1;
    StlList FileRows;  // QFileLog, owned
    uint8_t DetailLinesWanted = 1;
    QStringList DetailLines;
    uint8_t trackerListChanged = 1;
    QStringList trackerList;
    uint8_t AllFilesRequest = 0;
    uint8_t AllFilesSelected = 1;
    uint8_t ResetConnectionsRequest = 0;
    uint8_t UpdatePeersRequest = 0;
    // New working limits from the job dialog, taken over at the next service point.
    QJobControl Limits;
    uint8_t LimitsChanged = 0;

    // Makes room for `entries` more log entries: a log that they would take past `limit` is
    // emptied, and the window told to empty its view. Every writer of the log calls it first,
    // so a flood of per-peer lines cannot grow the log between two scheduling turns.
    void MakeLogRoom(int32_t entries, int32_t limit) {
        if (JobLog.Count() + entries <= limit) return;
        LogReset = 1;
        JobLog.Clear();
    }
};

// The shared part of one job under its lock: taken when the access is made, given back when it
// ends. The lock is recursive, so the job thread may make one while it already holds the lock.
class QJobSharedAccess {
  public:
    QJobSharedAccess(QTMutex& lock, QJobShared& shared) : guard_(lock), shared_(shared) {}
    QJobSharedAccess(const QJobSharedAccess&) = delete;
    QJobSharedAccess& operator=(const QJobSharedAccess&) = delete;
    QJobShared* operator->() const { return &shared_; }
    QJobShared& operator*() const { return shared_; }

  private:
    QLockGuard guard_;
    QJobShared& shared_;
};

class QWorkThread : public QThread {
  public:
    // Outside input is bounded: peers taken from one tracker reply, and the candidate list.
    static constexpr int32_t kMaxPeersPerReply = 2000;
    static constexpr int32_t kMaxCandidates = 4000;
    // A tracker reply larger than this is not read.
    static constexpr int64_t kMaxAnnounceReply = 1024 * 1024;
    // The job log is emptied when it holds more entries than this.
    static constexpr int32_t kMaxLogEntries = 400;
    // Seconds before a piece that the disk refused is fetched again.
    static constexpr int32_t kWriteBackOff = 30;
    // Bounds what failed pieces keep for judging their senders: a liar spoiling piece after
    // piece must not grow it.
    static constexpr int32_t kMaxFailedPieces = 64;
    static constexpr int32_t kMaxFailedRanges = 2048;  // of one piece
    // A torrent file (or the peer cache beside it) past this size is not read: the job holds
    // it whole, with a 32-bit length.
    static constexpr int64_t kMaxTorrentFileBytes = INT32_MAX - 1;

    QWorkThread();
    ~QWorkThread() override;

    // The window's doors. The part that the window shares with the job, under the job lock
    // (see QJobShared).
    QJobSharedAccess Shared() { return QJobSharedAccess(lock, shared_); }
    // The thread's run state under the job lock: started and not ended, and (only while
    // started) asked to pause.
    bool Runs() {
        QLockGuard g(lock);
        return threadId != 0 && running;
    }
    bool Paused() {
        QLockGuard g(lock);
        return threadId != 0 && pause;
    }
    // Asks a started thread to pause, or a paused one to go on; a thread that has already ended
    // is never marked paused. A paused job moves nothing from here on, so what it published says
    // so at once: the job itself may reach its pause only after a wait of its own.
    void TogglePause() {
        QLockGuard g(lock);
        pause = threadId != 0 && !pause;
        if (pause) shared_.published.ClearRates();
    }
    // A complete reset before the object runs the job again: also the published status, the
    // limits and the window's view data.
    void PrepareRun();
    // Queues a file's choice for the job's next service point; false for no file.
    bool SetFileFilter(int32_t fileNumber, uint8_t skip, const QString& name);
    // Full wait for the job lock: the OR of the peer rows' bit fields, and the bit field of the
    // row with a serial number; false when out is left empty.
    bool GetPeersAvailability(QBitField& out);
    bool GetPeerLogBitField(int32_t serial, QBitField& out);

    // The tracker of `list` that is due at `now`, or null (or an empty URL).
    static QAnnounce* PickDueAnnounce(QAnnounceList& list, int32_t now);
    static QString PickDueAnnounceUrl(QAnnounceList& list, int32_t now);

    // The thread body and the virtual services of the thread object.
    void Execute() override;
    // Both steps of the window's requests, as the loop's own service point takes them up.
    void ApplyPendingChanges() override;
    void Notify(const QStorageNotice* notice) override;
    // Inside a storage pass a peer may be lower on the stack (a block it brought is written), or
    // a write that maps onto the files: only the requests taken anywhere are taken up, and the
    // views asked for built; pause and stop are honoured as at the loop's service point.
    bool StorageServicePoint() override;

  protected:
    // Everything below is the job thread's own: its connections (QPeer) work on it from that
    // thread, and tests reach it through a subclass that runs or drives the job as the thread.
    friend class QPeer;
    friend bool DeleteRequestItem(void* item, int32_t index, void* job);

    QPieces storage;
    StlList inProgress;    // piece numbers (not owned)
    StlList peers;         // QPeer, owned
    StlList candidates;    // QPeerId, owned
    StlList pendingHaves;  // piece numbers verified since the last tick
    // Pieces that the disk refused, with the second from which they may be fetched again.
    std::unordered_map<int32_t, int32_t> writeBackOff;
    QWorkStatus status;  // the live status, the job thread's own
    uint8_t handshake[69] = {};
    QSocket trackerSocket;
    QSocket listenSocket;
    int32_t lastChokeTime = 0;
    int32_t rateSecond = 0;
    QBitField have;
    QString localTorrent;
    QString comment;
    QString referrer;
    QJobControl limits;
    int32_t peerSerial = 0;
    // Who sent the bytes of each piece being filled, by range, so that a failed piece is
    // charged to its sender when it had one only.
    std::unordered_map<int32_t, std::vector<QBlockSender>> pieceSources;
    // Pieces that failed with bytes of several remotes, oldest first: the hashes of their
    // ranges with the senders, judged against the piece once it passes. A liar's blocks are
    // told from an honest sender's only then, so nobody is charged meanwhile.
    std::deque<std::pair<int32_t, std::vector<QBlockSender>>> failedSenders;
    // Requests that a remote dropped, to be asked again.
    std::vector<QReRequest> reRequests;
    // The remotes dropped for bad data: neither dialled again nor let in while the job runs.
    std::unordered_set<uint32_t> bannedAddresses;
    int32_t chokeCount = 0;
    int32_t retries = 0;
    // The last attempt's torrent could not be read: no later attempt of the same bytes can do
    // better, so the job ends instead of waiting for a retry.
    bool torrentUnreadable = false;
    uint8_t announced = 0;
    int32_t receivedThisSecond = 0;
    int32_t sentThisSecond = 0;
    int32_t transferStart = 0;
    QAnnounceList trackers;  // the window's list, built from trackerList
    int32_t lastConnectTime = 0;
    // The address this job's peer connections speak from (0: the system's choice), taken
    // with the listener so that every connection of a job leaves from the job's own address.
    uint32_t peerBindAddress = 0;
    uint8_t endPhase = 0;
    QPooledMemory scratchA;
    QPooledMemory scratchB;

    // The bytes of the loaded torrent: the storage's tree points into them, so they live as
    // long as the storage is loaded.
    QMemoryStream torrentText;
    // Host-name lookups of the job give up at this tick count (see LookupWait).
    uint32_t lookupDeadline = 0;
    uint32_t lookupServiceTick = 0;
    // Set when the deadline, not a stop, ended the last lookup wait: a tracker's lookup that
    // ran out of time is reported, one the job ended is not.
    bool lookupTimedOut = false;

    // Back to a job that has not opened; with clearLog the log is emptied too. With keepViews
    // the view data stay as last published, so that an ended job's pages go on showing its end.
    void Reset(bool clearLog, bool keepViews = false);

    // Adds a fetch entry for the piece (false, with none added, while the piece waits out a
    // failed write), or removes all of its entries (true when one was there).
    bool SetPieceFetching(int32_t piece, bool fetching);
    // Where the piece picker begins its scan: the start of a file chosen by the tick count.
    int32_t ScanStartPiece();
    // The two serve buffers (scratchA, scratchB), grown to `size` (below 1: the piece length).
    // Each lock call takes the job lock and keeps it until the matching unlock call.
    uint8_t* LockStatusText(int32_t size);
    void UnlockStatusText(uint8_t* buffer);
    uint8_t* LockPeerText(int32_t size);
    void UnlockPeerText(uint8_t* buffer);

    // Takes up the window's tracker list when it changed.
    void ApplyAnnounceList();

    // The job log: two entries a line (a time mark, then the text with its kind as tag), when
    // the log level reaches `level`. A notice also goes to the event-log queue.
    void WriteLog(const QString& text, QLogKind kind, bool notice = false, int32_t level = 1);
    void WriteLogKey(const char* key, QLogKind kind, bool notice = false);
    // Queues "[" + name + "] " + text on the event-log queue (the switch decides).
    void QueueJobNotice(const QString& text, QEventKind kind);
    // The torrent's name, or the storage folder when there is none.
    QString NoticeName() const;

    // The HTTP client's progress callback for the torrent fetch and the announces.
    static bool HttpStatus(const QString& url, int32_t code, QMemoryStream& body,
                           QMemoryStream& head, int64_t elapsed, void* context);
    // The keep-waiting callback of the job's host-name lookups: the job's service point runs
    // every second, and the lookup ends on a stop request or at `lookupDeadline` (then it sets
    // `lookupTimedOut`).
    static bool LookupWait(const QString& name, void* job);
    // Resolves an address text: a dotted quad at once, a host name within `budgetMs`.
    uint32_t ResolveForJob(const QString& text, uint32_t budgetMs);

    // The peer cache beside the local torrent.
    void LoadSeeds();
    void SaveSeeds();

    // Retry wait, tracker choice, incoming connections.
    bool WaitSeconds();
    QString NextTrackerUrl(int32_t now);
    int32_t AcceptIncoming();

    // Opening a job.
    bool OpenJob();
    bool FetchTorrent(const QString& url, const QString& localPath);
    bool CheckAndAnnounce(const uint8_t* bytes, int32_t length);

    // The service point of the job's own loop, where no peer and no storage pass is on the
    // stack: both steps of the window's requests, then the pause; true when the thread is to
    // stop.
    bool ServicePoint();
    // The window's requests, in two steps. Taken anywhere, in the loop or inside a storage pass:
    // the limits and the figures copied to the status; every service point runs this step
    // first (virtual, so that a job object made to watch the job sees each of them). The loop's
    // only: the connections reset, closed or given a new tracker list, and the file selection.
    // The views a page asks for are built after both, from what they left.
    virtual void ApplyAnywhereChanges();
    void ApplyLoopChanges();
    void PublishAskedViews();
    // The steps in their order, the loop's own only when `inLoop`; with the lock held.
    void TakeUpRequests(bool inLoop);
    // Sets `stop` under the lock while the thread runs.
    void RequestStopSelf();
    bool IsComplete() const;
    void CompletionHandling(int32_t now);
    bool SeedingOver(int32_t now) const;
    int32_t PeerTick();

    // Status. A rebuilding publication builds the views that the window asked for (with
    // force: every view) and clears their "wanted" bytes.
    void PublishStatus(bool rebuild, bool force);
    // A view was asked for since the job last built it, and the job has a torrent to build it
    // from: every state of the job answers that at its next service point.
    bool ViewsAsked();
    // The body's last status: stopped, moving nothing, logged and published for the window,
    // with every view while the job's figures are still those it ended with; true when it
    // published the views, which the reset that follows then keeps.
    bool PublishStopped();
    // Copies the pieces in progress and the piece bit field into the published view.
    void PublishPieceView();
    QString GetStatusText() const;
    QString GetTorrentFullPath() const;
    void UpdateFileLogs(bool update);
    void UpdatePeerLogs();
    void BuildDetailLines();
    void CountPeers();

    // Handshake, peer id and listener.
    bool StartNetwork();
    bool MatchHandshake(const uint8_t* data, int32_t length) const;
    bool StorageLoaded() const;

    // Trackers.
    bool Announce(const QString& url, const QString& event);
    bool ParseAnnounceReply(QElement* reply, QMemoryStream& trackerId, QMemoryStream& last);
    bool ParsePeerEntry(QElement* entry);
    int32_t ParseCompactPeers(const QElement* value);
    QString BuildAnnounceUrl(const QString& url, const QString& event, QMemoryStream& trackerId,
                             QMemoryStream& last);
    int32_t ScheduleAnnounce(int32_t now);
    bool AnnounceEvent(QAnnounce* tracker);

    // Candidates and peers.
    bool AddCandidate(const QPeerId& candidate);
    void SetCandidateState(const QPeerId& record, int32_t value);
    void MarkCandidateClosed(const QPeerId& record, QPeer* peer);
    // A connection that we dialled is ending: its candidate is held before the next dial.
    void HoldCandidate(const QPeer& peer);
    bool FindPeerById(const uint8_t* id, uint32_t address, uint8_t incoming);
    bool FindPeerByAddress(uint32_t address, int32_t port, uint8_t incoming);
    int32_t CountOutgoingPeers();
    int32_t CountIncomingPeers();
    bool IsOwnPeerId(const uint8_t* id) const;
    bool ConnectCandidate(const QPeerId* candidate);
    bool AcceptPeer(QSocket* socket);

    // The transfer budget of this second: bytes still allowed, -1 for unlimited.
    int64_t DownloadBudget() const;
    int64_t UploadBudget() const;
    bool HasEnoughSources();
    // The block [begin, begin + length) of `piece` came from `peer`; it replaces the senders
    // of the bytes it covers.
    void NoteBlockSource(int32_t piece, const QPeer& peer, int32_t begin, int32_t length);
    // The piece failed its check with `data` (the piece as it was checked): its only sender
    // is charged, or the hashes of its ranges are kept when it had several.
    void PieceFailed(int32_t piece, const uint8_t* data);
    // The piece passed its check with `data` (null: not at hand): the senders of ranges that
    // failed it with other bytes are banned.
    void PiecePassed(int32_t piece, const uint8_t* data);
    bool RemembersFailure(int32_t piece) const;
    // Bytes that the failed pieces' records hold.
    size_t FailedSendersBytes() const;
    // The remote lied: dropped at its next read or tick, and its address kept out.
    void BanSender(uint32_t address, int32_t piece);
    // A connection other than `except` (null: any) asks for the piece, or a request of it
    // waits to be asked again.
    bool PieceAskedElsewhere(int32_t piece, const QPeer* except) const;
    // Nothing asks for the piece any more: it leaves the pieces in progress, to be picked again
    // by the next connection that has it. A piece must never stay in progress unasked: the
    // picker passes over it, and it would wait for good.
    void ReleaseIfUnasked(int32_t piece);
    // A request to be asked again of any remote that has the piece; of the one whose
    // connection is `origin` only after `wait` seconds.
    void AddReRequest(const QPeerRequest& request, int32_t origin,
                      int32_t wait = QPeer::kDroppedAfter);
    // A block asked again came after all (a late answer): it is asked no more.
    void ForgetReRequest(const QPeerRequest& request);
    // A remote dropped for bad data leaves none of its bytes behind: each piece being filled
    // with a block of it is emptied, and every block of it asked again.
    void EmptyPiecesFrom(uint32_t address);
    bool IsBanned(uint32_t address) const { return bannedAddresses.count(address) != 0; }
    void BroadcastHave(int32_t index);

    // The transfer round.
    int32_t ConnectCandidates();
    int32_t FlushPendingHaves();
    void PumpPeers(int32_t now);
    int32_t ChokeRound();
    void SortPeersByRate();

  private:
    // Reached through Shared(); the job's own code reads it directly only where it already
    // holds the lock.
    QJobShared shared_;

    // Both service points: the requests taken anywhere, the loop's own only in the loop, the
    // views asked for, then the one pause policy of the job; true when the thread is to stop.
    bool Service(bool inLoop);
    // With the lock held: while paused, publishes once a second and takes up nothing else.
    void WaitWhilePausedPublishing();

    uint8_t* LockScratch(QPooledMemory& buffer, int32_t size);
    void UnlockScratch(QPooledMemory& buffer, uint8_t* block);
    bool ReadWholeFile(const QString& path, QMemoryStream& out);
};

// The job lock tried once and held while the guard lives, for the window's readers that never
// wait for a job: a busy job keeps what the window showed of it.
class QJobTryLock {
  public:
    explicit QJobTryLock(QWorkThread* job) : job_(job), held_(job && job->lock.TryLock()) {}
    ~QJobTryLock() {
        if (held_) job_->lock.Unlock();
    }
    QJobTryLock(const QJobTryLock&) = delete;
    QJobTryLock& operator=(const QJobTryLock&) = delete;
    explicit operator bool() const { return held_; }

  private:
    QWorkThread* job_;
    bool held_;
};

// The line breaks of a text that goes into the job log line by line.
int32_t LineBreaks(const QMemoryStream& text);
// The URL of the tracker that PickDueAnnounce chooses in `list`, empty when none.
QString DueTrackerUrl(QAnnounceList& list, int32_t now);
// The local address of a listening or connected socket as dotted text, else empty.
QString LocalAddressText(QSocket& socket);
QString UIntToQString(uint32_t value);
// The order in which the choke round leaves the peer list (slots of it, possibly empty):
// negative when a belongs before b. Most received first, then least sent; empty slots last.
int32_t ComparePeerRate(const void* a, const void* b);

// List deleters for StlList::ForEachAndFree / ForEachAndReset.
bool DeletePeerItem(void* item, int32_t index, void* arg);
bool DeletePeerIdItem(void* item, int32_t index, void* arg);
bool DeletePeerLogItem(void* item, int32_t index, void* arg);
bool DeleteFileLogItem(void* item, int32_t index, void* arg);
bool DeleteFileFilterItem(void* item, int32_t index, void* arg);
bool DeleteRequestItem(void* item, int32_t index, void* job);
QPeerRequest* FindRequest(int32_t piece, int32_t offset, int32_t length, StlList* list);
