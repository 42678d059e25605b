#include "storage/qpieces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sandbox.h"
#include "toolkit/qthread.h"

namespace {

std::string Hex(const QMemoryStream& m) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int32_t i = 0; i < m.length; ++i) {
        s += digits[m.data[i] >> 4];
        s += digits[m.data[i] & 15];
    }
    return s;
}

// The file list as "name=length" lines, names relative to the folder.
std::string FileList(const QPieces& p, const std::string& folder) {
    std::string s;
    for (int32_t i = 0; i < p.fileCount; ++i) {
        std::string full = p.files[i]->fullName.Str();
        s += (full.rfind(folder, 0) == 0 ? full.substr(folder.size()) : "!" + full) + "=" +
             std::to_string(p.files[i]->length) + ";";
    }
    return s;
}

std::string Trackers(const QPieces& p) {
    std::string s;
    for (int32_t i = 0; i < p.trackers.Count(); ++i)
        s += p.trackers.Get(i)->name.Str() + ":" + p.trackers.Get(i)->url.Str() + ";";
    return s;
}

// Loads run the whole opening against an empty sandbox folder: no data is found, nothing is
// preallocated, and only missing zero-length files are created.
class Metainfo : public ::testing::Test {
  protected:
    void SetUp() override {
        pieces.folder = QString(box.Dir().substr(0, box.Dir().size() - 1));  // without its "/"
    }

    bool Load(const std::string& text) {
        keep = text;
        return pieces.LoadMetainfo(keep.data(), int32_t(keep.size()), 0);
    }

    qtest::Sandbox box;
    QPieces pieces;
    std::string keep;
};

struct Fixture {
    const char* file;
    const char* infoHash;  // SHA-1 of the raw "info" bytes, from infohash.py (hashlib)
    const char* name;
    int32_t pieceLength;
    int32_t pieceCount;
    int64_t total;
    const char* files;
    const char* trackers;
    const char* comment;
};

// Made by mktorrent and transmission-create (make_fixtures.sh); expected values from
// infohash.py, cross-checked with transmission-show.
const Fixture kFixtures[] = {
    {"single_32k.torrent", "133ee747eef87abbfdaccbb1069c3a23d0fd741a", "single.bin", 32768, 4,
     100000, "single.bin=100000;", "-1:http://127.0.0.1:6969/announce;", ""},
    {"multi_64k.torrent", "5d3345c24e2c3d132de53357c2ae6f72ac821909", "multi/", 65536, 2, 108000,
     "multi/a.txt=5000;multi/empty.dat=0;multi/sub/b.bin=70000;multi/sub/deeper/c.bin=33000;",
     "-1:http://127.0.0.1:6969/announce;1:http://127.0.0.1:6969/announce;1:http://127.0.0.2:6969/"
     "announce;"
     "2:http://127.0.0.3:6969/announce;",
     "multi fixture"},
    {"utf8_4m.torrent", "636494d93be230e1715d2c8690504082c9d049d9", "données/", 4194304, 1, 301234,
     "données/é.txt=1234;données/日本/データ.bin=300000;",
     "-1:http://127.0.0.1:6969/announce;1:http://127.0.0.1:6969/announce;2:http://127.0.0.4:6969/"
     "announce;",
     "données"},
    {"private_256k.torrent", "8fc6125a9b44256b22bf171f8a262dbdf2494e02", "big.bin", 262144, 3,
     600000, "big.bin=600000;", "-1:http://127.0.0.1:6969/announce;", ""},
    {"many_1m.torrent", "a248d3270a1b22b5f81e1db17c06545f9aaab0bf", "many/", 1048576, 1, 290011,
     "many/1=10;many/2=200000;many/3=1;many/4=90000;", "-1:http://127.0.0.1:6969/announce;", ""},
};

TEST_F(Metainfo, EveryFixtureLoadsWithTheIndependentInfoHash) {
    for (const auto& f : kFixtures) {
        SCOPED_TRACE(f.file);
        std::ifstream in(qtest::SourceDir() + "/tests/data/torrents/" + f.file, std::ios::binary);
        ASSERT_TRUE(in) << "missing fixture";
        std::stringstream bytes;
        bytes << in.rdbuf();
        ASSERT_TRUE(Load(bytes.str())) << pieces.loadError.Str();
        EXPECT_EQ(Hex(pieces.infoHash), f.infoHash);
        EXPECT_EQ(pieces.name.Str(), f.name);
        EXPECT_EQ(pieces.pieceLength, f.pieceLength);
        EXPECT_EQ(pieces.pieceCount, f.pieceCount);
        EXPECT_EQ(pieces.pieceHashes.length, f.pieceCount * 20);
        EXPECT_EQ(pieces.total, f.total);
        EXPECT_EQ(FileList(pieces, box.Dir()), f.files);
        EXPECT_EQ(Trackers(pieces), f.trackers);
        EXPECT_EQ(pieces.comment.Str(), f.comment);
        EXPECT_EQ(pieces.announce.Str(), "http://127.0.0.1:6969/announce");
        EXPECT_GT(pieces.creationDate, 0);
        EXPECT_EQ(pieces.folder.Str(), box.Dir());
        EXPECT_EQ(pieces.have.size, (f.pieceCount + 7) / 8);
        EXPECT_EQ(pieces.donePieces, 0);  // nothing on disk yet
        EXPECT_EQ(pieces.progress, pieces.total);
    }
}

const std::string kHashes20(20, 'A');

// A torrent around an info dictionary given as text.
std::string Torrent(const std::string& info, const std::string& extra = "") {
    return "d8:announce9:http://t/" + extra + "4:info" + info + "e";
}
std::string Pieces(int count = 1) {
    return "6:pieces" + std::to_string(20 * count) + ":" + std::string(size_t(20 * count), 'A');
}

TEST_F(Metainfo, DialectAndFormVariants) {
    // Upper-case root and info letters, a 64-bit length, key order as given: hashed as they stand.
    const std::string upper =
        "D8:announce9:http://t/4:infoD4:name1:x6:lengthi3000000000e12:piece lengthi67108864e" +
        std::string("6:pieces900:") + std::string(900, 'B') + "EE";
    ASSERT_TRUE(Load(upper)) << pieces.loadError.Str();
    EXPECT_EQ(Hex(pieces.infoHash),
              "07ee00109c52ccd97b1e889468ab22aac1b46544");  // hashlib over the span
    EXPECT_EQ(pieces.total, 3000000000LL);
    EXPECT_EQ(pieces.files[0]->length, 3000000000LL);

    // Non-canonical integer text inside info: the hash still covers the bytes as read.
    ASSERT_TRUE(Load(Torrent("d6:lengthi0007e4:name1:x12:piece lengthi7e" + Pieces() + "e")));
    EXPECT_EQ(Hex(pieces.infoHash), "793f7e8cfca183a1f1e21d6b7e4e30550e94e325");

    // Single file without a name.
    ASSERT_TRUE(Load(Torrent("d6:lengthi5e12:piece lengthi5e" + Pieces() + "e")));
    EXPECT_EQ(FileList(pieces, box.Dir()), "Recommend=5;");

    // Multi-file without a name: the files lie directly in the folder.
    ASSERT_TRUE(
        Load(Torrent("d5:filesld6:lengthi3e4:pathl1:aeee12:piece lengthi3e" + Pieces() + "e")));
    EXPECT_EQ(FileList(pieces, box.Dir()), "a=3;");
    EXPECT_EQ(pieces.name.Str(), "");

    // Both "length" and "files": the single-file form wins.
    ASSERT_TRUE(
        Load(Torrent("d5:filesld6:lengthi3e4:pathl1:aeee6:lengthi9e4:name1:n12:piece lengthi9e" +
                     Pieces() + "e")));
    EXPECT_EQ(FileList(pieces, box.Dir()), "n=9;");

    // The third entry has no "path": the first two remain, without an error.
    ASSERT_TRUE(
        Load(Torrent("d5:filesld6:lengthi1e4:pathl1:aeed6:lengthi2e4:pathl1:b1:ceed6:lengthi4eee"
                     "4:name1:d12:piece lengthi7e" +
                     Pieces() + "e")));
    EXPECT_EQ(FileList(pieces, box.Dir()), "d/a=1;d/b/c=2;");
    EXPECT_EQ(pieces.total, 3);

    // QVS of 7 bytes is ignored; of 16 bytes it is kept. A creation date given as text reads 0.
    ASSERT_TRUE(Load(
        Torrent("d3:QVS7:1234567" + std::string("6:lengthi1e12:piece lengthi1e") + Pieces() + "e",
                "13:creation date3:abc")));
    EXPECT_EQ(pieces.qvsData.length, 0);
    EXPECT_EQ(pieces.creationDate, 0);
    ASSERT_TRUE(Load(Torrent(
        "d3:QVS16:1234567812345678" + std::string("6:lengthi1e12:piece lengthi1e") + Pieces() + "e",
        "13:creation datei4102444800e")));
    EXPECT_EQ(pieces.qvsData.length, 16);
    EXPECT_EQ(pieces.creationDate, 4102444800LL);  // past 2038

    // Keys are read at key positions: a comment reading "info" and a name reading "pieces".
    ASSERT_TRUE(
        Load("d7:comment4:info8:announce9:http://t/4:infod4:name6:pieces6:lengthi1e"
             "12:piece lengthi1e" +
             Pieces() + "ee"));
    EXPECT_EQ(pieces.name.Str(), "pieces");
    EXPECT_EQ(pieces.comment.Str(), "info");
    EXPECT_EQ(pieces.pieceCount, 1);

    // The largest piece length is accepted.
    ASSERT_TRUE(Load(Torrent("d6:lengthi1e12:piece lengthi67108864e" + Pieces() + "e")));
}

struct Refused {
    std::string text;
    const char* why;  // a word the log line must hold
};

TEST_F(Metainfo, HostileOrBrokenTorrentsAreRefusedAndLeaveNothingBehind) {
    const std::string piece = "12:piece lengthi4e" + Pieces();
    auto multi = [&](const std::string& pathList, const std::string& name = "4:name1:d") {
        return Torrent("d5:filesld6:lengthi4e4:path" + pathList + "ee" + name + piece + "e");
    };
    auto single = [&](const std::string& nameValue) {
        return Torrent("d6:lengthi4e4:name" + nameValue + piece + "e");
    };
    const Refused cases[] = {
        {multi("l2:..e"), "leave"},                    // parent folder as a path element
        {multi("l1:a2:..1:be"), "leave"},              // parent folder in the middle
        {multi("l1:.e"), "leave"},                     // the folder itself
        {multi("l0:e"), "leave"},                      // empty element
        {multi("l3:a/be"), "leave"},                   // separator inside an element
        {multi("l3:a\\be"), "leave"},                  // the other separator
        {multi("l4:/etce"), "leave"},                  // absolute
        {multi("l4:C:abe"), "leave"},                  // drive-qualified
        {multi(std::string("l3:a\0be", 7)), "leave"},  // zero byte
        {multi("lle1:ae"), "leave"},                   // a list where a name belongs
        {multi("l1:ae", "4:name2:.."), "leave"},       // traversal in the torrent's name
        {multi("l1:ae", "4:name4:/tmp"), "leave"},     // absolute name
        {single("2:.."), "leave"},                     // single file named ".."
        {single("0:"), "leave"},                       // single file with an empty name
        {single("6:../../"), "leave"},                 // single file that climbs
        {Torrent("d6:lengthi1e12:piece lengthi67108865e" + Pieces() + "e"),
         "piece length"},  // above the maximum
        {Torrent("d6:lengthi1e12:piece lengthi9999999999999e" + Pieces() + "e"),
         "piece length"},  // far above
        {Torrent("d6:lengthi1e12:piece lengthi0e" + Pieces() + "e"), "piece length"},
        {Torrent("d6:lengthi1e12:piece length1:5" + Pieces() + "e"),
         "piece length"},  // given as text
        {Torrent("d6:lengthi1e12:piece lengthi1e6:pieces19:" + std::string(19, 'A') + "e"),
         "hashes"},
        {Torrent("d6:lengthi1e12:piece lengthi1e6:pieces21:" + std::string(21, 'A') + "e"),
         "hashes"},
        {Torrent("d6:lengthi0e12:piece lengthi1e" + Pieces() + "e"),
         "length"},  // single file of 0 bytes
        {Torrent("d5:filesle12:piece lengthi1e" + Pieces() + "e"), "no files"},
        {Torrent("d5:files3:abc12:piece lengthi1e" + Pieces() + "e"), "no files"},
        {Torrent("d5:filesld6:lengthi9223372036854775807e4:pathl1:aeed6:lengthi1e4:pathl1:beee" +
                 piece + "e"),
         "too large"},                        // the total would wrap
        {Torrent("l1:ae"), "info"},           // info is not a dictionary
        {"d8:announce9:http://t/e", "info"},  // no info
        {"d8:announce0:4:infod6:lengthi1e12:piece lengthi1e" + Pieces() + "ee", "announce"},
        {"d4:infod6:lengthi1e12:piece lengthi1e" + Pieces() + "ee", "announce"},
        {"d8:announceld1:aeee", "announce"},  // announce is not a string
        {Torrent("d6:lengthi1e12:piece lengthi1e" + Pieces()), "parsed"},  // truncated
        {std::string(300, 'd') + std::string(300, 'e'), "parsed"},  // nesting beyond the limit
        {"d8:announce4294967305:http://t/e", "parsed"},  // a count that wraps 32 bits to 9
        {"l8:announcee", "bencoded dictionary"},
        {"", "bencoded dictionary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(Load(c.text));
        EXPECT_NE(pieces.loadError.Str().find(c.why), std::string::npos) << pieces.loadError.Str();
        EXPECT_EQ(pieces.fileCount, 0);
        EXPECT_EQ(pieces.files, nullptr);
        EXPECT_EQ(pieces.total, 0);
        EXPECT_EQ(pieces.infoHash.length, 0);
        EXPECT_EQ(pieces.trackers.Count(), 0);
        EXPECT_EQ(pieces.tree.Count(), 0);
        EXPECT_TRUE(pieces.name.IsEmpty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(box.Dir()));  // nothing was created on disk
    EXPECT_FALSE(pieces.LoadMetainfo(nullptr, 0, 0));
}

TEST_F(Metainfo, FailedPieceTableClearsAndClearKeepsTheJobSettings) {
    pieces.cacheLimit = 12;
    pieces.allocate = 1;
    pieces.resumePath = QString(box.Path("r.bits"));
    // Two digests for one byte: the pieces do not match the files.
    EXPECT_FALSE(Load(Torrent("d6:lengthi1e12:piece lengthi1e" + Pieces(2) + "e")));
    EXPECT_FALSE(pieces.loadError.IsEmpty());
    EXPECT_EQ(pieces.fileCount, 0);
    EXPECT_EQ(pieces.cacheLimit, 12);
    EXPECT_EQ(pieces.allocate, 1);
    EXPECT_EQ(pieces.resumePath.Str(), box.Path("r.bits"));
    EXPECT_FALSE(std::filesystem::exists(box.Path("r.bits")));  // nothing loaded, nothing saved
    EXPECT_EQ(pieces.folder.Str(), box.Dir());
    EXPECT_EQ(pieces.lastMarked, -1);

    ASSERT_TRUE(Load(Torrent("d6:lengthi1e12:piece lengthi1e" + Pieces() + "e")));
    EXPECT_TRUE(pieces.loadError.IsEmpty());
    pieces.Clear();
    EXPECT_EQ(pieces.pieceCount, 0);
    EXPECT_EQ(pieces.trackers.Count(), 0);
    EXPECT_EQ(pieces.folder.Str(), box.Dir());
}

// A job thread whose body runs one service point of its storage.
class Job : public QThread {
  public:
    QPieces* storage = nullptr;
    std::atomic<int> applied{0};
    std::atomic<int> result{-1};
    std::atomic<bool> go{false};
    ~Job() override { StopAndWait(); }
    void Execute() override {
        for (int i = 0; i < 5000 && !go; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        result = storage->ServiceOwner() ? 1 : 0;
    }
    void ApplyPendingChanges() override { ++applied; }
};

// The default service point answers whether to stop; it takes up none of the owner's changes,
// which may pull what the pass holds from under it.
TEST(MetainfoOwner, ServicePointAnswersStopAndTakesUpNoChange) {
    QPieces p;
    EXPECT_FALSE(p.ServiceOwner());  // no owner: nothing to stop
    Job job;
    job.storage = &p;
    p.owner = &job;
    EXPECT_TRUE(p.ServiceOwner());  // the owner does not run: stop
    EXPECT_EQ(job.applied, 0);
    ASSERT_TRUE(job.Start(new QThreadParam(nullptr, false)));
    job.go = true;
    for (int i = 0; i < 5000 && job.result < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(job.result, 0);  // runs, no stop asked
    job.StopAndWait();
    EXPECT_EQ(job.applied, 0);
}

}  // namespace
