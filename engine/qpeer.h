// One peer wire connection of a job: its socket, our requests and the remote's, what the remote
// has, the choke and interest flags of both sides and the byte counters of the last tick.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/qpeerwire.h"
#include "toolkit/qbitfield.h"
#include "toolkit/qsocket.h"
#include "toolkit/qstring.h"
#include "toolkit/stllist.h"

class QWorkThread;

// One candidate peer of a job.
struct QPeerId {
    uint8_t peerId[21] = {};         // 20 bytes and a zero byte; all zero until learnt
    QString addressText;             // dotted address or host name as given
    uint32_t address = 0xFFFFFFFFu;  // network byte order; 0 and 0xFFFFFFFF: none
    int32_t port = 0;                // 0 for an entry recorded from an incoming connection
    int32_t state = 0;               // 1 known, n pieces announced, 0 closed without use
    int32_t backOff = 0;
    // The round's back-off counts visits, and with no connection out a round runs every tick:
    // a remote that hangs up after its handshake would be dialled many times a second. So a
    // connection of ours that ends also holds its candidate for a time: kFirstWait seconds,
    // doubled after each further connection that moved no block, up to kLastWait.
    static constexpr int32_t kFirstWait = 5;
    static constexpr int32_t kLastWait = 300;
    int64_t heldUntil = 0;  // seconds since 1970: not dialled before
    int32_t wait = 0;       // the last hold, seconds; 0 before the first

    bool Usable() const {
        return port >= 1 && port <= 65535 && address != 0 && address != 0xFFFFFFFFu;
    }
    // A connection to it ended (or could not be made) at `now`; `exchanged`: it moved a block,
    // which starts the doubling over.
    void Hold(bool exchanged, int64_t now) {
        wait = exchanged || wait < 1 ? kFirstWait : std::min(wait * 2, kLastWait);
        heldUntil = now + wait;
    }
    // A clock set back by more than the wait ends the hold rather than stretching it.
    bool Held(int64_t now) const { return now < heldUntil && heldUntil - now <= wait; }
};

// The state of a connection; valid while it is not psClosed.
enum QPeerState : int32_t {
    psClosed = 0,
    psHandshake = 1,   // connected, the remote's handshake awaited
    psAccepted = 2,    // the handshake accepted
    psOpen = 3,        // neither side chokes
    psChoked = 4,      // we choke the remote or it chokes us
    psInterested = 5,  // neither side chokes and the remote said interested
};

// A request record: piece, offset in the piece, length.
struct QPeerRequest {
    int32_t index;
    int32_t begin;
    int32_t length;
    // Ours only: blocks asked after this one on the same connection that arrived before it.
    int32_t passedBy = 0;
    bool operator==(const QPeerRequest& o) const {
        return index == o.index && begin == o.begin && length == o.length;
    }
};

struct QPeerRequestHash {
    size_t operator()(const QPeerRequest& r) const noexcept {
        uint64_t h = (uint64_t(uint32_t(r.index)) << 32) | uint32_t(r.begin);
        h ^= uint64_t(uint32_t(r.length)) * 0x9E3779B97F4A7C15ull;
        return std::hash<uint64_t>{}(h ^ (h >> 29));
    }
};

class QPeer {
  public:
    // Wire limits.
    static constexpr int32_t kMaxFrame = 262144;     // larger frame lengths close
    static constexpr int32_t kMaxBlock = 131072;     // larger received blocks are malformed
    static constexpr int32_t kRequestBlock = 16384;  // what we ask for: peers drop more
    static constexpr int32_t kReadPass = 79872;      // one read of one connection
    static constexpr int32_t kMaxUnsent = 10485760;  // queued output that ends a connection
    // Bounds what a remote can queue on us: 1 GiB in blocks of 16 KiB. A client that sizes its
    // queue to some seconds of the rate it sees asks for tens of thousands at once on a fast
    // link, and a request dropped here is one it waits for until its own time-out.
    static constexpr int32_t kMaxRemoteRequests = 65536;
    // Our requests run ahead into further pieces: one whole piece beyond the one in flight,
    // and more while a whole further piece fits within what the remote delivered in this many
    // seconds, never past kMaxQueuedBytes then. A connection that waited for a piece's last
    // block before asking for the next would idle for a round trip at every piece end, and a
    // seeder that serves in batches would send one batch a round. The cap stays below what
    // common clients accept in flight (Transmission: 511 requests).
    static constexpr int32_t kQueueSeconds = 2;
    static constexpr int32_t kMaxQueuedBytes = 4194304;
    // A remote from which nothing, not even a keep-alive, has arrived for this many seconds is
    // dropped: silent connections would otherwise hold the job's connection slots for good.
    static constexpr int32_t kSilenceLimit = 180;
    // A connection whose blocks went into this many pieces that then failed their check is
    // dropped, and its address is not dialled again while the job runs.
    static constexpr int32_t kMaxBadPieces = 3;
    // Our requests in flight on one connection, whatever the piece size: common clients drop
    // what passes their queue without a word (Transmission keeps 511), and a dropped request
    // would wait for the stall rule.
    static constexpr int32_t kMaxInFlight = 250;
    // A request counts as dropped by the remote once this many blocks asked after it have
    // arrived without it (a little reordering is normal), or once nothing has arrived for
    // kDroppedAfter seconds while requests are out; it is cancelled and asked again at once.
    static constexpr int32_t kPassedBy = 8;
    static constexpr int32_t kDroppedAfter = 3;
    // Requests answered or withdrawn lately: a block for one of them is a late or repeated
    // answer, not a block nobody asked for.
    static constexpr int32_t kRecentRequests = 512;

    int32_t tickSent = 0;
    int32_t tickReceived = 0;
    uint64_t sentMark = 0;
    uint64_t receivedMark = 0;
    QSocket* socket = nullptr;  // owned
    // Ours, not yet answered; [0, inFlight) were sent, in order. A request leaves this list
    // answered, or handed back to the job to be asked again (given up, choked, the connection
    // gone): a block the job wants is always asked of some connection or waits in the job.
    StlList requests;
    StlList staleRequests;  // handed back; a late block is still taken, but they ask nothing
    int32_t inFlight = 0;
    StlList remoteRequests;  // the remote's, waiting to be served
    // The records of remoteRequests, so that a duplicate or a cancel is found without a walk.
    std::unordered_set<QPeerRequest, QPeerRequestHash> remoteRequestSet;
    QBitField remotePieces;
    QWorkThread* job = nullptr;
    QPeerId id;
    QPeerState state = psClosed;
    int32_t serial = 0;
    uint8_t incoming = 0;
    uint8_t weChoke = 0;
    uint8_t remoteChokes = 1;
    uint8_t nothingToFetch = 0;
    int32_t nothingSince = 0;
    uint8_t blockPending = 0;
    int32_t stallCount = 0;
    int32_t lastHave = -1;
    int32_t chokedSince = 0;
    uint8_t receiving = 0;
    uint8_t interestedSent = 0;
    int32_t totalReceived = 0;
    int32_t totalSent = 0;
    uint8_t ascending = 1;
    uint8_t blockMatched = 0;  // the last OnPiece matched one of this connection's requests
    // A block went either way: a block we asked for arrived, or one was sent to the remote.
    // Only that makes a connection worth more than its handshake, and the bytes before it (a
    // bit field, haves) cost a remote nothing to send.
    uint8_t exchanged = 0;
    uint8_t holdFlush = 0;  // SendMessage queues only; the caller sends the batch at once
    // What the remote delivered over the last whole second (bytes a second), measured from the
    // socket's count at each change of second.
    int64_t receiveRate = 0;
    int32_t rateSecond = 0;
    uint64_t rateMark = 0;
    int64_t lastHeard = 0;     // seconds: the remote's last byte, or the connection's start
    int32_t badPieces = 0;     // pieces that failed their check with blocks of this connection only
    uint8_t spoiledPiece = 0;  // a block of it differed from the one that passed the check
    // Bytes of blocks that answered no request of ours; the first is logged.
    int64_t unrequestedBytes = 0;
    // Seconds: the last block, or when requests went out with none in flight before.
    int64_t lastAnswer = 0;
    // The latest of the requests answered or withdrawn, as a ring.
    std::vector<QPeerRequest> recentRequests;
    int32_t recentNext = 0;

    explicit QPeer(QWorkThread* owner);
    QPeer(const QPeer&) = delete;
    QPeer& operator=(const QPeer&) = delete;
    ~QPeer();

    bool Valid() const { return job && socket && state != psClosed; }
    void Reset();
    // Takes over an accepted or connected socket; false without one.
    bool Attach(QSocket* s, uint8_t isIncoming);
    // Dials a candidate and sends the handshake.
    bool Connect(const QPeerId* candidate);
    // One tick: read, queue requests, serve, send within the upload budget.
    bool Process();

    // Handshake.
    bool SendHandshake();
    bool CheckHandshake(const uint8_t* data, int32_t length);

    // Reading and dispatch.
    bool ReceiveMessages();

    // Interest and cancels.
    bool UpdateInterest();
    bool SendCancels();
    // Withdraws one request from the remote (its line in the peer log only when `logging`).
    void SendCancel(const QPeerRequest& r, bool logging);

    // Our requests.
    bool QueueRequests();
    // Sends the queued requests from position `from` on (all of them after an unchoke or a
    // stall, only the new ones when the queue ran ahead).
    bool SendRequests(bool force, int32_t from = 0);
    // The queue may take another whole piece while `queuedBytes` are still out.
    bool CanQueueAhead(int64_t queuedBytes) const;
    // Bytes requested and not yet received on this connection.
    int64_t QueuedBytes() const;
    // The connection stalled: every request is handed back to be asked again (the sent ones
    // kept for a late block), and the earlier given-up ones are forgotten.
    bool MoveStaleRequests();
    // The remote choked us, which voids what we asked of it: every request is handed back to be
    // asked of another connection at once (the sent ones kept for a late block).
    void HandBackRequests();
    // Keeps the given-up requests within their bound: the oldest are forgotten.
    void TrimStaleRequests();
    // Sends queued requests while fewer than kMaxInFlight are out.
    bool TopUpRequests();
    // Gives up the requests the remote evidently dropped: cancelled on the wire, kept so that a
    // late block is still taken, and asked again from any connection whose remote has the
    // piece. `all`: every request in flight, else those passed by kPassedBy later blocks.
    void GiveUpDropped(bool all);
    // The end game: every block still missing of each piece in progress that the remote has
    // and that this connection does not ask for yet is asked of it too (within the bound of
    // kMaxQueuedBytes), whoever else asks for it: the last pieces wait for no single remote.
    void JoinEndGame();
    // The piece is done: what this connection still asks of it is cancelled.
    void WithdrawRequests(int32_t piece);
    // Takes the job's requests to be asked again that this remote can answer, next in line.
    void TakeReRequests();
    void RememberRequest(const QPeerRequest& r);
    bool RecentRequest(int32_t index, int32_t begin, int32_t length) const;
    bool AddRequest(int32_t index, int32_t begin, int32_t length);
    // A request of ours for a block of the piece is queued or out (given-up ones do not count).
    bool HasRequestFor(int32_t index) const;
    int32_t PickPiece();
    int32_t ScanForPiece();
    bool OnPiece(int32_t index, int32_t begin, int32_t length, const uint8_t* data);

    // Serving and the message writer.
    // `ignored`, when given, names why a well-formed request is dropped unserved.
    bool OnRequest(int32_t index, int32_t begin, int32_t length, const char** ignored = nullptr);
    bool OnCancel(int32_t index, int32_t begin, int32_t length);
    bool ServeRequests();
    // True when the remote has requests that this connection may serve now (the transfer
    // budget aside): past the handshake, not choked by us, within the share ratio.
    bool CanServe() const;
    bool SendMessage(QPeerMessageId messageId, const void* payload, int32_t length);
    bool SendPiece(int32_t index, int32_t begin, int32_t length, const uint8_t* data);

    // The connection has had its share of failed pieces: says so and is to be dropped.
    bool SentBadData();
    // A per-peer log line: text + address + "." + port + detail (log level 3 and up, unless
    // `level` says otherwise).
    void PeerLine(const char* text, const QString& detail, int32_t level = 3);
    bool RemoteComplete() const;

  private:
    // One message of the remote, as far as it has arrived.
    struct Message {
        uint8_t id;
        int32_t payload;      // bytes after the id
        const uint8_t* data;  // the payload
        bool whole;           // every payload byte has arrived
    };
    // What a handler made of its message: done with it; wait for the rest of it; malformed (it
    // costs only its own bytes); or the connection ends.
    enum class Verdict { Done, Wait, Bad, Drop };
    // What one reading pass shares between its handlers.
    struct ReadPass {
        bool& requestsSent;  // the queued requests went out in this pass
        bool logging;        // the log level admits per-peer lines
    };
    using Handler = Verdict (QPeer::*)(const Message&, ReadPass&);
    static constexpr int32_t kMessageIds = msgCancel + 1;
    static const Handler kHandlers[kMessageIds];

    // Reading pass over what is buffered: the handshake, then the framing, each frame handed to
    // the handler of its id; false ends the connection.
    bool DispatchBuffered(bool& requestsSent);
    Verdict ReadHandshake(ReadPass& pass);
    Verdict ReadChoke(const Message& m, ReadPass& pass);
    Verdict ReadUnchoke(const Message& m, ReadPass& pass);
    Verdict ReadInterested(const Message& m, ReadPass& pass);
    Verdict ReadNotInterested(const Message& m, ReadPass& pass);
    Verdict ReadHave(const Message& m, ReadPass& pass);
    Verdict ReadBitField(const Message& m, ReadPass& pass);
    Verdict ReadRequest(const Message& m, ReadPass& pass);
    Verdict ReadPiece(const Message& m, ReadPass& pass);
    Verdict ReadCancel(const Message& m, ReadPass& pass);
    Verdict ReadOther(const Message& m);
    // The four messages without payload: the remote's choke after the message, and the state
    // the connection takes when neither side chokes.
    Verdict ReadChokeOrInterest(const Message& m, ReadPass& pass, uint8_t chokes,
                                QPeerState unchoked);
    Verdict ReadRequestOrCancel(const Message& m, ReadPass& pass);
    // A per-peer line that names why the connection ends ("EVLDROP") or why a message is left
    // unused ("EVLIGNORE").
    void ReasonLine(const char* key, const char* why, int32_t level = 3);
    // A block that answers no request of ours: left out of the piece and counted; false when
    // the connection has sent more than a piece's worth of them.
    bool TakeUnrequested(int32_t index, int32_t begin, int32_t length);
};
