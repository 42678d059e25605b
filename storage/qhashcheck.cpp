// The opening check of QPieces: resume records, the seed check, the fast-check pass and the
// full pass over every file.
#include <zlib.h>

#include <cstring>
#include <new>

#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "storage/qnotices.h"
#include "storage/qpieces.h"
#include "storage/qsinglepiece.h"
#include "storage/qstorageoptions.h"
#include "toolkit/qmemorypool.h"

namespace {

constexpr int64_t kLargeUnit = 1048576;

// Holds the program-wide disk lock around one read of a pass; a failed take or release is
// tried once more and the read goes ahead either way.
class DiskTurn {
  public:
    DiskTurn() {
        if (!DiskCheckLock.Lock())
            taken_ = DiskCheckLock.Lock();
        else
            taken_ = true;
    }
    ~DiskTurn() {
        if (taken_ && !DiskCheckLock.Unlock()) DiskCheckLock.Unlock();
    }
    DiskTurn(const DiskTurn&) = delete;
    DiskTurn& operator=(const DiskTurn&) = delete;

  private:
    bool taken_ = false;
};

// The full pass's read: n bytes at the file's position (`position` from its start) after the
// carried ones. A range that lies wholly in a hole of a sparse file reads as zeros without the
// system filling pages for it.
int32_t ReadUnit(QPieceFile* f, uint8_t* buffer, int64_t carry, int64_t n, int64_t position,
                 const QSinglePiece*) {
    uint8_t* dest = buffer + carry;
    int64_t data = sys::NextDataOffset(f->handle, position);
    if (data >= position + n) {
        std::memset(dest, 0, size_t(n));
        return sys::Seek(f->handle, position + n) ? int32_t(n) : -1;
    }
    return f->ReadAt(dest, int32_t(n), -1);
}

// The fast-check pass's read. A piece that starts at the head of the buffer is probed with its
// first four bytes; one that fails them is passed over by seeking and then fails its check on
// the probed bytes, so plainly absent data (a zero-filled preallocation) is never read.
int32_t ReadProbed(QPieceFile* f, uint8_t* buffer, int64_t carry, int64_t n, int64_t position,
                   const QSinglePiece* piece) {
    if (carry > 0 || n <= 4) return f->ReadAt(buffer + carry, int32_t(n), -1);
    if (f->ReadAt(buffer, 4, -1) != 4) return -1;
    if (uint32_t(crc32(piece->seedA, buffer, 4)) != piece->expectedA)
        return sys::Seek(f->handle, position + n) ? int32_t(n) : -1;
    return f->ReadAt(buffer + 4, int32_t(n - 4), -1) == n - 4 ? int32_t(n) : -1;
}

// A buffer of the pass: checked, so a pass without memory fails instead of waiting.
uint8_t* PassBuffer(int64_t n) {
    return new (std::nothrow) uint8_t[size_t(n)];
}

}  // namespace

// The pass has gone over the piece: the progress moves to its end. A piece that began in an
// earlier file does not count its bytes twice, so the progress never passes the total while
// the pass runs (pieces found then are neither cached nor announced one by one).
void QPieces::AdvanceProgress(int64_t piece, int32_t size) {
    int64_t end = piece * pieceLength + size;
    if (end > progress) progress = end;
}

bool QPieces::CheckFiles(int32_t option) {
    if (!IsValid()) return false;
    NotifyOwner(ncCheckPass, 1, nkWhole, 0);
    QueueNotice(StorageText("WHENCHECKTORRENT"), ekInformation);
    if (LoadResume()) return !ServiceOwner();
    doneBytes = 0;
    progress = 0;
    if (checkOption) return CheckSeedFiles(option);
    if (UseQVSOn() && qvsPresent && qvsData.length >= 8) return HashCheck(option);
    return FullPass();
}

bool QPieces::FullPass() {
    if (!IsValid()) return false;
    doneBytes = 0;
    qvsPresent = 0;  // every later check of this job uses SHA-1
    const int64_t unit =
        4 * int64_t(pieceLength) > kLargeUnit ? 2 * int64_t(pieceLength) : 4 * int64_t(pieceLength);
    return WalkFiles(unit, ReadUnit, false);
}

bool QPieces::HashCheck(int32_t) {
    if (!IsValid()) return false;
    // One piece a read, so that every piece can be probed before it is read.
    return WalkFiles(pieceLength, ReadProbed, true);
}

bool QPieces::WalkFiles(int64_t unit, PassRead read, bool yield) {
    uint8_t* buffer = PassBuffer(unit + pieceLength + 11);
    if (!buffer) {
        loadError = QString("There is not enough memory to check the torrent's data.");
        return false;
    }
    allocationProgress = 0;
    progress = 0;
    int64_t verified = 0;
    int64_t carry = 0;
    bool stopped = false;
    for (int32_t fi = 0; fi < fileCount && files[fi] && !stopped; ++fi) {
        QPieceFile* f = files[fi];
        if (f->length <= 0) continue;
        int64_t start = progress;
        int64_t readSoFar = 0;
        const char* name = f->fullName.c_str();
        if (!f->fullName.IsEmpty() && sys::PathExists(name) && f->Open(name, true)) {
            int64_t p = progress / pieceLength;
            int64_t o = progress % pieceLength;
            // Bytes carried from a file that ended early are not the piece's: the piece that
            // spans the gap is failed without looking at them.
            bool staleHead = false;
            if (o != carry) {
                carry = o;
                staleHead = o > 0;
            }
            while (readSoFar < f->length && p < pieceCount && pieces[p]) {
                int64_t n = f->length - readSoFar < unit ? f->length - readSoFar : unit;
                if (carry > 0 && n >= unit) n -= carry;
                if (!(n > 0 && n <= unit && carry >= 0 && carry < pieceLength)) break;
                int32_t r;
                {
                    DiskTurn turn;
                    r = read(f, buffer, carry, n, readSoFar, pieces[p]);
                }
                if (r <= 0) break;
                carry += r;
                readSoFar += r;
                uint8_t* data = buffer;
                while (p < pieceCount && pieces[p] && pieces[p]->size <= carry) {
                    if (p % 10 == 0 && ServiceOwner()) {
                        stopped = true;
                        break;
                    }
                    // Leaves the disk to other jobs' checks and the processor to the rest.
                    if (yield && p > 0 && p % 20 == 0) sys::Sleep(5);
                    int32_t size = pieces[p]->size;
                    if (staleHead) {
                        staleHead = false;
                    } else if (pieces[p]->StoreChecked(data, size)) {
                        verified += size;
                    }
                    carry -= size;
                    data += size;
                    AdvanceProgress(p, size);
                    ++p;
                }
                if (carry > 0) {
                    std::memmove(buffer, data, size_t(carry));
                    break;
                }
                if (stopped) break;
            }
        }
        if (carry > 0 && readSoFar < f->length) carry = 0;
        if (carry < 0) carry = 0;
        // A file left halfway was not gone over: counted whole, a stop in the last file would
        // read as a finished pass.
        if (!stopped) progress = start + f->length;
        f->Close();
        if (ServiceOwner()) stopped = true;
    }
    delete[] buffer;
    CloseAllFiles();
    return doneBytes == verified && verified <= total && progress == total && !stopped &&
           !ServiceOwner();
}

bool QPieces::CheckSeedFiles(int32_t) {
    if (!IsValid()) return false;
    allocationProgress = 0;
    progress = 0;
    bool stopped = false;
    for (int32_t i = 0; i < fileCount && files[i]; ++i) {
        QPieceFile* f = files[i];
        if (f->length <= 0 || f->fullName.IsEmpty() || !sys::PathExists(f->fullName.c_str()))
            continue;
        QFile probe;
        if (!probe.Open(f->fullName.c_str(), true)) continue;
        int64_t size = sys::FileSize(probe.handle);
        probe.Close();
        if (size != f->length) continue;
        progress += f->length;
        doneBytes = progress;
        if (i % 100 == 0 && ServiceOwner()) {
            stopped = true;
            break;
        }
    }
    if (!stopped && doneBytes == progress && progress == total) {
        progress = 0;
        uint8_t* buffer = MemPoolGet(pieceLength);
        if (!buffer) {
            loadError = QString("There is not enough memory to check the torrent's data.");
            CloseAllFiles();
            return false;
        }
        int32_t probes[3] = {0, pieceCount - 1, pieceCount / 2};
        for (int32_t k = 0; k < 3; ++k) {
            int32_t index = probes[k];
            if (k > 0 && index == 0) continue;
            QSinglePiece* piece = pieces[index];
            if (!piece || piece->ReadBlock(buffer, piece->size, 0, nullptr) != piece->size) {
                MemPoolRelease(buffer);
                CloseAllFiles();
                return false;
            }
        }
        MemPoolRelease(buffer);
        progress = total;
        doneBytes = total;
        donePieces = pieceCount;
        have.SetFirst(pieceCount);
        NotifyOwner(ncAllPieces, 1, nkWhole, 0);
    }
    CloseAllFiles();
    return doneBytes == progress && progress == total && !stopped && !ServiceOwner();
}
