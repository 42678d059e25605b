// The storage of one running job: the parsed metainfo, its pieces and its data files.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/qannounce.h"
#include "storage/qpiecefile.h"
#include "storage/qstoragenotice.h"
#include "toolkit/qbencode.h"
#include "toolkit/qbitfield.h"
#include "toolkit/qmemorystream.h"
#include "toolkit/qstring.h"

class QThread;
class QSinglePiece;

// The largest "piece length" a torrent may give; real torrents stay far below it, and every
// size derived from a piece (buffers, offsets in 32-bit fields) fits its type below it.
constexpr int32_t kMaxPieceLength = 64 * 1024 * 1024;

class QPieces {
  public:
    // The data files held open at once, at most: a torrent of thousands of small files would
    // otherwise take every descriptor of the process, its connections' included.
    static constexpr int32_t kMaxOpenFiles = 32;

    QDictionaryElement tree;  // the whole metainfo; points into the caller's text
    QBitField have;
    QMemoryStream pieceHashes;  // 20 bytes a piece
    QMemoryStream infoHash;     // SHA-1 of the "info" bytes
    QMemoryStream qvsData;      // 8 bytes a piece for the fast check
    QString folder;             // ends with "/" once a torrent is loaded
    QString announce;
    QString name;
    QString comment;
    QString resumePath;
    QString partListBase;
    QThread* owner = nullptr;  // the job thread: its service point and Notify
    int64_t creationDate = 0;  // seconds since 1970; 64-bit so dates past 2038 read right
    int64_t progress = 0;
    int64_t total = 0;
    int64_t doneBytes = 0;
    int32_t donePieces = 0;
    int32_t cachedPieces = 0;  // the pieces holding a copy in the upload cache
    int32_t lastMarked = -1;
    int32_t pieceLength = 0;          // at most kMaxPieceLength
    QSinglePiece** pieces = nullptr;  // pieceCount entries and two spare null slots; owned
    int32_t pieceCount = 0;
    QPieceFile** files = nullptr;  // fileCount entries and two spare null slots; owned
    int32_t fileCount = 0;
    int32_t cacheLimit = 60;
    int32_t secondLimit = 60;
    uint8_t allocate = 0;
    int64_t allocationProgress = 0;
    uint8_t qvsPresent = 0;
    uint8_t checkOption = 0;
    QAnnounceList trackers;  // from "announce" and "announce-list"
    int32_t writeCounter = 0;
    // Bytes run through SHA-1 by the piece checks: what the checks cost, as a figure.
    int64_t hashedBytes = 0;
    // Why the last LoadMetainfo refused the torrent, for the job's log; empty after a success.
    QString loadError;
    // Why the last verified piece could not be written, for the job's log.
    QString writeError;
    // The file that the last MapPieceToFiles could not open, to name it; null when none failed.
    const QPieceFile* unopenedFile = nullptr;
    // Verified pieces that could not be written since the last one that was.
    int32_t writeFailures = 0;
    // Failed writes in a row after which the job is paused (as on a full disk when it is one).
    static constexpr int32_t kWriteFailuresToPause = 3;

    QPieces() = default;
    QPieces(const QPieces&) = delete;
    QPieces& operator=(const QPieces&) = delete;
    ~QPieces() { Clear(); }

    // Loads a .torrent held in memory (the caller keeps `text` alive while this object is
    // loaded; negative length: up to the first zero byte). `option` goes to the piece table.
    // A refused torrent leaves the storage cleared; a check that its owner stopped leaves it
    // loaded with the pieces found so far, and Clear then keeps the earlier records.
    bool LoadMetainfo(const char* text, int32_t length, int32_t option);
    // Closes the storage and returns to the initial state; keeps the folder, the resume path,
    // the part-list base, the owner, the cache limit and the allocate option. The resume records
    // and the part list are saved only when the last load completed: a load stopped or refused,
    // however far its check went, leaves the earlier ones as they are.
    void Clear();
    // The owner's service point between units of work of a storage pass: what the owner takes
    // up there, and its pause, are the owner's (QThread::StorageServicePoint). True when the
    // pass must stop.
    bool ServiceOwner();

    // total > 0, a piece length, pieces, files and at least one digest.
    bool IsValid() const;
    bool HasPiece(int32_t index) const;
    bool IsComplete() const { return donePieces >= pieceCount && doneBytes >= total; }

    // The piece table.
    // Cuts the torrent into pieces, checks what is on disk and opens or creates the files.
    bool BuildPieceTable(int32_t option);
    // Sets or clears a piece's have bit, keeps the counters and tells the owner.
    void MarkPiece(int32_t index, bool had);
    // Pieces held in the upload cache; drops aged, skipped and, at the limit, the least
    // recently used copies.
    int32_t CountCachedPieces();
    // The upload cache limit in pieces, shrunk for pieces above 256 KiB.
    int32_t EffectiveCacheLimit() const;
    // A piece's copy enters or leaves the upload cache: the count follows, so that counting
    // never walks the whole piece table.
    void CacheEntered(QSinglePiece* piece);
    void CacheLeft(QSinglePiece* piece);
    // Low memory: drops the cached copies of the first 20 cached pieces.
    void ReleaseFinishedBuffers();
    // Nulls every slot of the piece array that points at `piece`.
    void ForgetPiece(const QSinglePiece* piece);

    // The data files.
    // Opens the file (creating it and its folders when allocating) and makes it at least
    // `length` bytes long; a file longer than its metainfo length is cut back.
    bool OpenFile(QPieceFile* file, const char* name, int64_t length, bool allocate);
    // Preallocates every file when the "Allocate" option is set.
    bool CreateFiles();
    // Creates missing zero-length files, marks every file ready and closes it.
    bool PrepareFiles();
    // Fills the piece's slices and its offset in the first file.
    bool MapPieceToFiles(QSinglePiece* piece, bool allocate);
    // Skips or selects one file and the pieces that lie in it.
    bool SetFileSkipped(QPieceFile* file, bool skipped);
    // Selects (or leaves out) every file and piece.
    void SetAllSelected(bool selected);
    // The file whose full name is `name` (case-sensitive), or null.
    QPieceFile* FindFile(std::string_view name) const;
    // Every wanted piece that overlaps the file is had.
    bool FilePieceRange(const QPieceFile* file) const;
    // Closes the files open for writing that are complete.
    void CloseFinishedFiles();
    // Closes every open file; returns how many were open.
    int32_t CloseAllFiles();
    // A verified piece could not be written (to `file` when known; `error` the system's
    // error number): the owner is told, and after a few in a row the job is paused.
    void WriteFailed(int32_t index, const QPieceFile* file, int error);
    // Counts a disk access; now and then closes every file so the system writes them out.
    void FlushThrottle();

    // The opening check.
    // Finds the pieces already on disk: resume records, seed check, fast-check pass or full pass.
    bool CheckFiles(int32_t option);
    // The pass that probes each piece's first bytes with the fast check before reading it.
    bool HashCheck(int32_t option);
    // A job started for seeding: sizes and three pieces are checked, every piece is taken.
    bool CheckSeedFiles(int32_t option);

    // The part list (".part") and the resume records (".bits").
    bool SavePartList();
    bool LoadPartList();
    bool SaveResume();
    bool LoadResume();

  private:
    // The pieces holding a copy, in no order (a piece knows its slot).
    std::vector<QSinglePiece*> cached_;
    // The last load ended in a check that the owner stopped.
    bool checkStopped_ = false;
    // The last load completed: its check went over every piece (or its resume records were
    // accepted) and it read the part list. Only then does Clear save the records and the list.
    bool loadCompleted_ = false;

    std::vector<QPieceFile*> openFiles;  // opened by OpenFile, least recently used first

    // Puts the file last in openFiles, closing the least recently used one past the bound.
    void KeepOpen(QPieceFile* file);
    bool Refuse(const char* why);
    // The owner stopped the check: the load fails with what the check found kept.
    bool CheckStopped();
    void AddFile(const QString& fullName, int64_t length);
    void ReleasePieceTable();
    bool FullPass();
    // One read of a check pass: up to n bytes of the file at `position` into the buffer after
    // its `carry` bytes, for `piece`, the one that starts at the head of the buffer; the bytes
    // taken as read, or 0 or less to end the file.
    using PassRead = int32_t (*)(QPieceFile* file, uint8_t* buffer, int64_t carry, int64_t n,
                                 int64_t position, const QSinglePiece* piece);
    // The walk over every file that both passes make: reads of at most `unit` bytes through
    // `read`, the unfinished piece carried into the next file, each piece checked once its
    // bytes are in, progress published at the service point; `yield` rests every 20 pieces.
    bool WalkFiles(int64_t unit, PassRead read, bool yield);
    void AdvanceProgress(int64_t piece, int32_t size);
    // Appends the resume record to `out`; false, with part of it written, when a file has no
    // name, its time cannot be read or the stream cannot grow.
    bool BuildResumeText(QMemoryStream& out);
    void NotifyOwner(QStorageNoticeClass noticeClass, uint8_t had, QStorageNoticeKind kind,
                     int32_t index);
    void PauseOwner();
    // The disk takes no more: the user is told and the job paused until they resume it.
    void NoSpace();
    // Pauses the job for a write that the disk refused for a reason other than space.
    void WriteRefused();
    bool FillFile(QPieceFile* file, int64_t& size, int64_t length);
    bool PieceTouchesWantedFile(int32_t index) const;
    int64_t FileStart(const QPieceFile* file, int32_t* position) const;
};
