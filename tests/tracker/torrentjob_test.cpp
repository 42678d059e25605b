#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"
#include "tests/tracker/trackerhelpers.h"
#include "tracker/core/consolelog.h"
#include "tracker/core/qtorrentjob.h"

namespace {

using trk::Join;
using trk::MakePeer;
using trk::Rows;

struct TrackerTableTest : ::testing::Test {
    qtest::ManualClock clock{1000000};
    QTracker t;
    void SetUp() override {
        SetConsoleOutput(true);
        trk::Drain();
    }
    QTorrentJob* Job(char hash = 'H') { return t.FindJob(trk::U8(trk::Bytes20(hash)), false); }
    int64_t Now() { return clock.Now(); }
};

TEST(TrackerTexts, HashToHexAndParseUInt64) {
    uint8_t bytes[20];
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(HashToHex(bytes).Str(), "000102030405060708090A0B0C0D0E0F10111213");
    EXPECT_TRUE(HashToHex(nullptr).IsEmpty());

    struct Case {
        const char* text;
        uint64_t value;
    };
    const Case cases[] = {
        {"12345", 12345},                                   // plain digits
        {"80abc", 80},                                      // digits, then letters
        {"-5", 0},                                          // no sign is taken
        {"", 0},                                            // nothing
        {nullptr, 0},                                       // no text
        {"18446744073709551615", 18446744073709551615ull},  // the largest value
        {"18446744073709551616", 0},                        // 2^64 wraps to 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseUInt64(c.text), c.value) << (c.text ? c.text : "(null)");
}

TEST_F(TrackerTableTest, FirstAnnounceJoinsAndMarksTheJobChanged) {
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'A', 5)));
    ASSERT_NE(Job(), nullptr);
    EXPECT_EQ(Rows(Job()), "10.0.0.1:6881 A left\n");
    EXPECT_TRUE(Job()->Changed);
    EXPECT_EQ(trk::Drain(), "[Client OK]: AAAAAAAAAAAAAAAAAAAA\n");
}

TEST_F(TrackerTableTest, ReannounceFromANewPortKeepsOneEntry) {
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'A', 5)));
    Job()->Changed = false;
    clock.Advance(10000);
    EXPECT_FALSE(Join(t, MakePeer(t, "10.0.0.2", 7000, 'A', 0)));  // merged, not a second entry
    EXPECT_EQ(Rows(Job()), "10.0.0.2:7000 A seed\n");
    EXPECT_TRUE(Job()->Changed);
    EXPECT_EQ(Job()->Peers[0].Time, Now());
}

TEST_F(TrackerTableTest, SameAddressAndPortWithANewIdTakesTheEntryOver) {
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'A', 5)));
    Job()->Changed = false;
    trk::Drain();
    EXPECT_FALSE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'B', 5)));
    EXPECT_EQ(Rows(Job()), "10.0.0.1:6881 B left\n");
    EXPECT_TRUE(Job()->Changed);
    EXPECT_EQ(trk::Drain(), "[Client Updated]: BBBBBBBBBBBBBBBBBBBB\n");
}

TEST_F(TrackerTableTest, UnchangedReannounceRefreshesWithoutMarking) {
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'A', 5)));
    Job()->Changed = false;
    clock.Advance(3000);
    EXPECT_FALSE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'A', 0)));
    EXPECT_EQ(Rows(Job()), "10.0.0.1:6881 A seed\n");
    EXPECT_FALSE(Job()->Changed);
}

TEST_F(TrackerTableTest, OneAnnounceRefreshesEveryEntryWithItsPeerId) {
    // Two entries with one peer id, as two saved files can leave behind.
    QTorrentJob* job = t.FindJob(trk::U8(trk::Bytes20('H')), true);
    for (const char* ip : {"10.0.0.1", "10.0.0.2"}) {
        QDownloader* r = MakePeer(t, ip, 6881, 'A', 5);
        r->Job = job;
        job->AddPeer(r);
        delete r;
    }
    EXPECT_FALSE(Join(t, MakePeer(t, "10.0.0.9", 9000, 'A', 0)));
    // Both take the announced address: the second does not inherit an emptied one.
    EXPECT_EQ(Rows(job), "10.0.0.9:9000 A seed\n10.0.0.9:9000 A seed\n");
}

TEST_F(TrackerTableTest, StopLeavesRepliesAtOnceAndTheSweepRemovesIt) {
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'A', 5)));
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.2", 6881, 'B', 0)));
    Job()->Changed = false;
    trk::Drain();
    QDownloader* stop = MakePeer(t, "10.0.0.1", 6881, 'A', 5);
    stop->Serial = 0;
    EXPECT_FALSE(Join(t, stop));
    EXPECT_EQ(Rows(Job()), "10.0.0.1:0 A left (stopped)\n10.0.0.2:6881 B seed\n");
    EXPECT_EQ(trk::Drain(), "[Client Stopped]: AAAAAAAAAAAAAAAAAAAA\n");

    StlList listed;
    int32_t seeds = -1;
    QDownloader* asker = MakePeer(t, "10.0.0.3", 1, 'C', 5);
    Job()->SelectPeers(listed, seeds, 50, asker);
    delete asker;
    ASSERT_EQ(listed.count, 1);
    EXPECT_EQ(listed.At<QPeerEntry>(0)->PeerId[0], 'B');
    EXPECT_EQ(seeds, 1);

    t.SweepJobs(Now());
    EXPECT_EQ(Rows(Job()), "10.0.0.2:6881 B seed\n");
    EXPECT_FALSE(Job()->Changed);  // a stop is not a change of the saved table
    EXPECT_EQ(t.PeerCount, 1);

    // A stop of a peer without an entry adds nothing.
    QDownloader* stranger = MakePeer(t, "10.0.0.7", 6881, 'Z', 5);
    stranger->Serial = 0;
    EXPECT_FALSE(Join(t, stranger));
    EXPECT_EQ(Rows(Job()), "10.0.0.2:6881 B seed\n");
}

TEST_F(TrackerTableTest, ExpiryIsStrictlyAfterConnectionExpired) {
    qtest::Sandbox box;
    t.SavePath = QString(std::string_view(box.Dir()));
    t.ConnectionExpired = 100;
    int64_t start = Now();
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'A', 5)));
    clock.Advance(50000);
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.2", 6881, 'B', 5)));

    t.SweepJobs(start + 100);  // exactly the limit: stays
    EXPECT_EQ(Rows(Job()), "10.0.0.1:6881 A left\n10.0.0.2:6881 B left\n");
    Job()->Changed = false;
    t.SweepJobs(start + 101);  // one second past it: gone, and the job is marked
    EXPECT_EQ(Rows(Job()), "10.0.0.2:6881 B left\n");
    EXPECT_TRUE(Job()->Changed);
    EXPECT_EQ(t.JobCount, 1);

    // When the last peer expires the job is written once more, empty, and dropped.
    t.SweepJobs(start + 151);
    EXPECT_EQ(Job(), nullptr);
    EXPECT_EQ(t.JobCount, 0);
    EXPECT_EQ(t.PeerCount, 0);
    std::string hex(40, '4');
    for (size_t i = 1; i < hex.size(); i += 2) hex[i] = '8';  // 'H' is 0x48
    EXPECT_EQ(box.ReadFile(hex + ".psr"), "d9:info_hash20:" + trk::Bytes20('H') + "5:peerslee");
}

TEST_F(TrackerTableTest, SelectionTakesTheFirstJoinedAndNeverTheAsker) {
    std::vector<QDownloader*> records;
    for (int i = 0; i < 10; ++i) {
        QDownloader* r =
            MakePeer(t, "10.0.1." + std::to_string(i), 6881, static_cast<char>('0' + i), i % 2);
        records.push_back(r);
        // Joined by hand: the records stay to ask as their peers.
        ASSERT_TRUE(t.Announce(r) && r->Finish());
    }
    auto ids = [&](int32_t wanted, QDownloader* asker, int32_t* seedsOut) {
        StlList listed;
        int32_t seeds = 0;
        Job()->SelectPeers(listed, seeds, wanted, asker);
        std::string s;
        for (int32_t i = 0; i < listed.count; ++i)
            s += static_cast<char>(listed.At<QPeerEntry>(i)->PeerId[0]);
        if (seedsOut) *seedsOut = seeds;
        return s;
    };
    int32_t seeds = 0;
    EXPECT_EQ(ids(3, records[5], &seeds), "012");
    EXPECT_EQ(seeds, 2);  // 0 and 2 have nothing left
    EXPECT_EQ(ids(3, records[1], nullptr), "023");
    EXPECT_EQ(ids(50, records[9], &seeds), "012345678");
    EXPECT_EQ(seeds, 5);
    EXPECT_EQ(ids(0, records[9], nullptr), "012345678");  // no limit below 1
    for (QDownloader* r : records) delete r;
}

TEST_F(TrackerTableTest, AnOlderAnnounceChangesNothing) {
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'A', 5)));
    QDownloader* old = MakePeer(t, "10.0.0.1", 6881, 'A', 0);
    old->Time = Now() - 1;
    EXPECT_FALSE(Join(t, old));
    EXPECT_EQ(Rows(Job()), "10.0.0.1:6881 A left\n");
}

TEST_F(TrackerTableTest, TwoConnectionsOfOnePeerJoinOnce) {
    // Both announced before either reply left: the second merges into the first at Finish.
    QDownloader* a = MakePeer(t, "10.0.0.1", 6881, 'A', 5);
    QDownloader* b = MakePeer(t, "10.0.0.1", 6881, 'A', 5);
    ASSERT_TRUE(t.Announce(a));
    ASSERT_TRUE(t.Announce(b));
    EXPECT_TRUE(a->Finish());
    EXPECT_FALSE(b->Finish());
    delete a;
    delete b;
    EXPECT_EQ(Rows(Job()), "10.0.0.1:6881 A left\n");
}

TEST_F(TrackerTableTest, QueryCountsCountStoppedEntriesUntilTheSweep) {
    int32_t peers = -1, seeds = -1;
    EXPECT_FALSE(t.QueryCounts(trk::U8(trk::Bytes20('H')), peers, seeds));
    EXPECT_EQ(peers, 0);
    EXPECT_EQ(seeds, 0);
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'A', 0)));
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.2", 6881, 'B', 7)));
    QDownloader* stop = MakePeer(t, "10.0.0.2", 6881, 'B', 7);
    stop->Serial = 0;
    Join(t, stop);
    EXPECT_TRUE(t.QueryCounts(trk::U8(trk::Bytes20('H')), peers, seeds));
    EXPECT_EQ(peers, 2);
    EXPECT_EQ(seeds, 1);
    t.SweepJobs(Now());
    t.QueryCounts(trk::U8(trk::Bytes20('H')), peers, seeds);
    EXPECT_EQ(peers, 1);
}

TEST_F(TrackerTableTest, AnnounceRefusesIncompleteRecords) {
    QDownloader* noPort = MakePeer(t, "10.0.0.1", 0, 'A', 5);
    EXPECT_FALSE(t.Announce(noPort));
    QDownloader* noId = MakePeer(t, "10.0.0.1", 1, 'A', 5);
    noId->PeerIdText.Clear();
    EXPECT_FALSE(t.Announce(noId));
    EXPECT_EQ(t.Jobs.count, 0);
    EXPECT_FALSE(t.Announce(nullptr));
    delete noPort;
    delete noId;
}

TEST_F(TrackerTableTest, MarkAllJobsAndCountPeers) {
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'A', 5, 'H')));
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 6881, 'A', 5, 'J')));
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.2", 6881, 'B', 5, 'J')));
    t.MarkAllJobs(false);
    EXPECT_FALSE(Job('H')->Changed);
    t.MarkAllJobs(true);
    EXPECT_TRUE(Job('H')->Changed && Job('J')->Changed);
    EXPECT_EQ(t.CountPeers(), 3);
}

}  // namespace

namespace {

TEST(TrackerPeerEntry, PeerIdTextComesBackAsTheClientEscapedIt) {
    struct Case {
        const char* text;
        const char* id;  // the 20 bytes it names
    };
    const Case cases[] = {
        {"-QV1200-abcdefghijkl", "-QV1200-abcdefghijkl"},                  // nothing escaped
        {"%2dQV1200%2dabcdefghijkl", "-QV1200-abcdefghijkl"},              // lower-case escapes
        {"%2DQV1200%2Dabcdefghijkl", "-QV1200-abcdefghijkl"},              // upper-case escapes
        {"%2dQV1200%2Dabcdefghijkl", "-QV1200-abcdefghijkl"},              // mixed: kept whole
        {"%2d%51%56%31%32%30%30%2dabcdefghijkl", "-QV1200-abcdefghijkl"},  // digits escaped too
        {"-QV1200-abcdefghijklXYZ", "-QV1200-abcdefghijkl"},               // past 20 bytes: kept
        {"%4g%51%56%31%32%30%30%2dabcdefghijkl", "@QV1200-abcdefghijkl"},  // a bad digit: kept
        {"-QV1200-abc%20defghij%21", "-QV1200-abc defghij!"},  // all but "-._~" and alnum escaped
        {"%2D%51%56%31%32%30%30%2D%61%62%63%64%65%66%67%68%69%6A%6B%6C",
         "-QV1200-abcdefghijkl"},  // every byte, upper-case
    };
    for (const Case& c : cases) {
        QPeerEntry e;
        std::memcpy(e.PeerId, c.id, 20);
        e.SetPeerIdText(c.text);
        EXPECT_EQ(e.PeerIdText().Str(), c.text);
        // The same entry given a plain text afterwards lets the kept one go.
        e.SetPeerIdText(std::string_view(c.id, 20));
        EXPECT_EQ(e.PeerIdText().Str(), std::string(c.id, 20));
    }
}

TEST_F(TrackerTableTest, TextsOfPeersSurviveTheTableGrowingAndShrinking) {
    // Peers whose address is a name and whose id no escaping rule gives back, among plain ones,
    // past the size at which a job gets its lookups; then half of them expire.
    SetConsoleOutput(false);
    const int kPeers = 300;
    auto text = [](int n) { return "%2d" + std::to_string(1000000000 + n) + "%2DAbCdEfG"; };
    for (int n = 0; n < kPeers; ++n) {
        QDownloader* r = MakePeer(t, n % 2 ? "peer" + std::to_string(n) + ".example" : "10.2.0.1",
                                  6881 + n, 'x', 5);
        UrlUnescape(r->PeerId, 20, text(n).c_str(), -1);
        r->PeerIdText = QString(std::string_view(text(n)));
        ASSERT_TRUE(Join(t, r)) << n;
        if (n == kPeers / 2) clock.Advance(100000);
    }
    t.ConnectionExpired = 50;  // the first half is 100 s old
    t.SweepJobs(Now());
    ASSERT_EQ(Job()->Peers.size(), static_cast<size_t>(kPeers / 2 - 1));
    for (const QPeerEntry& e : Job()->Peers) {
        const int n = e.Port - 6881;
        EXPECT_EQ(e.PeerIdText().Str(), text(n));
        EXPECT_EQ(e.Ip().Str(), n % 2 ? "peer" + std::to_string(n) + ".example" : "10.2.0.1");
    }
    // A stop still finds its peer by its named address.
    QDownloader* stop = MakePeer(t, "peer299.example", 6881 + 299, 'z', 5);
    stop->Serial = 0;
    EXPECT_FALSE(Join(t, stop));
    EXPECT_FALSE(Job()->Peers.back().IsEntry());
    SetConsoleOutput(true);
}

TEST(TrackerPeerEntry, AddressTextsStayAsAnnounced) {
    struct Case {
        const char* ip;
        bool sameAsQuad;  // the same address as 10.0.0.1
    };
    const Case cases[] = {
        {"10.0.0.1", true},          // the dotted quad
        {"010.0.0.1", false},        // leading zero: another text, another address
        {"10.0.0.1.", false},        // trailing dot
        {"10.0.0", false},           // three parts
        {"10.0.0.256", false},       // past a byte
        {"peer.example", false},     // a name
        {"::1", false},              // IPv6
        {"255.255.255.255", false},  // every bit set is still a quad
    };
    const QPeerAddress quad("10.0.0.1");
    for (const Case& c : cases) {
        QPeerEntry e;
        e.SetIp(c.ip);
        e.Port = 6881;
        EXPECT_EQ(e.Ip().Str(), c.ip);
        EXPECT_EQ(e.SameAddress(quad), c.sameAsQuad) << c.ip;
        EXPECT_TRUE(e.SameAddress(QPeerAddress(c.ip))) << c.ip;
        EXPECT_EQ(e.AddressKey(), PeerAddressKey(QPeerAddress(c.ip), 6881)) << c.ip;
        const std::string ip = c.ip;
        std::string dict;
        AppendPeer(e, dict, false);
        EXPECT_EQ(dict.rfind("d2:ip" + std::to_string(ip.size()) + ":" + ip + "7:peer id", 0), 0u)
            << dict;
    }
}

TEST_F(TrackerTableTest, ManyPeersAreFoundAfterTheLookupsGrowAndAfterExpiry) {
    // Enough peers that the lookups are made anew several times as they join.
    const int kPeers = 3000;
    auto peer = [&](int n, const std::string& ip, int port) {
        QDownloader* r = MakePeer(t, ip, port, 'x', 5);
        char id[21];
        std::snprintf(id, sizeof id, "-QV1200-%012d", n);
        std::memcpy(r->PeerId, id, 20);
        r->PeerIdText = QString(id);
        return r;
    };
    auto ip = [](int n) {
        return "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250);
    };
    for (int n = 0; n < kPeers; ++n) ASSERT_TRUE(Join(t, peer(n, ip(n), 6881)));
    SetConsoleOutput(false);
    // Every peer again, half of them from a new address: all merge, none joins twice.
    clock.Advance(100000);
    for (int n = 0; n < kPeers; ++n)
        EXPECT_FALSE(Join(t, peer(n, n % 2 ? "10.9.9.9" : ip(n), 7000 + n))) << n;
    ASSERT_EQ(Job()->Peers.size(), static_cast<size_t>(kPeers));
    EXPECT_EQ(Job()->Peers[1].Ip().Str(), "10.9.9.9");
    EXPECT_EQ(Job()->Peers[1].Port, 7001);
    // The even ones refreshed late enough to stay; the odd ones expire.
    clock.Advance(50000);
    for (int n = 0; n < kPeers; n += 2) EXPECT_FALSE(Join(t, peer(n, ip(n), 7000 + n))) << n;
    t.ConnectionExpired = 30;  // seconds: the odd ones are 50 s old, the even ones new
    t.SweepJobs(Now());
    ASSERT_EQ(Job()->Peers.size(), static_cast<size_t>(kPeers / 2));
    // The lookups follow the entries that moved up: a stop finds its peer by address.
    QDownloader* stop = peer(999999, ip(2998), 9998);
    stop->Serial = 0;
    EXPECT_FALSE(Join(t, stop));
    EXPECT_FALSE(Job()->Peers.back().IsEntry());
    EXPECT_EQ(Job()->Peers.back().PeerIdText().Str(), "-QV1200-000000002998");
    SetConsoleOutput(true);
}

}  // namespace

namespace {

TEST(TrackerJobIndex, JobsAreFoundByHashInTheOrderTheyCame) {
    // Enough jobs that the index grows several times; two more of one hash come later.
    std::vector<std::unique_ptr<QTorrentJob>> jobs;
    auto hash = [](int n) {
        std::string h(20, 'h');
        std::memcpy(&h[0], &n, sizeof n);
        return h;
    };
    QJobIndex index;
    for (int n = 0; n < 1000; ++n) {
        jobs.push_back(std::make_unique<QTorrentJob>(trk::U8(hash(n))));
        index.Add(jobs.back().get());
    }
    QTorrentJob second(trk::U8(hash(5)));
    QTorrentJob third(trk::U8(hash(5)));
    index.Add(&second);
    index.Add(&third);
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(index.Find(trk::U8(hash(n))), jobs[n].get()) << n;
    EXPECT_EQ(index.Find(trk::U8(hash(1000))), nullptr);
    // The first of a hash gone, the next one in order stands for it.
    index.Remove(jobs[5].get());
    EXPECT_EQ(index.Find(trk::U8(hash(5))), &second);
    index.Remove(&third);
    EXPECT_EQ(index.Find(trk::U8(hash(5))), &second);
    index.Remove(&second);
    EXPECT_EQ(index.Find(trk::U8(hash(5))), nullptr);
    // Half of them gone, then added again: erased slots are passed over and used again.
    for (int n = 0; n < 1000; n += 2) index.Remove(jobs[n].get());
    for (int n = 0; n < 1000; ++n)
        EXPECT_EQ(index.Find(trk::U8(hash(n))), n % 2 && n != 5 ? jobs[n].get() : nullptr) << n;
    for (int n = 0; n < 1000; n += 2) index.Add(jobs[n].get());
    for (int n = 0; n < 1000; ++n)
        EXPECT_EQ(index.Find(trk::U8(hash(n))), n == 5 ? nullptr : jobs[n].get()) << n;
}

}  // namespace
