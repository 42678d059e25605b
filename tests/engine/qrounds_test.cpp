// The connection round and the choke round of a job, driven by the manual clock: how many
// candidates a round dials, which connections it drops, how long a candidate whose connection
// ended waits before it is dialled again, the one-round penalty of a check round, the handshake
// time-out, two complete sides, and the order the peers are served in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysfile.h"
#include "platform/sys/syssocket.h"
#include "tests/engine/jobfixture.h"
#include "tests/engine/peerfixture.h"
#include "tests/support/fakepeer.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"

namespace {

using qtest::FakePeer;
using H = FakePeer;

constexpr int32_t kPieceLength = 32768;  // kSmallTree made with 2^15 byte pieces: 11 pieces

class RoundsTest : public peertest::SmallTreeTest {
  protected:
    RoundsTest() : SmallTreeTest(38000) {}
    qtest::ManualClock clock;
    int32_t Now() const { return int32_t(sys::Now()); }
    // Moves the manual clock to the whole second `when`.
    void AdvanceTo(int64_t when) {
        ASSERT_GE(when, sys::Now());
        clock.Advance(uint32_t((when - sys::Now()) * 1000));
    }
    // `count` remotes listening on 127.0.0.9, each a candidate of the job.
    void AddListeningCandidates(peertest::DrivenJob& d, std::vector<std::unique_ptr<FakePeer>>& out,
                                int count) {
        for (int i = 0; i < count; ++i) {
            out.push_back(std::make_unique<FakePeer>());
            int port = out.back()->Listen("127.0.0.9");
            ASSERT_GT(port, 0);
            QPeerId c;
            c.addressText = QString("127.0.0.9");
            c.address = sys::ParseDottedAddress("127.0.0.9");
            c.port = port;
            ASSERT_TRUE(d.job.AddCandidate(c));
        }
    }
    // A remote that dials the job and completes the handshake; ticks until its peer is open
    // (the remote has unchoked us) and returns it.
    QPeer* OpenRemote(peertest::DrivenJob& d, FakePeer& f, const std::string& after) {
        f.idle = [&d] { d.Tick(); };
        if (!f.Dial("127.0.0.5", "127.0.0.2", d.Port())) return nullptr;
        std::string head;
        if (!f.Read(68, &head, 5000)) return nullptr;
        f.Send(peertest::RemoteHandshake(d.InfoHash(), 'r') + after);
        for (int i = 0; i < 500; ++i) {
            d.Tick();
            QPeer* p = d.Peer(0);
            if (p && p->Valid() && (p->state == psOpen || p->state == psInterested)) {
                f.idle = nullptr;
                return p;
            }
        }
        return nullptr;
    }
    // Runs the job's connection rounds for `seconds` of job time, half a second apart, as its
    // ticks run them while no connection is out. Each connection made is handed to `serve`,
    // and then run until the job lets it go. The number of dials (connects tried, whether they
    // were made or refused at once), at most `most`: by default enough that a storm ends the
    // test soon.
    int DialsOver(peertest::DrivenJob& d, int seconds, const std::function<void()>& serve,
                  int most = 100) {
        struct ConnectCounter : sys::NetBackend {
            int connects = 0;
            int Connect(int handle, uint32_t address, int port) override {
                ++connects;
                return sys::NetBackend::Connect(handle, address, port);
            }
        } net;
        struct Installed {
            sys::NetBackend* previous;
            ~Installed() { sys::SetNetBackend(previous); }
        } installed{sys::SetNetBackend(&net)};
        const int64_t end = sys::Now() + seconds;
        int32_t serial = d.job.peerSerial;
        while (sys::Now() < end && net.connects < most) {
            clock.Advance(500);
            d.job.ConnectCandidates();
            if (d.job.peerSerial == serial) continue;
            serial = d.job.peerSerial;
            serve();
            for (int i = 0; i < 1000 && d.job.peers.count > 0; ++i) d.Tick();
            if (d.job.peers.count > 0) {
                ADD_FAILURE() << "connection " << serial << " was never let go";
                break;
            }
        }
        return net.connects;
    }
    // Takes the job's connection on `remote`, answers its handshake with `after` behind, and
    // ticks until the job has read the handshake.
    void AnswerDial(peertest::DrivenJob& d, FakePeer& remote, const std::string& after = "") {
        ASSERT_TRUE(remote.AcceptOne(5000));
        remote.idle = [&d] { d.Tick(); };
        std::string head;
        ASSERT_TRUE(remote.Read(68, &head, 5000));
        ASSERT_TRUE(remote.Send(peertest::RemoteHandshake(d.InfoHash(), 'h') + after));
        for (int i = 0; i < 500 && d.Peer(0) && d.Peer(0)->state == psHandshake; ++i) d.Tick();
        remote.idle = nullptr;
        ASSERT_TRUE(d.Peer(0) && d.Peer(0)->Valid() && d.Peer(0)->state != psHandshake);
    }
    static void SetComplete(QBitField& bits) {
        bits.Free();
        bits.size = 2;
        bits.bytes = new uint8_t[2]{0xFF, 0xE0};
    }
};

// A fresh leecher whose first round dialled `count` listening candidates.
struct DialledJob {
    peertest::DrivenJob d;
    std::vector<std::unique_ptr<FakePeer>> remotes;
};

TEST_F(RoundsTest, DialTargetAndRoundPeriod) {
    struct Case {
        bool complete;
        int32_t dialled;  // outgoing connections after the first round, of 8 candidates
    };
    const Case cases[] = {
        {false, 6},  // incomplete, no good sources: three times "Downloader Count"
        {true, 2},   // complete: "Downloader Count" itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complete ? "complete" : "incomplete");
        DialledJob j;
        ASSERT_TRUE(j.d.Load(torrent, box.Path(c.complete ? "seed/" : "leech/")));
        ASSERT_EQ(c.complete, j.d.job.IsComplete());
        j.d.job.limits.MaxDownload = 2;
        AddListeningCandidates(j.d, j.remotes, 8);
        EXPECT_EQ(c.dialled, j.d.job.ConnectCandidates());
        EXPECT_EQ(c.dialled, j.d.job.CountOutgoingPeers());
        // The most recently added candidates are dialled first.
        EXPECT_EQ(j.d.job.candidates.At<QPeerId>(7)->port, j.d.Peer(0)->id.port);
        // A larger target waits for the round: nothing in the 12 seconds after the last one.
        j.d.job.limits.MaxDownload = 4;
        clock.Advance(11000);
        EXPECT_EQ(c.dialled, j.d.job.ConnectCandidates());
        clock.Advance(1000);
        EXPECT_EQ(c.complete ? 4 : 8, j.d.job.ConnectCandidates());
    }
}

TEST_F(RoundsTest, WithoutOutgoingPeersARoundRunsOnEveryTick) {
    peertest::DrivenJob d;
    ASSERT_TRUE(d.Load(torrent, box.Path("leech/")));
    EXPECT_EQ(0, d.job.ConnectCandidates());
    const int32_t first = d.job.lastConnectTime;
    clock.Advance(1000);
    EXPECT_EQ(0, d.job.ConnectCandidates());
    EXPECT_EQ(first + 1, d.job.lastConnectTime);
}

TEST_F(RoundsTest, ThreeGoodSourcesLowerTheTarget) {
    // Each row spoils one of three otherwise good sources.
    struct Case {
        const char* note;
        QPeerState state;
        uint8_t receiving;
        uint64_t sent, received;
        bool enough;
    };
    const Case cases[] = {
        {"three good sources", psOpen, 1, 0, kPieceLength + 1, true},
        {"one is choked", psChoked, 1, 0, kPieceLength + 1, false},
        {"one got little in the last tick", psOpen, 0, 0, kPieceLength + 1, false},
        {"one took as much as it gave", psOpen, 1, kPieceLength + 1, kPieceLength + 1, false},
        {"one gave only one piece length", psOpen, 1, 0, kPieceLength, false},
    };
    DialledJob j;
    ASSERT_TRUE(j.d.Load(torrent, box.Path("leech/")));
    j.d.job.limits.MaxDownload = 1;
    AddListeningCandidates(j.d, j.remotes, 3);
    ASSERT_EQ(3, j.d.job.ConnectCandidates());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        for (int i = 0; i < 3; ++i) {
            QPeer* p = j.d.Peer(i);
            ASSERT_TRUE(p && p->socket);
            p->state = psOpen;
            p->receiving = 1;
            p->socket->bytesSent = 0;
            p->socket->bytesReceived = kPieceLength + 1;
        }
        QPeer* p = j.d.Peer(1);
        p->state = c.state;
        p->receiving = c.receiving;
        p->socket->bytesSent = c.sent;
        p->socket->bytesReceived = c.received;
        EXPECT_EQ(c.enough, j.d.job.HasEnoughSources());
    }
}

TEST_F(RoundsTest, DropRulesOfTheConnectionRound) {
    struct Case {
        const char* note;
        QPeerState state;
        int32_t chokedAgo;  // seconds since the remote's choke; -1: no choke message in force
        bool remoteComplete;
        int32_t nothingAgo;  // seconds with nothing to fetch; -1: something to fetch
        int32_t job;         // 0 empty, 1 every piece verified but not every byte, 2 complete
        bool dropped;
    };
    const Case cases[] = {
        {"remote choked us 179 s ago", psChoked, 179, false, -1, 0, true},
        {"remote choked us 178 s ago", psChoked, 178, false, -1, 0, false},
        {"complete remote choked us 537 s ago", psChoked, 537, true, -1, 0, true},
        {"complete remote choked us 536 s ago", psChoked, 536, true, -1, 0, false},
        {"state 4 with no choke message counts from time 0", psChoked, -1, false, -1, 0, true},
        {"nothing to fetch for 151 s", psOpen, 0, false, 151, 0, true},
        {"nothing to fetch for 150 s", psOpen, 0, false, 150, 0, false},
        {"nothing to fetch for 151 s, job mostly done", psOpen, 0, false, 151, 1, false},
        {"two complete sides", psOpen, 0, true, -1, 2, true},
        {"complete remote, job not complete", psOpen, 0, true, -1, 0, false},
        {"handshake pending is never dropped", psHandshake, -1, true, 400, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        DialledJob j;
        ASSERT_TRUE(j.d.Load(torrent, box.Path("leech/")));
        j.d.job.limits.MaxDownload = 1;
        AddListeningCandidates(j.d, j.remotes, 3);
        ASSERT_EQ(3, j.d.job.ConnectCandidates());  // target 3: the job is empty
        clock.Advance(12000);
        const int32_t now = Now();
        QPeer* p = j.d.Peer(0);
        p->state = c.state;
        p->chokedSince = c.chokedAgo < 0 ? 0 : now - c.chokedAgo;
        if (c.remoteComplete) SetComplete(p->remotePieces);
        p->nothingToFetch = c.nothingAgo >= 0;
        p->nothingSince = c.nothingAgo >= 0 ? now - c.nothingAgo : 0;
        if (c.job >= 1) j.d.job.status.DonePieces = j.d.job.status.PieceCount;
        if (c.job == 2) j.d.job.status.DoneBytes = j.d.job.status.TotalBytes;
        EXPECT_EQ(c.dropped ? 2 : 3, j.d.job.ConnectCandidates());
        EXPECT_EQ(c.dropped ? 2 : 3, j.d.job.peers.count);
        EXPECT_EQ(!c.dropped, j.d.job.peers.IndexOf(p) >= 0);
    }
}

TEST_F(RoundsTest, AGreedyPeerIsChokedForOneRoundInACheckRound) {
    peertest::DrivenJob d;
    ASSERT_TRUE(d.Load(torrent, box.Path("leech/")));
    d.job.limits.UploadRatio = 22;
    FakePeer f;
    QPeer* p = OpenRemote(d, f, H::Hex("00000001 01"));
    ASSERT_TRUE(p);
    std::string frame;
    // It took 23 whole pieces and gave nothing.
    p->socket->bytesSent = 23 * uint64_t(kPieceLength) + 100;
    p->socket->bytesReceived = 0;
    d.job.chokeCount = 6;
    d.job.lastChokeTime = Now();
    clock.Advance(13000);
    d.job.ChokeRound();  // the 7th round: no check
    EXPECT_EQ(0, p->weChoke);
    EXPECT_FALSE(f.ReadUntil(0, &frame, 200));
    clock.Advance(13000);
    d.job.ChokeRound();  // the 8th: a check round
    EXPECT_EQ(1, p->weChoke);
    EXPECT_EQ(psChoked, p->state);
    ASSERT_TRUE(f.ReadUntil(0, &frame, 2000));
    EXPECT_EQ(H::Hex("00000001 00"), frame);
    clock.Advance(12000);
    d.job.ChokeRound();  // 12 s later: no round, the choke holds
    EXPECT_EQ(1, p->weChoke);
    EXPECT_EQ(8, d.job.chokeCount);
    clock.Advance(1000);
    d.job.ChokeRound();  // the 9th: the penalty ends although nothing changed
    EXPECT_EQ(0, p->weChoke);
    EXPECT_EQ(psOpen, p->state);
    ASSERT_TRUE(f.ReadUntil(1, &frame, 2000));
    EXPECT_EQ(H::Hex("00000001 01"), frame);
    clock.Advance(13000);
    d.job.ChokeRound();  // the 10th is no check round: the greedy peer is served
    EXPECT_EQ(0, p->weChoke);
    EXPECT_FALSE(f.ReadUntil(0, &frame, 200));
}

TEST_F(RoundsTest, GreedyDownloaderRatioInACheckRound) {
    peertest::DrivenJob d;
    ASSERT_TRUE(d.Load(torrent, box.Path("leech/")));
    d.job.limits.UploadRatio = 22;
    FakePeer f;
    QPeer* p = OpenRemote(d, f, H::Hex("00000001 01"));
    ASSERT_TRUE(p);
    struct Case {
        const char* note;
        uint64_t sentPieces, receivedPieces;
        bool remoteChokes;
        bool mostlyDone;
        bool choked;
    };
    const Case cases[] = {
        {"23 sent, nothing received", 23, 0, false, false, true},
        {"22 sent, nothing received", 22, 0, false, false, false},
        {"92 sent, 4 received: ratio 23", 92, 4, false, false, true},
        {"91 sent, 4 received: ratio 22", 91, 4, false, false, false},
        {"23 sent, nothing received, 97 per cent done", 23, 0, false, true, false},
        {"the remote chokes us: no choke of ours", 23, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        p->weChoke = 0;
        p->remoteChokes = c.remoteChokes;
        p->state = c.remoteChokes ? psChoked : psOpen;
        p->socket->bytesSent = c.sentPieces * kPieceLength + 7;
        p->socket->bytesReceived = c.receivedPieces * kPieceLength + 7;
        d.job.status.DonePieces = c.mostlyDone ? d.job.status.PieceCount : 0;
        d.job.chokeCount = 7;
        d.job.lastChokeTime = 0;
        d.job.ChokeRound();
        EXPECT_EQ(c.choked ? 1 : 0, p->weChoke);
        EXPECT_EQ(c.choked || c.remoteChokes ? psChoked : psOpen, p->state);
    }
    d.job.status.DonePieces = 0;
}

TEST_F(RoundsTest, ASilentConnectionIsClosed13SecondsAfterItsConnect) {
    peertest::DrivenJob d;
    ASSERT_TRUE(d.Load(torrent, box.Path("leech/")));
    std::vector<std::unique_ptr<FakePeer>> remotes;
    AddListeningCandidates(d, remotes, 1);
    ASSERT_EQ(1, d.job.ConnectCandidates());
    ASSERT_TRUE(remotes[0]->AcceptOne(2000));
    QPeer* p = d.Peer(0);
    // A connect still in progress is not timed: its connect time is 0.
    ASSERT_EQ(psHandshake, p->state);
    if (p->socket->connectTime == 0) {
        d.job.lastChokeTime = 0;
        clock.Advance(60000);
        d.job.ChokeRound();
        ASSERT_TRUE(p->Valid());
    }
    for (int i = 0; i < 200 && p->socket->connectTime == 0; ++i) d.Tick();
    ASSERT_EQ(p, d.Peer(0));
    ASSERT_GT(p->socket->connectTime, 0);
    ASSERT_EQ(psHandshake, p->state);  // the remote never sends its handshake
    const int64_t connected = p->socket->connectTime;
    AdvanceTo(connected + 12);
    d.job.lastChokeTime = 0;
    d.job.ChokeRound();
    EXPECT_TRUE(p->Valid());
    EXPECT_EQ(0, d.job.candidates.At<QPeerId>(0)->backOff);
    clock.Advance(1000);
    d.job.lastChokeTime = 0;
    d.job.ChokeRound();
    EXPECT_FALSE(p->Valid());
    EXPECT_TRUE(remotes[0]->WaitClosed(2000));
    EXPECT_EQ(20, d.job.candidates.At<QPeerId>(0)->backOff);
}

TEST_F(RoundsTest, ACandidateWhoseConnectionsCameToNothingIsDialledLessAndLess) {
    enum Remote { kHangsUpAfterHandshake, kRefuses, kBannedOnItsFirstConnection };
    struct Case {
        const char* note;
        Remote remote;
        int least, most;  // dials over 10 minutes
    };
    const Case cases[] = {
        {"hangs up after its handshake", kHangsUpAfterHandshake, 4, 12},
        {"refuses every connection", kRefuses, 4, 12},
        {"banned on its first connection", kBannedOnItsFirstConnection, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        DialledJob j;
        ASSERT_TRUE(j.d.Load(torrent, box.Path("leech/")));
        AddListeningCandidates(j.d, j.remotes, 1);
        FakePeer& remote = *j.remotes[0];
        if (c.remote == kRefuses) remote.Close();
        const int dials = DialsOver(j.d, 600, [&] {
            if (c.remote == kRefuses) return;
            AnswerDial(j.d, remote);
            if (c.remote == kBannedOnItsFirstConnection)
                j.d.job.BanSender(j.d.Peer(0)->id.address, 0);
            remote.Hangup();
        });
        EXPECT_LE(c.least, dials);
        EXPECT_GE(c.most, dials);
    }
}

TEST_F(RoundsTest, AConnectionThatMovedABlockIsDialledAgainWithinTheFirstWait) {
    peertest::DrivenJob d;
    ASSERT_TRUE(d.Load(torrent, box.Path("leech/")));
    std::vector<std::unique_ptr<FakePeer>> remotes;
    AddListeningCandidates(d, remotes, 1);
    FakePeer& remote = *remotes[0];
    // Two connections hang up after the handshake: the wait has grown past the first.
    const auto hangUp = [&] {
        AnswerDial(d, remote);
        remote.Hangup();
    };
    ASSERT_EQ(2, DialsOver(d, 600, hangUp, 2));
    // The third has every piece, delivers one block we asked for and drops. One block of two
    // leaves its piece unchecked, so nothing judges the bytes.
    bool delivered = false;
    const auto deliverAndDrop = [&] {
        AnswerDial(d, remote, H::Hex("00000003 05 ffe0") + H::Hex("00000001 01"));
        remote.idle = [&d] { d.Tick(); };
        std::string frame;
        ASSERT_TRUE(remote.ReadUntil(6, &frame, 5000));
        const std::string block(size_t(peertest::FrameI32(frame, 13)), 'b');
        ASSERT_TRUE(remote.Send(peertest::PieceMessage(peertest::FrameI32(frame, 5),
                                                       peertest::FrameI32(frame, 9), block)));
        remote.idle = nullptr;
        for (int i = 0; i < 500 && !d.Peer(0)->exchanged; ++i) d.Tick();
        delivered = d.Peer(0)->exchanged != 0;
        remote.Hangup();
    };
    ASSERT_EQ(1, DialsOver(d, 600, deliverAndDrop, 1));
    ASSERT_TRUE(delivered);
    const int64_t dropped = sys::Now();
    const int32_t serial = d.job.peerSerial;
    int64_t redialled = 0;
    for (int i = 0; i < 1200 && !redialled; ++i) {
        clock.Advance(500);
        d.job.ConnectCandidates();
        if (d.job.peerSerial != serial) redialled = sys::Now();
    }
    ASSERT_GT(redialled, 0);
    EXPECT_LE(redialled - dropped, QPeerId::kFirstWait);
}

TEST_F(RoundsTest, TwoCompleteSidesAreClosed) {
    peertest::DrivenJob d;
    ASSERT_TRUE(d.Load(torrent, box.Path("seed/")));
    ASSERT_TRUE(d.job.IsComplete());
    FakePeer f;
    f.idle = [&d] { d.Tick(); };
    ASSERT_TRUE(f.Dial("127.0.0.5", "127.0.0.2", d.Port()));
    std::string head;
    ASSERT_TRUE(f.Read(68, &head, 5000));
    // A complete bit field is closed by the reader at once; pieces announced one by one
    // make the remote complete without that.
    std::string haves;
    for (uint32_t i = 0; i < 11; ++i) haves += H::Hex("00000005 04") + H::U32(i);
    ASSERT_TRUE(f.Send(peertest::RemoteHandshake(d.InfoHash(), 's') + haves));
    QPeer* p = nullptr;
    for (int i = 0; i < 100 && !(p && p->RemoteComplete()); ++i) {
        d.Tick();
        p = d.Peer(0);
    }
    ASSERT_TRUE(p && p->Valid() && p->RemoteComplete());
    f.idle = nullptr;
    d.job.lastChokeTime = 0;
    d.job.ChokeRound();
    EXPECT_FALSE(p->Valid());
    EXPECT_TRUE(f.WaitClosed(2000));
}

TEST_F(RoundsTest, SortServesWhoDeliveredMostAndTookLeastFirst) {
    jobtest::JobProbe job;
    struct Row {
        int32_t received, sent;
    };
    // Counters large enough that a difference of them would wrap in 32 bits.
    const Row rows[] = {{50 * 1024, 0},  {100 * 1024, 9}, {0x7FFFFFFF, 0}, {-0x7FFFFFFF, 0},
                        {100 * 1024, 3}, {0, 0x7FFFFFFF}, {0, -0x7FFFFFFF}};
    std::vector<QPeer*> made;
    for (const Row& r : rows) {
        auto* p = new QPeer(&job);
        p->totalReceived = r.received;
        p->totalSent = r.sent;
        job.peers.Add(p);
        made.push_back(p);
    }
    job.peers.Add(nullptr);
    job.peers.Add(nullptr);
    std::swap(job.peers.items[0], job.peers.items[7]);  // an empty slot in front
    job.SortPeersByRate();
    // The rows by their number in the sorted list, "-" for an empty slot.
    std::string picture;
    for (int32_t i = 0; i < job.peers.count; ++i) {
        auto* p = job.peers.At<QPeer>(i);
        if (!p) {
            picture += "- ";
            continue;
        }
        EXPECT_EQ(0, p->totalReceived);
        EXPECT_EQ(0, p->totalSent);
        for (size_t k = 0; k < made.size(); ++k)
            if (made[k] == p) picture += std::to_string(k) + " ";
    }
    EXPECT_EQ("2 4 1 0 6 5 3 - - ", picture);
    // The comparison itself, with slots as the sort hands them over.
    made[2]->totalReceived = 0x7FFFFFFF;
    made[3]->totalReceived = -0x7FFFFFFF;
    void* a = made[2];
    void* b = made[3];
    EXPECT_LT(ComparePeerRate(a, b), 0);
    EXPECT_GT(ComparePeerRate(b, a), 0);
    EXPECT_EQ(0, ComparePeerRate(a, a));
    EXPECT_GT(ComparePeerRate(nullptr, a), 0);
    EXPECT_LT(ComparePeerRate(a, nullptr), 0);
    EXPECT_EQ(0, ComparePeerRate(nullptr, nullptr));  // never before itself
}

}  // namespace
