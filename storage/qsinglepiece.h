// One piece of a torrent: collects received blocks, verifies the whole piece, writes it through
// the files it spans and keeps a verified copy for uploading.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "toolkit/stllist.h"

class QPieces;

// A byte buffer whose block is borrowed from the program-wide memory pool and given back when
// the buffer is freed or destroyed.
class QPooledMemory {
  public:
    uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;  // owns `data` when 1 or more
    int32_t reserved = 0;

    QPooledMemory() = default;
    QPooledMemory(const QPooledMemory&) = delete;
    QPooledMemory& operator=(const QPooledMemory&) = delete;
    ~QPooledMemory() { Free(); }

    // Appends n bytes; grows by n, plus 2048 more when n is below 2048. False, with nothing
    // changed, when the pool has no block to give.
    bool Append(const void* bytes, int32_t n);
    void Free();
};

class QSinglePiece {
  public:
    uint8_t digest[20] = {};           // expected SHA-1, from the metainfo
    uint8_t* receiveBuffer = nullptr;  // piece-sized pool block; null until a block arrives
    int32_t received = 0;              // bytes of the piece that blocks filled, each once
    uint8_t skipped = 0;               // belongs only to files the user does not want
    QPooledMemory cache;               // verified copy of the whole piece, for uploading
    QPieces* owner = nullptr;          // null once cleared
    int32_t index = -1;
    int32_t size = 0;
    int64_t fileOffset = -1;  // in the first file; 64-bit so pieces of files past 2 GiB map right
    int64_t lastAccess = 0;   // seconds since 1970 the cache was last filled or read
    int32_t cacheSlot = -1;   // in the owner's list of cached pieces; -1 while not cached
    uint8_t hasFastCheck = 0;
    uint32_t seedA = 0;      // CRC seed of the first-bytes check
    uint32_t expectedA = 0;  // expected CRC of the first bytes
    uint32_t expectedB = 0;  // expected CRC of the whole piece
    uint32_t seedB = 0;      // CRC seed of the whole-piece check
    StlList slices;          // the files the piece spans while a transfer runs; not owned
    // The ranges [begin, end) of the receive buffer that blocks have filled, sorted and merged:
    // a repeated or overlapping block does not count twice, so the piece is checked once every
    // byte of it is in, and only then.
    std::vector<std::pair<int32_t, int32_t>> blockMarks;
    // Times the received piece was whole and failed its check; the engine charges the
    // connections whose blocks were in it.
    uint32_t failedChecks = 0;

    QSinglePiece() = default;
    QSinglePiece(const QSinglePiece&) = delete;
    QSinglePiece& operator=(const QSinglePiece&) = delete;
    ~QSinglePiece() { Clear(); }

    // The first `size` bytes of `data` are the piece, by SHA-1: the check of every piece that
    // came from the network or is read back for upload.
    bool CheckHash(const uint8_t* data, int32_t length) const;
    // The same for the job's own data in the opening check, where the CRC-32 fast-check words
    // of the torrent stand in for SHA-1 when it carries them. Four forged bytes make a piece
    // pass them, so they never vouch for bytes from outside.
    bool CheckLocal(const uint8_t* data, int32_t length) const;
    // Verifies the job's own data (CheckLocal), marks or unmarks the piece and maybe keeps a
    // copy in the upload cache.
    bool StoreChecked(const uint8_t* data, int32_t length);
    // A received block: -1 bad block or failed write, -100 written data that failed its
    // re-check, 0 the piece is not complete (or not good) yet, else the bytes accepted.
    int32_t WriteBlock(const uint8_t* data, int32_t length, int32_t offset);
    // Writes a whole verified piece to its files: bytes written, 0, -1 or -100.
    int32_t WritePiece(const uint8_t* data, int32_t length);
    // Serves [offset, offset + length) from the cache or from disk (re-verifying the piece);
    // `scratch`, when given, is a piece-sized buffer to read into. -1 when it cannot.
    int32_t ReadBlock(uint8_t* dest, int32_t length, int32_t offset, uint8_t* scratch);
    void Clear();
    void DropCache();
    // Forgets the blocks received (the buffer stays): the piece is fetched anew.
    void ForgetBlocks();
    // Gives the receive buffer back to the pool and forgets its blocks.
    void ReleaseReceive();

  private:
    // How Store learns whether the bytes are the piece.
    enum class Proof {
        Checked,  // they passed SHA-1 a moment ago: the digest is not taken twice
        Sha1,     // they are checked with SHA-1 now
        Local,    // they are the job's own data in the opening check
    };
    bool Usable(const uint8_t* data) const;
    bool Store(const uint8_t* data, int32_t length, Proof proof);
    int32_t Write(const uint8_t* data, int32_t length, bool verified);
    void ClearSlices();
    // Marks [begin, end) as filled; the bytes of it that were not marked before.
    int32_t MarkBlock(int32_t begin, int32_t end);
};
