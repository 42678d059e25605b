#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "tests/support/manualclock.h"
#include "tests/tracker/trackerhelpers.h"
#include "toolkit/stllist.h"
#include "tracker/core/consolelog.h"
#include "tracker/core/qtorrentjob.h"

namespace {

using trk::Bytes20;

const std::string kHead =
    "HTTP/1.0 200 OK\r\nServer: BitTorrent/Quorlavin\r\nContent-Type: text/plain\r\n"
    "Pragma: no-cache\r\nConnection: close\r\n\r\n";
const std::string kQueryHead =
    "HTTP/1.0 200 OK\r\nServer: BitTorrent/Quorlavin\r\nContent-Type: text/plain\r\nConnection: "
    "close\r\n\r\n";
const std::string k404 = "HTTP/1.0 404 NotFound\r\nConnection: close\r\n\r\n";
const std::string kHash = "info_hash=" + Bytes20('H');
constexpr uint32_t kRemote = 0x0401A8C0;  // 192.168.1.4 in network order

struct Answer {
    std::string reply;
    bool joined = false;
    std::string ip;
    int32_t port = 0;
    uint64_t left = 0;
};

// Answers `query` as a connection from kRemote would be answered, then finishes the record as
// when the reply has left.
Answer Announce(QTracker& t, const std::string& query) {
    auto* r = new QDownloader(nullptr, &t);
    std::string q = query;
    QMemoryStream out;
    r->AnswerAnnounce(q.data(), kRemote, out);
    Answer a;
    a.reply.assign(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
    a.ip = r->Ip.Str();
    a.port = r->Port;
    a.left = r->Left;
    a.joined = r->Finish();
    delete r;
    return a;
}

std::string Query(QTracker& t, const std::string& query) {
    QDownloader r(nullptr, &t);
    std::string q = query;
    QMemoryStream out;
    r.AnswerQuery(q.data(), out);
    return std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
}

// The body in short: "fail:<reason>" or "done=<seeds> num=<peers>".
std::string Summary(const std::string& reply) {
    if (reply.compare(0, kHead.size(), kHead) != 0) return "bad head";
    std::string body = reply.substr(kHead.size());
    if (body.rfind("d14:failure reason", 0) == 0) {
        size_t colon = body.find(':', 18);
        return "fail:" + body.substr(colon + 1, body.size() - colon - 2);
    }
    int done = -1, interval = -1, num = -1;
    if (std::sscanf(body.c_str(), "d10:done peersi%de8:intervali%de9:num peersi%de", &done,
                    &interval, &num) != 3)
        return "unparsed";
    return "done=" + std::to_string(done) + " num=" + std::to_string(num);
}

struct TrackerHandlerTest : ::testing::Test {
    qtest::ManualClock clock{3000000};
    QTracker t;
    void SetUp() override {
        SetConsoleOutput(true);
        trk::Drain();
    }
    // Two peers of the job: A a seed, B a leecher.
    void TwoPeers() {
        ASSERT_TRUE(Announce(t, kHash + "&peer_id=" + Bytes20('A') +
                                    "&port=6881&ip=10.0.0.1&left=0&event=started")
                        .joined);
        ASSERT_TRUE(Announce(t, kHash + "&peer_id=" + Bytes20('B') +
                                    "&port=6882&ip=10.0.0.2&left=7&event=started")
                        .joined);
    }
};

TEST_F(TrackerHandlerTest, FirstAnnounceRepliesWithAnEmptyList) {
    Answer a = Announce(t, kHash + "&peer_id=" + Bytes20('A') +
                               "&port=6881&uploaded=1&downloaded=2&left=3&event=started");
    EXPECT_EQ(a.reply, kHead + "d10:done peersi0e8:intervali1800e9:num peersi0e5:peerslee");
    EXPECT_TRUE(a.joined);
    EXPECT_EQ(a.ip, "192.168.1.4");  // the connection's address when no "ip" is given
}

TEST_F(TrackerHandlerTest, LaterAnnounceListsTheEarlierPeers) {
    TwoPeers();
    t.Interval = 0;  // sent as 1800
    Answer a = Announce(t, "INFO_HASH=" + Bytes20('H') +
                               "&Peer_Id=%43%43CCCCCCCCCCCCCCCCCC&port=7000&event=completed");
    EXPECT_EQ(a.reply, kHead + "d10:done peersi1e8:intervali1800e9:num peersi2e5:peersl" +
                           "d2:ip8:10.0.0.17:peer id20:" + Bytes20('A') + "4:porti6881ee" +
                           "d2:ip8:10.0.0.27:peer id20:" + Bytes20('B') + "4:porti6882ee" + "ee");
    t.Interval = 90;
    a = Announce(t, kHash + "&peer_id=" + Bytes20('D') + "&port=7001&numwant=1");
    EXPECT_EQ(a.reply, kHead + "d10:done peersi1e8:intervali90e9:num peersi1e5:peersl" +
                           "d2:ip8:10.0.0.17:peer id20:" + Bytes20('A') + "4:porti6881ee" + "ee");
}

TEST_F(TrackerHandlerTest, AnnounceRules) {
    struct Case {
        std::string query;     // after the two peers A (seed) and B joined
        std::string summary;   // the reply in short
        std::string ip;        // the record's address afterwards ("" to skip)
        int32_t port;          // the record's port afterwards (0 to skip)
        bool refresh = false;  // a known peer: its entry is refreshed, the record does not join
    };
    const std::string id = "&peer_id=" + Bytes20('C');
    const std::string ip28 = "abcdefghij0123456789abcdefgh";
    const Case cases[] = {
        {kHash + id + "&port=7000&event=started", "done=1 num=2", "192.168.1.4",
         7000},                                                              // plain announce
        {kHash + id + "&port=7000", "done=1 num=2", "", 7000},               // no event: an update
        {kHash + id + "&port=7000&event=empty", "done=1 num=2", "", 7000},   // "empty" too
        {kHash + id + "&port=7000&event=paused", "done=1 num=2", "", 7000},  // any other word too
        {kHash + id + "&port=7000&numwant=0", "done=0 num=0", "", 7000},     // asks for nobody
        {kHash + id + "&port=7000&numwant=-4", "done=1 num=2", "", 7000},  // negative: the default
        {kHash + id + "&port=7000&numwant=1", "done=1 num=1", "", 7000},   // the first joined only
        {kHash + id + "&port=0", "fail:invalid port", "", 0},              // below the range
        {kHash + id + "&port=65536", "fail:invalid port", "", 0},          // above it
        {kHash + id + "&port=-1", "fail:invalid port", "", 0},             // negative
        {kHash + id + "&port=4294967297", "fail:invalid port", "",
         0},  // 2^32 + 1 does not wrap to 1
        {kHash + id + "&port=99999999999999999999", "fail:invalid port", "",
         0},                                                     // far past 64 bits
        {kHash + id + "&port=80x", "done=1 num=2", "", 80},      // digits up to a letter
        {kHash + id + "&port=1&port=2", "done=1 num=2", "", 2},  // a later port replaces
        {kHash + id + "&port=7000&ip=" + ip28, "done=1 num=2", ip28, 7000},      // 28 characters
        {kHash + id + "&port=7000&ip=" + ip28 + "x", "fail:invalid ip", "", 0},  // 29 characters
        {kHash + id + "&port=7000&ip=", "fail:invalid ip", "", 0},               // empty
        {kHash + id + "&port=7000&ip=1.1.1.1&ip=", "done=1 num=2", "1.1.1.1",
         7000},  // the first ip wins
        {kHash + id + "&port=7000&ip=1.1.1.1\x1b[2J", "done=1 num=2", "192.168.1.4",
         7000},  // an escape: the connection's
        {kHash + id + "&port=7000&ip=10.0.0.9\x01", "done=1 num=2", "192.168.1.4",
         7000},                                                                   // a control byte
        {kHash + id + "&port=7000&ip=a b", "done=1 num=2", "192.168.1.4", 7000},  // a blank
        {kHash + id + "&port=7000&ip=h\x7f\xc3\xa9", "done=1 num=2", "192.168.1.4",
         7000},                                                               // DEL and non-ASCII
        {kHash + id + "&port=7000&ip=%0a.1", "done=1 num=2", "%0a.1", 7000},  // escapes stay text
        {kHash + id + "&port=7000&ip=\x01&ip=1.1.1.1", "done=1 num=2", "192.168.1.4",
         7000},  // a refused first ip still wins
        {kHash + id + "&port=7000&numwant=4294967297", "done=1 num=2", "", 7000},  // no wrap to 1
        {kHash + "&peer_id=" + Bytes20('A') + "&port=6881&ip=10.0.0.1", "done=0 num=1", "", 6881,
         true},  // A again: not itself
        {kHash + "&peer_id=" + Bytes20('A') + "&port=7777", "done=0 num=1", "", 7777,
         true},  // A from a new port
        {kHash + id + "&port=6881&ip=10.0.0.1", "done=0 num=1", "", 6881,
         true},  // A's address, a new id
        {"info_hash=" + std::string(19, 'H') + id + "&port=1", "fail:invalid info_hash", "",
         0},  // 19 bytes
        {"info_hash=" + Bytes20('H') + "%41" + id + "&port=1", "done=1 num=2", "",
         1},  // 21: the first 20
        {kHash + "&info_hash=" + Bytes20('Q') + id + "&port=1", "done=1 num=2", "",
         1},                                                                // the first hash wins
        {kHash + "&port=1", "fail:missing peer_id", "", 0},                 // no peer id
        {kHash + "&junk" + id + "&port=1", "fail:missing peer_id", "", 0},  // swallowed by "junk"
        {"peer_id=" + Bytes20('C') + "&port=1", "fail:missing info_hash", "", 0},  // no hash
        {kHash + id, "fail:missing port", "", 0},                                  // no port
        {"", "fail:missing info_hash", "", 0},                                     // nothing at all
        {kHash + "&peer_id=" + Bytes20('A') + "&port=6881&event=stopped", "done=0 num=0", "",
         0},  // a stop
    };
    for (const Case& c : cases) {
        QTracker table;
        ASSERT_TRUE(
            Announce(table, kHash + "&peer_id=" + Bytes20('A') + "&port=6881&ip=10.0.0.1&left=0")
                .joined);
        ASSERT_TRUE(
            Announce(table, kHash + "&peer_id=" + Bytes20('B') + "&port=6882&ip=10.0.0.2&left=7")
                .joined);
        auto* r = new QDownloader(nullptr, &table);
        std::string q = c.query;
        QMemoryStream out;
        r->AnswerAnnounce(q.data(), kRemote, out);
        std::string reply(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length));
        EXPECT_EQ(Summary(reply), c.summary) << c.query;
        if (!c.ip.empty()) {
            EXPECT_EQ(r->Ip.Str(), c.ip) << c.query;
        }
        if (c.port) {
            EXPECT_EQ(r->Port, c.port) << c.query;
        }
        bool joined = r->Finish();
        EXPECT_EQ(joined, c.summary.rfind("done=", 0) == 0 &&
                              c.query.find("stopped") == std::string::npos && !c.refresh)
            << c.query;
        delete r;
    }
}

TEST_F(TrackerHandlerTest, APeerAnnouncingAgainIsNeverListedAndCountedOnce) {
    TwoPeers();
    for (int round = 0; round < 3; ++round) {
        Answer a =
            Announce(t, kHash + "&peer_id=" + Bytes20('B') + "&port=6882&ip=10.0.0.2&left=7");
        EXPECT_FALSE(a.joined);  // its entry was refreshed instead
        EXPECT_EQ(Summary(a.reply), "done=1 num=1");
        EXPECT_EQ(a.reply.find(Bytes20('B')), std::string::npos);
    }
    EXPECT_EQ(Query(t, "info_hash=" + Bytes20('H')), kQueryHead + "2 1 0");
}

TEST_F(TrackerHandlerTest, MaxGiveWhenNoNumberIsAsked) {
    TwoPeers();
    t.MaxGive = 1;
    EXPECT_EQ(Summary(Announce(t, kHash + "&peer_id=" + Bytes20('C') + "&port=7000").reply),
              "done=1 num=1");
    t.MaxGive = 0;  // below 1: everybody
    EXPECT_EQ(Summary(Announce(t, kHash + "&peer_id=" + Bytes20('D') + "&port=7001").reply),
              "done=2 num=3");
    EXPECT_EQ(
        Summary(Announce(t, kHash + "&peer_id=" + Bytes20('E') + "&port=7002&numwant=0").reply),
        "done=0 num=0");
}

TEST_F(TrackerHandlerTest, NegativeLeftCountsAsASeed) {
    Answer a = Announce(t, kHash + "&peer_id=" + Bytes20('A') + "&port=1&left=-5");
    EXPECT_TRUE(a.joined);
    EXPECT_EQ(a.left, 0u);
    int32_t peers = 0, seeds = 0;
    t.QueryCounts(trk::U8(Bytes20('H')), peers, seeds);
    EXPECT_EQ(seeds, 1);
}

TEST_F(TrackerHandlerTest, StopIsAnsweredAndUnlistsThePeer) {
    TwoPeers();
    Answer a =
        Announce(t, kHash + "&peer_id=" + Bytes20('A') + "&port=6881&ip=10.0.0.1&event=STOPPED");
    EXPECT_EQ(a.reply, kHead + "d10:done peersi0e8:intervali1800e9:num peersi0e5:peerslee");
    EXPECT_FALSE(a.joined);
    Answer b = Announce(t, kHash + "&peer_id=" + Bytes20('C') + "&port=7000");
    EXPECT_EQ(Summary(b.reply), "done=0 num=1");
}

TEST_F(TrackerHandlerTest, FailureReasonBytesAndNoJoin) {
    Answer a = Announce(t, kHash + "&peer_id=" + Bytes20('A') + "&port=99999");
    EXPECT_EQ(a.reply, kHead + "d14:failure reason12:invalid porte");
    EXPECT_FALSE(a.joined);
    EXPECT_EQ(t.Jobs.count, 0);
}

TEST_F(TrackerHandlerTest, FullTableRefusesNewPeersAndJobsOnly) {
    t.MaxPeers = 2;
    t.MaxJobs = 1;
    TwoPeers();
    EXPECT_EQ(Summary(Announce(t, kHash + "&peer_id=" + Bytes20('C') + "&port=7000").reply),
              "fail:tracker is full");
    // A known peer still refreshes (and is given the other peer only).
    EXPECT_EQ(
        Summary(Announce(t, kHash + "&peer_id=" + Bytes20('A') + "&port=6881&ip=10.0.0.1").reply),
        "done=0 num=1");
    t.MaxPeers = 100;
    EXPECT_EQ(
        Summary(Announce(t, "info_hash=" + Bytes20('J') + "&peer_id=" + Bytes20('C') + "&port=7000")
                    .reply),
        "fail:tracker is full");
    EXPECT_EQ(t.Jobs.count, 1);
}

TEST_F(TrackerHandlerTest, QueryReplies) {
    TwoPeers();
    EXPECT_EQ(Query(t, kHash), kQueryHead + "2 1 0");
    EXPECT_EQ(Query(t, "INFO_HASH=" + Bytes20('Z')), kQueryHead + "0 0 0");  // no such job
    EXPECT_EQ(Query(t, kHash + "&x=1"), kQueryHead + "2 1 0");       // the rest is cut at 20 bytes
    EXPECT_EQ(Query(t, "info_hash=" + std::string(19, 'H')), k404);  // too short
    EXPECT_EQ(Query(t, "peer_id=x&" + kHash), k404);                 // not first
    EXPECT_EQ(Query(t, "info_hash"), k404);                          // no '='
    t.QueryFormat = "%d peers, %d seeds";
    EXPECT_EQ(Query(t, kHash), kQueryHead + "2 peers, 1 seeds");
    t.QueryFormat = "%s %n";  // not a format of integers: the default stands in
    EXPECT_EQ(Query(t, kHash), kQueryHead + "2 1 0");
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(TrackerUrlUnescape, Cases) {
    struct Case {
        std::string source;
        int32_t capacity;
        std::string bytes;  // what lands in the destination
    };
    const Case cases[] = {
        {"%4g", 20, "\x40"},                                  // a non-hex digit counts as 0
        {"%z1", 20, "\x01"},                                  // in the first place too
        {"a+b", 20, "a+b"},                                   // '+' stays
        {"%41%4", 20, "A"},                                   // an escape cut short stops
        {"%00%ff", 20, std::string("\x00\xff", 2)},           // any byte
        {Repeat("%2a", 20) + "x", 20, std::string(20, '*')},  // 61 characters into 20 bytes
        {"abcdef", -1, "abcdef"},                             // no capacity limit
    };
    for (const Case& c : cases) {
        uint8_t out[64] = {};
        int32_t n = UrlUnescape(out, c.capacity, c.source.c_str(), -1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), c.bytes)
            << c.source;
    }
    uint8_t out[4];
    EXPECT_EQ(UrlUnescape(out, 0, "abc", -1), 0);
    EXPECT_EQ(UrlUnescape(out, 4, "", -1), 0);
    EXPECT_EQ(UrlUnescape(out, 4, "abc", 0), 0);
    EXPECT_EQ(UrlUnescape(nullptr, 4, "abc", -1), 0);
    EXPECT_EQ(UrlUnescape(out, 4, "abcdef", 2), 2);
}

// The request line's words are taken as sscanf takes them, so that every line the tracker
// answered, refused or closed before is handled the same way: a table of the edges, then
// random lines of blanks, zero bytes, high bytes and words near the widths.
TEST(TrackerRequestLine, SplitsAsScanfDoes) {
    auto check = [](const std::string& line) {
        char m1[128], p1[1024], v1[128];
        char m2[128], p2[1024], v2[128];
        const bool expected = std::sscanf(line.c_str(), "%120s %1000s %120s", m1, p1, v1) == 3;
        ASSERT_EQ(SplitRequestLine(line.data(), line.data() + line.size(), m2, p2, v2), expected)
            << line;
        if (!expected) return;
        EXPECT_STREQ(m2, m1) << line;
        EXPECT_STREQ(p2, p1) << line;
        EXPECT_STREQ(v2, v1) << line;
    };
    const std::string cases[] = {
        "GET /announce?x=1 HTTP/1.0\r",
        " \t GET\t\t/a\vHTTP/1.1 trailing words",
        "GET /a",
        "",
        " \r\f",
        std::string(130, 'M') + " /p HTTP/1.0",  // the method's rest becomes the path
        "GET /" + std::string(1010, 'p') + " HTTP/1.0",
        "GET /a " + std::string(125, 'v'),
        std::string("GET /a\0 HTTP/1.0", 17),  // read only to the zero byte
        std::string("GET /a \0HTTP/1.0", 17),
        "GET \x80\xff\xa0 HTTP/1.0",
    };
    for (const std::string& line : cases) check(line);
    std::mt19937 rng(7);
    const char alphabet[] = {'a', 'Z', '/', '?', ' ', '\t', '\r', '\v', '\0', '\x80', '\xa0'};
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        const size_t n = rng() % 1400;
        for (size_t k = 0; k < n; ++k)
            line += rng() % 8 == 0 ? alphabet[rng() % sizeof alphabet]
                                   : static_cast<char>('a' + k % 26);
        check(line);
    }
}

// A big job answers from the list it keeps between announces: every reply's list is the one
// selected and written afresh for the same asker at the same moment, through joins, merges that
// change a listed entry, seeds, stops, take-overs, expiry and every kind of numwant.
TEST_F(TrackerHandlerTest, KeptListsOfABigJobMatchTheSelectedOnes) {
    auto idOf = [](int n) {
        char id[21];
        std::snprintf(id, sizeof id, "-QV1200-%012d", n);
        return std::string(id, 20);
    };
    auto ipOf = [](int n) {
        return "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250);
    };
    int kept = 0;
    // Announces `q`; its reply's list must be the one selected for the same asker at the same
    // moment and written entry by entry.
    auto check = [&](std::string q, const std::string& where) {
        const char* w = std::strstr(q.c_str(), "numwant=");
        const int32_t numwant = w ? std::atoi(w + 8) : -1;
        auto* r = new QDownloader(nullptr, &t);
        QMemoryStream out;
        r->AnswerAnnounce(q.data(), kRemote, out);  // cuts the query up
        const std::string reply(reinterpret_cast<const char*>(out.data),
                                static_cast<size_t>(out.length));
        if (r->Job && r->Serial != 0) {
            const int32_t wanted = numwant > 0 ? numwant : t.MaxGive;
            std::string list;
            StlList selected;
            int32_t seeds = 0;
            if (numwant != 0) r->Job->SelectPeers(selected, seeds, wanted, r);
            for (int32_t i = 0; i < selected.count; ++i)
                AppendPeer(*selected.At<QPeerEntry>(i), list, false);
            EXPECT_EQ(reply.substr(std::min(reply.size(), kHead.size())),
                      "d10:done peersi" + std::to_string(seeds) + "e8:intervali1800e9:num peersi" +
                          std::to_string(selected.count) + "e5:peersl" + list + "ee")
                << where;
            if (r->Job->Peers.size() >= 1024 && numwant > 0 && numwant <= 64) ++kept;
        }
        r->Finish();
        delete r;
    };
    auto announce = [&](int n, const std::string& tail) {
        return kHash + "&peer_id=" + idOf(n) + "&port=" + std::to_string(6881 + n % 7) +
               "&ip=" + ipOf(n) + tail;
    };

    std::mt19937 rng(11);
    const char* wants[] = {"",
                           "&numwant=0",
                           "&numwant=1",
                           "&numwant=5",
                           "&numwant=50",
                           "&numwant=63",
                           "&numwant=64",
                           "&numwant=-1",
                           "&numwant=600"};
    int peers = 0;
    for (int step = 0; step < 4000 && !HasFailure(); ++step) {
        // Mostly new peers until the job is big, then mostly peers announcing again: the first
        // ones (inside any kept list) as often as the rest.
        int n = peers;
        if (peers > 0 && (peers >= 1100 || rng() % 4 == 0))
            n = rng() % 2 ? static_cast<int>(rng() % 70) : static_cast<int>(rng() % peers);
        if (n == peers) ++peers;
        std::string id = idOf(n);
        std::string ip = ipOf(n);
        const unsigned kind = rng() % 20;
        if (kind == 0) id = idOf(100000 + step);  // a new id at a known address takes it over
        if (kind == 1) ip = ipOf(n + 1);          // a known id from another address
        const std::string event = kind == 2 ? "&event=stopped" : "&event=started";
        const std::string left = rng() % 3 == 0 ? "0" : "5";
        check(kHash + "&peer_id=" + id + "&port=" + std::to_string(6881 + n % 7) + "&ip=" + ip +
                  "&left=" + left + event + wants[rng() % std::size(wants)],
              "step " + std::to_string(step));
        if (step % 700 == 699) {
            clock.Advance(2500);
            t.SweepJobs(clock.Now());  // stopped entries go, and the list is kept anew
        }
    }
    EXPECT_GT(kept, 500) << kept;  // the kept lists were the ones answering

    // A big job whose entries nearly all stopped keeps every listed one: a join must show.
    t.SweepJobs(clock.Now() + 100000);
    for (int n = 0; n < 1030; ++n) check(announce(n, "&left=5"), "join " + std::to_string(n));
    for (int n = 5; n < 1030; ++n) check(announce(n, "&left=5&event=stopped"), "stop");
    kept = 0;
    for (int n = 1030; n < 1040; ++n)
        check(announce(n, "&left=0&numwant=50"), "join " + std::to_string(n));
    EXPECT_EQ(kept, 10);
}

}  // namespace
