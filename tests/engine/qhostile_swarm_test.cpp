// The engine against a hostile swarm and a failing disk: torrents whose files collide, a torrent
// of thousands of small files under the usual descriptor limit, connections that say nothing,
// and a peer that sends only bad data. The remotes are played from hand-written bytes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
#include "tests/support/fakepeer.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"

namespace {

using qtest::FakePeer;
using H = FakePeer;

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
    if (!leech.job.AddCandidate(peertest::LoopbackCandidate("127.0.0.2", seed.Port())))
        return "the seeder is no candidate";
    // A handful of ticks move the torrent; each is bounded, so their count bounds the wait
    // without a clock that a busy machine would outrun.
    for (int tick = 0; tick < 300 && !leech.job.storage.IsComplete(); ++tick) {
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

// --- remotes that hold connections or send bad data ---------------------------------------------

// kSmallTree (11 pieces of 32 KiB) seeded by a job on 127.0.0.2, time on the manual clock.
class HostileSwarm : public peertest::SmallTreeTest {
  protected:
    HostileSwarm() : SmallTreeTest(44000) {}
    qtest::ManualClock clock;

    static std::string Address(int i) { return "127.0.0." + std::to_string(i); }
    // Ticks until `done` holds, at most `ticks` times.
    static bool TickUntil(peertest::DrivenJob& d, const std::function<bool()>& done, int ticks) {
        for (int i = 0; i < ticks && !done(); ++i) d.Tick();
        return done();
    }
};

TEST_F(HostileSwarm, SilentConnectionsAreDroppedSoThatALeecherGetsIn) {
    peertest::DrivenJob d;
    ASSERT_TRUE(d.Load(torrent, box.Path("seed/")));
    ASSERT_TRUE(d.job.IsComplete());
    ASSERT_EQ(18, d.job.limits.MaxUpload);  // the incoming slots
    // 18 remotes send their handshake, then nothing; one of them sends keep-alives later.
    std::vector<std::unique_ptr<FakePeer>> silent;
    for (int i = 0; i < 18; ++i) {
        silent.push_back(std::make_unique<FakePeer>());
        ASSERT_TRUE(silent.back()->Dial(Address(10 + i), "127.0.0.2", d.Port()));
        ASSERT_TRUE(silent.back()->Send(peertest::RemoteHandshake(d.InfoHash(), char('a' + i))));
        ASSERT_TRUE(TickUntil(
            d, [&] { return d.job.CountIncomingPeers() == i + 1; }, 200));
    }
    auto pastHandshake = [&] {
        int n = 0;
        for (int i = 0; i < d.job.peers.count; ++i)
            if (d.Peer(i) && d.Peer(i)->Valid() && d.Peer(i)->state != psHandshake) ++n;
        return n;
    };
    ASSERT_TRUE(TickUntil(
        d, [&] { return pastHandshake() == 18; }, 200));

    // Every slot is held: a leecher is turned away.
    FakePeer early;
    early.idle = [&d] { d.Tick(); };
    ASSERT_TRUE(early.Dial(Address(40), "127.0.0.2", d.Port()));
    EXPECT_TRUE(early.WaitClosed(5000));

    clock.Advance(90000);
    ASSERT_TRUE(silent[0]->Send(H::Hex("00000000")));  // a keep-alive
    ASSERT_TRUE(TickUntil(
        d, [&] { return d.Peer(0)->lastHeard == sys::Now(); }, 200));
    clock.Advance(89000);  // 179 seconds of silence
    d.Tick();
    EXPECT_EQ(18, d.job.CountIncomingPeers());
    clock.Advance(1000);
    d.Tick();
    EXPECT_EQ(1, d.job.CountIncomingPeers());  // only the one that sent a keep-alive
    for (int i = 1; i < 18; ++i) EXPECT_TRUE(silent[size_t(i)]->WaitClosed(2000)) << i;

    // A real leecher gets in and is served.
    FakePeer leecher;
    leecher.idle = [&d] { d.Tick(); };
    ASSERT_TRUE(leecher.Dial(Address(41), "127.0.0.2", d.Port()));
    std::string head, frame;
    ASSERT_TRUE(leecher.Read(68, &head, 5000));
    ASSERT_TRUE(leecher.Send(peertest::RemoteHandshake(d.InfoHash(), 'L') + H::Hex("00000001 02") +
                             H::Hex("0000000d 06 00000003 00004000 00004000")));
    ASSERT_TRUE(leecher.ReadUntil(7, &frame, 5000));
    EXPECT_EQ(H::U32(16393) + "\x07" + H::U32(3) + H::U32(16384), frame.substr(0, 13));
    EXPECT_EQ(13u + 16384u, frame.size());

    // The keep-alive counted once: 180 seconds after it, that remote goes too.
    clock.Advance(90000);
    d.Tick();
    EXPECT_TRUE(silent[0]->WaitClosed(2000));
}

TEST_F(HostileSwarm, ARemoteWhoseBlocksFailThreePiecesIsDroppedAndNotDialledAgain) {
    peertest::DrivenJob d;
    ASSERT_TRUE(d.Load(torrent, box.Path("leech/")));
    d.job.limits.MaxDownload = 1;
    // A candidate that has every piece and answers every request with bytes that fail the check.
    FakePeer bad;
    const int port = bad.Listen("127.0.0.9");
    ASSERT_GT(port, 0);
    ASSERT_TRUE(d.job.AddCandidate(peertest::LoopbackCandidate("127.0.0.9", port)));
    bad.idle = [&d] { d.Tick(); };
    d.Tick();
    ASSERT_TRUE(bad.AcceptOne(5000));
    std::string head, frame;
    ASSERT_TRUE(bad.Read(68, &head, 5000));
    ASSERT_TRUE(bad.Send(peertest::RemoteHandshake(d.InfoHash(), 'b') + H::Hex("00000003 05 ffe0") +
                         H::Hex("00000001 01")));
    auto failed = [&] {
        uint32_t n = 0;
        for (int32_t i = 0; i < d.job.storage.pieceCount; ++i)
            n += d.job.storage.pieces[i]->failedChecks;
        return n;
    };
    // Every answered request is read in full before the next; the connection stays until
    // the third piece fails.
    QPeer* p = d.Peer(0);
    for (int answered = 0; answered < 40 && failed() < 3; ++answered) {
        ASSERT_TRUE(p->Valid()) << failed() << " failed pieces";
        ASSERT_TRUE(bad.ReadUntil(6, &frame, 5000));
        const uint64_t before = p->socket->bytesReceived;
        ASSERT_TRUE(
            bad.Send(H::U32(16393) + "\x07" + frame.substr(5, 8) + std::string(16384, 'z')));
        ASSERT_TRUE(TickUntil(
            d, [&] { return !d.Peer(0) || p->socket->bytesReceived - before >= 16397; }, 200));
    }
    EXPECT_EQ(3u, failed());
    EXPECT_TRUE(bad.WaitClosed(5000));
    EXPECT_EQ(0, d.job.peers.count);
    EXPECT_FALSE(d.job.storage.HasPiece(0));

    // Neither dialled again, past any back-off, nor let in.
    for (int i = 0; i < 60; ++i) {
        clock.Advance(1000);
        d.Tick();
    }
    EXPECT_FALSE(bad.AcceptOne(500));
    EXPECT_EQ(0, d.job.CountOutgoingPeers());
    FakePeer again;
    again.idle = [&d] { d.Tick(); };
    ASSERT_TRUE(again.Dial("127.0.0.9", "127.0.0.2", d.Port()));
    EXPECT_TRUE(again.WaitClosed(5000));
    EXPECT_EQ(0, d.job.CountIncomingPeers());
}

}  // namespace
