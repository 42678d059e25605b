// The opening check: resume records, the part list, the fast-check pass, the seed check, a stop
// during the pass and a torrent over a sparse file larger than 4 GiB.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "storage/qnotices.h"
#include "storage/qpieces.h"
#include "storage/qsinglepiece.h"
#include "storage/qstorageoptions.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/sandbox.h"

namespace storagetest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> DrainNotices() {
    std::vector<std::string> out;
    QString text;
    int32_t kind = 0;
    while (TakeNotice(text, kind)) out.push_back(std::to_string(kind) + ":" + text.Str());
    return out;
}

class OpenCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        ShowToolTipFlag = 0;
        UseQVSFlag = 1;
        FastResumeJobFlag = 1;
        DrainNotices();
        WriteDataSet(box, "set", StandardFiles(), 4242);
    }
    void TearDown() override {
        ShowToolTipFlag = 0;
        UseQVSFlag = 1;
        FastResumeJobFlag = 1;
        DrainNotices();
    }
    std::string Torrent() const { return box.Path("set.torrent"); }
    // A job whose state files lie beside the torrent, as the job sets them.
    void UseStateFiles(Job& job) {
        job.pieces.resumePath = QString((Torrent() + ".bits").c_str());
        job.pieces.partListBase = QString(Torrent().c_str());
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const DataFile& f : StandardFiles()) names.push_back(f.path);
        return names;
    }

    qtest::Sandbox box;
};

TEST_F(OpenCheck, ResumeRecordsAreTrustedUntilATimeChanges) {
    ASSERT_TRUE(MakeTorrent(box, "set", 15, Torrent()));
    Job job;
    UseStateFiles(job);
    ASSERT_TRUE(job.Load(Torrent(), box.Dir())) << job.pieces.loadError.Str();
    EXPECT_EQ(HavePicture(job.pieces), "1111111");
    job.pieces.Clear();
    ASSERT_TRUE(fs::exists(Torrent() + ".bits"));
    EXPECT_EQ(ReadAll(Torrent() + ".part"), "le");  // no file skipped

    // Reopening trusts the records without reading: the check pass does not run.
    ShowToolTipFlag = 1;
    RecordingJob owner;
    job.pieces.owner = &owner;
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "1111111");
    EXPECT_EQ(job.pieces.doneBytes, job.pieces.total);
    EXPECT_EQ(owner.Summary(), "3/1/0/0 3/1/0/0 pieces:7");
    EXPECT_EQ(DrainNotices(),
              (std::vector<std::string>{
                  "0:Quorlavin is checking torrent, which may cause high CPU usage, please stand "
                  "by...",
                  "1:[set/] has started quickly!"}));
    ShowToolTipFlag = 0;

    // A changed byte whose file keeps its modification time (touch -r) is still trusted.
    // (The job is closed first: closing writes the records with the times of that moment.)
    job.pieces.Clear();
    const std::string d = box.Path("set/sub/d.bin");
    ASSERT_EQ(Shell("touch -r '" + d + "' '" + box.Path("ref") + "'"), 0);
    FlipByte(d, 40000);
    ASSERT_EQ(Shell("touch -r '" + box.Path("ref") + "' '" + d + "'"), 0);
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "1111111");

    // A changed time forces the full check, which finds the changed piece.
    job.pieces.Clear();
    ASSERT_EQ(Shell("touch -d '2001-02-03 04:05:06' '" + d + "'"), 0);
    owner.notices.clear();
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "1110111");
    EXPECT_EQ(owner.Summary(), "3/1/0/0 pieces:6");

    // A file missing when the records were written and still missing passes; the pieces are
    // as recorded.
    job.pieces.Clear();
    fs::rename(box.Path("set/z.bin"), box.Path("z.away"));
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "1110100");
    job.pieces.Clear();
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "1110100");
    EXPECT_EQ(owner.notices.back().noticeClass, 3);  // accepted: no piece was checked
    // ... but one that exists now rejects the records.
    job.pieces.Clear();
    fs::rename(box.Path("z.away"), box.Path("set/z.bin"));
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "1110111");

    // With "FastResumeJob" off the records are never read, but still written.
    FastResumeJobFlag = 0;
    owner.notices.clear();
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(owner.Summary(), "3/1/0/0 pieces:6");
    fs::remove(Torrent() + ".bits");
    job.pieces.Clear();
    EXPECT_TRUE(fs::exists(Torrent() + ".bits"));
    job.pieces.owner = nullptr;
}

// The resume records of a one-file torrent, byte for byte.
std::string Record(const std::string& name, const std::string& low, const std::string& high,
                   const std::string& size, const std::string& bits) {
    auto integer = [](std::string& s, const std::string& value) {
        if (value.empty()) return;  // an integer of 0 is not written
        s.append("i").append(value).append("e");
    };
    std::string s("d");
    s.append(std::to_string(name.size())).append(":").append(name).append("3:Low");
    integer(s, low);
    s.append("4:High");
    integer(s, high);
    s.append("4:Size");
    integer(s, size);
    s.append("8:BitField").append(std::to_string(bits.size())).append(":").append(bits);
    return s.append("e");
}

TEST_F(OpenCheck, ResumeRecordsFileFormatAndRejections) {
    ASSERT_TRUE(fs::create_directories(box.Path("one")));
    const std::string file = box.Path("one/a.bin");
    { std::ofstream(file, std::ios::binary) << "hello"; }
    ASSERT_TRUE(MakeTorrent(box, "one/a.bin", 15, box.Path("a.torrent")));
    // A time whose low half is above 2^31 - 1, so it is written as a negative number.
    const int64_t high = 30785590, time = (high << 32) | 0xFFFFFFFF;
    ASSERT_TRUE(sys::SetPathWriteTime(file.c_str(), time));
    ASSERT_EQ(sys::PathWriteTime(file.c_str()), time);

    Job job;
    RecordingJob owner;
    job.pieces.owner = &owner;
    job.pieces.resumePath = QString(box.Path("a.torrent.bits").c_str());
    ASSERT_TRUE(job.Load(box.Path("a.torrent"), box.Path("one")));
    EXPECT_EQ(HavePicture(job.pieces), "1");
    job.pieces.Clear();
    EXPECT_EQ(ReadAll(box.Path("a.torrent.bits")),
              Record(file, "-1", std::to_string(high), "5", "\x80"));

    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    const std::string h = std::to_string(high);
    const Case cases[] = {
        {"as written", Record(file, "-1", h, "5", "\x80"), true},
        {"spare bits set", Record(file, "-1", h, "5", "\xFF"), true},
        {"the piece not had", Record(file, "-1", h, "5", std::string(1, '\0')), true},
        {"bit field a byte short", Record(file, "-1", h, "5", ""), false},
        {"bit field a byte long", Record(file, "-1", h, "5", "\x80\x80"), false},
        {"time one unit off", Record(file, "-2", h, "5", "\x80"), false},
        {"no time for a file that exists", Record(file, "", "", "5", "\x80"), false},
        {"size differs", Record(file, "-1", h, "6", "\x80"), false},
        {"key misspelt",
         Record(file, "-1", h, "5", "\x80")
             .replace(Record(file, "-1", h, "5", "\x80").find("3:Low"), 5, "3:low"),
         false},
        {"another folder", Record(box.Path("elsewhere/a.bin"), "-1", h, "5", "\x80"), false},
        {"not bencode", "garbage", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        { std::ofstream(box.Path("a.torrent.bits"), std::ios::binary) << c.text; }
        owner.notices.clear();
        job.pieces.resumePath = QString();  // the records under test are not rewritten
        job.pieces.Clear();
        job.pieces.resumePath = QString(box.Path("a.torrent.bits").c_str());
        ASSERT_TRUE(job.Load(box.Path("a.torrent"), box.Path("one")));
        int passes = 0;
        for (const QStorageNotice& n : owner.notices) passes += n.noticeClass == ncCheckPass;
        EXPECT_EQ(passes, c.accepted ? 2 : 1);
        if (c.accepted)
            EXPECT_EQ(HavePicture(job.pieces),
                      c.text.find("BitField1:\0", 0, 11) != std::string::npos ? "0" : "1");
        else
            EXPECT_EQ(HavePicture(job.pieces), "1");    // checked instead
        EXPECT_EQ(job.pieces.have.bytes[0] & 0x7F, 0);  // never a spare bit
    }
    job.pieces.owner = nullptr;
}

TEST_F(OpenCheck, PartListKeepsSkippedFilesAcrossRuns) {
    ASSERT_TRUE(MakeTorrent(box, "set", 15, Torrent()));
    Job job;
    UseStateFiles(job);
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    const std::string c = box.Path("set/sub/c.bin"), d = box.Path("set/sub/d.bin");
    ASSERT_TRUE(job.pieces.SetFileSkipped(job.pieces.FindFile(d), true));
    job.pieces.Clear();
    EXPECT_EQ(ReadAll(Torrent() + ".part"), "l" + std::to_string(d.size()) + ":" + d + "i1ee");

    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_TRUE(job.pieces.FindFile(d)->skipped);
    EXPECT_FALSE(job.pieces.FindFile(c)->skipped);
    EXPECT_TRUE(job.pieces.pieces[3]->skipped && job.pieces.pieces[4]->skipped);
    EXPECT_EQ(HavePicture(job.pieces), "1111111");  // a skipped file is still checked

    struct Case {
        const char* what;
        std::string text;
        const char* skipped;  // which of c.bin and d.bin end up skipped
    };
    auto item = [](const std::string& name) { return std::to_string(name.size()) + ":" + name; };
    const Case cases[] = {
        {"a name with its integer", "l" + item(c) + "i1ee", "c"},
        {"a plain string is ignored", "l" + item(c) + "i1e" + item(d) + "e", "c"},
        {"an integer of 0 is ignored", "l" + item(d) + "i0ee", ""},
        {"another folder", "l" + item(box.Path("old/set/sub/d.bin")) + "i1ee", ""},
        {"empty file", "", ""},
        {"not bencode", "l5:abc", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        job.pieces.partListBase = QString();  // keep the list under test
        job.pieces.Clear();
        { std::ofstream(Torrent() + ".part", std::ios::binary) << k.text; }
        job.pieces.partListBase = QString(Torrent().c_str());
        ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
        std::string skipped = std::string(job.pieces.FindFile(c)->skipped ? "c" : "") +
                              (job.pieces.FindFile(d)->skipped ? "d" : "");
        EXPECT_EQ(skipped, k.skipped);
    }

    // A job stopped during its check leaves the older list and records as they are.
    job.pieces.Clear();
    { std::ofstream(Torrent() + ".part", std::ios::binary) << "l" + item(c) + "i1ee"; }
    const std::string bits = ReadAll(Torrent() + ".bits");
    RecordingJob owner;
    owner.stopAfter = 3;  // the opening's own service point, then two inside the pass
    job.pieces.owner = &owner;
    FastResumeJobFlag = 0;
    EXPECT_FALSE(job.Load(Torrent(), box.Dir()));
    EXPECT_LT(job.pieces.progress, 198310);
    job.pieces.Clear();
    EXPECT_EQ(ReadAll(Torrent() + ".part"), "l" + item(c) + "i1ee");
    EXPECT_EQ(ReadAll(Torrent() + ".bits"), bits);
    EXPECT_EQ(owner.servicePoints, 3);
    job.pieces.owner = nullptr;
}

TEST_F(OpenCheck, FastCheckPassWithThePerPieceKey) {
    ASSERT_TRUE(MakeScriptTorrent(Torrent(), 32768, "set", box.Path("set"), Names(), "--qvs"));
    Job job;
    ASSERT_TRUE(job.Load(Torrent(), box.Dir())) << job.pieces.loadError.Str();
    EXPECT_EQ(job.pieces.qvsData.length, 7 * 8);
    EXPECT_EQ(job.pieces.qvsPresent, 1);  // the fast-check pass keeps it
    EXPECT_EQ(HavePicture(job.pieces), "1111111");

    FlipByte(box.Path("set/sub/d.bin"), 40000);
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "1110111");
    FlipByte(box.Path("set/sub/d.bin"), 40000);
    // The first four bytes of a piece decide whether it is read at all.
    FlipByte(box.Path("set/sub/d.bin"), 98304 - 82775 + 2);
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "1110111");
    FlipByte(box.Path("set/sub/d.bin"), 98304 - 82775 + 2);

    // Files of the right size but only zeros (a preallocated job): nothing is had.
    for (const DataFile& f : StandardFiles()) {
        fs::resize_file(box.Path("set/" + f.path), 0);
        fs::resize_file(box.Path("set/" + f.path), uintmax_t(f.length));
    }
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "0000000");
    WriteDataSet(box, "set", StandardFiles(), 4242);

    // Wrong fast-check words: with "UseQVS" the pieces fail, without it SHA-1 decides.
    ASSERT_TRUE(MakeScriptTorrent(Torrent(), 32768, "set", box.Path("set"), Names(), "--bad-qvs"));
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "0000000");
    UseQVSFlag = 0;
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "1111111");
    EXPECT_EQ(job.pieces.qvsPresent, 0);  // the full pass turns the fast check off for the job
    UseQVSFlag = 1;

    // A piece of 3 bytes: the first-bytes check covers those 3 bytes.
    ASSERT_TRUE(fs::create_directories(box.Path("three")));
    { std::ofstream(box.Path("three/t.bin"), std::ios::binary) << "xyz"; }
    ASSERT_TRUE(MakeScriptTorrent(box.Path("t.torrent"), 4, "t.bin", box.Path("three"), {"t.bin"},
                                  "--qvs"));
    Job three;
    ASSERT_TRUE(three.Load(box.Path("t.torrent"), box.Path("three")));
    EXPECT_EQ(HavePicture(three.pieces), "1");
    const uint8_t wrong[3] = {'x', 'y', 'Z'};
    EXPECT_FALSE(three.pieces.pieces[0]->CheckLocal(wrong, 3));
    EXPECT_TRUE(three.pieces.pieces[0]->CheckLocal(reinterpret_cast<const uint8_t*>("xyz"), 3));
}

TEST_F(OpenCheck, SeedCheckReadsThreePiecesAndTakesTheRest) {
    ASSERT_TRUE(MakeTorrent(box, "set", 15, Torrent()));
    Job job;
    RecordingJob owner;
    job.pieces.owner = &owner;
    job.pieces.checkOption = 1;
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "1111111");
    EXPECT_EQ(job.pieces.have.bytes[0], 0xFE);  // every piece, no spare bit
    EXPECT_EQ(job.pieces.donePieces, 7);
    EXPECT_EQ(job.pieces.doneBytes, job.pieces.total);
    EXPECT_EQ(owner.Summary(), "3/1/0/0 2/1/0/0 pieces:3");

    // Piece 1 is none of the three read: it is taken unread.
    FlipByte(box.Path("set/a.bin"), 40000);
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));
    EXPECT_EQ(HavePicture(job.pieces), "1111111");
    FlipByte(box.Path("set/a.bin"), 40000);

    // The middle piece (3 of 7) is read: a bad one stops the job from opening.
    FlipByte(box.Path("set/sub/d.bin"), 20000);
    EXPECT_FALSE(job.Load(Torrent(), box.Dir()));
    FlipByte(box.Path("set/sub/d.bin"), 20000);
    // So does a missing file.
    fs::rename(box.Path("set/z.bin"), box.Path("z.away"));
    EXPECT_FALSE(job.Load(Torrent(), box.Dir()));
    fs::rename(box.Path("z.away"), box.Path("set/z.bin"));
    ASSERT_TRUE(job.Load(Torrent(), box.Dir()));

    // A torrent of one piece reads only piece 0.
    ASSERT_TRUE(fs::create_directories(box.Path("one")));
    { std::ofstream(box.Path("one/a.bin"), std::ios::binary) << "hello"; }
    ASSERT_TRUE(MakeTorrent(box, "one/a.bin", 15, box.Path("a.torrent")));
    owner.notices.clear();
    ASSERT_TRUE(job.Load(box.Path("a.torrent"), box.Path("one")));
    EXPECT_EQ(HavePicture(job.pieces), "1");
    EXPECT_EQ(job.pieces.have.bytes[0], 0x80);
    EXPECT_EQ(owner.Summary(), "3/1/0/0 2/1/0/0 pieces:1");
    job.pieces.owner = nullptr;
}

TEST_F(OpenCheck, AStopDuringThePassFailsTheOpening) {
    ASSERT_TRUE(MakeTorrent(box, "set", 15, Torrent()));
    for (int stopAt : {1, 2, 4}) {
        SCOPED_TRACE(stopAt);
        Job job;
        RecordingJob owner;
        owner.stopAfter = stopAt;
        job.pieces.owner = &owner;
        EXPECT_FALSE(job.Load(Torrent(), box.Dir()));
        EXPECT_EQ(job.pieces.loadError.Str(), "The check of the torrent's data was stopped.");
        // Kept loaded, so that its owner can show what the check found.
        EXPECT_EQ(job.pieces.fileCount, 7);
        EXPECT_LT(job.pieces.progress, job.pieces.total);
        // A stop inside the pass still passes the end of the file it was reading.
        EXPECT_GE(owner.servicePoints, stopAt);
        EXPECT_LE(owner.servicePoints, stopAt + 1);
        job.pieces.owner = nullptr;
    }
}

// A check stopped before its end stores nothing as checked: the records and the part list that
// were there before the start stay as they were once the storage is cleared (as the job's reset
// clears it), and the next start checks again, finds every piece and keeps the file left out.
// The stop falls at the first service point past a byte of the torrent: a mark of the total
// stops a full pass at the service point after its last file, when every piece has been read
// but the part list has not, and a seed check at its first service point, when it has counted
// the file's size but checked no piece.
TEST_F(OpenCheck, ACheckCutShortLeavesTheRecordsAsTheyWere) {
    struct StopPast : RecordingJob {
        const QPieces* pieces = nullptr;
        int64_t mark = 0;
        int64_t stoppedAt = -1;  // the progress read where the stop was asked
        void ApplyPendingChanges() override {
            ++servicePoints;
            if (!stop && pieces->progress >= mark) {
                stop = true;
                stoppedAt = pieces->progress;
            }
        }
    };
    struct Case {
        const char* where;
        std::vector<DataFile> files;
        int64_t mark;
        bool seed;  // a seed check (checkOption 1) instead of the full pass
    };
    const Case cases[] = {
        {"one file, halfway", {{"a.bin", 40 * kStandardPiece}}, 20 * kStandardPiece, false},
        {"the last of two files", {{"a.bin", 100000}, {"b.bin", 600000}}, 200000, false},
        {"the first of two files", {{"a.bin", 600000}, {"b.bin", 100000}}, 200000, false},
        {"after the last piece of the pass", {{"a.bin", 100000}, {"b.bin", 600000}}, 700000, false},
        {"a seed check, at its first service point",
         {{"a.bin", 40 * kStandardPiece}},
         40 * kStandardPiece,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        qtest::Sandbox here;
        WriteDataSet(here, "data", c.files, 77);
        const std::string torrent = here.Path("data.torrent");
        ASSERT_TRUE(MakeTorrent(here, c.files.size() == 1 ? "data/a.bin" : "data", 15, torrent));
        here.WriteFile("data.torrent.bits", "the records of an earlier run");
        // The user left the last file out.
        const std::string left = here.Path("data/" + c.files.back().path);
        const std::string part = "l" + std::to_string(left.size()) + ":" + left + "i1ee";
        here.WriteFile("data.torrent.part", part);
        const std::string folder = c.files.size() == 1 ? here.Path("data") : here.Dir();

        Job job;
        job.pieces.resumePath = QString((torrent + ".bits").c_str());
        job.pieces.partListBase = QString(torrent.c_str());
        job.pieces.checkOption = c.seed ? 1 : 0;
        StopPast owner;
        owner.pieces = &job.pieces;
        owner.mark = c.mark;
        job.pieces.owner = &owner;
        EXPECT_FALSE(job.Load(torrent, folder));
        EXPECT_GT(owner.servicePoints, 1);
        EXPECT_GE(owner.stoppedAt, c.mark);
        // Cleared as the job's reset clears it: the records would be written here.
        job.pieces.Clear();
        job.pieces.owner = nullptr;
        EXPECT_EQ(ReadAll(torrent + ".bits"), "the records of an earlier run");
        EXPECT_EQ(ReadAll(torrent + ".part"), part);

        ASSERT_TRUE(job.Load(torrent, folder)) << job.pieces.loadError.Str();
        EXPECT_EQ(HavePicture(job.pieces), std::string(size_t(job.pieces.pieceCount), '1'));
        ASSERT_NE(FileNamed(job.pieces, c.files.back().path), nullptr);
        EXPECT_TRUE(FileNamed(job.pieces, c.files.back().path)->skipped);
        job.pieces.Clear();
    }
}

// A single sparse file of 4.5 GiB with a few written ranges, one across the 4 GiB mark.
TEST_F(OpenCheck, SparseFileLargerThan4GiBOpensMapsAndChecks) {
    const int64_t length = 4831838208;       // 4.5 GiB
    const int64_t piece = 12 * 1024 * 1024;  // 4 GiB falls inside a piece
    const std::string path = box.Path("big/big.bin");
    ASSERT_TRUE(fs::create_directories(box.Path("big")));
    ASSERT_EQ(Shell("truncate -s " + std::to_string(length) + " '" + path + "'"), 0);
    struct Mark {
        int64_t at;
        std::string bytes;
    };
    const std::vector<Mark> marks = {{0, "start of the file"},
                                     {4294967296 - 10, "across the four GiB mark"},
                                     {length - 9, "the end.."}};
    {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        for (const Mark& m : marks) {
            f.seekp(m.at);
            f << m.bytes;
        }
    }
    ASSERT_TRUE(MakeScriptTorrent(box.Path("big.torrent"), piece, "big.bin", box.Path("big"),
                                  {"big.bin"}, ""));
    Job job;
    job.pieces.resumePath = QString(box.Path("big.torrent.bits").c_str());
    ASSERT_TRUE(job.Load(box.Path("big.torrent"), box.Path("big"))) << job.pieces.loadError.Str();
    QPieces& p = job.pieces;
    ASSERT_EQ(p.pieceCount, 384);
    EXPECT_EQ(p.total, length);
    EXPECT_EQ(p.donePieces, 384);
    EXPECT_EQ(p.doneBytes, length);

    // Map and read across the 4 GiB mark.
    const int32_t index = int32_t((4294967296 - 10) / piece);
    const int32_t offset = int32_t(4294967296 - 10 - int64_t(index) * piece);
    ASSERT_TRUE(p.MapPieceToFiles(p.pieces[383], false));
    EXPECT_EQ(p.pieces[383]->fileOffset, 383 * piece);
    p.pieces[383]->slices = StlList();
    std::string got(24, '\0');
    ASSERT_EQ(
        p.pieces[index]->ReadBlock(reinterpret_cast<uint8_t*>(got.data()), 24, offset, nullptr),
        24);
    EXPECT_EQ(got, marks[1].bytes);

    // The piece changed on disk is found by the read, then written back block by block.
    FlipByte(path, 4294967296 + 3);
    p.pieces[index]->DropCache();  // the first read kept a copy for uploading
    ASSERT_EQ(
        p.pieces[index]->ReadBlock(reinterpret_cast<uint8_t*>(got.data()), 24, offset, nullptr),
        -1);
    EXPECT_FALSE(p.HasPiece(index));
    std::string content(size_t(piece), '\0');
    content.replace(size_t(offset), marks[1].bytes.size(), marks[1].bytes);
    int32_t last = 0;
    for (int32_t o = 0; o < piece; o += 16384)
        last = p.pieces[index]->WriteBlock(reinterpret_cast<const uint8_t*>(content.data()) + o,
                                           16384, o);
    EXPECT_EQ(last, piece);
    EXPECT_TRUE(p.HasPiece(index));
    {
        std::ifstream f(path, std::ios::binary);
        f.seekg(4294967296 - 10);
        std::string back(24, '\0');
        f.read(back.data(), 24);
        EXPECT_EQ(back, marks[1].bytes);
    }

    // The resume records keep the whole 64-bit size and bring the job back without a check.
    p.Clear();
    EXPECT_NE(ReadAll(box.Path("big.torrent.bits")).find("4:Sizei4831838208e"), std::string::npos);
    RecordingJob owner;
    p.owner = &owner;
    ASSERT_TRUE(job.Load(box.Path("big.torrent"), box.Path("big")));
    EXPECT_EQ(owner.Summary(), "3/1/0/0 3/1/0/0 pieces:384");
    EXPECT_EQ(p.doneBytes, length);
    p.owner = nullptr;
}

}  // namespace
}  // namespace storagetest

namespace storagetest {
namespace {

// A job thread that opens a torrent of 8 TiB and grows its file: far more than the disk has.
class GrowingJob : public QThread {
  public:
    QPieces pieces;
    std::string text;
    std::atomic<int> opened{-1};
    std::atomic<int> grown{-1};
    ~GrowingJob() override { StopAndWait(); }
    void Execute() override {
        pieces.owner = this;
        opened = pieces.LoadMetainfo(text.data(), int32_t(text.size()), 0) ? 1 : 0;
        if (opened != 1) return;
        QPieceFile* f = pieces.files[0];
        grown = pieces.OpenFile(f, f->fullName.c_str(), f->length, true) ? 1 : 0;
        pieces.Clear();
    }
    void ApplyPendingChanges() override {}
};

TEST(OpenFileSpace, TooLittleFreeSpacePausesTheJobUntilItIsResumedOrStopped) {
    qtest::Sandbox box;
    ShowToolTipFlag = 1;
    DrainNotices();
    const int64_t length = int64_t(1) << 43;
    const int32_t count = int32_t(length / kMaxPieceLength);
    const std::string torrent = "d8:announce9:http://t/4:infod6:lengthi" + std::to_string(length) +
                                "e4:name4:huge12:piece lengthi" + std::to_string(kMaxPieceLength) +
                                "e6:pieces" + std::to_string(20 * count) + ":" +
                                std::string(size_t(20) * count, 'A') + "ee";
    for (bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resumed" : "stopped");
        GrowingJob job;
        job.text = torrent;
        job.pieces.folder = QString(box.Dir().c_str());
        ASSERT_TRUE(job.Start(new QThreadParam(nullptr, false)));
        bool paused = false;
        for (int i = 0; i < 5000 && !paused; ++i) {
            {
                QLockGuard guard(job.lock);
                paused = job.pause;
            }
            if (!paused) sys::Sleep(2);
        }
        ASSERT_TRUE(paused);
        EXPECT_EQ(job.opened, 1);
        EXPECT_EQ(job.grown, -1);  // waiting inside the fill
        std::vector<std::string> notices = DrainNotices();
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back(), "1:" + StorageText("WHENFREESPACE").Str());
        EXPECT_EQ(fs::file_size(box.Path("huge")), 0u);
        if (resume) {
            {
                QLockGuard guard(job.lock);
                job.pause = false;
            }
            for (int i = 0; i < 5000 && job.grown < 0; ++i) sys::Sleep(2);
            EXPECT_EQ(job.grown, 1);  // grown sparsely: the disk is not filled
            EXPECT_EQ(DrainNotices(),
                      std::vector<std::string>{"0:" + StorageText("WHENEXPANDFILE").Str()});
        } else {
            job.StopAndWait();
            EXPECT_EQ(job.grown, 0);
            EXPECT_EQ(fs::file_size(box.Path("huge")), 0u);
        }
        job.StopAndWait();
        fs::remove(box.Path("huge"));
    }
    ShowToolTipFlag = 0;
    DrainNotices();
}

}  // namespace
}  // namespace storagetest
