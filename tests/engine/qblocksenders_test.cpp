// A liar among the seeders of a job: blocks nobody asked for, wrong blocks in pieces that
// honest seeders fill too, a liar that sends nothing right, and an honest seeder whose block was
// spoilt once. The leecher is driven on the test's thread; the seeders are fake remotes played
// from hand-written bytes, and libtorrent is one honest seeder of the swarm rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysfile.h"
#include "platform/sys/syssocket.h"
#include "tests/engine/jobfixture.h"
#include "tests/engine/peerfixture.h"
#include "tests/support/childprocess.h"
#include "tests/support/fakepeer.h"
#include "tests/support/httpserver.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"

namespace {

using qtest::FakePeer;
using H = FakePeer;

using Req = peertest::BlockRequest;

constexpr int32_t kPiece = 262144;  // 16 blocks
constexpr int32_t kPieces = 8;

// A seeder the leecher dials: it has every piece and answers each request with what `answer`
// gives (empty: left unanswered); `push`, when set, runs after each answer and may queue more.
struct FakeSeeder {
    std::string address;
    FakePeer peer;
    int port = 0;
    std::function<std::string(const Req&)> answer;
    std::function<void(const Req&)> push;
    int answered = 0;
    bool hold = false;  // requests are left unread meanwhile

    // One step of the remote: the requests that have arrived are answered into the queue, and
    // the socket takes what it can; it never waits for the leecher, which runs on this thread.
    void Serve() {
        if (!hold) answered += peertest::AnswerRequests(peer, answer, push);
        peer.Flush();
    }
};

class BlockSenders : public ::testing::Test {
  protected:
    jobtest::SettingsGuard settings;
    qtest::Sandbox box;
    qtest::ManualClock clock;
    std::string torrent, content;
    std::unique_ptr<peertest::DrivenJob> job;
    std::vector<std::unique_ptr<FakeSeeder>> seeders;
    qtest::ChildProcess libtorrent;
    std::string ltLog = "lt-seed.log";

    peertest::DrivenJob& L() { return *job; }
    const peertest::DrivenJob& L() const { return *job; }
    // A new leecher over an empty folder; the seeders and libtorrent of the last one go.
    void NewLeecher() {
        libtorrent.Stop();
        seeders.clear();
        job.reset();
        sys::MakeDirectory(box.Path("leech/").c_str());
        ::unlink(box.Path("leech/data/data.bin").c_str());
        ::unlink(box.Path("leech/data.bin").c_str());
        job = std::make_unique<peertest::DrivenJob>();
        ASSERT_TRUE(L().Load(torrent, box.Path("leech/")));
        L().job.limits.MaxDownload = 10;
    }

    void SetUp() override {
        Engine().BindAddress = sys::ParseDottedAddress("127.0.0.2");
        Engine().DefaultPort = 46000 + (::getpid() % 8000);
        Engine().LogLevel = 1;
        Engine().GlobalDownloadLimit = Engine().GlobalUploadLimit = 0;
        MakeData(18, kPiece * kPieces);
    }
    // One data file of `size` bytes in pieces of 2^pieceExp bytes, and its torrent.
    void MakeData(int pieceExp, int64_t size) {
        pieceLength = int32_t(1) << pieceExp;
        pieceCount = int32_t((size + pieceLength - 1) / pieceLength);
        ::unlink(box.Path("seed/data/data.bin").c_str());
        peertest::MakeTree(box.Path("seed/"), "data", {{"data.bin", size, 7}});
        content = box.ReadFile("seed/data/data.bin");
        ASSERT_EQ(size_t(size), content.size());
        sys::MakeDirectory(box.Path("leech/").c_str());
        std::string error;
        torrent =
            peertest::MakeTorrent(box.Path("seed/"), "data", pieceExp,
                                  "http://127.0.0.1:1/announce", box.Path("t.torrent"), &error);
        ASSERT_FALSE(torrent.empty()) << error;
    }
    int32_t pieceLength = 0, pieceCount = 0;
    void TearDown() override { libtorrent.Stop(); }

    // Every piece but `lacking` (none when negative), spare bits clear.
    std::string BitField(int32_t lacking = -1) const {
        std::string bits(size_t((pieceCount + 7) / 8), '\xff');
        if (pieceCount % 8) bits.back() = char(0xff << (8 - pieceCount % 8));
        if (lacking >= 0) bits[size_t(lacking / 8)] &= char(~(0x80 >> (lacking % 8)));
        return H::U32(uint32_t(bits.size()) + 1) + "\x05" + bits;
    }
    std::string Good(const Req& r) const {
        return content.substr(size_t(r.index) * size_t(pieceLength) + size_t(r.begin),
                              size_t(r.length));
    }
    static std::string Wrong(const Req& r) { return std::string(size_t(r.length), 'z'); }

    // A fake seeder on `address`, dialled by the leecher, past its handshake, unchoking; it has
    // every piece but `lacking`.
    FakeSeeder& AddSeeder(const std::string& address, std::function<std::string(const Req&)> answer,
                          int32_t lacking = -1) {
        seeders.push_back(std::make_unique<FakeSeeder>());
        FakeSeeder& s = *seeders.back();
        s.address = address;
        s.answer = std::move(answer);
        s.port = s.peer.Listen(address);
        EXPECT_GT(s.port, 0);
        EXPECT_TRUE(L().job.AddCandidate(peertest::LoopbackCandidate(address, s.port)));
        s.peer.idle = [this] { L().Tick(); };
        L().job.lastConnectTime = 0;  // the connection round dials at once
        std::string head;
        EXPECT_TRUE(s.peer.AcceptOne(5000)) << address;
        EXPECT_TRUE(s.peer.Read(68, &head, 5000)) << address;
        s.peer.Send(peertest::RemoteHandshake(L().InfoHash(), address.back()) + BitField(lacking) +
                    H::Hex("00000001 01"));
        s.peer.idle = nullptr;
        return s;
    }
    // libtorrent seeding on `address`, dialled by the leecher.
    int ltRuns = 0;
    void AddLibtorrent(const std::string& address) {
        const int port = qtest::FreeLoopbackPort();
        ltLog = "lt-seed-" + std::to_string(++ltRuns) + ".log";
        ASSERT_TRUE(libtorrent.Start(
            {"/usr/bin/python3", qtest::SourceDir() + "/tests/support/lt_peer.py", "seed",
             box.Path("t.torrent"), box.Path("seed/"), address, std::to_string(port), "600"},
            box.Path(ltLog)));
        for (int i = 0; i < 200 && box.ReadFile(ltLog).find("torrent_checked") == std::string::npos;
             ++i)
            ::usleep(100000);
        ASSERT_NE(std::string::npos, box.ReadFile(ltLog).find("torrent_checked"))
            << box.ReadFile(ltLog);
        ASSERT_TRUE(L().job.AddCandidate(peertest::LoopbackCandidate(address, port)));
        L().job.lastConnectTime = 0;
        // libtorrent answers in its own time: a job that completed before its bit field came
        // would drop it as a seed meeting a seed.
        ASSERT_TRUE(TickUntil([&] {
            QPeer* p = PeerFrom(address);
            return p && p->state != psHandshake;
        })) << box.ReadFile(ltLog);
    }
    // The live connection from `address`, or null.
    QPeer* PeerFrom(const std::string& address) {
        const uint32_t a = sys::ParseDottedAddress(address.c_str());
        for (int i = 0; i < L().job.peers.count; ++i)
            if (QPeer* p = L().Peer(i); p && p->Valid() && p->id.address == a) return p;
        return nullptr;
    }
    // Ticks the leecher and serves the seeders until `done` holds (bounded in count and time).
    bool TickUntil(const std::function<bool()>& done, int ticks = 2000) {
        for (int t = 0; t < ticks && !done(); ++t) {
            L().Tick();
            for (auto& s : seeders) s->Serve();
            ::usleep(5000);
        }
        return done();
    }
    // Ticks until the connection from `address` has requests out.
    bool WaitRequests(const std::string& address) {
        return TickUntil([&] {
            QPeer* p = PeerFrom(address);
            return p && p->inFlight > 0;
        });
    }
    // Another connection than the one from `address` asks for the piece.
    bool Shared(const std::string& address, int32_t index) {
        const uint32_t own = sys::ParseDottedAddress(address.c_str());
        for (int i = 0; i < L().job.peers.count; ++i) {
            QPeer* p = L().Peer(i);
            if (p && p->Valid() && p->id.address != own && p->HasRequestFor(index)) return true;
        }
        return false;
    }
    // Ticks the leecher and serves the fake seeders until the job completes (or the bound).
    // A second of the manual clock passes every 5 ticks; `until`, when given, ends the run too.
    bool RunToCompletion(int ticks = 4000, const std::function<bool()>& until = nullptr) {
        for (int i = 0; i < ticks && !L().job.storage.IsComplete() && !(until && until()); ++i) {
            if (i % 5 == 4) clock.Advance(1000);
            L().Tick();
            for (auto& s : seeders) s->Serve();
        }
        return L().job.storage.IsComplete();
    }
    bool Banned(const std::string& address) const {
        return L().job.IsBanned(sys::ParseDottedAddress(address.c_str()));
    }
    bool Connected(const std::string& address) {
        const uint32_t a = sys::ParseDottedAddress(address.c_str());
        for (int i = 0; i < L().job.peers.count; ++i)
            if (QPeer* p = L().Peer(i);
                p && p->Valid() && p->socket->HasHandle() && p->id.address == a)
                return true;
        return false;
    }
    uint32_t FailedChecks() const {
        uint32_t n = 0;
        for (int32_t i = 0; i < L().job.storage.pieceCount; ++i)
            n += L().job.storage.pieces[i]->failedChecks;
        return n;
    }
    int LogCount(const std::string& text) {
        int n = 0;
        for (const std::string& line : jobtest::LogLines(L().job))
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    bool SameData() {
        L().job.storage.CloseAllFiles();
        return box.ReadFile("leech/data/data.bin") == content;
    }
};

const char* const kLiar = "127.0.0.9";

TEST_F(BlockSenders, UnrequestedBlocksStayOutOfThePieceAndAPieceOfThemDropsTheConnection) {
    struct Case {
        int pushes;    // wrong blocks the liar sends for pieces not asked of it
        bool honest;   // an honest seeder is there too
        bool dropped;  // the liar's connection is dropped for them
    };
    const Case cases[] = {
        {1, false, false},  // the only source: the job completes from its good answers
        {40, true, true},   // more than a piece's worth: dropped; the honest seeder finishes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pushes);
        NewLeecher();
        std::vector<Req> asked;
        int pushed = 0;
        FakeSeeder& liar = AddSeeder(kLiar, [&](const Req& r) {
            asked.push_back(r);
            return Good(r);
        });
        // Into the last piece that nobody asked of it: the leecher asks for pieces in order, so
        // no request of its own for that block can cross the push on the wire and make it an
        // answer.
        liar.push = [&](const Req&) {
            const QPeer* own = PeerFrom(kLiar);
            for (int32_t index = kPieces - 1; index >= 0 && pushed < c.pushes; --index) {
                if (std::any_of(asked.begin(), asked.end(),
                                [&](const Req& a) { return a.index == index; }) ||
                    (own && own->HasRequestFor(index)))
                    continue;
                liar.peer.Queue(peertest::PieceMessage(index, 0, std::string(16384, 'z')));
                ++pushed;
                break;
            }
        };
        if (c.honest) AddSeeder("127.0.0.11", [&](const Req& r) { return Good(r); });
        ASSERT_TRUE(RunToCompletion()) << L().job.storage.donePieces << " pieces";
        EXPECT_TRUE(SameData());
        EXPECT_EQ(0u, FailedChecks());
        EXPECT_GT(pushed, 0);
        EXPECT_EQ(1, LogCount("Ignore:127.0.0.9"));  // once, at the default level
        EXPECT_FALSE(Banned(kLiar));
        if (c.dropped) {
            EXPECT_FALSE(Connected(kLiar));
        }
    }
}

TEST_F(BlockSenders, ALiarInPiecesThatHonestSeedersFillIsFoundAndNoHonestSeederIsCharged) {
    ASSERT_TRUE(peertest::RunTool({"/usr/bin/python3", "-c", "import libtorrent"},
                                  box.Path("import.log"), 20000) == 0)
        << "needs the Debian package python3-libtorrent";
    for (int honest = 1; honest <= 3; ++honest) {
        SCOPED_TRACE(std::to_string(honest) + " honest seeders");
        NewLeecher();
        // The liar answers right where it alone fills a piece; in a piece that another
        // connection asks for too it sends the first half wrong and keeps the rest back. A
        // block asked of it again (a failed piece is fetched again from one remote) is answered
        // right: held for ever, it would stall that piece until the liar went for its silence.
        int spoilt = 0;
        std::set<std::pair<int32_t, int32_t>> seen;
        FakeSeeder& liar = AddSeeder(kLiar, [&](const Req& r) {
            if (!seen.insert({r.index, r.begin}).second || !Shared(kLiar, r.index)) return Good(r);
            if (r.begin >= kPiece / 2) return std::string();
            ++spoilt;
            return Wrong(r);
        });
        // The liar has its first piece's requests first; the first honest seeder takes the same
        // piece from its far end, and answers once the liar's half is in.
        liar.hold = true;
        ASSERT_TRUE(WaitRequests(kLiar));
        std::vector<std::string> good{"127.0.0.21"};
        FakeSeeder& partner = AddSeeder(good[0], [&](const Req& r) { return Good(r); });
        partner.hold = true;
        ASSERT_TRUE(WaitRequests(good[0]));
        liar.hold = false;
        const int32_t first = L().Peer(0)->requests.At<QPeerRequest>(0)->index;
        for (int i = 0; i < 400 && L().job.storage.pieces[first]->received < kPiece / 2; ++i) {
            L().Tick();
            liar.Serve();
        }
        ASSERT_EQ(kPiece / 2, L().job.storage.pieces[first]->received);
        // The other honest seeders are in before the first one answers, so that all share the
        // run.
        if (honest >= 2) {
            AddLibtorrent("127.0.0.5");
            good.push_back("127.0.0.5");
        }
        if (honest >= 3) {
            good.push_back("127.0.0.22");
            AddSeeder(good.back(), [&](const Req& r) { return Good(r); });
        }
        partner.hold = false;
        const bool complete = RunToCompletion(20000);
        EXPECT_TRUE(complete) << L().job.storage.donePieces << " pieces\n"
                              << (honest >= 2 ? box.ReadFile(ltLog) : "");
        if (!complete) continue;
        EXPECT_TRUE(SameData());
        EXPECT_GT(spoilt, 0);
        EXPECT_GT(FailedChecks(), 0u);
        for (const std::string& a : good) {
            EXPECT_FALSE(Banned(a)) << a;
            EXPECT_TRUE(Connected(a)) << a;
        }
        EXPECT_TRUE(Banned(kLiar));
        for (int i = 0; i < 20 && Connected(kLiar); ++i) L().Tick();
        EXPECT_FALSE(Connected(kLiar));
        EXPECT_EQ(1, LogCount("Drop:127.0.0.9")) << "the line that names the liar";
    }
}

TEST_F(BlockSenders, ALiarAloneIsDroppedAfterThreePiecesAndOneSpoiltBlockCostsNoBan) {
    struct Case {
        int wrongBlocks;  // answers that are wrong (the first ones; -1: all of them)
        bool banned;
    };
    const Case cases[] = {
        {-1, true},  // every block wrong: dropped after at most three failed pieces
        {1, false},  // one block spoilt on its way once: charged once, kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrongBlocks);
        NewLeecher();
        int wrong = 0;
        AddSeeder(kLiar, [&](const Req& r) {
            if (c.wrongBlocks >= 0 && wrong >= c.wrongBlocks) return Good(r);
            ++wrong;
            return Wrong(r);
        });
        const bool complete = RunToCompletion(4000, [&] { return Banned(kLiar); });
        for (int i = 0; i < 20 && Connected(kLiar); ++i) L().Tick();
        EXPECT_EQ(Banned(kLiar), c.banned);
        EXPECT_EQ(complete, !c.banned);
        if (c.banned) {
            EXPECT_FALSE(Connected(kLiar));
            EXPECT_LE(FailedChecks(), 3u);
        } else {
            EXPECT_TRUE(SameData());
            EXPECT_EQ(1u, FailedChecks());
        }
    }
}

TEST(FailedSenders, StayWithinTheirBoundUnderALiarThatSpoilsTenThousandPieces) {
    jobtest::JobProbe job;
    QPeer liar(&job), honest(&job);
    liar.id.address = sys::ParseDottedAddress("127.0.0.9");
    honest.id.address = sys::ParseDottedAddress("127.0.0.11");
    const int32_t size = 1 << 20;  // 64 blocks
    std::string data(size_t(size), 'a');
    size_t most = 0;
    for (int32_t piece = 0; piece < 10000; ++piece) {
        for (int32_t begin = 0; begin < size; begin += 16384)
            job.NoteBlockSource(piece, begin % 32768 ? liar : honest, begin, 16384);
        data[size_t(piece % size)] ^= 1;
        job.PieceFailed(piece, reinterpret_cast<const uint8_t*>(data.data()));
        most = std::max(most, job.FailedSendersBytes());
    }
    EXPECT_EQ(size_t(QWorkThread::kMaxFailedPieces), job.failedSenders.size());
    EXPECT_TRUE(job.pieceSources.empty());
    // 64 pieces of 64 ranges at most.
    EXPECT_LE(most, size_t(QWorkThread::kMaxFailedPieces) * (64 + 8) * sizeof(QBlockSender));
    std::printf("failed-piece records: at most %zu bytes after 10000 spoilt pieces\n", most);
    // One piece failing again and again keeps its newest ranges only.
    for (int i = 0; i < 100; ++i) {
        for (int32_t begin = 0; begin < size; begin += 16384)
            job.NoteBlockSource(7, begin % 32768 ? liar : honest, begin, 16384);
        job.PieceFailed(7, reinterpret_cast<const uint8_t*>(data.data()));
    }
    for (const auto& e : job.failedSenders)
        EXPECT_LE(e.second.size(), size_t(QWorkThread::kMaxFailedRanges));
}

// --- requests in flight, and requests a remote drops ----------------------------------------

TEST_F(BlockSenders, NeverMoreThan250RequestsInFlightWhateverThePieceSize) {
    struct Case {
        int pieceExp;
        int64_t size;
    };
    const Case cases[] = {
        {15, 8 << 20},                 // 32 KiB pieces (mktorrent's least): the run-ahead spans 128
        {18, 8 << 20},                 // 256 KiB
        {20, 8 << 20},                 // 1 MiB
        {22, 12 << 20},                // 4 MiB: a piece and the two ahead are 768 blocks
        {24, (16 << 20) + (1 << 20)},  // 16 MiB: one piece is 1,024 blocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int64_t(1) << c.pieceExp);
        MakeData(c.pieceExp, c.size);
        NewLeecher();
        int64_t received = 0, answered = 0, most = 0;
        FakeSeeder& seeder = AddSeeder(kLiar, [&](const Req& r) {
            // What the remote holds: read and not answered yet.
            most = std::max(most, ++received - answered++);
            return Good(r);
        });
        // The first requests before any answer, then the whole torrent.
        seeder.hold = true;
        ASSERT_TRUE(WaitRequests(kLiar));
        for (int i = 0; i < 20; ++i) L().Tick();
        seeder.hold = false;
        int32_t inFlight = 0;
        for (int i = 0; i < 20000 && !L().job.storage.IsComplete(); ++i) {
            if (i % 5 == 4) clock.Advance(1000);
            L().Tick();
            if (QPeer* p = L().Peer(0)) inFlight = std::max(inFlight, p->inFlight);
            seeder.Serve();
        }
        EXPECT_TRUE(L().job.storage.IsComplete()) << L().job.storage.donePieces;
        EXPECT_TRUE(SameData());
        EXPECT_LE(most, 250);
        EXPECT_LE(inFlight, 250);
        EXPECT_GT(most, 0);
    }
}

TEST_F(BlockSenders, RequestsThatARemoteDroppedAreAskedAgainOfAnotherWithinSeconds) {
    MakeData(20, 12 << 20);  // 1 MiB pieces: after the first one, two run ahead
    NewLeecher();
    std::vector<Req> dropped;
    int64_t lastAnswer = 0;
    int answered = 0;
    FakeSeeder& dropper = AddSeeder(kLiar, [&](const Req& r) {
        if (++answered > 100) {
            dropped.push_back(r);
            return std::string();
        }
        lastAnswer = sys::Now();
        return Good(r);
    });
    for (int i = 0; i < 2000 && dropped.empty(); ++i) {
        L().Tick();
        dropper.Serve();
    }
    ASSERT_FALSE(dropped.empty());
    // Another seeder comes; a request the first one dropped reaches it within 5 seconds.
    bool askedAgain = false;
    AddSeeder("127.0.0.11", [&](const Req& r) {
        for (const Req& d : dropped)
            askedAgain |= d.index == r.index && d.begin == r.begin && d.length == r.length;
        return Good(r);
    });
    for (int i = 0; i < 2000 && !askedAgain && sys::Now() - lastAnswer <= 5; ++i) {
        if (i % 5 == 4) clock.Advance(1000);
        L().Tick();
        for (auto& s : seeders) s->Serve();
    }
    EXPECT_TRUE(askedAgain) << sys::Now() - lastAnswer << " s after the last answer";
    EXPECT_TRUE(RunToCompletion(20000)) << L().job.storage.donePieces;
    EXPECT_TRUE(SameData());
}

TEST_F(BlockSenders, APieceDoneIsCancelledWhereItIsStillAsked) {
    NewLeecher();
    const char* const kSilent = "127.0.0.12";
    FakeSeeder& silent = AddSeeder(kSilent, [](const Req&) { return std::string(); });
    silent.hold = true;
    ASSERT_TRUE(WaitRequests(kSilent));
    // The second remote takes the first piece from its far end, as at the start of every
    // download, and fills it; the job's clock stands, so nothing is given up for its age.
    AddSeeder("127.0.0.11", [&](const Req& r) { return Good(r); });
    ASSERT_TRUE(TickUntil([&] { return L().job.storage.HasPiece(0); }));
    for (int i = 0; i < 10; ++i) L().Tick();
    std::set<int32_t> asked, cancelled;
    std::string frame;
    while (silent.peer.ReadFrame(&frame, 200))
        if (frame.size() == 17 && peertest::FrameI32(frame, 5) == 0)
            (frame[4] == 6 ? asked : cancelled).insert(peertest::FrameI32(frame, 9));
    EXPECT_EQ(size_t(kPiece / 16384), asked.size());
    EXPECT_EQ(asked, cancelled);
}

// The end game: the last piece in progress is with one remote while another, busy with the only
// other piece left, has it too. Its missing blocks are asked of that other at once, not after
// its own piece; once the piece is done, what either of them was still asked is cancelled.
TEST_F(BlockSenders, TheLastPieceInProgressIsAskedOfASecondRemoteAndCancelledOnBothWhenDone) {
    MakeData(16, 8 * 65536);  // 8 pieces of four blocks
    NewLeecher();
    const int32_t last = pieceCount - 1, lacked = 3;
    // The first remote lacks piece 3; of the last piece it sends the first block only. The job's
    // clock stands, so nothing is given up for its age.
    FakeSeeder& first = AddSeeder(
        kLiar, [&](const Req& r) { return r.index != last || r.begin == 0 ? Good(r) : ""; },
        lacked);
    ASSERT_TRUE(TickUntil([&] {
        return L().job.storage.donePieces == pieceCount - 2 &&
               L().job.storage.pieces[last]->received == 16384;
    })) << L().job.storage.donePieces;
    // The second remote is asked piece 3, which it holds: the two pieces left are in progress.
    const char* const kSecond = "127.0.0.11";
    std::set<int32_t> askedOfSecond;
    FakeSeeder& second = AddSeeder(kSecond, [&](const Req& r) {
        if (r.index == last) askedOfSecond.insert(r.begin);
        return std::string();
    });
    // A few ticks at most (each waits for the sockets, up to a tenth of a second in the end game).
    ASSERT_TRUE(TickUntil([&] { return askedOfSecond.size() >= 3; }, 300))
        << "the last piece was not asked of the second remote";
    EXPECT_EQ((std::set<int32_t>{16384, 32768, 49152}), askedOfSecond);
    ASSERT_TRUE(PeerFrom(kSecond)->HasRequestFor(lacked));
    // The first remote sends the second block, the second remote the last two: the piece is done.
    first.hold = second.hold = true;
    first.peer.Queue(peertest::PieceMessage(last, 16384, Good({last, 16384, 16384})));
    for (int32_t begin : {32768, 49152})
        second.peer.Queue(peertest::PieceMessage(last, begin, Good({last, begin, 16384})));
    ASSERT_TRUE(TickUntil([&] { return L().job.storage.HasPiece(last); }));
    for (int i = 0; i < 10; ++i) L().Tick();
    auto cancelled = [&](FakeSeeder& s) {
        std::set<int32_t> blocks;
        std::string frame;
        while (s.peer.ReadFrame(&frame, 200))
            if (frame.size() == 17 && frame[4] == 8 && peertest::FrameI32(frame, 5) == last)
                blocks.insert(peertest::FrameI32(frame, 9));
        return blocks;
    };
    EXPECT_EQ((std::set<int32_t>{32768, 49152}), cancelled(first));
    EXPECT_EQ((std::set<int32_t>{16384}), cancelled(second));
    EXPECT_TRUE(PeerFrom(kSecond)->HasRequestFor(lacked));
}

// --- a remote that goes, chokes us or turns out a liar while blocks are asked of it ----------

TEST_F(BlockSenders, BlocksAskedOfARemoteThatGoesChokesOrLiesAreAskedOfTheOtherAtOnce) {
    enum class Then {
        Closes,                // closes the connection
        Chokes,                // chokes us and never unchokes
        FailsAnotherPiece,     // a piece it alone sent fails, its third: it is dropped
        FailsThisPiece,        // its own blocks fail the piece, its third
        HoldsTheBlockForEver,  // the held block is asked of the other, and the piece fails again
    };
    struct Case {
        const char* note;
        Then then;
        bool wrong;  // its first block of the piece is wrong
    };
    const Case cases[] = {
        {"closes", Then::Closes, false},
        {"chokes", Then::Chokes, false},
        {"dropped for another piece", Then::FailsAnotherPiece, true},
        {"dropped for this piece", Then::FailsThisPiece, true},
        {"holds a block for ever", Then::HoldsTheBlockForEver, true},
    };
    MakeData(15, 24 * 32768);  // 24 pieces of two blocks
    const char* const kHonest = "127.0.0.11";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        NewLeecher();
        // Piece 0 failed before with blocks of two remotes (neither here), so it goes to one
        // remote at a time: no end game asks it of a second one.
        {
            QPeer a(&L().job), b(&L().job);
            a.id.address = sys::ParseDottedAddress("127.0.0.30");
            b.id.address = sys::ParseDottedAddress("127.0.0.31");
            L().job.NoteBlockSource(0, a, 0, 16384);
            L().job.NoteBlockSource(0, b, 16384, 16384);
            const std::string spoilt(32768, 'z');
            L().job.PieceFailed(0, reinterpret_cast<const uint8_t*>(spoilt.data()));
            ASSERT_EQ(1u, L().job.failedSenders.size());
        }
        // The first remote has piece 0 asked of it; each of its blocks it answers once at most:
        // the first, right or wrong; the second only when its own blocks fail the piece.
        std::set<int32_t> answered;
        FakeSeeder& first = AddSeeder(kLiar, [&](const Req& r) {
            if (r.index != 0 || !answered.insert(r.begin).second) return std::string();
            if (r.begin == 0) return c.wrong ? Wrong(r) : Good(r);
            return c.then == Then::FailsThisPiece ? Wrong(r) : std::string();
        });
        first.hold = true;
        ASSERT_TRUE(WaitRequests(kLiar));
        QPeer* own = PeerFrom(kLiar);
        ASSERT_TRUE(own->HasRequestFor(0));
        if (c.then == Then::FailsThisPiece) own->badPieces = QPeer::kMaxBadPieces - 1;
        if (c.then == Then::Chokes)
            first.push = [&](const Req&) { first.peer.Queue(H::Hex("00000001 00")); };
        AddSeeder(kHonest, [&](const Req& r) { return Good(r); });
        ASSERT_TRUE(WaitRequests(kHonest));
        ASSERT_FALSE(Shared(kLiar, 0));
        first.hold = false;
        // Once its first block is in, with the second still asked of it, it goes; 100 seconds
        // of job time (a remote that holds a block is dropped for its silence only after 180).
        bool acted = false;
        for (int i = 0; i < 500 && !L().job.storage.IsComplete(); ++i) {
            if (i % 5 == 4) clock.Advance(1000);
            L().Tick();
            for (auto& s : seeders) s->Serve();
            if (acted || L().job.storage.pieces[0]->received < 16384) continue;
            acted = true;
            if (c.then == Then::Closes) first.peer.Close();
            QPeer* liar = PeerFrom(kLiar);
            if (c.then == Then::FailsAnotherPiece && liar) {
                int32_t other = pieceCount - 1;
                while (other > 0 && L().job.storage.HasPiece(other)) --other;
                liar->badPieces = QPeer::kMaxBadPieces - 1;
                L().job.NoteBlockSource(other, *liar, 0, pieceLength);
                L().job.PieceFailed(other, nullptr);
                ASSERT_TRUE(Banned(kLiar));
            }
        }
        const bool complete = L().job.storage.IsComplete();
        EXPECT_TRUE(complete) << L().job.storage.donePieces << " pieces";
        if (!complete) continue;
        EXPECT_TRUE(SameData());
        EXPECT_FALSE(Banned(kHonest));
        EXPECT_TRUE(Connected(kHonest));
        // A wrong block was never left in the piece to fail it once more, but where the
        // remote's own blocks or the one held failed it.
        const bool failed = c.then == Then::FailsThisPiece || c.then == Then::HoldsTheBlockForEver;
        EXPECT_EQ(failed ? 1u : 0u, FailedChecks());
    }
}

}  // namespace
