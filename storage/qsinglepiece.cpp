/*
 * Checks, receives, writes and reads back one piece of the job's data, with QPooledMemory as a
 * growable buffer on the memory pool for the piece's upload cache. Network blocks are copied into
 * a piece-sized receive buffer, and blockMarks records which byte ranges are filled. When every
 * byte is in, the piece is checked with SHA-1, then Write spreads it over the files the owner maps
 * into `slices`, and Store marks it in the owner and may cache it. ReadBlock serves from that
 * cache, or reads the files and verifies the piece again through Store. `slices` is filled for one
 * transfer and emptied again before each of Write and ReadBlock returns.
 */
#include "storage/qsinglepiece.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/sys/sysclock.h"
#include "storage/qpieces.h"
#include "storage/qstorageoptions.h"
#include "storage/sha1.h"
#include "toolkit/qmemorypool.h"

// Growth example: capacity 0 and n = 100 gives 0 + 100 + 2048 = 2148 bytes; capacity 4096, length
// 4000 and n = 3000 gives 7096, with no extra. The sums are taken in 64 bits so that a total past
// the int32 range is refused instead of wrapping.
bool QPooledMemory::Append(const void* bytes, int32_t n) {
    if (!bytes || n < 1) return false;
    if (int64_t(length) + n > capacity) {
        int64_t grown = int64_t(capacity) + n + (n < 2048 ? 2048 : 0);
        if (grown > std::numeric_limits<int32_t>::max()) return false;
        uint8_t* block = MemPoolGet(grown);
        if (!block) return false;
        // The old bytes move to the new block, and the old block goes back to the pool only when
        // this buffer owned it (capacity above zero).
        if (length > 0) std::memcpy(block, data, size_t(length));
        if (capacity > 0) MemPoolRelease(data);
        data = block;
        capacity = int32_t(grown);
    }
    std::memcpy(data + length, bytes, size_t(n));
    length += n;
    return true;
}

// A buffer with capacity 0 owns nothing, so only the fields are reset.
void QPooledMemory::Free() {
    if (capacity > 0 && data) MemPoolRelease(data);
    data = nullptr;
    length = 0;
    capacity = 0;
}

// The common precondition of every entry point: a buffer, an owner, an assigned index and a
// non-empty piece.
bool QSinglePiece::Usable(const uint8_t* data) const {
    return data && owner && index >= 0 && size > 0;
}

bool QSinglePiece::CheckLocal(const uint8_t* data, int32_t length) const {
    if (!Usable(data) || length < size) return false;
    // The CRC path is taken only when the option is on, the piece carries its CRC words and the
    // owner reports them present. The CRC of the first bytes (at most 4) rejects most bad pieces
    // before the whole piece is summed.
    if (UseQVSOn() && hasFastCheck && owner->qvsPresent) {
        uint32_t a = uint32_t(crc32(seedA, data, uInt(size < 4 ? size : 4)));
        if (a != expectedA) return false;
        return uint32_t(crc32(seedB, data, uInt(size))) == expectedB;
    }
    return CheckHash(data, length);
}

bool QSinglePiece::CheckHash(const uint8_t* data, int32_t length) const {
    if (!Usable(data) || length < size) return false;
    uint8_t got[20];
    // The owner's hashed-byte count grows whether or not the digest matches.
    owner->hashedBytes += size;
    Sha1Digest(data, size_t(size), got);
    return std::memcmp(got, digest, 20) == 0;
}

void QSinglePiece::DropCache() {
    // The owner is told while cacheSlot still names the piece's slot; only then is the slot reset
    // and the block returned.
    if (cacheSlot >= 0 && owner) owner->CacheLeft(this);
    cacheSlot = -1;
    cache.Free();
}

bool QSinglePiece::StoreChecked(const uint8_t* data, int32_t length) {
    return Store(data, length, Proof::Local);
}

// The old cache copy and any received block marks are dropped before the check, so a piece that
// now fails keeps no stale copy. MarkPiece takes the outcome both ways: it sets or clears the have
// bit.
bool QSinglePiece::Store(const uint8_t* data, int32_t length, Proof proof) {
    if (!Usable(data) || length < size) return false;
    DropCache();
    ForgetBlocks();
    // Checked trusts the caller's earlier SHA-1, Local takes CheckLocal and Sha1 takes CheckHash.
    bool ok = proof == Proof::Checked ||
              (proof == Proof::Local ? CheckLocal(data, length) : CheckHash(data, length));
    QPieces* p = owner;
    p->MarkPiece(index, ok);
    // Only a good piece is cached, and only when the owner is valid, its progress has reached its
    // total, and fewer pieces are cached than the effective limit.
    if (ok && p->IsValid() && p->progress >= p->total &&
        p->CountCachedPieces() < p->EffectiveCacheLimit()) {
        // A pool without a block leaves the piece uncached; it is read from disk when asked.
        if (cache.Append(data, size)) {
            // The access time is set before the owner takes the piece into its cache list.
            lastAccess = sys::Now();
            p->CacheEntered(this);
        }
    }
    return ok;
}

void QSinglePiece::ForgetBlocks() {
    received = 0;
    blockMarks.clear();
}

void QSinglePiece::ReleaseReceive() {
    if (receiveBuffer) MemPoolRelease(receiveBuffer);
    receiveBuffer = nullptr;
    ForgetBlocks();
}

// Example: marks {[0,16384), [32768,49152)} and block [16384,32768). lower_bound stops at
// [0,16384), since a range ending exactly at `begin` still touches it. Both ranges are swallowed
// with 0 bytes of overlap, and the marks become {[0,49152)}. The call returns 16384. Sending
// [0,16384) again with marks {[0,16384)} gives before = 16384 and returns 0.
int32_t QSinglePiece::MarkBlock(int32_t begin, int32_t end) {
    // The first range that ends at or after the block begins: it and the ones after it that
    // start before the block ends touch the block and merge with it.
    auto first = std::lower_bound(blockMarks.begin(), blockMarks.end(), begin,
                                  [](const auto& mark, int32_t b) { return mark.second < b; });
    auto last = first;
    int32_t from = begin, to = end, before = 0;
    for (; last != blockMarks.end() && last->first <= end; ++last) {
        before += std::max(0, std::min(last->second, end) - std::max(last->first, begin));
        from = std::min(from, last->first);
        to = std::max(to, last->second);
    }
    // erase returns the position the merged ranges held, so inserting there keeps the vector
    // sorted.
    blockMarks.insert(blockMarks.erase(first, last), {from, to});
    return (end - begin) - before;
}

int32_t QSinglePiece::WriteBlock(const uint8_t* data, int32_t length, int32_t offset) {
    if (!Usable(data) || length < 1 || offset < 0 || offset >= size) return -1;
    // A piece that is skipped or already held reports the block as accepted but does not store it.
    if (skipped || owner->HasPiece(index)) return length;
    if (!receiveBuffer) {
        // The buffer is taken lazily on the first block. The marks are cleared with it, since they
        // must describe this buffer's bytes.
        receiveBuffer = MemPoolGet(size);
        if (!receiveBuffer) return -1;  // no memory: the block fails instead of waiting
        ForgetBlocks();
    }
    // The block is clipped to the piece: offset 16000 and length 1000 in a 16384-byte piece gives
    // 384.
    if (length > size - offset) length = size - offset;
    std::memcpy(receiveBuffer + offset, data, size_t(length));
    received += MarkBlock(offset, offset + length);
    // Nothing is checked until every byte has been marked at least once.
    if (received < size) return 0;
    if (!CheckHash(receiveBuffer, size)) {
        // Which block spoilt the piece is not known: it starts over, and is checked again once
        // it is whole again rather than with every block that comes after.
        ForgetBlocks();
        ++failedChecks;
        return 0;
    }
    // verified = true lets Store skip a second SHA-1 over bytes that just passed.
    int32_t r = Write(receiveBuffer, size, true);
    // This covers -1, -100 and a partial write alike.
    if (r < size) {
        // Not written: the owner was told, and the piece is fetched again after a while.
        ReleaseReceive();
        return r;
    }
    QPieces* p = owner;
    // The last piece: the files are closed so that the system writes them out, in the
    // background; the job goes on at once (what it reads back comes from the same cache).
    if (p->IsComplete()) p->CloseAllFiles();
    ReleaseReceive();
    return r;
}

int32_t QSinglePiece::WritePiece(const uint8_t* data, int32_t length) {
    return Write(data, length, false);
}

// The files are mapped only when no earlier call left slices, and `true` asks for the mapping used
// to write. errno is saved before ClearSlices so the reported error is the one from the mapping.
int32_t QSinglePiece::Write(const uint8_t* data, int32_t length, bool verified) {
    if (!Usable(data) || length < 1) return -1;
    if (length < size) return 0;
    QPieces* p = owner;
    if (slices.count < 1 && (!p->MapPieceToFiles(this, true) || fileOffset < 0)) {
        const int error = errno;
        ClearSlices();
        p->WriteFailed(index, p->unopenedFile, error);
        return -1;
    }
    int64_t start = fileOffset;
    int32_t written = 0;
    const QPieceFile* failed = nullptr;
    int error = 0;
    // Only the first file starts at fileOffset; each later file is written from 0. Example:
    // fileOffset 900 in a 1000-byte file and a 16384-byte piece writes 100 bytes there and the
    // remaining 16284 from the start of the next files.
    for (int32_t i = 0; i < slices.count && written < size; ++i) {
        auto* f = slices.At<QPieceFile>(i);
        // A file that cannot be opened ends the write before Store, so the piece is neither marked
        // nor cached.
        if (!p->OpenFile(f, f->fullName.c_str(), start, true)) {
            error = errno;
            f->Close();  // a file that failed holds no descriptor
            ClearSlices();
            p->WriteFailed(index, f, error);
            return -1;
        }
        int64_t room = f->length - start;
        int32_t n = room < size - written ? int32_t(room) : size - written;
        int32_t w = n > 0 ? f->WriteAt(data + written, n, start) : 0;
        if (w > 0) written += w;
        // A short or failed write keeps its errno and file for WriteFailed and stops; the bytes
        // written so far still count.
        if (w != n) {
            error = errno;
            failed = f;
            f->Close();
            break;
        }
        start = 0;
    }
    if (written < size)
        p->WriteFailed(index, failed, error);
    else
        p->writeFailures = 0;
    int32_t result = written;
    if (written > 0) {
        p->FlushThrottle();
        // Store marks the piece from what was written and may take it into the upload cache.
        if (!Store(data, written, verified ? Proof::Checked : Proof::Sha1)) result = -100;
    }
    // Finished files are closed only after a positive result.
    if (result > 0) p->CloseFinishedFiles();
    ClearSlices();
    return result;
}

int32_t QSinglePiece::ReadBlock(uint8_t* dest, int32_t length, int32_t offset, uint8_t* scratch) {
    if (!Usable(dest) || length < 1 || offset < 0 || offset >= size) return -1;
    if (length > size - offset) length = size - offset;
    QPieces* p = owner;
    // The cache answers only when the piece is held and the whole piece is in it.
    if (p->HasPiece(index) && cache.length >= size) {
        std::memcpy(dest, cache.data + offset, size_t(length));
        lastAccess = sys::Now();
        return length;
    }
    // `false` asks the owner for the mapping used to read.
    if (!p->MapPieceToFiles(this, false) || fileOffset < 0) {
        ClearSlices();
        return -1;
    }
    uint8_t* buffer = scratch;
    if (!buffer) {
        buffer = MemPoolGet(size);
        if (!buffer) {  // no memory: this request is not served
            ClearSlices();
            return -1;
        }
    }
    int64_t start = fileOffset;
    int32_t got = 0;
    for (int32_t i = 0; i < slices.count && got < size; ++i) {
        auto* f = slices.At<QPieceFile>(i);
        // Files are opened for reading with offset 0; the read position is passed to ReadAt.
        if (!p->OpenFile(f, f->fullName.c_str(), 0, false)) break;
        int64_t room = f->length - start;
        int32_t n = room < size - got ? int32_t(room) : size - got;
        int32_t r = n > 0 ? f->ReadAt(buffer + got, n, start) : 0;
        // A read of nothing or an error closes that file, and the piece stays short.
        if (r < 1) {
            f->Close();
            break;
        }
        got += r;
        if (r < n) break;  // a short file: the piece cannot be whole
        start = 0;
    }
    if (got > 0) p->FlushThrottle();
    int32_t result = -1;
    // Only a complete read is passed on, and Store checks it with SHA-1 again. A mismatch unmarks
    // the piece and the request gets -1.
    if (got == size && index >= 0 && Store(buffer, size, Proof::Sha1)) {
        std::memcpy(dest, buffer + offset, size_t(length));
        result = length;
    }
    // The pool block is returned only when this call took it; a caller's scratch buffer stays with
    // the caller.
    if (buffer != scratch) MemPoolRelease(buffer);
    ClearSlices();
    return result;
}

void QSinglePiece::ClearSlices() {
    // An empty list replaces the old one; the files it named belong to the owner.
    slices = StlList();
}

void QSinglePiece::Clear() {
    // DropCache runs while owner is still set, because it reports the cache slot to the owner.
    DropCache();
    if (owner) owner->ForgetPiece(this);
    owner = nullptr;
    skipped = 0;
    index = -1;
    size = 0;
    fileOffset = -1;
    lastAccess = 0;
    hasFastCheck = 0;
    seedA = expectedA = expectedB = seedB = 0;
    failedChecks = 0;
    ClearSlices();
    cache.Free();
    ReleaseReceive();
    std::memset(digest, 0, sizeof digest);
}
