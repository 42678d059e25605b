// Serving the remote's requests within the upload budget, the share ratio and a cap on unsent
// data, and the one writer of every outgoing message.
#include <cstring>

#include "engine/qengineoptions.h"
#include "engine/qpeer.h"
#include "engine/qpeerwire.h"
#include "engine/qworkthread.h"

using peerwire::EventText;
using peerwire::Figures;

// Returns false only for a negative index or begin, a length below one, or no job, and
// ReadRequestOrCancel turns just those into a bad frame. Every other request returns true even
// when it is not kept, and `ignored` is set only for the two size cases below.
bool QPeer::OnRequest(int32_t index, int32_t begin, int32_t length, const char** ignored) {
    if (index < 0 || begin < 0 || length < 1 || !job) return false;
    // While we choke the remote, its requests are accepted but not stored, so none wait to be
    // served after an unchoke.
    if (weChoke) return true;
    QPieces& st = job->storage;
    QSinglePiece* p = st.IsValid() && index < st.pieceCount ? st.pieces[index] : nullptr;
    if (!p || p->size <= 0) return true;
    if (!job->have.Get(index)) return true;
    // Requests no reader could serve are dropped at once rather than kept for ever.
    if (length > kMaxBlock || int64_t(begin) + length > p->size) {
        if (ignored)
            *ignored =
                length > kMaxBlock ? "request longer than a block" : "request past the piece end";
        return true;
    }
    // Bounds what one remote can make us hold.
    if (remoteRequests.count >= kMaxRemoteRequests) return true;
    // remoteRequestSet mirrors remoteRequests so that a repeated triple is caught without scanning
    // the list; the set's insert reports false for a duplicate.
    if (!remoteRequestSet.insert({index, begin, length}).second) return true;  // queued already
    remoteRequests.Add(new QPeerRequest{index, begin, length});
    return true;
}

bool QPeer::OnCancel(int32_t index, int32_t begin, int32_t length) {
    if (index < 0 || begin < 0 || length < 1) return false;
    // The set is checked first, so a cancel for a request that was never queued, or was already
    // served, still counts as valid.
    if (remoteRequestSet.erase({index, begin, length}) == 0) return true;
    if (QPeerRequest* r = FindRequest(index, begin, length, &remoteRequests)) {
        remoteRequests.Remove(r);
        delete r;
    }
    return true;
}

bool QPeer::CanServe() const {
    if (!Valid() || state == psHandshake || weChoke || remoteRequests.count == 0) return false;
    const int32_t pieceLength = job->storage.IsValid() ? job->storage.pieceLength : 0;
    if (pieceLength < 1) return false;
    if (!job->IsComplete()) {
        // Whole pieces each way, floored: with 10 pieces sent and 3 received the ratio is 3, so
        // serving stops once UploadRatio is below 3. With nothing received yet, the ratio is the
        // sent count itself.
        uint64_t sentPieces = socket->bytesSent / uint64_t(pieceLength);
        uint64_t receivedPieces = socket->bytesReceived / uint64_t(pieceLength);
        uint64_t ratio = receivedPieces == 0 ? sentPieces : sentPieces / receivedPieces;
        if (ratio > uint64_t(job->limits.UploadRatio)) return false;
    }
    return true;
}

bool QPeer::ServeRequests() {
    if (!Valid()) return false;
    if (!CanServe()) return true;
    const int32_t pieceLength = job->storage.pieceLength;
    int64_t budget = job->UploadBudget();
    if (budget == 0) return true;
    // A negative budget is taken as one piece's worth for this call.
    if (budget < 0) budget = pieceLength;
    const int32_t cap = pieceLength < kReadPass ? pieceLength : kReadPass;
    // No further blocks are read while the unsent data already reaches the smaller of a piece and
    // kReadPass.
    if (socket->sendLength >= cap) return true;
    uint8_t* block = job->LockStatusText(pieceLength);
    if (!block) return true;
    uint8_t* work = job->LockPeerText(pieceLength);
    const int64_t amount = budget < pieceLength ? budget : pieceLength;
    int64_t served = 0;
    int32_t i = 0;
    // The limit is checked before each block, so the last block served may carry `served` past
    // `amount`.
    for (; i < remoteRequests.count && served < amount; ++i) {
        auto* r = remoteRequests.At<QPeerRequest>(i);
        if (!r) continue;
        if (r->index < 0 || r->begin < 0 || r->length > pieceLength ||
            r->index >= job->storage.pieceCount || !job->storage.pieces[r->index]) {
            remoteRequestSet.erase(*r);
            delete r;
            // Entries are nulled rather than removed so the loop's indexes stay valid. RemoveAll
            // then compacts the list.
            remoteRequests.items[i] = nullptr;
            continue;
        }
        int32_t n = job->storage.pieces[r->index]->ReadBlock(block, r->length, r->begin, work);
        if (n > 0) {
            served += n;
            // A failed send breaks out before the erase below, so that request stays queued.
            if (!SendPiece(r->index, r->begin, n, block)) break;
        }
        // A request whose read fails leaves the queue: it would be retried every tick.
        remoteRequestSet.erase(*r);
        delete r;
        remoteRequests.items[i] = nullptr;
    }
    if (work) job->UnlockPeerText(work);
    job->UnlockStatusText(block);
    remoteRequests.RemoveAll(nullptr);
    return true;
}

bool QPeer::SendPiece(int32_t index, int32_t begin, int32_t length, const uint8_t* data) {
    if (!Valid() || index < 0 || begin < 0 || length < 1 || !data) return false;
    if (Engine().LogLevel.load() >= 3)
        PeerLine(EventText(false, msgPiece).c_str(), Figures({index, begin, length}));
    uint8_t head[13];
    // The length prefix counts the id and the 8 bytes of index and begin. A 16384-byte block gives
    // 16393.
    peerwire::PutU32(head, uint32_t(length) + 9);
    head[4] = 7;
    peerwire::PutU32(head + 5, uint32_t(index));
    peerwire::PutU32(head + 9, uint32_t(begin));
    if (!socket->ReserveSend(13 + length)) return false;
    if (!socket->QueueSend(head, 13) || !socket->QueueSend(data, length)) return false;
    exchanged = 1;
    return true;
}

// A message without payload is sent as length 1, the id alone. While holdFlush is set, the bytes
// stay queued so that a batch leaves in one write. Otherwise they are flushed at once.
bool QPeer::SendMessage(QPeerMessageId messageId, const void* payload, int32_t length) {
    if (!Valid() || messageId < msgChoke || messageId > msgCancel) return false;
    const bool withPayload = payload && length > 0;
    uint8_t head[5];
    peerwire::PutU32(head, withPayload ? uint32_t(length) + 1 : 1u);
    head[4] = uint8_t(messageId);
    if (!socket->QueueSend(head, 5)) return false;
    if (withPayload && !socket->QueueSend(payload, length)) return false;
    if (holdFlush) return true;
    return socket->SendPending(nullptr, 0) >= 0;
}
