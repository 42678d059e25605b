// Who sent the bytes of the pieces being filled, and what a failed piece costs them: a piece
// from one remote is charged to it, a piece from several is judged once it passes, and the
// requests that remotes dropped wait here to be asked again.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "storage/sha1.h"

namespace {

// The first eight bytes of the SHA-1 of data[begin, end), in memory order, are enough to tell two
// versions of a range apart.
uint64_t RangeHash(const uint8_t* data, int32_t begin, int32_t end) {
    uint8_t digest[20];
    Sha1Digest(data + begin, size_t(end - begin), digest);
    uint64_t h;
    std::memcpy(&h, digest, sizeof h);
    return h;
}

}  // namespace

void QWorkThread::NoteBlockSource(int32_t piece, const QPeer& peer, int32_t begin, int32_t length) {
    // Pieces already held, and empty or negative input, are not tracked.
    if (piece < 0 || length < 1 || storage.HasPiece(piece)) return;
    const int32_t end = begin + length;
    std::vector<QBlockSender>& ranges = pieceSources[piece];
    // The block's bytes replace whatever covered them: cut the ranges it overlaps.
    std::vector<QBlockSender> kept;
    kept.reserve(ranges.size() + 2);
    for (const QBlockSender& r : ranges) {
        if (r.end <= begin || r.begin >= end) {
            kept.push_back(r);
            continue;
        }
        if (r.begin < begin) kept.push_back({r.begin, begin, r.address, 0});
        if (r.end > end) kept.push_back({end, r.end, r.address, 0});
    }
    // The hash stays 0 until the piece fails and PieceFailed fills it.
    kept.push_back({begin, end, peer.id.address, 0});
    ranges.swap(kept);
}

void QWorkThread::PieceFailed(int32_t piece, const uint8_t* data) {
    auto found = pieceSources.find(piece);
    if (found == pieceSources.end()) return;
    // The piece's record is taken out before anything else, so a later attempt starts with no
    // senders.
    std::vector<QBlockSender> ranges = std::move(found->second);
    pieceSources.erase(found);
    if (ranges.empty()) return;
    const uint32_t first = ranges.front().address;
    const bool oneSender =
        std::all_of(ranges.begin(), ranges.end(),
                    [first](const QBlockSender& r) { return r.address == first; });
    if (oneSender) {
        // Every connection from that address gets a mark, and reaching QPeer::kMaxBadPieces bans
        // the address.
        for (int32_t i = 0; i < peers.count; ++i) {
            auto* p = peers.At<QPeer>(i);
            // The connection itself goes at its next read or tick.
            if (p && p->id.address == first && ++p->badPieces >= QPeer::kMaxBadPieces)
                bannedAddresses.insert(first);
        }
        return;
    }
    // Without the failed bytes no range can be compared later, so the senders are dropped.
    if (!data) return;
    // These hashes record what each sender gave. PiecePassed compares them with the good data.
    for (QBlockSender& r : ranges) r.hash = RangeHash(data, r.begin, r.end);
    auto entry = std::find_if(failedSenders.begin(), failedSenders.end(),
                              [piece](const auto& e) { return e.first == piece; });
    if (entry == failedSenders.end()) {
        // The oldest remembered piece goes first when the list is full.
        if (int32_t(failedSenders.size()) >= kMaxFailedPieces) failedSenders.pop_front();
        failedSenders.emplace_back(piece, std::move(ranges));
        return;
    }
    std::vector<QBlockSender>& kept = entry->second;
    kept.insert(kept.end(), ranges.begin(), ranges.end());
    // A piece that keeps failing keeps only its newest kMaxFailedRanges ranges.
    if (int32_t(kept.size()) > kMaxFailedRanges)
        kept.erase(kept.begin(), kept.end() - kMaxFailedRanges);
}

void QWorkThread::PiecePassed(int32_t piece, const uint8_t* data) {
    pieceSources.erase(piece);
    auto entry = std::find_if(failedSenders.begin(), failedSenders.end(),
                              [piece](const auto& e) { return e.first == piece; });
    if (entry == failedSenders.end()) return;
    std::vector<QBlockSender> ranges = std::move(entry->second);
    failedSenders.erase(entry);
    if (!data) return;
    std::vector<uint32_t> liars;
    // Any range whose bytes differ from the passed piece marks its sender, and each address
    // appears only once.
    for (const QBlockSender& r : ranges)
        if (RangeHash(data, r.begin, r.end) != r.hash &&
            std::find(liars.begin(), liars.end(), r.address) == liars.end())
            liars.push_back(r.address);
    for (uint32_t address : liars) BanSender(address, piece);
}

bool QWorkThread::RemembersFailure(int32_t piece) const {
    return std::any_of(failedSenders.begin(), failedSenders.end(),
                       [piece](const auto& e) { return e.first == piece; });
}

size_t QWorkThread::FailedSendersBytes() const {
    size_t bytes = 0;
    for (const auto& e : failedSenders)
        bytes += sizeof e + e.second.capacity() * sizeof(QBlockSender);
    return bytes;
}

void QWorkThread::BanSender(uint32_t address, int32_t piece) {
    bannedAddresses.insert(address);
    for (int32_t i = 0; i < peers.count; ++i) {
        auto* p = peers.At<QPeer>(i);
        // A connection already marked is skipped, so one bad block logs and closes it only once.
        if (!p || p->id.address != address || p->spoiledPiece) continue;
        p->spoiledPiece = 1;
        const std::string why = " (its block spoilt piece " + std::to_string(piece) + ")";
        p->PeerLine(EngineText("EVLDROP").c_str(), QString(std::string_view(why)), 1);
        // Nothing more is read from it; the connection goes at its next read or tick.
        if (p->socket) p->socket->Close();
    }
}

bool QWorkThread::PieceAskedElsewhere(int32_t piece, const QPeer* except) const {
    // A pending re-request counts even when `except` made the original request.
    for (const QReRequest& e : reRequests)
        if (e.request.index == piece) return true;
    for (int32_t i = 0; i < peers.count; ++i) {
        auto* p = peers.At<QPeer>(i);
        if (p && p != except && p->HasRequestFor(piece)) return true;
    }
    return false;
}

void QWorkThread::ReleaseIfUnasked(int32_t piece) {
    // Fetching state is cleared only when nobody, and no queued re-request, still asks for the
    // piece.
    if (!PieceAskedElsewhere(piece, nullptr)) SetPieceFetching(piece, false);
}

void QWorkThread::AddReRequest(const QPeerRequest& request, int32_t origin, int32_t wait) {
    // An equal request already queued keeps its first origin and wait.
    for (const QReRequest& e : reRequests)
        if (e.request == request) return;
    QReRequest e;
    e.request = {request.index, request.begin, request.length};
    e.origin = origin;
    // The origin may not be asked again until `wait` seconds from now.
    e.originAfter = sys::Now() + wait;
    reRequests.push_back(e);
}

void QWorkThread::ForgetReRequest(const QPeerRequest& request) {
    reRequests.erase(std::remove_if(reRequests.begin(), reRequests.end(),
                                    [&](const QReRequest& e) { return e.request == request; }),
                     reRequests.end());
}

void QWorkThread::EmptyPiecesFrom(uint32_t address) {
    std::vector<int32_t> spoilt;
    // One range from the address is enough to spoil the whole piece.
    for (const auto& [piece, ranges] : pieceSources)
        if (std::any_of(ranges.begin(), ranges.end(),
                        [address](const QBlockSender& r) { return r.address == address; }))
            spoilt.push_back(piece);
    for (int32_t piece : spoilt) {
        pieceSources.erase(piece);
        // Piece numbers outside the storage, or any piece when storage is not valid, give no piece
        // to empty.
        QSinglePiece* p = storage.IsValid() && piece >= 0 && piece < storage.pieceCount
                              ? storage.pieces[piece]
                              : nullptr;
        if (!p || p->size < 1) continue;
        p->ReleaseReceive();
        // Outside the pieces in progress the next pick asks for the whole piece anyway.
        if (inProgress.IndexOf(reinterpret_cast<void*>(intptr_t(piece))) < 0) continue;
        // Every block, also those another connection asks for: this runs while connections are
        // being deleted, when the list of them is not to be walked.
        for (int32_t begin = 0; begin < p->size; begin += QPeer::kRequestBlock)
            AddReRequest({piece, begin, std::min(QPeer::kRequestBlock, p->size - begin)}, 0, 0);
    }
}
