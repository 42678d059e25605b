// The storage of one running job: the parsed metainfo, its pieces and its data files.
#pragma once
#include <cstdint>

#include "storage/qannounce.h"
#include "storage/qpiecefile.h"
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
    int32_t cachedPieces = 0;
    int32_t lastMarked = -1;
    int32_t pieceLength = 0;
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
    // Why the last LoadMetainfo refused the torrent, for the job's log; empty after a success.
    QString loadError;

    QPieces() = default;
    QPieces(const QPieces&) = delete;
    QPieces& operator=(const QPieces&) = delete;
    ~QPieces() { Clear(); }

    // Loads a .torrent held in memory (the caller keeps `text` alive while this object is
    // loaded; negative length: up to the first zero byte). `option` goes to the piece table.
    bool LoadMetainfo(const char* text, int32_t length, int32_t option);
    // Closes the storage and returns to the initial state; keeps the folder, the resume path,
    // the part-list base, the owner, the cache limit and the allocate option.
    void Clear();
    // The owner's service point between units of work of a storage pass: applies the job's
    // pending changes and waits while it is paused. True when the pass must stop.
    bool ServiceOwner();

    // Cuts the torrent into pieces and opens or creates the files (the piece table).
    bool BuildPieceTable(int32_t option);

  private:
    bool Refuse(const char* why);
    void AddFile(const QString& fullName, int64_t length);
    void ReleasePieceTable();
};
