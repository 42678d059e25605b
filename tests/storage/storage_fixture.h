// Shared pieces of the storage tests: data sets made from fixed seeds, torrents made by
// mktorrent or by tools/make_torrent.py, and a job thread that records its storage notices.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "storage/qpieces.h"
#include "storage/qsinglepiece.h"
#include "storage/qstoragenotice.h"
#include "tests/support/sandbox.h"
#include "toolkit/qthread.h"

namespace storagetest {

struct DataFile {
    std::string path;  // relative to the data set's folder
    int64_t length;
};

// The standard data set: 32 KiB pieces; files straddle piece boundaries, one file is exactly a
// piece long but not aligned, a 7-byte file lies inside one piece, two files are empty.
inline const std::vector<DataFile>& StandardFiles() {
    static const std::vector<DataFile> files = {
        {"a.bin", 50000},      {"b.bin", 32768},  {"empty1", 0},    {"sub/c.bin", 7},
        {"sub/d.bin", 100000}, {"sub/empty2", 0}, {"z.bin", 15535},
    };
    return files;
}
constexpr int32_t kStandardPiece = 32768;

// Writes the files under box/<folder>/ with bytes from a fixed seed.
void WriteDataSet(const qtest::Sandbox& box, const std::string& folder,
                  const std::vector<DataFile>& files, uint32_t seed);
// Runs a shell command; its exit status.
int Shell(const std::string& command);
// Fails the test (naming the Debian package) when `tool` is not installed.
bool HaveTool(const std::string& tool, const std::string& package);
// mktorrent over box/<folder> with 2^exponent pieces, written to `out`.
bool MakeTorrent(const qtest::Sandbox& box, const std::string& folder, int exponent,
                 const std::string& out);
// tools/make_torrent.py (flags: "", "--qvs", "--bad-qvs").
bool MakeScriptTorrent(const std::string& out, int64_t pieceLength, const std::string& name,
                       const std::string& root, const std::vector<std::string>& files,
                       const std::string& flags);
std::string ReadAll(const std::string& path);
void FlipByte(const std::string& path, int64_t offset);
// The have bit field as a picture: one character a piece.
std::string HavePicture(const QPieces& p);
// Which pieces hold a cached copy, one character a piece.
std::string CachePicture(const QPieces& p);
// Pieces i whose bytes overlap [begin, end) as a picture of '1' (overlapping) and '0'.
std::string OverlapPicture(const QPieces& p, int64_t begin, int64_t end, char overlap, char other);
// Where file `relative` of the data set starts in the torrent (its full name ends with it).
int64_t FileStartOf(const QPieces& p, const std::string& relative);
QPieceFile* FileNamed(const QPieces& p, const std::string& relative);

// A job thread that is not started but looks like a running one to the storage's service
// point: it records every notice and may ask to stop after a number of service points. Its
// service point takes up its changes (ApplyPendingChanges: the count, and the stop when it is
// due) before it answers as the default one does, as a job takes up the window's there.
class RecordingJob : public QThread {
  public:
    std::vector<QStorageNotice> notices;
    int servicePoints = 0;
    int stopAfter = -1;  // service points before a stop is asked; -1 never

    RecordingJob() {
        threadId = 1;
        running = true;
    }
    ~RecordingJob() override {
        threadId = 0;
        running = false;
    }
    void Execute() override {}
    void ApplyPendingChanges() override {
        if (++servicePoints == stopAfter) stop = true;
    }
    bool StorageServicePoint() override {
        {
            QLockGuard g(lock);
            ApplyPendingChanges();
        }
        return QThread::StorageServicePoint();
    }
    void Notify(const QStorageNotice* n) override { notices.push_back(*n); }
    // The notices as "class/had/kind/index" separated by spaces; class-1 notices only counted.
    std::string Summary() const;
};

// A loaded torrent kept with its text.
class Job {
  public:
    QPieces pieces;
    std::string text;

    bool Load(const std::string& torrentPath, const std::string& folder);
};

}  // namespace storagetest
