#include "client/core/qimport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "client/core/qclientcore.h"
#include "engine/qitemtag.h"
#include "engine/qpaths.h"
#include "platform/sys/sysfile.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"

namespace {

// 2004-01-04 13:05:09 in the zone the test sets (UTC).
constexpr int64_t kImportTime = 1073221509;
constexpr const char* kStamp = "040104130509";

// A single-file torrent of three 1 MiB pieces named "a".
std::string SmallTorrent() {
    return "d4:infod6:lengthi3145728e4:name1:a12:piece lengthi1048576e6:pieces60:" +
           std::string(60, 'x') + "ee";
}

struct ImportTest : ::testing::Test {
    qtest::Sandbox box;
    qtest::ManualClock clock{kImportTime};
    std::string oldTz, oldProgram;
    bool hadTz = false, hadProgram = false;
    QString oldFolder;
    QItemTagEx entry;

    // Each test begins with no torrent folder set, whatever the tests before it set, and leaves
    // it as it found it.
    void SetUp() override {
        oldFolder = TorrentFolder();
        RestoreTorrentFolder(QString());
        if (const char* t = std::getenv("TZ")) hadTz = true, oldTz = t;
        if (const char* p = std::getenv("Q_PROGRAM_FOLDER")) hadProgram = true, oldProgram = p;
        setenv("TZ", "UTC0", 1);
        tzset();
        setenv("Q_PROGRAM_FOLDER", box.Dir().c_str(), 1);
    }
    void TearDown() override {
        RestoreTorrentFolder(oldFolder);
        hadTz ? (void)setenv("TZ", oldTz.c_str(), 1) : (void)unsetenv("TZ");
        tzset();
        hadProgram ? (void)setenv("Q_PROGRAM_FOLDER", oldProgram.c_str(), 1)
                   : (void)unsetenv("Q_PROGRAM_FOLDER");
    }
    std::string Store() const { return box.Path("Torrent/"); }
    void UseStore() { ASSERT_TRUE(SetTorrentFolder(QString(Store().c_str()))); }
    std::string Copy(int n) const {
        return Store() + kStamp + "[" + std::to_string(n) + "].torrent";
    }
};

TEST_F(ImportTest, ADerivedTorrentFolderIsCreated) {
    box.WriteFile("in/a.torrent", SmallTorrent());
    entry.Torrent = box.Path("in/a.torrent").c_str();
    ASSERT_EQ(ImportTorrentFile(&entry), &entry);
    EXPECT_EQ(TorrentFolder().Str(), Store());
    EXPECT_EQ(entry.LocalTorrent.Str(), Copy(0));
}

TEST_F(ImportTest, CopiesAreNamedByTheClockAndNumbered) {
    UseStore();
    ASSERT_TRUE(sys::MakeDirectory(Copy(0).c_str()));  // a folder of the first name is skipped
    box.WriteFile("in/a.torrent", SmallTorrent());
    entry.Torrent = box.Path("in/a.torrent").c_str();
    ASSERT_EQ(ImportTorrentFile(&entry), &entry);
    EXPECT_EQ(entry.Torrent.Str(), box.Path("in/a.torrent"));  // the user's path stays
    EXPECT_EQ(entry.LocalTorrent.Str(), Copy(1));
    EXPECT_EQ(box.ReadFile("Torrent/" + std::string(kStamp) + "[1].torrent"), SmallTorrent());
    EXPECT_EQ(entry.ExStartTime, kImportTime);
    EXPECT_EQ(entry.ExSize, 3);
    EXPECT_EQ(entry.ExRecommend.Str(), "a");

    QItemTagEx second;
    second.Torrent = entry.Torrent;
    ASSERT_EQ(ImportTorrentFile(&second), &second);
    EXPECT_EQ(second.LocalTorrent.Str(), Copy(2));
}

TEST_F(ImportTest, AFileInTheStoreIsUsedInPlaceButCaseMatters) {
    UseStore();
    box.WriteFile("Torrent/mine.torrent", SmallTorrent());
    entry.Torrent = box.Path("Torrent/mine.torrent").c_str();
    ImportTorrentFile(&entry);
    EXPECT_EQ(entry.LocalTorrent.Str(), box.Path("Torrent/mine.torrent"));
    EXPECT_FALSE(sys::PathExists(Copy(0).c_str()));

    // Another folder on a file system that tells case apart.
    box.WriteFile("torrent/other.torrent", SmallTorrent());
    QItemTagEx other;
    other.Torrent = box.Path("torrent/other.torrent").c_str();
    ImportTorrentFile(&other);
    EXPECT_EQ(other.LocalTorrent.Str(), Copy(0));
}

TEST_F(ImportTest, ABareNameIsReadFromTheProgramFolder) {
    UseStore();
    box.WriteFile("bare.torrent", SmallTorrent());
    entry.Torrent = "bare.torrent";
    ImportTorrentFile(&entry);
    EXPECT_EQ(entry.Torrent.Str(), box.Path("bare.torrent"));
    EXPECT_EQ(entry.LocalTorrent.Str(), Copy(0));
}

TEST_F(ImportTest, AUrlJobReservesANameAndWritesNothing) {
    UseStore();
    entry.Torrent = "http://127.0.0.1:1/x.torrent";
    entry.IsLink = true;
    ImportTorrentFile(&entry);
    EXPECT_EQ(entry.LocalTorrent.Str(), Copy(0));
    EXPECT_FALSE(sys::PathExists(Copy(0).c_str()));
    EXPECT_EQ(entry.ExSize, 0);
}

TEST_F(ImportTest, SecondImportKeepsTheCopyAndTheStartTime) {
    UseStore();
    box.WriteFile("in/a.torrent", SmallTorrent());
    entry.Torrent = box.Path("in/a.torrent").c_str();
    ImportTorrentFile(&entry);
    const std::string copy = entry.LocalTorrent.Str();
    clock.Advance(5000);
    ImportTorrentFile(&entry);
    EXPECT_EQ(entry.LocalTorrent.Str(), copy);
    EXPECT_EQ(entry.ExStartTime, kImportTime);

    // The copy vanished between two runs: a new one is made.
    ASSERT_TRUE(sys::DeleteFile(copy.c_str()));
    ImportTorrentFile(&entry);
    EXPECT_EQ(entry.LocalTorrent.Str(), Store() + "040104130514[0].torrent");
}

TEST_F(ImportTest, NothingToImportAndFailedCopies) {
    UseStore();
    EXPECT_EQ(ImportTorrentFile(nullptr), nullptr);
    EXPECT_EQ(ImportTorrentFile(&entry), nullptr);  // no Torrent
    EXPECT_EQ(entry.ExStartTime, 0);

    entry.Torrent = box.Path("missing.torrent").c_str();
    ASSERT_EQ(ImportTorrentFile(&entry), &entry);
    EXPECT_EQ(entry.LocalTorrent.Str(), box.Path("missing.torrent"));
    EXPECT_EQ(entry.ExSize, 0);

    // A FIFO is never opened: reading it would wait for a writer for ever.
    ASSERT_EQ(mkfifo(box.Path("pipe.torrent").c_str(), 0600), 0);
    QItemTagEx fifo;
    fifo.Torrent = box.Path("pipe.torrent").c_str();
    ASSERT_EQ(ImportTorrentFile(&fifo), &fifo);
    EXPECT_EQ(fifo.LocalTorrent.Str(), box.Path("pipe.torrent"));
}

TEST_F(ImportTest, ARunningJobSkipsTheSummary) {
    UseStore();
    box.WriteFile("in/a.torrent", SmallTorrent());
    entry.Torrent = box.Path("in/a.torrent").c_str();
    ImportTorrentFile(&entry, true);
    EXPECT_EQ(entry.LocalTorrent.Str(), Copy(0));
    EXPECT_EQ(entry.ExSize, 0);
}

// The job dialog's check and the adding's info hash read a file whole only once its first bytes
// can begin a torrent: a dictionary ("d" or "D") whose first key's length ends in ":".
TEST(TorrentFileCheck, OnlyAFileThatBeginsLikeATorrentIsReadWhole) {
    qtest::Sandbox box;
    const std::string torrent = SmallTorrent();
    struct Case {
        std::string bytes;
        bool parses, hashed;
    };
    const Case cases[] = {
        {torrent, true, true},                      // a torrent
        {"D" + torrent.substr(1), true, true},      // "D" opens a dictionary too
        {"d10:created by2:mee", true, false},       // a longer first key, no info dictionary
        {"d1:a1:be", true, false},                  // shorter than the bytes read first
        {torrent.substr(0, 40), false, false},      // begins like a torrent, cut short
        {"de", false, false},                       // no key
        {"d:" + torrent.substr(1), false, false},   // a key without its length
        {"d12345678901:a", false, false},           // a length past 32 bits
        {"l4:spame", false, false},                 // a list
        {std::string("\0CD001", 6), false, false},  // a disc image's first bytes
        {"", false, false},                         // empty
    };
    for (const Case& c : cases) {
        box.WriteFile("t.torrent", c.bytes);
        const QTorrentFileCheck check = CheckTorrentFile(box.Path("t.torrent").c_str());
        EXPECT_EQ(c.parses, check.Parses) << c.bytes;
        EXPECT_EQ(c.hashed, !check.InfoHash.IsEmpty()) << c.bytes;
    }
}

TEST(TorrentFileCheck, ADiscImageIsRefusedAfterItsFirstBytes) {
    qtest::Sandbox box;
    // 1 GiB that is no torrent, left a hole: it costs no disk, and a whole read would show.
    constexpr int64_t kImage = 1LL << 30;
    box.WriteFileWithHole("disc.iso", std::string("\0CD001", 6), kImage);
    const std::string path = box.Path("disc.iso");
    QItemTagEx entry;  // a job whose stored copy is that file, as a merged job list may give
    entry.LocalTorrent = QString(path.c_str());
    const int64_t before = qtest::BytesReadByThisThread();
    ASSERT_GE(before, 0) << "/proc/thread-self/io cannot be read";
    EXPECT_FALSE(CheckTorrentFile(path.c_str()).Parses);  // the job dialog's check
    QClientCore::LearnInfoHash(&entry);                   // adding
    const int64_t read = qtest::BytesReadByThisThread() - before;
    EXPECT_TRUE(entry.InfoHashPending);
    EXPECT_LT(read, 1 << 20) << "of a file of " << kImage << " bytes; read " << read;
}

}  // namespace
