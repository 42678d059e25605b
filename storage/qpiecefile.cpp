// The data files of QPieces: opening and growing them, the preallocation pass, mapping pieces
// onto files and the user's choice of files.
#include "storage/qpiecefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "platform/sys/sysfile.h"
#include "storage/qnotices.h"
#include "storage/qpieces.h"
#include "storage/qsinglepiece.h"
#include "storage/qstorageoptions.h"
#include "toolkit/qthread.h"

namespace {

constexpr int64_t kFillUnit = 2097152;          // bytes grown between two service points
constexpr int64_t kPreallocateUnit = 33554432;  // reserved between two service points
constexpr int32_t kThrottleUnit = 262144;

}  // namespace

void QPieces::PauseOwner() {
    QThread* t = owner;
    if (!t) return;
    QLockGuard guard(t->lock);
    if (t->threadId != 0 && t->running) t->pause = true;
}

void QPieces::NoSpace() {
    QueueNotice(StorageText("WHENFREESPACE"), ekWarning);
    PauseOwner();
    NotifyOwner(ncNoSpace, 0, nkWhole, 0);
}

void QPieces::WriteRefused() {
    QueueNotice(QString::Concat(StorageText("WHENWRITEREFUSED"), writeError), ekWarning);
    PauseOwner();
    NotifyOwner(ncWriteRefused, 0, nkWhole, 0);
}

void QPieces::WriteFailed(int32_t index, const QPieceFile* file, int error) {
    std::string why = file ? file->fullName.Str() + ": " : std::string();
    why += error ? std::strerror(error) : "the write was cut short";
    writeError = QString(std::string_view(why));
    NotifyOwner(ncWriteFailed, 0, nkPiece, index);
    // Each failure backs the piece off; failures in a row mean the disk itself refuses. Only a
    // full disk or quota is called one: a read-only folder or a locked file is not cured by
    // freeing space, and the user is told what the system said instead.
    if (++writeFailures < kWriteFailuresToPause) return;
    if (error == ENOSPC || error == EDQUOT)
        NoSpace();
    else
        WriteRefused();
}

// Grows an open file from `size` to `length`: reserved on disk when the job preallocates,
// otherwise extended sparsely (the content of the new range reads as zeros either way).
bool QPieces::FillFile(QPieceFile* file, int64_t& size, int64_t length) {
    bool reserved = false;
    bool first = true;
    while (size < length) {
        if (!IsValid() || ServiceOwner()) break;
        if (first) {
            first = false;
            if ((length - size) / 40 > kFillUnit)
                QueueNotice(StorageText(allocationProgress ? "WHENALLOCATEDISK" : "WHENEXPANDFILE"),
                            ekInformation);
        }
        int64_t step;
        if (allocate) {
            step = length - size < kPreallocateUnit ? length - size : kPreallocateUnit;
            if (!sys::Preallocate(file->handle, size + step)) break;
            reserved = true;
        } else {
            step = length - size;
            if (!sys::Truncate(file->handle, length)) break;
        }
        size += step;
        if (allocationProgress != 0) allocationProgress += step;
    }
    // Reserved blocks are made durable before the file counts as grown.
    return !(reserved && size >= length && !sys::Flush(file->handle));
}

bool QPieces::OpenFile(QPieceFile* file, const char* name, int64_t length, bool allocating) {
    if (!file || file->length < 0 || !name || !*name || length < 0 || length > file->length)
        return false;
    if (allocating && file->IsOpen() && file->readOnly) file->Close();
    if (!file->IsOpen()) {
        bool readOnly = !allocating;
        if (!allocating && IsValid() && progress >= total && !IsComplete() && !FilePieceRange(file))
            readOnly = false;
        file->Open(name, readOnly);
        if (!file->IsOpen() && allocating && ForceFolder(name, false)) file->Open(name, false);
    }
    if (file->IsOpen()) KeepOpen(file);
    int64_t size = file->IsOpen() ? sys::FileSize(file->handle) : -1;
    if (size > file->length) {
        bool wasReadOnly = file->readOnly;
        file->Close();
        sys::FileHandle h = sys::OpenFile(name, sys::OpenMode::ReadWriteAlways);
        bool cut = h != sys::kNoFile && sys::Truncate(h, file->length);
        sys::CloseFile(h);
        if (!cut || !file->Open(name, wasReadOnly)) return false;
        return sys::FileSize(file->handle) == file->length;
    }
    if (size < 0) return false;
    if (allocating && size < length) {
        // 64-bit: free space is compared whole, not capped at 2 GiB.
        int64_t free = sys::FreeDiskSpace(folder.c_str());
        if (free < 0) free = std::numeric_limits<int64_t>::max();
        if (free < length - size) NoSpace();
    }
    uint8_t wasReady = file->ready;
    file->ready = 0;
    if (allocating && allocationProgress != 0) allocationProgress += size;
    bool flushed = true;
    if (allocating && size < length) flushed = FillFile(file, size, length);
    file->ready = wasReady;
    if (!flushed) return false;
    return size >= length && IsValid() && sys::FileSize(file->handle) >= length;
}

bool QPieces::CreateFiles() {
    if (!allocate) return true;
    progress = 0;
    allocationProgress = 1;
    bool ok = true;
    for (int32_t i = 0; files && i < fileCount && files[i]; ++i) {
        QPieceFile* f = files[i];
        if (f->length > 0) {
            if (!OpenFile(f, f->fullName.c_str(), f->length, true)) {
                ok = false;
                break;
            }
            progress += f->length;
            allocationProgress = progress;
            f->Close();
        }
        if (i % 10 == 0 && owner && ServiceOwner()) break;
    }
    CloseAllFiles();
    allocationProgress = 0;
    return ok && progress == total;
}

bool QPieces::PrepareFiles() {
    if (!files || fileCount < 1) return false;
    progress = total;
    allocationProgress = 0;
    for (int32_t i = 0; i < fileCount; ++i) {
        QPieceFile* f = files[i];
        if (f && f->length == 0 && !sys::PathExists(f->fullName.c_str()))
            OpenFile(f, f->fullName.c_str(), 0, true);
    }
    for (int32_t i = 0; i < fileCount; ++i) {
        QPieceFile* f = files[i];
        if (!f) continue;
        f->ready = 1;
        f->extraFlags = 0;
        f->Close();
    }
    progress = total;
    allocationProgress = 0;
    return true;
}

bool QPieces::MapPieceToFiles(QSinglePiece* piece, bool allocating) {
    if (!piece || piece->owner != this || piece->index < 0 || piece->size < 1 || !IsValid())
        return false;
    piece->slices = StlList();
    piece->fileOffset = 0;
    unopenedFile = nullptr;
    int64_t start = int64_t(piece->index) * pieceLength;
    int32_t i = 0;
    while (i < fileCount && files[i] && files[i]->length == 0) ++i;
    int64_t sum = 0;
    QPieceFile* last = nullptr;
    while (sum < start && i < fileCount) {
        QPieceFile* f = files[i++];
        if (!f || f->length < 0) return false;
        sum += f->length;
        last = f;
    }
    int64_t covered = 0;
    if (sum > start) {
        piece->fileOffset = last->length - (sum - start);
        if (!OpenFile(last, last->fullName.c_str(), piece->fileOffset, allocating)) {
            unopenedFile = last;
            return false;
        }
        piece->slices.Add(last);
        covered = sum - start;
    }
    while (covered < piece->size && i < fileCount) {
        QPieceFile* f = files[i++];
        if (!f) break;
        // An empty file holds no byte of the piece: it is passed over without being opened,
        // so a missing one does not fail the pieces around it.
        if (f->length == 0) continue;
        if (!OpenFile(f, f->fullName.c_str(), 0, allocating)) {
            unopenedFile = f;
            break;
        }
        piece->slices.Add(f);
        covered += f->length;
    }
    if (covered < piece->size) piece->slices = StlList();
    return piece->slices.count > 0;
}

int64_t QPieces::FileStart(const QPieceFile* file, int32_t* position) const {
    // A listed file knows its place: the file view and every verified piece ask this of each
    // file, and a walk through the files before it made that cost the square of their number.
    if (file && files && file->number >= 0 && file->number < fileCount &&
        files[file->number] == file) {
        if (position) *position = file->number;
        return file->start;
    }
    int64_t start = 0;
    for (int32_t i = 0; files && i < fileCount && files[i]; ++i) {
        if (files[i] == file) {
            if (position) *position = i;
            return start;
        }
        if (files[i]->length > 0) start += files[i]->length;
    }
    return -1;
}

// A piece shared with a file that is still wanted must stay wanted.
bool QPieces::PieceTouchesWantedFile(int32_t index) const {
    int64_t begin = int64_t(index) * pieceLength;
    int64_t end = begin + pieces[index]->size;
    // Only the files over the piece are looked at, from the last one starting before it (the
    // files lie back to back in the order listed): walking them all for each piece a skipped
    // file shares cost a job of 100,000 files the square of that number.
    int32_t i =
        int32_t(std::lower_bound(files, files + fileCount, begin,
                                 [](const QPieceFile* f, int64_t at) { return f->start < at; }) -
                files);
    for (i = i > 0 ? i - 1 : 0; i < fileCount && files[i] && files[i]->start < end; ++i) {
        int64_t start = files[i]->start, len = files[i]->length;
        if (len > 0 && start + len > begin && !files[i]->skipped) return true;
    }
    return false;
}

bool QPieces::SetFileSkipped(QPieceFile* file, bool skipped) {
    if (!IsValid() || !file || file->length < 0) return false;
    if ((file->skipped != 0) == skipped || file->length == 0) return true;
    if (skipped && file->length <= pieceLength) {
        file->skipped = 1;
        file->Close();
        return true;
    }
    int32_t position = -1;
    int64_t start = FileStart(file, &position);
    if (start < 0 || start >= total) return false;
    bool previousSkipped = position > 0 && files[position - 1]->skipped;
    file->skipped = skipped ? 1 : 0;
    if (skipped) file->Close();
    int64_t first, last;
    if (skipped) {
        // The pieces that lie wholly in the file, and the one shared with a skipped file before.
        first = start / pieceLength + (start % pieceLength ? 1 : 0);
        int64_t n = (file->length - (first * pieceLength - start)) / pieceLength;
        if (first > 0 && previousSkipped && start % pieceLength) {
            --first;
            ++n;
        }
        if (n < 1) return true;
        last = first + n;
        if (last > pieceCount) return false;
        if (position == fileCount - 1) last = pieceCount;
    } else {
        // A wanted file needs every piece it overlaps, the shared ones at both ends included.
        first = start / pieceLength;
        last = (start + file->length + pieceLength - 1) / pieceLength;
        if (last > pieceCount) return false;
    }
    for (int64_t p = first; p < last; ++p) {
        QSinglePiece* piece = pieces[p];
        if (!piece) continue;
        bool boundary = p == first || p == last - 1;
        if (skipped && boundary && PieceTouchesWantedFile(int32_t(p))) continue;
        piece->skipped = skipped ? 1 : 0;
    }
    return true;
}

void QPieces::SetAllSelected(bool selected) {
    if (!IsValid()) return;
    const bool skipped = !selected;
    for (int32_t i = 0; i < fileCount; ++i)
        if (files[i]) {
            files[i]->skipped = skipped ? 1 : 0;
            if (skipped) files[i]->Close();
        }
    for (int32_t i = 0; i < pieceCount; ++i)
        if (pieces[i]) pieces[i]->skipped = skipped ? 1 : 0;
}

QPieceFile* QPieces::FindFile(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (int32_t i = 0; files && i < fileCount; ++i)
        if (files[i] && files[i]->fullName.View() == name) return files[i];
    return nullptr;
}

bool QPieces::FilePieceRange(const QPieceFile* file) const {
    if (!IsValid() || !file || file->length < 0) return false;
    int64_t start = FileStart(file, nullptr);
    if (start < 0) return false;
    if (file->length == 0) return true;
    int64_t first = start / pieceLength;
    int64_t r = start % pieceLength;
    int64_t rest = file->length - (r > 0 ? pieceLength - r : 0);
    int64_t n = rest < 1 ? 1 : (rest + pieceLength - 1) / pieceLength + (r != 0 ? 1 : 0);
    if (first + n > pieceCount) return false;
    for (int64_t p = first; p < first + n; ++p)
        if (pieces[p] && !pieces[p]->skipped && !HasPiece(int32_t(p))) return false;
    return true;
}

void QPieces::CloseFinishedFiles() {
    if (!IsValid() || donePieces == 0) return;
    for (int32_t i = 0; i < fileCount; ++i) {
        QPieceFile* f = files[i];
        if (f && f->IsOpen() && !f->readOnly && FilePieceRange(f)) f->Close();
    }
}

void QPieces::KeepOpen(QPieceFile* file) {
    // Files closed elsewhere leave the list here.
    std::erase_if(openFiles, [file](QPieceFile* f) { return f == file || !f->IsOpen(); });
    while (openFiles.size() >= size_t(kMaxOpenFiles)) {
        openFiles.front()->Close();
        openFiles.erase(openFiles.begin());
    }
    openFiles.push_back(file);
}

int32_t QPieces::CloseAllFiles() {
    openFiles.clear();
    int32_t closed = 0;
    for (int32_t i = 0; files && i < fileCount; ++i) {
        if (files[i] && files[i]->IsOpen()) {
            files[i]->Close();
            ++closed;
        }
    }
    return closed;
}

// The files are closed now and then so the system writes them out; the job does not sleep
// for it, the writing goes on in the background.
void QPieces::FlushThrottle() {
    ++writeCounter;
    int32_t setting = __atomic_load_n(&OptimizeBufferValue, __ATOMIC_RELAXED);
    int32_t limit = setting < 32 ? 256 : setting;
    if (pieceLength > kThrottleUnit) limit /= pieceLength / kThrottleUnit;
    if (limit < 32) limit = 32;
    if (writeCounter > limit) {
        writeCounter = 0;
        CloseAllFiles();
    }
}
