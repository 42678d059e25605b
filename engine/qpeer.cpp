// The peer connection: set-up, reset, the handshake both ways, one tick, and interest and
// cancels.
#include "engine/qpeer.h"

#include <cstring>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qpeerwire.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "toolkit/qutility.h"

namespace peerwire {

// Ids outside 0 to 8 give an empty text. A name set in ReceivedEventNames or SentEventNames wins
// over the engine text of the key.
QString EventText(bool received, int32_t messageId) {
    static const char* const kReceived[9] = {"EVRCHOKE",         "EVRUNCHOKE", "EVRINTERESTED",
                                             "EVRNOTINTERESTED", "EVRHAVE",    "EVRBITFIELD",
                                             "EVRREQUEST",       "EVRPIECE",   "EVRCANCEL"};
    static const char* const kSent[9] = {"EVLCHOKE",         "EVLUNCHOKE", "EVLINTERESTED",
                                         "EVLNOTINTERESTED", "EVLHAVE",    "EVLBITFIELD",
                                         "EVLREQUEST",       "EVLPIECE",   "EVLCANCEL"};
    if (messageId < 0 || messageId > 8) return QString();
    const char* copied = received ? ReceivedEventNames[messageId] : SentEventNames[messageId];
    if (copied) return QString(copied);
    return EngineText(received ? kReceived[messageId] : kSent[messageId]);
}

// Joins the values with "." inside " (...)": {3, 0, 16384} gives " (3.0.16384)", and an empty list
// gives " ()".
QString Figures(std::initializer_list<int64_t> values) {
    std::string t = " (";
    bool first = true;
    for (int64_t v : values) {
        if (!first) t += '.';
        t += std::to_string(v);
        first = false;
    }
    t += ')';
    return QString(std::string_view(t));
}

// Four bytes, most significant first: the byte order of the peer wire.
void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Reads four bytes most significant first as a signed value: FF FF FF FF gives -1.
int32_t GetI32(const uint8_t* p) {
    return int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                   uint32_t(p[3]));
}

}  // namespace peerwire

using peerwire::EventText;
using peerwire::Figures;

QPeer::QPeer(QWorkThread* owner) : job(owner) {
    Reset();
}

QPeer::~QPeer() {
    // The close is logged only while a socket is held. Reset then hands our requests back, with
    // job still set.
    if (socket && job && Engine().LogLevel.load() >= 3) {
        QString line = QString::Concat(EngineText("EVLCLOSE"), id.addressText);
        line = QString::ConcatCStr(QString::ConcatCStr(line, "."), std::to_string(id.port).c_str());
        job->WriteLog(line, lkInformation, false, 3);
    }
    Reset();
    id.addressText.Clear();
    remotePieces.Free();
    requests.ForEachAndFree(nullptr, nullptr);
    staleRequests.ForEachAndFree(nullptr, nullptr);
    remoteRequests.ForEachAndFree(nullptr, nullptr);
    remoteRequestSet.clear();
}

void QPeer::Reset() {
    // What we asked of this remote goes back to the job at once, to be asked of another: a
    // block asked of a connection that is gone is answered by nobody, and its piece, still in
    // progress, would be picked by nobody either.
    if (job)
        for (int32_t i = 0; i < requests.count; ++i)
            if (auto* r = requests.At<QPeerRequest>(i)) job->AddReRequest(*r, serial, 0);
    // Requests were handed back above with the current serial, before it is zeroed below; then the
    // given-up records and our own are deleted and the lists emptied.
    staleRequests.ForEachAndReset(&DeleteRequestItem, nullptr);
    requests.ForEachAndReset(&DeleteRequestItem, nullptr);
    // A remote dropped for bad data: none of its blocks may complete a piece.
    if (job && job->IsBanned(id.address)) job->EmptyPiecesFrom(id.address);
    remoteRequests.ForEachAndReset(&DeleteRequestItem, nullptr);
    remoteRequestSet.clear();
    if (socket) {
        socket->Close();
        delete socket;
        socket = nullptr;
    }
    remotePieces.Free();
    id.addressText.Clear();
    id.address = 0xFFFFFFFFu;
    id.port = 0;
    id.state = 0;
    id.backOff = 0;
    serial = 0;
    state = psClosed;
    incoming = 0;
    tickSent = tickReceived = 0;
    sentMark = receivedMark = 0;
    nothingToFetch = weChoke = 0;
    exchanged = 0;
    // A new connection starts choked by the remote.
    remoteChokes = 1;
    blockPending = 0;
    stallCount = 0;
    lastHave = -1;
    chokedSince = nothingSince = 0;
    receiving = interestedSent = 0;
    totalReceived = totalSent = 0;
    ascending = 1;
    receiveRate = 0;
    rateSecond = 0;
    rateMark = 0;
    lastHeard = 0;
    badPieces = 0;
    spoiledPiece = 0;
    unrequestedBytes = 0;
    lastAnswer = 0;
    inFlight = 0;
    recentRequests.clear();
    recentNext = 0;
}

bool QPeer::Attach(QSocket* s, uint8_t isIncoming) {
    // Reset first hands back what a previous connection still asked and closes its socket.
    Reset();
    incoming = isIncoming;
    socket = s;
    state = s ? psHandshake : psClosed;
    // The silence limit counts from the start of the connection.
    lastHeard = sys::Now();
    if (s) s->SetNoDelay();
    return Valid();
}

bool QPeer::Connect(const QPeerId* c) {
    // The same rule as QPeerId::Usable: port 1 to 65535, address neither 0 nor 0xFFFFFFFF.
    if (!job || !c || c->port < 1 || c->port > 65535 || c->address == 0 ||
        c->address == 0xFFFFFFFFu)
        return false;
    Reset();
    if (c != &id) {
        std::memcpy(id.peerId, c->peerId, 20);
        id.addressText = c->addressText;
        id.port = c->port;
        id.address = c->address;
        id.state = c->state;
    }
    incoming = 0;
    lastHeard = sys::Now();
    socket = new QSocket;
    // Peers are dialled from the job's own address when one is configured.
    socket->bindAddress = job->peerBindAddress;
    // A failed dial leaves the peer closed, with the socket still held until the next Reset
    // deletes it.
    state = socket->ConnectHost(id.addressText.c_str(), id.port, false, nullptr) ? psHandshake
                                                                                 : psClosed;
    if (!Valid()) return false;
    socket->SetNoDelay();
    return SendHandshake();
}

bool QPeer::SendHandshake() {
    // A handshake is 68 bytes and starts with 19, the length of the protocol name; a job buffer
    // not starting so is not sent.
    if (!Valid() || job->handshake[0] != 19) return false;
    return socket->SendPending(job->handshake, 68) >= 0;
}

bool QPeer::CheckHandshake(const uint8_t* data, int32_t length) {
    // Logged before any check, so rejected handshakes show too: address, port, direction, then up
    // to 68 bytes URL-encoded.
    if (Valid() && Engine().LogLevel.load() >= 3) {
        std::string head = socket->PeerAddressText().Str() + "." +
                           std::to_string(socket->peerPort) + (incoming ? " [IN] " : "[OUT] ");
        int32_t n = data ? (length < 68 ? length : 68) : 0;
        QString shown = UrlEncode(data, n > 0 ? n : 0);
        job->WriteLog(QString::Concat(QString(std::string_view(head)), shown), lkInformation, false,
                      3);
    }
    if (!Valid() || state != psHandshake || !data || length < 68 ||
        !job->MatchHandshake(data, length))
        return false;
    // Bytes 48 to 67 hold the remote's peer id; finding our own there ends the connection.
    if (job->IsOwnPeerId(data + 48)) return false;
    // An outgoing connection already knows the address and port it dialled, so only the peer id is
    // learnt.
    if (!incoming) {
        std::memcpy(id.peerId, data + 48, 20);
        return true;
    }
    if (job->FindPeerById(data + 48, socket->peerAddress, 1)) return false;
    id.addressText = socket->PeerAddressText();
    id.port = socket->peerPort;
    id.address = socket->peerAddress;
    std::memcpy(id.peerId, data + 48, 20);
    QPeerId offer;
    std::memcpy(offer.peerId, id.peerId, 20);
    offer.addressText = id.addressText;
    offer.address = id.address;
    // Port 0 marks a candidate recorded from an incoming connection, whose source port is not one
    // to dial.
    offer.port = 0;
    return job->AddCandidate(offer);
}

bool QPeer::Process() {
    if (!Valid() || SentBadData()) return false;
    // Counters are read only from a socket with a handle; this tick's byte counts are measured
    // from these marks.
    sentMark = socket->HasHandle() ? socket->bytesSent : 0;
    receivedMark = socket->HasHandle() ? socket->bytesReceived : 0;
    const uint64_t sentBefore = sentMark, receivedBefore = receivedMark;
    tickSent = tickReceived = 0;
    receiving = 0;
    const int32_t second = int32_t(sys::Now());
    // At each change of second: the bytes since the last change over the seconds between. 40000
    // bytes from second 100 to 102 give 20000. The first change, or a clock set back, gives 0.
    if (second != rateSecond) {
        const int64_t span = rateSecond > 0 && second > rateSecond ? second - rateSecond : 0;
        receiveRate = span > 0 ? int64_t(receivedMark - rateMark) / span : 0;
        rateSecond = second;
        rateMark = receivedMark;
    }
    if (!ReceiveMessages()) return false;
    if (sys::Now() - lastHeard >= kSilenceLimit) {
        ReasonLine("EVLDROP", "nothing heard for 180 seconds");
        return false;
    }
    if (!QueueRequests()) return false;
    if (!ServeRequests()) return false;
    if (!Valid()) return false;
    // A budget of 0 sends nothing this tick. A negative budget, or one covering the whole queue,
    // is passed as limit 0. Else at most the budget goes out: 5000 with 16397 queued sends 5000.
    int64_t budget = job->UploadBudget();
    if (budget != 0 && socket->sendLength > 0) {
        int32_t limit = budget < 0 || budget > socket->sendLength ? 0 : int32_t(budget);
        if (socket->SendPending(nullptr, limit) < 0) return false;
    }
    // Serve again while the remote takes everything at once and the budget of this second
    // lasts: one piece a tick would hold a remote that waits for its blocks before it asks
    // again to the pace of the tick.
    for (int pass = 0; pass < 16 && Valid() && socket->sendLength == 0 && remoteRequests.count > 0;
         ++pass) {
        // The budget less what this tick already sent; -1 when the budget is unlimited.
        const int64_t left = budget < 0 ? -1 : budget - int64_t(socket->bytesSent - sentBefore);
        if (budget >= 0 && left < 1) break;
        if (!ServeRequests()) return false;
        if (!Valid()) return false;
        if (socket->sendLength == 0) break;  // nothing was served
        int32_t limit = left < 0 || left > socket->sendLength ? 0 : int32_t(left);
        if (socket->SendPending(nullptr, limit) < 0) return false;
    }
    if (!Valid() || !socket->HasHandle()) return false;
    uint64_t sent = socket->bytesSent - sentBefore;
    uint64_t received = socket->bytesReceived - receivedBefore;
    // Clamped where 64-bit counts are stored in 32 bits.
    tickSent = sent > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(sent);
    tickReceived = received > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(received);
    totalSent += tickSent;
    totalReceived += tickReceived;
    // More than 1023 bytes read in this tick count as receiving.
    receiving = uint32_t(tickReceived) > 1023 ? 1 : 0;
    return true;
}

bool QPeer::SentBadData() {
    // The line of a spoilt piece was written when it was found.
    if (spoiledPiece) return true;
    if (badPieces < kMaxBadPieces) return false;
    ReasonLine("EVLDROP", "3 pieces failed their check");
    return true;
}

bool QPeer::RemoteComplete() const {
    int32_t n = job ? job->status.PieceCount : 0;
    // The bit field needs at least PieceCount bits, the first PieceCount of them set: 10 pieces
    // need 2 bytes. With no job or no pieces the answer is false.
    return n > 0 && remotePieces.size * 8 >= n && remotePieces.FirstBitsSet(n);
}

void QPeer::PeerLine(const char* text, const QString& detail, int32_t level) {
    // The key text runs straight into the address. The port is 0 while the socket lacks a handle
    // or a peer; without a socket only ".0" follows.
    if (!job || Engine().LogLevel.load() < level) return;
    std::string t = text ? text : "";
    if (socket) {
        t += socket->PeerAddressText().Str();
        t += ".";
        t += std::to_string(socket->HasHandle() && socket->HasPeer() ? socket->peerPort : 0);
    } else {
        t += ".0";
    }
    t += detail.Str();
    job->WriteLog(QString(std::string_view(t)), lkInformation, false, level);
}

// --- interest and cancels --------------------------------------------------------------------

bool QPeer::UpdateInterest() {
    if (!Valid()) return false;
    // A remote that has every piece, or a job that has none yet, gets interested. It is not
    // repeated once sent while the remote no longer chokes us past the handshake.
    if (RemoteComplete() || job->status.DonePieces < 1) {
        if (state != psHandshake && !remoteChokes && interestedSent) return true;
        PeerLine(EventText(false, msgInterested).c_str(), QString());
        interestedSent = 1;
        return SendMessage(msgInterested, nullptr, 0);
    }
    const QBitField& own = job->have;
    int32_t n = job->status.PieceCount;
    // Otherwise one have goes out, for the lowest piece we hold that the remote lacks, and the
    // call ends there.
    for (int32_t i = 0; i < n; ++i) {
        if (own.Get(i) && !remotePieces.Get(i)) {
            PeerLine(EventText(false, msgHave).c_str(), Figures({i}));
            uint8_t payload[4];
            peerwire::PutU32(payload, uint32_t(i));
            return SendMessage(msgHave, payload, 4);
        }
    }
    return true;
}

void QPeer::SendCancel(const QPeerRequest& r, bool logging) {
    if (logging)
        PeerLine(EventText(false, msgCancel).c_str(), Figures({r.index, r.begin, r.length}));
    uint8_t payload[12];
    peerwire::PutU32(payload, uint32_t(r.index));
    peerwire::PutU32(payload + 4, uint32_t(r.begin));
    peerwire::PutU32(payload + 8, uint32_t(r.length));
    if (Valid()) SendMessage(msgCancel, payload, 12);
}

bool QPeer::SendCancels() {
    if (!Valid()) return false;
    if (requests.count == 0) return true;
    int32_t last = -1;
    // Each cancelled request is remembered as recent, so a block that still arrives counts as a
    // late answer.
    for (int32_t i = 0; i < requests.count; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        if (!r) continue;
        // Records with no piece or no length are deleted without a cancel.
        if (r->index >= 0 && r->length > 0) {
            SendCancel(*r, true);
            RememberRequest(*r);
            // The job is told once per run of one piece: requests of pieces 4, 4, 7 make two
            // calls.
            if (r->index != last) {
                last = r->index;
                job->SetPieceFetching(r->index, false);
            }
        }
        delete r;
    }
    requests.ForEachAndReset(nullptr, nullptr);
    inFlight = 0;
    return true;
}
