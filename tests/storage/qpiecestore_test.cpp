// Pieces and data files on a real data set with a torrent made by mktorrent: the full check,
// a download fed block by block, mapping, skipping files, serving and the upload cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "storage/qnotices.h"
#include "storage/qpieces.h"
#include "storage/qsinglepiece.h"
#include "storage/qstorageoptions.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"

namespace storagetest {
namespace {

namespace fs = std::filesystem;

class StandardSet : public ::testing::Test {
  protected:
    void SetUp() override {
        ShowToolTipFlag = 0;
        UseQVSFlag = 1;
        FastResumeJobFlag = 1;
        WriteDataSet(box, "set", StandardFiles(), 4242);
        ASSERT_TRUE(MakeTorrent(box, "set", 15, Torrent()));
        for (const DataFile& f : StandardFiles()) original += ReadAll(box.Path("set/" + f.path));
    }
    std::string Torrent() const { return box.Path("set.torrent"); }
    // Loads the torrent with its data expected under `folder` + "set/".
    bool Load(Job& job, const std::string& folder) {
        bool ok = job.Load(Torrent(), folder);
        EXPECT_TRUE(ok) << job.pieces.loadError.Str();
        return ok;
    }

    qtest::Sandbox box;
    std::string original;  // every file's bytes end to end, in torrent order
};

std::string FileList(const QPieces& p, const std::string& folder) {
    std::string s;
    for (int32_t i = 0; i < p.fileCount; ++i)
        s += p.files[i]->fullName.Str().substr(folder.size()) + "=" +
             std::to_string(p.files[i]->length) + ";";
    return s;
}

TEST_F(StandardSet, FullCheckHasEveryPieceAndLosesExactlyWhatChanged) {
    Job job;
    RecordingJob owner;
    job.pieces.owner = &owner;
    ASSERT_TRUE(Load(job, box.Dir()));
    QPieces& p = job.pieces;
    ASSERT_EQ(FileList(p, box.Path("set/")),
              "a.bin=50000;b.bin=32768;empty1=0;sub/c.bin=7;sub/d.bin=100000;sub/empty2=0;"
              "z.bin=15535;");
    EXPECT_EQ(p.pieceCount, 7);
    EXPECT_EQ(p.pieces[6]->size, 198310 - 6 * kStandardPiece);  // the short last piece
    EXPECT_EQ(HavePicture(p), "1111111");
    EXPECT_EQ(p.have.bytes[0], 0xFE);  // the spare bit stays clear
    EXPECT_EQ(p.doneBytes, p.total);
    EXPECT_EQ(p.donePieces, 7);
    EXPECT_EQ(p.lastMarked, 6);
    EXPECT_EQ(p.progress, p.total);
    EXPECT_EQ(p.qvsPresent, 0);
    EXPECT_EQ(owner.Summary(), "3/1/0/0 pieces:7");
    EXPECT_GT(owner.servicePoints, 1);  // the window sees the progress

    // One flipped byte loses exactly the piece that holds it.
    const int64_t at = FileStartOf(p, "sub/d.bin") + 40000;
    FlipByte(box.Path("set/sub/d.bin"), 40000);
    ASSERT_TRUE(Load(job, box.Dir()));
    std::string expected(7, '1');
    expected[size_t(at / kStandardPiece)] = '0';
    EXPECT_EQ(HavePicture(p), expected);
    EXPECT_EQ(expected, "1110111");
    FlipByte(box.Path("set/sub/d.bin"), 40000);

    // A deleted file loses every piece that touches it, and only those; a deleted empty file
    // is made again.
    fs::remove(box.Path("set/b.bin"));
    fs::remove(box.Path("set/empty1"));
    ASSERT_TRUE(Load(job, box.Dir()));
    int64_t b = FileStartOf(p, "b.bin");
    EXPECT_EQ(HavePicture(p), OverlapPicture(p, b, b + 32768, '0', '1'));
    EXPECT_EQ(HavePicture(p), "1001111");
    EXPECT_TRUE(fs::exists(box.Path("set/empty1")));
    EXPECT_FALSE(fs::exists(box.Path("set/b.bin")));  // a check never creates data files

    // A short file: the pieces from its end on fail, the following files check normally
    // (b.bin is still missing).
    fs::resize_file(box.Path("set/sub/d.bin"), 60000);
    ASSERT_TRUE(Load(job, box.Dir()));
    EXPECT_EQ(HavePicture(p), "1001001");
}

struct Block {
    int32_t piece, offset, length;
};

TEST_F(StandardSet, BlocksInRandomOrderRebuildTheFilesInAnEmptyFolder) {
    qtest::ManualClock clock;  // the pause after the last piece passes at once
    Job job;
    ASSERT_TRUE(Load(job, box.Path("dl")));
    QPieces& p = job.pieces;
    EXPECT_EQ(HavePicture(p), "0000000");
    EXPECT_TRUE(fs::exists(box.Path("dl/set/empty1")));      // empty files are made at once
    EXPECT_TRUE(fs::exists(box.Path("dl/set/sub/empty2")));  // with their folders
    EXPECT_FALSE(fs::exists(box.Path("dl/set/a.bin")));      // nothing preallocated
    auto bytes = [&](int32_t piece, int32_t offset) {
        return reinterpret_cast<const uint8_t*>(original.data()) + int64_t(piece) * kStandardPiece +
               offset;
    };

    // Bad blocks.
    EXPECT_EQ(p.pieces[0]->WriteBlock(nullptr, 10, 0), -1);
    EXPECT_EQ(p.pieces[0]->WriteBlock(bytes(0, 0), 0, 0), -1);
    EXPECT_EQ(p.pieces[0]->WriteBlock(bytes(0, 0), 10, kStandardPiece), -1);
    EXPECT_EQ(p.pieces[6]->WriteBlock(bytes(6, 0), 10, 1702), -1);  // past the short piece

    // The same block twice counts once: the piece is not checked before its other half is in,
    // and nothing is written.
    EXPECT_EQ(p.pieces[0]->WriteBlock(bytes(0, 0), 16384, 0), 0);
    EXPECT_EQ(p.pieces[0]->WriteBlock(bytes(0, 0), 16384, 0), 0);
    EXPECT_EQ(p.pieces[0]->received, 16384);
    EXPECT_EQ(p.hashedBytes, 0);
    EXPECT_FALSE(p.HasPiece(0));
    EXPECT_FALSE(fs::exists(box.Path("dl/set/a.bin")));

    std::vector<Block> blocks;
    for (int32_t i = 0; i < p.pieceCount; ++i)
        for (int32_t o = 0; o < p.pieces[i]->size; o += 16384)
            blocks.push_back({i, o, std::min(16384, p.pieces[i]->size - o)});
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
    int completed = 0;
    for (const Block& b : blocks) {
        bool had = p.HasPiece(b.piece);
        int32_t r = p.pieces[b.piece]->WriteBlock(bytes(b.piece, b.offset), b.length, b.offset);
        if (had) {
            EXPECT_EQ(r, b.length);  // accepted and dropped
        } else if (p.HasPiece(b.piece)) {
            EXPECT_EQ(r, p.pieces[b.piece]->size);
            EXPECT_EQ(p.pieces[b.piece]->receiveBuffer, nullptr);
            ++completed;
        } else {
            EXPECT_EQ(r, 0);
        }
    }
    EXPECT_EQ(completed, 7);
    EXPECT_EQ(HavePicture(p), "1111111");
    EXPECT_EQ(p.pieces[2]->WriteBlock(bytes(2, 0), 100, 0), 100);  // a block of a had piece
    EXPECT_TRUE(p.IsComplete());

    ASSERT_TRUE(HaveTool("cmp", "diffutils"));
    for (const DataFile& f : StandardFiles())
        EXPECT_EQ(storagetest::Shell("cmp -s '" + box.Path("set/" + f.path) + "' '" +
                                     box.Path("dl/set/" + f.path) + "'"),
                  0)
            << f.path;

    p.resumePath = QString(box.Path("dl.bits").c_str());
    p.Clear();
    std::string bits = ReadAll(box.Path("dl.bits"));
    EXPECT_EQ(bits.substr(0, 1), "d");
    EXPECT_EQ(bits.substr(bits.size() - 14), std::string("8:BitField1:\xFE") + "e");
}

TEST_F(StandardSet, PiecesMapOntoTheFilesTheySpan) {
    Job job;
    ASSERT_TRUE(Load(job, box.Dir()));
    QPieces& p = job.pieces;
    fs::remove(box.Path("set/empty1"));  // an empty file lost between two files changes nothing
    const std::string folder = box.Path("set/");
    std::string picture;
    for (int32_t i = 0; i < p.pieceCount; ++i) {
        QSinglePiece* piece = p.pieces[i];
        ASSERT_TRUE(p.MapPieceToFiles(piece, false)) << i;
        for (int32_t k = 0; k < piece->slices.count; ++k) {
            picture += piece->slices.At<QPieceFile>(k)->fullName.Str().substr(folder.size());
            if (k == 0) picture.append("@").append(std::to_string(piece->fileOffset));
            picture += k + 1 < piece->slices.count ? "," : "|";
        }
        piece->slices = StlList();
    }
    EXPECT_EQ(picture,
              "a.bin@0|a.bin@32768,b.bin|b.bin@15536,sub/c.bin,sub/d.bin|sub/d.bin@15529|"
              "sub/d.bin@48297|sub/d.bin@81065,z.bin|z.bin@13833|");
    EXPECT_FALSE(fs::exists(box.Path("set/empty1")));  // reading opens no empty file

    // Without allocation a missing file fails the pieces on it and stays missing.
    p.CloseAllFiles();
    fs::remove(box.Path("set/z.bin"));
    EXPECT_FALSE(p.MapPieceToFiles(p.pieces[6], false));
    EXPECT_EQ(p.pieces[6]->slices.count, 0);
    EXPECT_FALSE(fs::exists(box.Path("set/z.bin")));
    p.CloseAllFiles();
}

TEST_F(StandardSet, OpenFileGrowsCutsBackAndRefuses) {
    Job job;
    ASSERT_TRUE(Load(job, box.Dir()));
    QPieces& p = job.pieces;
    QPieceFile* z = FileNamed(p, "z.bin");
    QPieceFile* c = FileNamed(p, "sub/c.bin");
    ASSERT_TRUE(z && c);

    // Asking for more than the metainfo length fails without touching the disk.
    fs::remove(box.Path("set/sub/c.bin"));
    EXPECT_FALSE(p.OpenFile(c, c->fullName.c_str(), 8, true));
    EXPECT_FALSE(fs::exists(box.Path("set/sub/c.bin")));
    // Without allocation a missing file of a complete torrent is opened read-only: it fails
    // and stays missing.
    EXPECT_FALSE(p.OpenFile(c, c->fullName.c_str(), 0, false));
    EXPECT_FALSE(fs::exists(box.Path("set/sub/c.bin")));
    // Allocating makes it and grows it to the length asked.
    EXPECT_TRUE(p.OpenFile(c, c->fullName.c_str(), 7, true));
    EXPECT_EQ(fs::file_size(box.Path("set/sub/c.bin")), 7u);

    // A file longer than its metainfo length is cut back, even for reading.
    { std::ofstream(box.Path("set/z.bin"), std::ios::binary | std::ios::app) << "0123456789"; }
    EXPECT_EQ(fs::file_size(box.Path("set/z.bin")), 15545u);
    EXPECT_TRUE(p.OpenFile(z, z->fullName.c_str(), 0, false));
    EXPECT_EQ(fs::file_size(box.Path("set/z.bin")), 15535u);
    EXPECT_TRUE(z->readOnly);

    // Every so many disk accesses the files are closed, so the system writes them out.
    struct Throttle {
        int32_t setting, pieceLength, accesses;  // accesses that leave the files open
    };
    const Throttle throttles[] = {
        {256, 32768, 256},   // as set
        {20, 32768, 256},    // below 32: the default
        {256, 1048576, 64},  // 1 MiB pieces: a quarter
        {64, 4194304, 32},   // never below 32
    };
    const int32_t pieceLength = p.pieceLength;
    for (const Throttle& t : throttles) {
        SCOPED_TRACE(t.setting);
        OptimizeBufferValue = t.setting;
        p.pieceLength = t.pieceLength;
        p.writeCounter = 0;
        ASSERT_TRUE(p.OpenFile(z, z->fullName.c_str(), 0, false));
        for (int32_t i = 0; i < t.accesses; ++i) p.FlushThrottle();
        EXPECT_TRUE(z->IsOpen());
        p.FlushThrottle();
        EXPECT_FALSE(z->IsOpen());
        EXPECT_EQ(p.writeCounter, 0);
    }
    p.pieceLength = pieceLength;
    OptimizeBufferValue = 256;
    ASSERT_TRUE(p.OpenFile(z, z->fullName.c_str(), 0, false));
    EXPECT_EQ(p.CloseAllFiles(), 1);

    // With "Allocate" every file has its full length once the job opens.
    Job allocated;
    allocated.pieces.allocate = 1;
    ASSERT_TRUE(Load(allocated, box.Path("alloc")));
    for (const DataFile& f : StandardFiles())
        EXPECT_EQ(int64_t(fs::file_size(box.Path("alloc/set/" + f.path))), f.length) << f.path;
    EXPECT_EQ(allocated.pieces.allocationProgress, 0);
    EXPECT_EQ(allocated.pieces.progress, allocated.pieces.total);
    EXPECT_EQ(HavePicture(allocated.pieces), "0000000");
}

struct SkipStep {
    const char* action;  // "skip", "select", "skip all", "select all"
    const char* file;
    const char* skipped;  // the pieces' skipped flags afterwards
};

TEST_F(StandardSet, SkippingAndSelectingFilesFlagsTheirPieces) {
    Job job;
    ASSERT_TRUE(Load(job, box.Dir()));
    QPieces& p = job.pieces;
    auto picture = [&] {
        std::string s;
        for (int32_t i = 0; i < p.pieceCount; ++i) s += p.pieces[i]->skipped ? '1' : '0';
        return s;
    };
    const SkipStep steps[] = {
        {"skip", "sub/d.bin", "0001100"},    // the pieces wholly inside it
        {"skip", "sub/c.bin", "0001100"},    // a file within one piece: only its own flag
        {"select", "sub/d.bin", "0000000"},  // every piece it overlaps
        {"skip all", "", "1111111"},
        {"select", "sub/c.bin", "1101111"},  // the piece that holds its 7 bytes
        {"select", "a.bin", "0001111"},      // both pieces it touches
        {"skip", "a.bin", "1001111"},        // piece 1 is shared with b.bin: not whole
        {"select all", "", "0000000"},
        {"skip", "sub/c.bin", "0000000"},
        {"skip", "sub/d.bin", "0001100"},  // the piece shared with skipped c.bin also holds
                                           // wanted b.bin bytes: it stays wanted
        {"skip", "z.bin", "0001100"},      // shorter than a piece
        {"select all", "", "0000000"},
        {"skip", "b.bin", "0000000"},  // exactly one piece long, not aligned
    };
    for (const SkipStep& s : steps) {
        SCOPED_TRACE(std::string(s.action) + " " + s.file);
        std::string action = s.action;
        if (action == "skip all" || action == "select all") {
            p.SetAllSelected(action != "skip all");
        } else {
            QPieceFile* f = FileNamed(p, s.file);
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(p.SetFileSkipped(f, action == "skip"));
            EXPECT_EQ(f->skipped, action == "skip");
        }
        EXPECT_EQ(picture(), s.skipped);
    }
    EXPECT_EQ(p.FindFile(box.Path("set/sub/d.bin")), FileNamed(p, "sub/d.bin"));
    EXPECT_EQ(p.FindFile(box.Path("set/SUB/d.bin")), nullptr);  // case-sensitive

    // A file is complete when every wanted piece it overlaps is had.
    QPieceFile* d = FileNamed(p, "sub/d.bin");
    QPieceFile* a = FileNamed(p, "a.bin");
    EXPECT_TRUE(p.FilePieceRange(d));
    p.MarkPiece(3, false);
    EXPECT_FALSE(p.FilePieceRange(d));
    EXPECT_TRUE(p.FilePieceRange(a));
    EXPECT_TRUE(p.FilePieceRange(FileNamed(p, "empty1")));
    ASSERT_TRUE(p.SetFileSkipped(d, true));  // piece 3 is no longer wanted
    EXPECT_TRUE(p.FilePieceRange(d));
    p.MarkPiece(2, false);  // shared by b, c and d
    EXPECT_FALSE(p.FilePieceRange(d));
    EXPECT_FALSE(p.FilePieceRange(FileNamed(p, "sub/c.bin")));
    EXPECT_FALSE(p.FilePieceRange(FileNamed(p, "b.bin")));
    EXPECT_TRUE(p.FilePieceRange(a));
}

TEST_F(StandardSet, ServingReadsTheBytesAndReverifiesThePiece) {
    Job job;
    RecordingJob owner;
    job.pieces.owner = &owner;
    ASSERT_TRUE(Load(job, box.Dir()));
    QPieces& p = job.pieces;
    std::vector<uint8_t> got(1000);
    EXPECT_EQ(p.pieces[2]->ReadBlock(got.data(), 1000, 500, nullptr), 1000);
    EXPECT_EQ(std::string(got.begin(), got.end()), original.substr(2 * kStandardPiece + 500, 1000));
    EXPECT_EQ(p.pieces[6]->ReadBlock(got.data(), 1000, 1500, nullptr), 202);  // clamped
    EXPECT_EQ(p.pieces[6]->ReadBlock(got.data(), 10, 1702, nullptr), -1);

    // Data that changed on disk is refused and the piece is unmarked.
    owner.notices.clear();
    FlipByte(box.Path("set/z.bin"), 100);  // piece 5
    std::vector<uint8_t> scratch(kStandardPiece);
    EXPECT_EQ(p.pieces[5]->ReadBlock(got.data(), 10, 0, scratch.data()), -1);
    EXPECT_EQ(HavePicture(p), "1111101");
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0].noticeClass, ncPieceMarked);
    EXPECT_EQ(owner.notices[0].had, 0);
    EXPECT_EQ(owner.notices[0].kind, nkPiece);
    EXPECT_EQ(owner.notices[0].index, 5);
    EXPECT_EQ(p.lastMarked, 6);
    p.MarkPiece(5, false);  // already clear: no notice
    EXPECT_EQ(owner.notices.size(), 1u);
}

TEST_F(StandardSet, UploadCacheKeepsRecentPiecesWithinItsLimitAndAgesThemOut) {
    qtest::ManualClock clock;
    Job job;
    job.pieces.cacheLimit = 3;
    ASSERT_TRUE(Load(job, box.Dir()));
    QPieces& p = job.pieces;
    EXPECT_EQ(CachePicture(p), ".......");  // nothing is cached during the check
    std::vector<uint8_t> got(100);
    auto serve = [&](int32_t i) {
        EXPECT_EQ(p.pieces[i]->ReadBlock(got.data(), 100, 0, nullptr), 100);
        clock.Advance(1000);
    };
    serve(0);
    serve(1);
    serve(2);
    EXPECT_EQ(CachePicture(p), "ccc....");
    serve(3);  // the limit drops the least recently used copy
    EXPECT_EQ(CachePicture(p), ".ccc...");
    serve(1);  // from the cache: now the most recent
    serve(4);
    EXPECT_EQ(CachePicture(p), ".c.cc..");
    // A count that finds the cache full makes room at once.
    EXPECT_EQ(p.CountCachedPieces(), 2);
    EXPECT_EQ(CachePicture(p), ".c..c..");
    EXPECT_EQ(p.CountCachedPieces(), 2);  // below the limit: no recount
    clock.Advance(76000);                 // 76 s without use
    serve(5);
    EXPECT_EQ(CachePicture(p), ".c..cc.");
    EXPECT_EQ(p.CountCachedPieces(), 1);  // full again: the aged copies go
    EXPECT_EQ(CachePicture(p), ".....c.");
    // A copy verified again in place is still one copy.
    const QSinglePiece& five = *p.pieces[5];
    std::vector<uint8_t> copy(five.cache.data, five.cache.data + five.size);
    EXPECT_TRUE(p.pieces[5]->StoreChecked(copy.data(), int32_t(copy.size())));
    EXPECT_EQ(CachePicture(p), ".....c.");
    EXPECT_EQ(p.cachedPieces, 1);
    serve(6);
    p.ReleaseFinishedBuffers();  // low memory
    EXPECT_EQ(CachePicture(p), ".......");
    EXPECT_EQ(p.cachedPieces, 0);

    struct Limit {
        int32_t pieceLength, cacheLimit, effective;
    };
    const Limit limits[] = {
        {262144, 60, 60},   // up to 256 KiB: as set
        {1048576, 60, 15},  // 1 MiB pieces: a quarter
        {524288, 7, 3},     // integer division
        {67108864, 60, 0},  // the largest pieces are never cached
    };
    for (const Limit& l : limits) {
        QPieces q;
        q.pieceLength = l.pieceLength;
        q.cacheLimit = l.cacheLimit;
        EXPECT_EQ(q.EffectiveCacheLimit(), l.effective) << l.pieceLength;
    }
}

}  // namespace
}  // namespace storagetest
