// Our requests on one connection: the piece choice with its end game, the blocks of a piece,
// sending and re-sending them, giving up on a stalled connection, and received blocks.
#include <cstring>

#include "engine/qengineoptions.h"
#include "engine/qpeer.h"
#include "engine/qpeerwire.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"

using peerwire::EventText;
using peerwire::Figures;

bool QPeer::QueueRequests() {
    if (!Valid()) return false;
    if (state == psHandshake) return true;
    if (job->IsComplete()) {
        if (requests.count > 0) SendCancels();
        return true;
    }
    if (remotePieces.size < 1 || job->DownloadBudget() == 0) return true;
    const int32_t queued = requests.count;
    int64_t bytes = queued > 0 ? QueuedBytes() : 0;
    if (queued > 0 && !CanQueueAhead(bytes)) return true;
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
        // Blocks of at most 16 KiB: current clients drop larger requests.
        for (int32_t k = 0; k < size; k += kRequestBlock) {
            int32_t length = size - k < kRequestBlock ? size - k : kRequestBlock;
            int32_t begin = ascending ? k : size - k - length;
            if (!AddRequest(piece, begin, length)) {
                job->SetPieceFetching(piece, false);
                break;
            }
        }
    }
    if (queued > 0) return requests.count > queued ? SendRequests(true, queued) : true;
    stallCount = 0;
    blockPending = 0;
    return SendRequests(true);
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
    }
    const bool logging = Engine().LogLevel.load() >= 3;
    const QString text = logging ? EventText(false, msgRequest) : QString();
    int32_t kept = 0, first = 0;
    for (int32_t i = 0; i < requests.count; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        if (!r || r->index < 0 || r->length < 1) {
            delete r;
            continue;
        }
        if (i < from) ++first;
        requests.items[kept++] = r;
    }
    requests.count = kept;
    // The requests leave in one write: sent one by one, all but the first would wait for an
    // acknowledgement from the remote.
    holdFlush = 1;
    for (int32_t i = first; i < requests.count; ++i) {
        auto* r = requests.At<QPeerRequest>(i);
        if (logging) PeerLine(text.c_str(), Figures({r->index, r->begin, r->length}));
        uint8_t payload[12];
        peerwire::PutU32(payload, uint32_t(r->index));
        peerwire::PutU32(payload + 4, uint32_t(r->begin));
        peerwire::PutU32(payload + 8, uint32_t(r->length));
        if (!SendMessage(msgRequest, payload, 12)) break;
    }
    holdFlush = 0;
    if (Valid()) socket->SendPending(nullptr, 0);
    return true;
}

bool QPeer::MoveStaleRequests() {
    staleRequests.ForEachAndReset(&DeleteRequestItem, job);
    for (int32_t i = 0; i < requests.count; ++i) staleRequests.Add(requests.items[i]);
    requests.ForEachAndReset(nullptr, nullptr);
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

bool QPeer::HasRequestFor(int32_t index) {
    if (index < 0) return false;
    for (StlList* list : {&requests, &staleRequests})
        for (int32_t i = 0; i < list->count; ++i) {
            auto* r = list->At<QPeerRequest>(i);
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
    if (p && remotePieces.Get(i) && p->size > 0 && !p->skipped && !job->have.Get(i) &&
        job->SetPieceFetching(i, true)) {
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
        if (job->inProgress.IndexOf(reinterpret_cast<void*>(intptr_t(i))) < 0) return true;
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
    StlList* list = &requests;
    QPeerRequest* r = FindRequest(index, begin, length, list);
    if (!r) {
        list = &staleRequests;
        r = FindRequest(index, begin, length, list);
    }
    if (!r) return true;  // nobody's request on this connection: dropped
    blockMatched = 1;
    stallCount = -2;
    list->Remove(r);
    delete r;
    QPieces& st = job->storage;
    QSinglePiece* p = st.IsValid() && index < st.pieceCount ? st.pieces[index] : nullptr;
    if (!p) return false;
    const uint32_t failedBefore = p->failedChecks;
    const int32_t written = p->WriteBlock(data, length, begin);
    job->NoteBlockSource(index, *this, p->failedChecks != failedBefore);
    return written >= 0;
}
