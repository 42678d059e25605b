// The engine against a hostile swarm and a failing disk: torrents whose files collide, a torrent
// of thousands of small files under the usual descriptor limit, connections that say nothing,
// and a peer that sends only bad data. The remotes are played from hand-written bytes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysfile.h"
#include "platform/sys/syssocket.h"
#include "storage/qpieces.h"
#include "tests/engine/jobfixture.h"
#include "tests/engine/peerfixture.h"
#include "tests/support/sandbox.h"

namespace {

// --- torrents whose files cannot all be written -----------------------------------------------

std::string Text(const std::string& s) {
    return std::to_string(s.size()) + ":" + s;
}

struct Entry {
    std::vector<std::string> path;
    int64_t length;
};

// A multi-file torrent named `name` with 1,000-byte pieces (digests of zeros: nothing on disk
// is ever found good, so a torrent that is not refused loads as empty).
std::string MultiFile(const std::vector<Entry>& entries, const std::string& name = "t") {
    std::string files = "l";
    int64_t total = 0;
    for (const Entry& e : entries) {
        files += "d6:lengthi" + std::to_string(e.length) + "e4:pathl";
        for (const std::string& p : e.path) files += Text(p);
        files += "ee";
        if (e.length > 0) total += e.length;
    }
    files += "e";
    const int64_t pieces = total < 1 ? 1 : (total + 999) / 1000;
    return "d8:announce" + Text("http://127.0.0.1:1/announce") + "4:infod5:files" + files +
           "4:name" + Text(name) + "12:piece lengthi1000e6:pieces" +
           Text(std::string(size_t(20 * pieces), '\0')) + "ee";
}

std::string SingleFile(const std::string& name) {
    return "d8:announce" + Text("http://127.0.0.1:1/announce") + "4:infod6:lengthi10e4:name" +
           Text(name) + "12:piece lengthi1000e6:pieces" + Text(std::string(20, '\0')) + "ee";
}

TEST(HostileTorrent, CollidingNegativeAndOverlongNamesAreRefusedWithTheirReason) {
    const std::string longName(256, 'n'), longest(255, 'n');
    struct Case {
        std::string torrent;
        std::string why;  // the log line; empty: the torrent loads
    };
    const Case cases[] = {
        {MultiFile({{{"dup.bin"}, 50000}, {{"dup.bin"}, 20000}}),
         "The torrent lists the file \"t/dup.bin\" twice."},  // the second would cut the first
        {MultiFile({{{"d", "x"}, 10}, {{"e"}, 10}, {{"d", "x"}, 0}}),
         "The torrent lists the file \"t/d/x\" twice."},  // apart in the list, one empty
        {MultiFile({{{"a"}, 10}, {{"a", "b"}, 10}}),
         "The torrent's file \"t/a\" is also the folder of \"t/a/b\"."},
        {MultiFile({{{"a", "b", "c"}, 10}, {{"a", "b"}, 10}}),
         "The torrent's file \"t/a/b\" is also the folder of \"t/a/b/c\"."},  // folder first
        {MultiFile({{{"a"}, 10}, {{"a.txt"}, 10}, {{"a-"}, 10}, {{"a", "z"}, 10}}),
         "The torrent's file \"t/a\" is also the folder of \"t/a/z\"."},  // names sort between
        {MultiFile({{{"a"}, 600}, {{"b"}, -1}, {{"c"}, 400}}),
         "The torrent gives the file \"t/b\" a negative length."},  // once ended the list
        {MultiFile({{{"d", longName}, 10}}), "The torrent's path element \"" +
                                                 longName.substr(0, 200) +
                                                 "...\" is longer than 255 bytes."},
        {MultiFile({{{"a"}, 10}}, longName),
         "The torrent's name \"" + longName.substr(0, 200) + "...\" is longer than 255 bytes."},
        {SingleFile(longName),
         "The torrent's name \"" + longName.substr(0, 200) + "...\" is longer than 255 bytes."},
        {MultiFile({{{"a"}, 10}, {{"a.b"}, 10}, {{"ab", "a"}, 10}, {{"b", "a"}, 0}}),
         ""},                                                   // close names, all apart
        {MultiFile({{{longest}, 10}}, longest), ""},            // 255 bytes fit
        {MultiFile({{{"a"}, 0}, {{"b"}, 0}, {{"c"}, 7}}), ""},  // empty files have names too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why.empty() ? "accepted" : c.why);
        qtest::Sandbox box;
        QPieces pieces;
        pieces.folder = QString(box.Dir().c_str());
        const bool loaded = pieces.LoadMetainfo(c.torrent.data(), int32_t(c.torrent.size()), 0);
        if (c.why.empty()) {
            EXPECT_TRUE(loaded) << pieces.loadError.Str();
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(c.why, pieces.loadError.Str());
        EXPECT_EQ(0, pieces.fileCount);
    }
}

// --- thousands of small files under the usual descriptor limit -------------------------------

// Our seeder and our leecher, both driven on this thread, move 3,000 files of 2,000 bytes in
// 4 MiB pieces: every piece spans some 2,000 files. Runs with both descriptor limits at 1,024;
// an empty text when the leecher completed with the right data, else what went wrong.
std::string ManySmallFilesUnderTheLimit() {
    rlimit limit{1024, 1024};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return "the descriptor limit could not be set";
    jobtest::SettingsGuard settings;
    Engine().DefaultPort = 42000 + (::getpid() % 8000);
    Engine().LogLevel = 1;
    Engine().GlobalDownloadLimit = Engine().GlobalUploadLimit = 0;
    qtest::Sandbox box;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i)
        names.push_back("d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin");
    std::vector<peertest::DataFile> tree;
    for (int i = 0; i < 3000; ++i) tree.push_back({names[size_t(i)].c_str(), 2000, uint32_t(i)});
    peertest::MakeTree(box.Path("seed/"), "many", tree);
    sys::MakeDirectory(box.Path("leech/").c_str());
    std::string error;
    const std::string torrent =
        peertest::MakeTorrent(box.Path("seed/"), "many", 22, "http://127.0.0.1:1/announce",
                              box.Path("t.torrent"), &error);
    if (torrent.empty()) return error;

    peertest::DrivenJob seed, leech;
    Engine().BindAddress = sys::ParseDottedAddress("127.0.0.2");
    if (!seed.Load(torrent, box.Path("seed/")) || !seed.job.storage.IsComplete())
        return "the seeder did not load: " + seed.job.storage.loadError.Str();
    Engine().BindAddress = sys::ParseDottedAddress("127.0.0.3");
    if (!leech.Load(torrent, box.Path("leech/"))) return "the leecher did not load";
    leech.job.limits.MaxDownload = 1;
    QPeerId c;
    c.addressText = QString("127.0.0.2");
    c.address = sys::ParseDottedAddress("127.0.0.2");
    c.port = seed.Port();
    if (!leech.job.AddCandidate(c)) return "the seeder is no candidate";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!leech.job.storage.IsComplete() && std::chrono::steady_clock::now() < end) {
        leech.Tick();
        seed.Tick();
    }
    if (!leech.job.storage.IsComplete())
        return "the leecher has " + std::to_string(leech.job.storage.donePieces) + " of " +
               std::to_string(leech.job.storage.pieceCount) + " pieces";
    leech.job.storage.CloseAllFiles();
    for (const std::string& name : names)
        if (!peertest::SameFile(box.Path("seed/many/") + name, box.Path("leech/many/") + name))
            return name + " differs";
    return "";
}

TEST(HostileDisk, ThreeThousandSmallFilesCompleteUnderADescriptorLimitOf1024) {
    // The limit is set in a child of its own, so this process keeps its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string why = ManySmallFilesUnderTheLimit();
            std::fprintf(stderr, "%s\n", why.c_str());
            std::fflush(stderr);
            std::_Exit(why.empty() ? 0
                                   : 1);  // the child ends here: its objects went with the scope
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
