// Our requests on one connection: the piece choice with its end game, the blocks of a piece,
// sending and re-sending them, giving up on a stalled connection, and received blocks.
#include <algorithm>
#include <cstring>

#include "engine/qengineoptions.h"
#include "engine/qpeer.h"
#include "engine/qpeerwire.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"

using peerwire::EventText;
using peerwire::Figures;

namespace {

// The bytes of [begin, end) that the piece's filled ranges do not cover yet.
int32_t Uncovered(const QSinglePiece& p, int32_t begin, int32_t end) {
    if (!p.receiveBuffer) return end - begin;
    int32_t covered = 0;
    for (const auto& mark : p.blockMarks)
        covered += std::max(0, std::min(mark.second, end) - std::max(mark.first, begin));
    return end - begin - covered;
}

}  // namespace

bool QPeer::QueueRequests() {
    if (!Valid()) return false;
    if (state == psHandshake) return true;
    if (job->IsComplete()) {
        if (requests.count > 0) SendCancels();
        return true;
    }
    if (remotePieces.size < 1 || job->DownloadBudget() == 0) return true;
    // A remote that delivers nothing while requests are out dropped them, or is too slow for
    // them: another remote that has the piece is asked.
    if (inFlight > 0 && !remoteChokes && sys::Now() - lastAnswer >= kDroppedAfter)
        GiveUpDropped(true);
    TakeReRequests();
    JoinEndGame();
    const int32_t queued = requests.count;
    int64_t bytes = queued > 0 ? QueuedBytes() : 0;
    if (queued > 0 && !CanQueueAhead(bytes)) return TopUpRequests();
    for (int32_t round = 0; round < kMaxQueuedBytes / kRequestBlock; ++round) {
        if (round > 0 && !CanQueueAhead(bytes)) break;
        // A pick ahead that finds nothing does not start the wait for something to fetch: that
        // begins when the queue has run dry.
        const uint8_t nothingBefore = nothingToFetch;
        const int32_t nothingSinceBefore = nothingSince;
        int32_t piece = -1;
        int32_t size = 0;
        for (int tries = 0; tries < 4; ++tries) {
            int32_t i = PickPiece();
            if (i < 0) break;
            QSinglePiece* p = job->storage.IsValid() && i < job->storage.pieceCount
                                  ? job->storage.pieces[i]
                                  : nullptr;
            if (p && p->size > 0) {
                piece = i;
                size = p->size;
                break;
            }
        }
        if (piece < 0) {
            if (requests.count > 0) {
                nothingToFetch = nothingBefore;
                nothingSince = nothingSinceBefore;
            }
            break;
        }
        bytes += size;
        // Blocks of at most 16 KiB: current clients drop larger requests. A piece picked while
        // in progress (the end game, or one given up and picked again) asks only for the blocks
        // it still misses.
        const QSinglePiece& picked = *job->storage.pieces[piece];
        for (int32_t k = 0; k < size; k += kRequestBlock) {
            int32_t length = size - k < kRequestBlock ? size - k : kRequestBlock;
            int32_t begin = ascending ? k : size - k - length;
            if (Uncovered(picked, begin, begin + length) == 0) continue;
            if (!AddRequest(piece, begin, length)) {
                job->SetPieceFetching(piece, false);
                break;
            }
        }
        if (!HasRequestFor(piece)) job->ReleaseIfUnasked(piece);
    }
    if (queued > 0) return requests.count > queued ? SendRequests(true, queued) : TopUpRequests();
    stallCount = 0;
    blockPending = 0;
    return SendRequests(true);
}

void QPeer::JoinEndGame() {
    if (!job->endPhase || remoteChokes || state == psHandshake) return;
    QPieces& st = job->storage;
    if (!st.IsValid()) return;
    int64_t bytes = QueuedBytes();
    const StlList& fetching = job->inProgress;
    for (int32_t n = 0; n < fetching.count && bytes < kMaxQueuedBytes; ++n) {
        const int32_t i = int32_t(reinterpret_cast<intptr_t>(fetching.items[n]));
        QSinglePiece* p = i >= 0 && i < st.pieceCount ? st.pieces[i] : nullptr;
        // A piece that failed with bytes of several remotes stays with one remote at a time.
        if (!p || p->size <= 0 || p->skipped || !remotePieces.Get(i) || job->have.Get(i) ||
            st.HasPiece(i) || job->RemembersFailure(i) || HasRequestFor(i))
            continue;
        for (int32_t begin = 0; begin < p->size; begin += kRequestBlock) {
            const int32_t length = std::min(kRequestBlock, p->size - begin);
            if (Uncovered(*p, begin, begin + length) == 0) continue;
            AddRequest(i, begin, length);
            bytes += length;
        }
    }
}

void QPeer::WithdrawRequests(int32_t piece) {
    if (!HasRequestFor(piece)) return;
    const bool logging = Engine().LogLevel.load() >= 3;
    int32_t kept = 0, sent = 0;
    holdFlush = 1;
    for (int32_t i = 0; i < requests.count; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        if (!r || r->index != piece) {
            if (i < inFlight) ++sent;
            requests.items[kept++] = r;
            continue;
        }
        if (i < inFlight && Valid()) SendCancel(*r, logging);
        RememberRequest(*r);  // a block already on its way is a late answer
        delete r;
    }
    holdFlush = 0;
    requests.count = kept;
    inFlight = sent;
    if (Valid()) socket->SendPending(nullptr, 0);
}

bool QPeer::CanQueueAhead(int64_t queuedBytes) const {
    // Not in the end game (nor where this pick would begin it), where a piece in progress may
    // be picked again, nor before the first piece is verified, when the picker hands out the
    // last piece in progress from its far end: either could give the connection a piece it is
    // already fetching.
    const QWorkStatus& st = job->status;
    if (job->endPhase || st.PieceCount - st.DonePieces <= job->inProgress.count ||
        st.DonePieces < 1 || remoteChokes)
        return false;
    const int64_t piece = job->storage.pieceLength;
    int64_t depth = receiveRate * kQueueSeconds;
    if (depth > kMaxQueuedBytes) depth = kMaxQueuedBytes;
    if (depth < 2 * piece) depth = 2 * piece;  // one piece ahead at the least
    return queuedBytes + piece <= depth;
}

int64_t QPeer::QueuedBytes() const {
    int64_t bytes = 0;
    for (int32_t i = 0; i < requests.count; ++i)
        if (auto* r = static_cast<const QPeerRequest*>(requests.items[i])) bytes += r->length;
    return bytes;
}

bool QPeer::SendRequests(bool force, int32_t from) {
    if (requests.count == 0 || !Valid()) return true;
    if (socket->sendLength > kMaxUnsent) {
        socket->Close();
        return false;
    }
    if (state == psHandshake || remoteChokes || !interestedSent) {
        PeerLine(EventText(false, msgInterested).c_str(), QString());
        interestedSent = 1;
        if (!SendMessage(msgInterested, nullptr, 0)) return false;
    }
    if (remoteChokes) return UpdateInterest();
    if (!blockPending && stallCount > 10) return MoveStaleRequests();
    if (!force) {
        if (blockPending) return true;
        ++stallCount;
        if (!(stallCount >= 1 && stallCount % 8 == 0)) return true;
        from = 0;
    }
    const bool logging = Engine().LogLevel.load() >= 3;
    const QString text = logging ? EventText(false, msgRequest) : QString();
    int32_t kept = 0, sent = 0, keptBefore = 0;
    for (int32_t i = 0; i < requests.count; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        if (!r || r->index < 0 || r->length < 1) {
            delete r;
            continue;
        }
        if (i < inFlight) ++sent;
        if (i < from) ++keptBefore;
        requests.items[kept++] = r;
    }
    requests.count = kept;
    // Those from `from` on go out (again), those before it stay in flight as they are; never
    // more than kMaxInFlight at once, the rest follow as blocks arrive.
    const int32_t first = std::min(keptBefore, sent);
    const int32_t last = std::min(requests.count, kMaxInFlight);
    if (first >= last) {
        inFlight = std::min(sent, last);
        return true;
    }
    if (first == 0 || sent == 0) lastAnswer = sys::Now();
    // The requests leave in one write: sent one by one, all but the first would wait for an
    // acknowledgement from the remote.
    holdFlush = 1;
    int32_t i = first;
    for (; i < last; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        r->passedBy = 0;
        if (logging) PeerLine(text.c_str(), Figures({r->index, r->begin, r->length}));
        uint8_t payload[12];
        peerwire::PutU32(payload, uint32_t(r->index));
        peerwire::PutU32(payload + 4, uint32_t(r->begin));
        peerwire::PutU32(payload + 8, uint32_t(r->length));
        if (!SendMessage(msgRequest, payload, 12)) break;
    }
    inFlight = i;
    holdFlush = 0;
    if (Valid()) socket->SendPending(nullptr, 0);
    return true;
}

bool QPeer::TopUpRequests() {
    if (!Valid() || remoteChokes || state == psHandshake) return Valid();
    if (job->IsComplete() || inFlight >= kMaxInFlight || inFlight >= requests.count) return true;
    return SendRequests(true, inFlight);
}

void QPeer::GiveUpDropped(bool all) {
    if (!Valid() || inFlight < 1) return;
    const bool logging = Engine().LogLevel.load() >= 3;
    int32_t kept = 0, moved = 0;
    const int32_t sent = inFlight;
    holdFlush = 1;
    for (int32_t i = 0; i < requests.count; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        if (r && i < sent && (all || r->passedBy >= kPassedBy)) {
            // Cancelled, in case it was only late: the remote's queue is ours to keep small.
            SendCancel(*r, logging);
            job->AddReRequest(*r, serial);
            staleRequests.Add(r);
            ++moved;
            continue;
        }
        requests.items[kept++] = r;
    }
    holdFlush = 0;
    requests.count = kept;
    inFlight -= moved;
    TrimStaleRequests();
    if (Valid()) socket->SendPending(nullptr, 0);
}

void QPeer::HandBackRequests() {
    for (int32_t i = 0; i < requests.count; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        if (!r) continue;
        // Its own connection may ask it again once the remote unchokes us.
        job->AddReRequest(*r, serial, 0);
        if (i < inFlight)
            staleRequests.Add(r);
        else
            delete r;
    }
    requests.ForEachAndReset(nullptr, nullptr);
    inFlight = 0;
    TrimStaleRequests();
}

void QPeer::TrimStaleRequests() {
    // Given-up requests are kept for a late block, within a bound: a remote that drops all it
    // gets would grow the list for good.
    const int32_t excess = staleRequests.count - 4 * kMaxInFlight;
    if (excess <= 0) return;
    for (int32_t i = 0; i < excess; ++i) {
        auto* r = staleRequests.At<QPeerRequest>(i);
        if (r) RememberRequest(*r);
        delete r;
    }
    std::memmove(staleRequests.items, staleRequests.items + excess,
                 size_t(staleRequests.count - excess) * sizeof(void*));
    staleRequests.count -= excess;
}

void QPeer::TakeReRequests() {
    std::vector<QReRequest>& waiting = job->reRequests;
    // A remote that chokes us answers nothing: the requests wait for another, or for its unchoke.
    if (waiting.empty() || remoteChokes) return;
    const int64_t now = sys::Now();
    int32_t at = inFlight;
    size_t kept = 0;
    for (size_t i = 0; i < waiting.size(); ++i) {
        const QReRequest& e = waiting[i];
        const QPeerRequest& r = e.request;
        if (job->have.Get(r.index) || job->storage.HasPiece(r.index)) continue;  // not wanted
        const bool mine = remotePieces.Get(r.index) && (e.origin != serial || now >= e.originAfter);
        if (!mine || FindRequest(r.index, r.begin, r.length, &requests)) {
            waiting[kept++] = e;
            continue;
        }
        // Next in line: it goes out as soon as there is room in flight.
        requests.Add(new QPeerRequest{r.index, r.begin, r.length});
        std::rotate(requests.items + at, requests.items + requests.count - 1,
                    requests.items + requests.count);
        ++at;
    }
    waiting.resize(kept);
}

void QPeer::RememberRequest(const QPeerRequest& r) {
    if (recentRequests.size() < size_t(kRecentRequests)) {
        recentRequests.push_back(r);
        return;
    }
    recentRequests[size_t(recentNext)] = r;
    recentNext = (recentNext + 1) % kRecentRequests;
}

bool QPeer::RecentRequest(int32_t index, int32_t begin, int32_t length) const {
    const QPeerRequest key{index, begin, length};
    return std::find(recentRequests.begin(), recentRequests.end(), key) != recentRequests.end();
}

bool QPeer::MoveStaleRequests() {
    for (int32_t i = 0; i < staleRequests.count; ++i) {
        auto* r = staleRequests.At<QPeerRequest>(i);
        if (r) RememberRequest(*r);
        delete r;
    }
    staleRequests.ForEachAndReset(nullptr, nullptr);
    for (int32_t i = 0; i < requests.count; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        if (!r) continue;
        job->AddReRequest(*r, serial);
        staleRequests.Add(r);
    }
    requests.ForEachAndReset(nullptr, nullptr);
    inFlight = 0;
    return true;
}

bool QPeer::AddRequest(int32_t index, int32_t begin, int32_t length) {
    if (index < 0 || begin < 0 || length < 1) return false;
    for (int32_t i = 0; i < requests.count; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        if (r && r->index == index && r->begin == begin && r->length == length) return true;
    }
    requests.Add(new QPeerRequest{index, begin, length});
    return true;
}

bool QPeer::HasRequestFor(int32_t index) const {
    if (index < 0) return false;
    // A given-up request was asked again elsewhere (or waits to be): it keeps no piece here.
    for (int32_t i = 0; i < requests.count; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        if (r && r->index == index) return true;
    }
    return false;
}

int32_t QPeer::PickPiece() {
    ascending = 1;
    if (job->status.DonePieces >= 1) return ScanForPiece();
    StlList& fetching = job->inProgress;
    if (fetching.count > 3 || fetching.count % 2 == 0) return ScanForPiece();
    int32_t i = int32_t(reinterpret_cast<intptr_t>(fetching.items[fetching.count - 1]));
    QPieces& st = job->storage;
    QSinglePiece* p = i >= 0 && st.IsValid() && i < st.pieceCount ? st.pieces[i] : nullptr;
    // A piece that failed with blocks of several remotes comes from one remote at a time, so
    // that its next check tells who sent it.
    if (p && remotePieces.Get(i) && p->size > 0 && !p->skipped && !job->have.Get(i) &&
        !job->RemembersFailure(i) && job->SetPieceFetching(i, true)) {
        ascending = 0;
        nothingToFetch = 0;
        return i;
    }
    return ScanForPiece();
}

int32_t QPeer::ScanForPiece() {
    if (!Valid()) return -1;
    QPieces& st = job->storage;
    const int32_t count = st.IsValid() ? st.pieceCount : 0;
    const int32_t end = count + 1;
    const int32_t start = job->ScanStartPiece();
    auto candidate = [&](int32_t i) {
        if (i < 0 || i >= count) return false;
        QSinglePiece* p = st.pieces[i];
        if (!p || p->size <= 0 || p->skipped || !remotePieces.Get(i) || job->have.Get(i))
            return false;
        // A piece that failed with bytes of several remotes goes to one remote at a time: to
        // one that chokes us it would wait, unasked, until the remote unchokes us or goes.
        if (remoteChokes && job->RemembersFailure(i)) return false;
        if (job->inProgress.IndexOf(reinterpret_cast<void*>(intptr_t(i))) < 0) return true;
        if (job->RemembersFailure(i)) return false;
        job->endPhase = (job->status.PieceCount - job->status.DonePieces <= job->inProgress.count);
        return job->endPhase != 0;
    };
    auto take = [&](int32_t i) {
        if (candidate(i) && job->SetPieceFetching(i, true)) {
            nothingToFetch = 0;
            return true;
        }
        return false;
    };
    for (int32_t i = start; i < end; ++i)
        if (take(i)) return i;
    if (start > 0)
        for (int32_t i = 0; i <= (start < end ? start : end); ++i)
            if (take(i)) return i;
    if (count >= 1 && !nothingToFetch) nothingSince = int32_t(sys::Now());
    nothingToFetch = count >= 1 ? 1 : 0;
    return -1;
}

bool QPeer::OnPiece(int32_t index, int32_t begin, int32_t length, const uint8_t* data) {
    blockMatched = 0;
    if (index < 0 || begin < 0 || length < 1 || !data) return false;
    if (!Valid()) return true;
    int32_t at = -1;
    for (int32_t i = 0; i < requests.count && at < 0; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        if (r && r->index == index && r->begin == begin && r->length == length) at = i;
    }
    StlList* list = &requests;
    QPeerRequest* r = at >= 0 ? requests.At<QPeerRequest>(at) : nullptr;
    if (!r) {
        // Given up on or cancelled: taken while the piece still wants it, and asked no more.
        list = &staleRequests;
        r = FindRequest(index, begin, length, list);
        if (r) job->ForgetReRequest(*r);
    }
    if (!r) return TakeUnrequested(index, begin, length);
    blockMatched = 1;
    stallCount = -2;
    lastAnswer = sys::Now();
    bool passedOver = false;
    if (at >= 0 && at < inFlight) {
        // The blocks asked before this one that have not come: a remote serves in order, so
        // enough of these mean they were dropped.
        for (int32_t i = 0; i < at; ++i)
            if (auto* before = requests.At<QPeerRequest>(i))
                passedOver |= ++before->passedBy >= kPassedBy;
        --inFlight;
    }
    RememberRequest(*r);
    list->Remove(r);
    delete r;
    if (passedOver) GiveUpDropped(false);
    QPieces& st = job->storage;
    QSinglePiece* p = st.IsValid() && index < st.pieceCount ? st.pieces[index] : nullptr;
    if (!p) return false;
    if (p->skipped || st.HasPiece(index)) return true;
    // A piece that failed with bytes of several remotes is judged by the piece that passes:
    // the block that completes it keeps a copy of the whole.
    std::vector<uint8_t> whole;
    if (begin < p->size && job->RemembersFailure(index) &&
        p->received + Uncovered(*p, begin, std::min(p->size, begin + length)) >= p->size) {
        whole.assign(size_t(p->size), 0);
        if (p->receiveBuffer) std::memcpy(whole.data(), p->receiveBuffer, size_t(p->size));
        std::memcpy(whole.data() + begin, data, size_t(std::min(length, p->size - begin)));
    }
    if (begin < p->size)
        job->NoteBlockSource(index, *this, begin, std::min(length, p->size - begin));
    const uint32_t failedBefore = p->failedChecks;
    const int32_t written = p->WriteBlock(data, length, begin);
    if (p->failedChecks != failedBefore)
        job->PieceFailed(index, p->receiveBuffer);
    else if (st.HasPiece(index))
        job->PiecePassed(index, whole.empty() ? nullptr : whole.data());
    else if (written < 0)
        job->pieceSources.erase(index);  // its blocks are gone
    return written >= 0;
}

bool QPeer::TakeUnrequested(int32_t index, int32_t begin, int32_t length) {
    // A late or repeated answer to a request we had costs nothing.
    if (RecentRequest(index, begin, length)) return true;
    if (unrequestedBytes == 0) ReasonLine("EVLIGNORE", "a block that was not requested", 1);
    unrequestedBytes += length;
    const int64_t pieceLength = job->storage.IsValid() ? job->storage.pieceLength : 0;
    if (unrequestedBytes <= std::max<int64_t>(pieceLength, kRequestBlock)) return true;
    ReasonLine("EVLDROP", "more than a piece of blocks that were not requested");
    return false;
}
