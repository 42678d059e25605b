// The job's side of the peer exchange: the transfer budget, the pump over every connection, the
// have announcements, dialling candidates, and the connection and choke rounds.
#include <algorithm>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qpeerwire.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "toolkit/qutility.h"

namespace {

// The budget of one direction from the job's and the application's caps (KB/s) and the bytes
// already moved this second; -1 unlimited. Computed in 64 bits: caps times 1024 pass 32 bits.
int64_t Budget(int32_t jobCap, int32_t appCap, int32_t moved) {
    // Caps are in KB/s, so 100 becomes 102400 bytes; a cap below 1 counts as absent, and both
    // absent means no limit at all (-1).
    int64_t a = int64_t(jobCap) * 1024, b = int64_t(appCap) * 1024;
    if (a < 1 && b < 1) return -1;
    // An absent cap is raised to a fixed large value, so only the other cap binds. For example,
    // Budget(100, 0, 30000) leaves 102400 - 30000 = 72400 bytes for the rest of the second.
    if (a < 1) a = 1048576000;
    if (b < 1) b = 1048576000;
    // A second that has already moved more than the cap yields 0, not a negative budget. Callers
    // treat 0 as "stop reading or writing this second".
    int64_t left = std::min(a, b) - moved;
    return left < 1 ? 0 : left;
}

// Saturating add: a sum past INT32_MAX stays at INT32_MAX instead of wrapping to a negative count.
int32_t AddClamped(int32_t a, int64_t b) {
    int64_t s = int64_t(a) + b;
    return s > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(s);
}

}  // namespace

int64_t QWorkThread::DownloadBudget() const {
    return Budget(limits.DownloadSpeed, Engine().GlobalDownloadLimit.load(), receivedThisSecond);
}

int64_t QWorkThread::UploadBudget() const {
    return Budget(limits.UploadSpeed, Engine().GlobalUploadLimit.load(), sentThisSecond);
}

void QWorkThread::PumpPeers(int32_t now) {
    if (now != rateSecond) {
        // The second that ended gives the job's rates, spread over the seconds until this pump.
        const int32_t span = rateSecond > 0 && now > rateSecond ? now - rateSecond : 0;
        status.UploadRate = span > 0 ? sentThisSecond / span : 0;
        status.DownloadRate = span > 0 ? receivedThisSecond / span : 0;
        sentThisSecond = receivedThisSecond = 0;
    }
    const bool complete = IsComplete();
    // The end phase starts once every missing piece is already being fetched. For example, 100
    // pieces, 95 done and 5 in progress gives 5 <= 5, so endPhase is 1.
    if (!complete) endPhase = (status.PieceCount - status.DonePieces <= inProgress.count) ? 1 : 0;
    // The download budget of this second is used up: nothing is read until the next second.
    // Otherwise the wait at the end of the pump wakes on socket readiness instead of a fixed
    // sleep.
    if (DownloadBudget() == 0) sys::Sleep(100);
    status.TickReceived = status.TickSent = 0;
    status.AverageDownload = status.AverageUpload = 0;
    rateSecond = now;

    QMultiSelector selector;
    selector.Clear();
    selector.AddRead(listenSocket);
    bool emptied = false;
    peers.ResetCursor();
    while (peers.items && peers.cursor < peers.count) {
        auto* p = static_cast<QPeer*>(peers.Next());
        if (!p) continue;
        // Next() has already advanced the cursor, so the peer just returned sits one slot back.
        int32_t slot = peers.cursor - 1;
        // A connection that fails its processing is recorded as closed, held back as a candidate
        // and freed. Its slot is only nulled here, so the cursor and the slots still to visit keep
        // their positions; the list is compacted once after the loop.
        if (!p->Process()) {
            MarkCandidateClosed(p->id, p);
            HoldCandidate(*p);
            peers.items[slot] = nullptr;
            delete p;
            emptied = true;
            continue;
        }
        // Each peer's tick bytes feed both the tick totals for the page and the per-second
        // counters that the budgets subtract.
        status.TickSent = AddClamped(status.TickSent, p->tickSent);
        sentThisSecond = AddClamped(sentThisSecond, p->tickSent);
        status.TickReceived = AddClamped(status.TickReceived, p->tickReceived);
        receivedThisSecond = AddClamped(receivedThisSecond, p->tickReceived);
        // Bytes to send, or requests to serve: the wait ends as soon as the socket takes more.
        if ((p->socket->sendLength > 0 || p->CanServe()) && UploadBudget() != 0)
            selector.AddReadWrite(*p->socket);
        else
            selector.AddRead(*p->socket);
    }
    if (emptied) peers.RemoveAll(nullptr);
    // Lifetime totals grow by this tick. The averages divide them by the whole seconds since the
    // transfer started, at least 1.
    status.UploadedBytes += uint64_t(status.TickSent);
    status.DownloadedBytes += uint64_t(status.TickReceived);
    status.ReportedUploaded = status.UploadedBytes;
    int64_t elapsed = transferStart != 0 ? int64_t(now) - transferStart : 0;
    if (elapsed < 1) elapsed = 1;
    auto clamp = [](uint64_t v) { return v > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(v); };
    status.AverageUpload = clamp(status.UploadedBytes / uint64_t(elapsed));
    status.AverageDownload = clamp(status.DownloadedBytes / uint64_t(elapsed));
    // The estimate is the remaining unverified bytes over the average download, left at 0 below
    // 1024 B/s and capped at INT32_MAX. For example, 10,000,000 total, 4,000,000 done and 2048 B/s
    // give 2929 seconds.
    status.Estimate =
        status.AverageDownload < 1024
            ? 0
            : int32_t(std::min<uint64_t>(
                  (status.TotalBytes - std::min(status.TotalBytes, status.DoneBytes)) /
                      uint64_t(status.AverageDownload),
                  0x7FFFFFFFu));
    // The job completed in this pump: no wait, the service point that publishes it comes next.
    if (!complete && IsComplete()) return;
    // With nothing registered to wait on, a plain sleep keeps the loop from spinning: 100 ms once
    // complete, 15 ms while still fetching.
    if (selector.count == 0) {
        sys::Sleep(complete ? 100 : 15);
        return;
    }
    // Wake on readiness; the longest wait keeps the rounds and the service point on time.
    selector.SelectMs(complete || endPhase ? 100 : 50);
    selector.Clear();
}

int32_t QWorkThread::FlushPendingHaves() {
    int32_t sent = 0;
    // Piece indexes are stored as integers in the pointer slots; the count returned is the number
    // of haves broadcast.
    for (int32_t i = 0; i < pendingHaves.count; ++i, ++sent)
        BroadcastHave(int32_t(reinterpret_cast<intptr_t>(pendingHaves.items[i])));
    pendingHaves.ForEachAndReset(nullptr, nullptr);
    return sent;
}

void QWorkThread::BroadcastHave(int32_t index) {
    uint8_t payload[4];
    peerwire::PutU32(payload, uint32_t(index));
    for (int32_t i = 0; i < peers.count; ++i) {
        auto* p = peers.At<QPeer>(i);
        // A have goes only to connections past the handshake and not closed. The payload is the
        // piece index as a 4-byte big-endian field.
        if (!p || !p->job || !p->socket || p->state == psClosed || p->state == psHandshake)
            continue;
        p->PeerLine(peerwire::EventText(false, msgHave).c_str(), peerwire::Figures({index}));
        p->SendMessage(msgHave, payload, 4);
    }
}

bool QWorkThread::ConnectCandidate(const QPeerId* candidate) {
    if (!candidate) return false;
    auto* peer = new QPeer(this);
    if (!peer->Connect(candidate)) {
        delete peer;
        return false;
    }
    // Serials are handed out only after a successful connect, starting at 1. The window names
    // connections by them, for closing and for bit-field lookups.
    peer->serial = ++peerSerial;
    peers.Add(peer);
    if (Engine().LogLevel.load() >= 3) {
        QString line = QString::Concat(EngineText("EVLCONNECT"), candidate->addressText);
        line = QString::ConcatCStr(QString::ConcatCStr(line, "."),
                                   std::to_string(candidate->port).c_str());
        WriteLog(line, lkInformation, false, 3);
    }
    return true;
}

// Counts up to three sources that are not choked, are receiving, have sent us more than we sent
// them, and have sent more than one piece length. The scan stops at the third.
bool QWorkThread::HasEnoughSources() {
    int32_t n = 0;
    for (int32_t i = 0; i < peers.count && n < 3; ++i) {
        auto* p = peers.At<QPeer>(i);
        if (!p || !p->socket || p->state == psChoked || !p->receiving) continue;
        uint64_t sent = p->socket->HasHandle() ? p->socket->bytesSent : 0;
        uint64_t received = p->socket->HasHandle() ? p->socket->bytesReceived : 0;
        if (sent < received && received > uint64_t(std::max(status.PieceLength, 0))) ++n;
    }
    return n >= 3;
}

int32_t QWorkThread::ConnectCandidates() {
    int32_t n = CountOutgoingPeers();
    const int32_t now = int32_t(sys::Now());
    // While outgoing connections exist, a new dialling round waits at least 12 seconds. The
    // lastConnectTime <= now test lets a clock that went back start a round at once.
    if (n > 0 && lastConnectTime <= now && now - lastConnectTime < 12) return n;
    lastConnectTime = now;
    // With MaxDownload 10, the target is 30 connections while sources are scarce, and 10 once
    // complete or once three good sources exist.
    const int32_t target =
        (IsComplete() || HasEnoughSources()) ? limits.MaxDownload : 3 * limits.MaxDownload;
    if (n < target && n < candidates.count) {
        // Candidates are tried from the end of the list. Each one in back-off loses one step of it
        // per round in which it is looked at, even if it is not dialled.
        for (int32_t i = candidates.count - 1; i >= 0 && n < target; --i) {
            auto* c = candidates.At<QPeerId>(i);
            if (!c || !c->Usable()) continue;
            if (c->backOff > 0) --c->backOff;
            if (c->backOff < 1 && !c->Held(now) && !IsBanned(c->address) &&
                !FindPeerByAddress(c->address, c->port, 0)) {
                if (ConnectCandidate(c))
                    ++n;
                else
                    c->Hold(false, now);  // refused at once: as much a storm as a hang-up
            }
        }
        return n;
    }
    // Pruning happens only in a round that is already at or above the target.
    if (n > 0 && n >= target) {
        // Integer percent: 97 of 100 pieces gives 97 and counts as mostly done; 969 of 1000 gives
        // 96 and does not.
        const bool mostlyDone =
            status.PieceCount > 0 && int64_t(status.DonePieces) * 100 / status.PieceCount > 96;
        const bool complete = IsComplete();
        bool dropped = false;
        for (int32_t i = 0; i < peers.count; ++i) {
            auto* p = peers.At<QPeer>(i);
            if (!p || !p->Valid() || p->state == psHandshake) continue;
            const bool remoteComplete = p->RemoteComplete();
            const int32_t d = remoteComplete ? 3 : 1;
            // Dropped are: a peer choked for more than 178 s (179 s, or 537 s for a complete
            // remote, after the division); a peer with nothing to fetch for more than 150 s unless
            // mostly done; and, once complete, any complete remote.
            bool drop = (p->state == psChoked && (int64_t(now) - p->chokedSince) / d > 178) ||
                        (!mostlyDone && p->nothingToFetch && now - p->nothingSince > 150) ||
                        (complete && remoteComplete);
            if (!drop) continue;
            MarkCandidateClosed(p->id, p);
            HoldCandidate(*p);
            peers.items[i] = nullptr;
            delete p;
            --n;
            dropped = true;
        }
        if (dropped) peers.RemoveAll(nullptr);
    }
    return n;
}

int32_t QWorkThread::ChokeRound() {
    const int32_t now = int32_t(sys::Now());
    // A choke round runs at most once every 12 seconds; now is returned whether it ran or not.
    if (lastChokeTime <= now && now - lastChokeTime <= 12) return now;
    lastChokeTime = now;
    ++chokeCount;
    // Every eighth round is a check round, the only one that applies the ratio and progress tests.
    const bool check = chokeCount % 8 == 0;
    const bool complete = IsComplete();
    const bool mostlyDone =
        status.PieceCount > 0 && int64_t(status.DonePieces) * 100 / status.PieceCount > 96;
    const int32_t pieceLength = status.PieceLength;
    for (int32_t i = 0; i < peers.count; ++i) {
        auto* p = peers.At<QPeer>(i);
        if (!p || !p->Valid()) continue;
        if (complete && p->RemoteComplete()) {
            HoldCandidate(*p);  // before the reset forgets whom it was connected to
            p->Reset();
            continue;
        }
        // A peer choked by us on an earlier round is unchoked and skips this round's tests. Its
        // state returns to open only if the remote is not choking us.
        if (p->state == psChoked && p->weChoke) {
            p->weChoke = 0;
            p->PeerLine(peerwire::EventText(false, msgUnchoke).c_str(), QString());
            p->state = p->remoteChokes ? psChoked : psOpen;
            p->SendMessage(msgUnchoke, nullptr, 0);
            continue;
        }
        // Without a piece length, the sent and received counts cannot be turned into pieces, so
        // the remaining tests are skipped.
        if (pieceLength <= 0) continue;
        const uint64_t sent = p->socket->HasHandle() ? p->socket->bytesSent : 0;
        const uint64_t received = p->socket->HasHandle() ? p->socket->bytesReceived : 0;
        const uint64_t sentPieces = sent / uint64_t(pieceLength);
        const uint64_t receivedPieces = received / uint64_t(pieceLength);
        const uint64_t ratioCap = uint64_t(std::max(limits.UploadRatio, 0));
        bool penalise;
        // Penalised are: a handshake not finished 12 s after connecting; and, while fetching and
        // not mostly done, a peer whose sent pieces exceed the ratio cap. For example, with cap 2,
        // 9 sent over 3 received gives 3 > 2, while 7 over 3 gives 2 and passes. Once complete, on
        // a check round, a peer is penalised unless both its sent and received bytes grew since
        // the last marks.
        if (p->state == psHandshake && p->socket->connectTime > 0 &&
            p->socket->connectTime + 12 < now)
            penalise = true;
        else if (!complete && check && !mostlyDone &&
                 ((receivedPieces == 0 && sentPieces > ratioCap) ||
                  (receivedPieces > 0 && sentPieces / receivedPieces > ratioCap)))
            penalise = true;
        else if (!complete || !check || sent == 0)
            penalise = false;
        else if (p->sentMark >= sent)
            penalise = true;
        else
            penalise = !(p->receivedMark < received);
        // A peer that passes is given new requests. A penalised one is marked closed, then reset
        // if still in handshake, or choked if not already choked.
        if (!penalise) {
            p->SendRequests(false);
        } else {
            MarkCandidateClosed(p->id, p);
            if (p->state == psHandshake) {
                HoldCandidate(*p);
                p->Reset();
            } else if (p->state != psChoked) {
                p->weChoke = 1;
                p->PeerLine(peerwire::EventText(false, msgChoke).c_str(), QString());
                p->state = psChoked;
                p->SendMessage(msgChoke, nullptr, 0);
            }
        }
        // The marks are taken only on complete check rounds, so the next such round compares
        // against these totals.
        if (complete && check) {
            p->sentMark = sent;
            p->receivedMark = received;
        }
    }
    SortPeersByRate();
    return now;
}

int32_t ComparePeerRate(const void* a, const void* b) {
    auto* x = static_cast<const QPeer*>(a);
    auto* y = static_cast<const QPeer*>(b);
    // Empty slots go last; two of them are equal, so that no slot sorts before itself.
    if (!x || !y) return x ? -1 : (y ? 1 : 0);
    // Compared, not subtracted: a difference of two 32-bit counters may wrap.
    if (x->totalReceived != y->totalReceived) return x->totalReceived > y->totalReceived ? -1 : 1;
    // On equal received bytes, the peer that took less from us sorts first.
    if (x->totalSent != y->totalSent) return x->totalSent < y->totalSent ? -1 : 1;
    return 0;
}

void QWorkThread::SortPeersByRate() {
    // The sort ranks peers by what arrived in the round, then the counters are zeroed, so the next
    // round ranks on that round's traffic alone.
    if (peers.count >= 1)
        std::sort(peers.items, peers.items + peers.count,
                  [](void* x, void* y) { return ComparePeerRate(x, y) < 0; });
    for (int32_t i = 0; i < peers.count; ++i)
        if (auto* p = peers.At<QPeer>(i)) p->totalReceived = p->totalSent = 0;
}
