// The piece table of QPieces: building it, marking pieces and the upload cache.
#include <cstring>
#include <new>

#include "platform/sys/sysclock.h"
#include "storage/qpieces.h"
#include "storage/qsinglepiece.h"
#include "storage/qstoragenotice.h"
#include "toolkit/qthread.h"

namespace {

constexpr int32_t kCacheUnit = 262144;  // pieces above this size shrink the cache limit
constexpr int64_t kCacheAge = 76;       // seconds a cached copy lives without use

// Reads four bytes as an unsigned 32-bit number, lowest byte first: the bytes 01 00 00 00 give 1.
uint32_t ReadLittle(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
// Reads four bytes highest first: the same bytes 01 00 00 00 give 16777216.
uint32_t ReadBig(const uint8_t* b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

}  // namespace

bool QPieces::IsValid() const {
    return total > 0 && pieceLength >= 1 && pieces && pieceCount >= 1 && files && fileCount >= 1 &&
           pieceHashes.length >= 20;
}

bool QPieces::HasPiece(int32_t index) const {
    return have.Get(index);
}

// Without an owner the notice is dropped; it lives on the stack, so its address is good only while
// Notify runs.
void QPieces::NotifyOwner(QStorageNoticeClass noticeClass, uint8_t had, QStorageNoticeKind kind,
                          int32_t index) {
    if (!owner) return;
    QStorageNotice notice{noticeClass, had, kind, index};
    owner->Notify(&notice);
}

// Succeeds only when the pieces, the opening check, the files and the part list all succeed; only
// then is loadCompleted_ set.
bool QPieces::BuildPieceTable(int32_t option) {
    loadCompleted_ = false;
    if (total <= 0 || pieceCount < 1 || pieceLength < 1 || fileCount < 1) return false;
    bool built = false;
    // 64-bit: the product of count and length passes 2^32 for torrents of 4 GiB and more.
    int64_t spare = int64_t(pieceCount) * pieceLength - total;
    // The pieces must cover total with less than one piece to spare: total 1000 and length 256
    // allow 4 pieces (spare 24), not 5 (spare 280); the hashes must hold 20 bytes for each piece.
    if (spare >= 0 && spare < pieceLength && pieceHashes.length >= 20 * int64_t(pieceCount)) {
        // The trailing () zero-fills, so both spare slots and any slot not reached stay null.
        pieces = new (std::nothrow) QSinglePiece*[size_t(pieceCount) + 2]();
        if (!pieces) {
            loadError = QString("There is not enough memory for the torrent's pieces.");
            return false;
        }
        int64_t offset = 0;
        built = true;
        for (int32_t i = 0; i < pieceCount; ++i) {
            int64_t remaining = total - offset;
            if (remaining <= 0) {
                built = false;
                break;
            }
            auto* piece = new QSinglePiece;
            piece->owner = this;
            piece->index = i;
            // Every piece is pieceLength long except the last, which takes the rest: 1000 bytes in
            // 256-byte pieces give 256, 256, 256 and 232.
            piece->size = remaining < pieceLength ? int32_t(remaining) : pieceLength;
            std::memcpy(piece->digest, pieceHashes.data + 20 * int64_t(i), 20);
            pieces[i] = piece;
            offset += piece->size;
        }
        if (built && offset != total) built = false;
        // The fast-check words are used only when all pieces have their 8 bytes; otherwise no
        // piece has a fast check.
        if (built && qvsData.length >= 8 * int64_t(pieceCount)) {
            for (int32_t i = 0; i < pieceCount; ++i) {
                const uint8_t* words = qvsData.data + 8 * int64_t(i);
                QSinglePiece* piece = pieces[i];
                // The seeds read the previous piece's words in the opposite byte order.
                piece->seedA = i ? ReadLittle(words - 8) : 0;
                piece->seedB = i ? ReadLittle(words - 4) : 0;
                piece->expectedA = ReadBig(words);
                piece->expectedB = ReadBig(words + 4);
                piece->hasFastCheck = 1;
            }
            qvsPresent = 1;
        }
    }
    // The bitfield and the counters are reset even when the table was not built.
    have.Allocate(pieceCount);
    doneBytes = 0;
    progress = 0;
    if (!built) return false;
    // The owner may stop the load before the check starts.
    if (owner && ServiceOwner()) return CheckStopped();
    if (!CheckFiles(option)) {
        // A failure with a message is a refusal; without one and without checkOption it is taken
        // as the owner's stop; otherwise the seed data failed its check.
        if (!loadError.IsEmpty()) return false;
        if (!checkOption) return CheckStopped();
        loadError = QString("The data to seed is not complete or not good.");
        return false;
    }
    if (!CreateFiles()) {
        loadError = QString("The torrent's data files could not be created.");
        return false;
    }
    if (!PrepareFiles() || !LoadPartList()) return false;
    loadCompleted_ = true;
    return true;
}

// The flag marks the load as stopped rather than refused.
bool QPieces::CheckStopped() {
    loadError = QString("The check of the torrent's data was stopped.");
    checkStopped_ = true;
    return false;
}

void QPieces::ReleasePieceTable() {
    // The cache list points at pieces about to be deleted, so it is emptied first.
    cached_.clear();
    cachedPieces = 0;
    if (pieces) {
        for (int32_t i = 0; i < pieceCount; ++i) {
            QSinglePiece* piece = pieces[i];
            if (!piece) continue;
            piece->owner = nullptr;
            delete piece;
        }
    }
    delete[] pieces;
    pieces = nullptr;
}

// Every matching slot is nulled, not just the first.
void QPieces::ForgetPiece(const QSinglePiece* piece) {
    if (!pieces || !piece) return;
    for (int32_t i = 0; i < pieceCount; ++i)
        if (pieces[i] == piece) pieces[i] = nullptr;
}

void QPieces::MarkPiece(int32_t index, bool had) {
    // Besides the range checks, the bitfield must hold a byte for the index.
    if (!IsValid() || index < 0 || index >= pieceCount || !pieces[index] ||
        pieces[index]->size < 1 || index / 8 >= have.size)
        return;
    int32_t size = pieces[index]->size;
    const bool was = have.Get(index);
    bool changed = false;
    if (had) {
        if (!was) {
            ++donePieces;
            doneBytes += size;
            lastMarked = index;
            have.Set(index, true);
            changed = true;
        }
    } else {
        if (was) {
            if (donePieces > 0) --donePieces;
            // doneBytes is clamped at zero instead of going negative.
            doneBytes = size > doneBytes ? 0 : doneBytes - size;
            have.Set(index, false);
            changed = true;
        }
        // lastMarked is cleared even when the bit was already clear.
        if (lastMarked == index) lastMarked = -1;
    }
    if (changed) NotifyOwner(ncPieceMarked, had ? 1 : 0, nkPiece, index);
}

int32_t QPieces::EffectiveCacheLimit() const {
    if (pieceLength <= kCacheUnit) return cacheLimit;
    // Integer division: a limit of 60 with 1 MiB pieces gives 60 / 4 = 15; with 512 KiB pieces,
    // 30; with 384 KiB pieces, 60.
    return cacheLimit / (pieceLength / kCacheUnit);
}

void QPieces::CacheEntered(QSinglePiece* piece) {
    // A slot of 0 or more means the piece is already listed, so a second entry is ignored.
    if (!piece || piece->cacheSlot >= 0) return;
    piece->cacheSlot = int32_t(cached_.size());
    cached_.push_back(piece);
    cachedPieces = int32_t(cached_.size());
}

void QPieces::CacheLeft(QSinglePiece* piece) {
    const int32_t slot = piece ? piece->cacheSlot : -1;
    // The slot must point back at the piece, or nothing changes.
    if (slot < 0 || slot >= int32_t(cached_.size()) || cached_[size_t(slot)] != piece) return;
    // Swap with the last entry and pop: from [A, B, C], removing A leaves [C, B], with C's slot
    // now 0.
    cached_[size_t(slot)] = cached_.back();
    cached_[size_t(slot)]->cacheSlot = slot;
    cached_.pop_back();
    piece->cacheSlot = -1;
    cachedPieces = int32_t(cached_.size());
}

int32_t QPieces::CountCachedPieces() {
    int32_t limit = EffectiveCacheLimit();
    // Below the limit the count is returned without walking the cache.
    if (cachedPieces < limit) return cachedPieces;
    int64_t now = sys::Now();
    QSinglePiece* oldest = nullptr;
    // Backwards: a copy dropped here hands its slot to the last entry, which was already seen.
    for (size_t i = cached_.size(); i-- > 0;) {
        QSinglePiece* piece = cached_[i];
        piece->ReleaseReceive();
        // A lastAccess of -1 is never aged out; skipped pieces lose their copy at once.
        if ((piece->lastAccess != -1 && now - piece->lastAccess >= kCacheAge) || piece->skipped) {
            piece->DropCache();
            piece->lastAccess = 0;
            continue;
        }
        // Of copies equally old, the lowest piece goes first.
        if (!oldest || piece->lastAccess < oldest->lastAccess ||
            (piece->lastAccess == oldest->lastAccess && piece->index < oldest->index))
            oldest = piece;
    }
    // After the aged copies go, the oldest is dropped only if the count is still at the limit and
    // its lastAccess is at least 1.
    if (cachedPieces >= limit && oldest && oldest->lastAccess >= 1) oldest->DropCache();
    return cachedPieces;
}

void QPieces::ReleaseFinishedBuffers() {
    // The count may itself drop aged copies; only when any remain does the walk start.
    if (CountCachedPieces() <= 0) return;
    int32_t dropped = 0;
    // The walk goes in index order, so the lowest-numbered cached pieces lose their copies.
    for (int32_t i = 0; i < pieceCount && dropped < 20; ++i) {
        QSinglePiece* piece = pieces[i];
        if (!piece || piece->cache.length < 1) continue;
        piece->DropCache();
        ++dropped;
    }
}
