// The peer wire against a fake remote that writes every byte by hand: our handshake and first
// messages, framing and its limits, malformed frames, serving, requests and stray blocks, the
// loopback refusal, and the download cap driven by the manual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/syssocket.h"
#include "tests/engine/jobfixture.h"
#include "tests/engine/peerfixture.h"
#include "tests/support/fakepeer.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"

namespace {

using qtest::FakePeer;
using H = FakePeer;

using peertest::kProtocol;

class PeerWireTest : public peertest::SmallTreeTest {
  protected:
    PeerWireTest() : SmallTreeTest(30000) {}
    // Dials the job from `from`, reads our 68 bytes and answers with a handshake.
    void Open(peertest::DrivenJob& d, FakePeer& f, const char* from, char idByte,
              std::string* ours = nullptr) {
        f.idle = [&d] { d.Tick(); };
        ASSERT_TRUE(f.Dial(from, "127.0.0.2", d.Port()));
        std::string head;
        ASSERT_TRUE(f.Read(68, &head, 5000));
        if (ours) *ours = head;
        ASSERT_TRUE(f.Send(peertest::RemoteHandshake(d.InfoHash(), idByte)));
    }
    // Opens a remote that has every piece and unchokes us.
    void OpenSeeder(peertest::DrivenJob& d, FakePeer& f, const char* from, char idByte) {
        Open(d, f, from, idByte);
        std::string frame;
        ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));
        ASSERT_TRUE(f.Send(H::Hex("00000003 05 ffe0") + H::Hex("00000001 01")));
    }
    // The remote's block for a request of ours, with the torrent's bytes.
    bool SendBlock(FakePeer& f, int32_t index, int32_t begin, int32_t length) {
        return f.Send(H::U32(uint32_t(length) + 9) + "\x07" + H::U32(uint32_t(index)) +
                      H::U32(uint32_t(begin)) + Data(int64_t(index) * 32768 + begin, length));
    }
    // The torrent's bytes: mktorrent lists the files by name.
    std::string Data(int64_t offset, int32_t length) {
        std::string all = jobtest::ReadFile(box.Path("seed/tree/a.bin")) +
                          jobtest::ReadFile(box.Path("seed/tree/c.bin")) +
                          jobtest::ReadFile(box.Path("seed/tree/sub/b.bin"));
        return all.substr(size_t(offset), size_t(length));
    }
};

TEST_F(PeerWireTest, HandshakeThenBitFieldWithoutSpareBitsThenUnchoke) {
    peertest::DrivenJob seed;
    ASSERT_TRUE(seed.Load(torrent, box.Path("seed/")));
    ASSERT_EQ(11, seed.job.storage.pieceCount);
    FakePeer f;
    std::string ours;
    Open(seed, f, "127.0.0.5", 'a', &ours);
    EXPECT_EQ(kProtocol + std::string(8, '\0'), ours.substr(0, 28));
    EXPECT_EQ(seed.InfoHash(), ours.substr(28, 20));
    EXPECT_EQ(std::string("\0\0QV", 4), ours.substr(48, 4));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(seed.job.handshake + 48), 20),
              ours.substr(48, 20));
    std::string frame;
    ASSERT_TRUE(f.ReadFrame(&frame, 5000));
    EXPECT_EQ(H::Hex("00000003 05 ffe0"), frame);  // 11 pieces: the 5 spare bits clear
    ASSERT_TRUE(f.ReadFrame(&frame, 5000));
    EXPECT_EQ(H::Hex("00000001 01"), frame);
}

// What the remote sends before a request for piece 1, and whether the connection then still
// serves it (true) or is closed (false).
struct FrameCase {
    const char* what;
    std::string before;
    bool served;
};

TEST_F(PeerWireTest, FramesBeforeARequest) {
    const std::string big(262143, 'x');
    const FrameCase cases[] = {
        {"keep-alive", H::Hex("00000000"), true},
        {"unknown id skipped whole", H::Hex("00000004 14 aabbcc"), true},
        {"largest frame", H::U32(262144) + "\x14" + big, true},
        {"frame one byte too long", H::U32(262145) + "\x14" + big + "x", false},
        {"length with the top bit set", H::Hex("80000001 00"), false},
        {"refused request", H::Hex("0000000d 06 ffffffff 00000000 00004000"), true},
        {"request of length 0", H::Hex("0000000d 06 00000000 00000000 00000000"), true},
        {"choke with a payload", H::Hex("00000002 00 01"), true},
        {"have of 3 bytes", H::Hex("00000004 04 000001"), true},
        {"cancel of 11 bytes", H::Hex("0000000c 08 0000000000000000000040"), true},
        {"piece without block", H::Hex("00000009 07 00000000 00000000"), true},
        {"empty bit field", H::Hex("00000001 05"), true},
        {"bit field too short", H::Hex("00000002 05 ff"), false},
        {"bit field longer than needed", H::Hex("00000004 05 000000"), true},
        {"complete remote meets a complete job", H::Hex("00000003 05 ffe0"), false},
        {"request past the piece end", H::Hex("0000000d 06 00000000 00007000 00002000"), true},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        peertest::DrivenJob seed;
        ASSERT_TRUE(seed.Load(torrent, box.Path("seed/")));
        FakePeer f;
        Open(seed, f, "127.0.0.5", 'b');
        std::string frame;
        ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));  // bit field, unchoke
        // One write: the frame under test and the request right behind it.
        ASSERT_TRUE(f.Send(c.before + H::Hex("0000000d 06 00000001 00004000 00004000")));
        if (c.served) {
            ASSERT_TRUE(f.ReadUntil(7, &frame, 5000));
            EXPECT_EQ(H::Hex("00004009 07 00000001 00004000"), frame.substr(0, 13));
            EXPECT_EQ(Data(32768 + 16384, 16384), frame.substr(13));
        } else {
            EXPECT_TRUE(f.WaitClosed(5000));
        }
    }
}

// The per-peer line that names why a frame ends the connection or is left unused.
TEST_F(PeerWireTest, DroppedAndIgnoredFramesNameTheirReason) {
    const std::string big(262143, 'x');
    const struct {
        const char* what;
        std::string frame;
        const char* line;  // the expected line's head and reason; null: no such line at all
        const char* reason;
    } cases[] = {
        {"frame one byte too long", H::U32(262145) + "\x14" + big + "x", "Drop:", "frame too long"},
        {"length with the top bit set", H::Hex("80000001 00"), "Drop:", "frame too long"},
        {"bit field too short", H::Hex("00000002 05 ff"), "Drop:", "bit field too short"},
        {"complete remote meets a complete job", H::Hex("00000003 05 ffe0"),
         "Drop:", "both sides complete"},
        {"have beyond the field", H::Hex("00000005 04 000003e8"),
         "Ignore:", "have beyond the bit field"},
        {"request past the piece end", H::Hex("0000000d 06 00000000 00007000 00002000"),
         "Ignore:", "request past the piece end"},
        {"request longer than a block", H::Hex("0000000d 06 00000000 00000000 00020001"),
         "Ignore:", "request longer than a block"},
        {"have inside the field", H::Hex("00000005 04 00000003"), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        peertest::DrivenJob seed;
        ASSERT_TRUE(seed.Load(torrent, box.Path("seed/")));
        Engine().LogLevel = 3;  // per-peer lines
        FakePeer f;
        Open(seed, f, "127.0.0.5", 'e');
        std::string frame;
        ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));
        ASSERT_TRUE(f.Send(c.frame + H::Hex("0000000d 06 00000001 00004000 00004000")));
        if (c.line && std::string(c.line) == "Drop:")
            ASSERT_TRUE(f.WaitClosed(5000));
        else
            ASSERT_TRUE(f.ReadUntil(7, &frame, 5000));
        std::vector<std::string> reasons;
        for (int32_t i = 0; i < seed.job.Shared()->JobLog.Count(); ++i) {
            const std::string s = seed.job.Shared()->JobLog.Get(i)->Str();
            if (s.rfind("Drop:", 0) == 0 || s.rfind("Ignore:", 0) == 0) reasons.push_back(s);
        }
        if (!c.line) {
            EXPECT_TRUE(reasons.empty()) << (reasons.empty() ? "" : reasons.front());
            continue;
        }
        ASSERT_EQ(1u, reasons.size());
        const std::string head = std::string(c.line) + "127.0.0.5.";
        EXPECT_EQ(head, reasons[0].substr(0, head.size()));
        const std::string tail = std::string(" (") + c.reason + ")";
        ASSERT_GT(reasons[0].size(), tail.size());
        EXPECT_EQ(tail, reasons[0].substr(reasons[0].size() - tail.size()));
    }
}

TEST_F(PeerWireTest, HaveBeyondTheFieldSetsNoBit) {
    peertest::DrivenJob leech;
    ASSERT_TRUE(leech.Load(torrent, box.Path("leech/")));
    FakePeer f;
    Open(leech, f, "127.0.0.5", 'c');
    std::string frame;
    ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));
    ASSERT_TRUE(f.Send(H::Hex("00000005 04 000003e8") + H::Hex("00000005 04 00000003")));
    for (int i = 0; i < 20; ++i) leech.Tick();
    QPeer* p = leech.Peer(0);
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(2, p->remotePieces.size);
    EXPECT_EQ(0x10, p->remotePieces.bytes[0]);  // only piece 3
    EXPECT_EQ(0x00, p->remotePieces.bytes[1]);
    EXPECT_EQ(3, p->lastHave);
}

TEST_F(PeerWireTest, LoopbackOneIsRefusedAfterItsHandshake) {
    peertest::DrivenJob seed;
    ASSERT_TRUE(seed.Load(torrent, box.Path("seed/")));
    FakePeer f;
    Open(seed, f, "127.0.0.1", 'd');
    EXPECT_TRUE(f.WaitClosed(5000));
    EXPECT_EQ(0, seed.job.peers.count);
}

// Reads our requests up to the unanswered ones; returns them as (index, begin, length).
struct Req {
    int32_t index, begin, length;
};
// A request frame of ours as (index, begin, length); false for any other frame.
bool AsRequest(const std::string& frame, Req* r) {
    if (frame.size() != 17 || frame[4] != 6) return false;
    const auto* u = reinterpret_cast<const uint8_t*>(frame.data());
    *r = {peerwire::GetI32(u + 5), peerwire::GetI32(u + 9), peerwire::GetI32(u + 13)};
    return true;
}
std::vector<Req> ReadRequests(FakePeer& f, size_t want) {
    std::vector<Req> out;
    std::string frame;
    while (out.size() < want && f.ReadUntil(6, &frame, 5000)) {
        auto u = [&](size_t at) {
            return int32_t((uint8_t(frame[at]) << 24) | (uint8_t(frame[at + 1]) << 16) |
                           (uint8_t(frame[at + 2]) << 8) | uint8_t(frame[at + 3]));
        };
        EXPECT_EQ(H::Hex("0000000d 06"), frame.substr(0, 5));
        out.push_back({u(5), u(9), u(13)});
    }
    return out;
}

TEST_F(PeerWireTest, RequestsOf16KiBAndAStrayBlockLeavesAnotherConnectionsPiece) {
    peertest::DrivenJob leech;
    ASSERT_TRUE(leech.Load(torrent, box.Path("leech/")));
    FakePeer a, b;
    Open(leech, a, "127.0.0.5", 'e');
    std::string frame;
    ASSERT_TRUE(a.ReadFrame(&frame, 5000));
    EXPECT_EQ(H::Hex("00000003 05 0000"), frame);  // nothing verified yet
    ASSERT_TRUE(a.Send(H::Hex("00000003 05 ffe0") + H::Hex("00000001 01")));
    std::vector<Req> got = ReadRequests(a, 2);
    ASSERT_EQ(2u, got.size());
    const int32_t piece = got[0].index;
    ASSERT_LT(piece, 10);  // a whole 32 KiB piece
    for (const Req& r : got) {
        EXPECT_EQ(piece, r.index);
        EXPECT_EQ(16384, r.length);
    }
    EXPECT_EQ(0, got[0].begin);  // the first connection goes from the start
    EXPECT_EQ(16384, got[1].begin);
    // A delivers the first half.
    ASSERT_TRUE(a.Send(H::U32(16393) + "\x07" + H::U32(uint32_t(piece)) + H::U32(0) +
                       Data(int64_t(piece) * 32768, 16384)));
    for (int i = 0; i < 20 && leech.job.storage.pieces[piece]->received < 16384; ++i) leech.Tick();
    ASSERT_EQ(16384, leech.job.storage.pieces[piece]->received);

    // B has only another piece, so it asks for that one; the block it sends for A's piece
    // matches none of its requests and must change nothing.
    const int32_t other = piece == 0 ? 1 : 0;
    Open(leech, b, "127.0.0.6", 'f');
    ASSERT_TRUE(b.ReadUntil(1, &frame, 5000));
    std::string field(2, '\0');
    field[size_t(other / 8)] = char(0x80 >> (other % 8));
    ASSERT_TRUE(b.Send(H::Hex("00000003 05") + field + H::Hex("00000001 01")));
    std::vector<Req> bReq = ReadRequests(b, 1);
    ASSERT_EQ(1u, bReq.size());
    EXPECT_EQ(other, bReq[0].index);
    ASSERT_TRUE(b.Send(H::U32(16393) + "\x07" + H::U32(uint32_t(piece)) + H::U32(16384) +
                       std::string(16384, 'z')));
    for (int i = 0; i < 20; ++i) leech.Tick();
    EXPECT_EQ(16384, leech.job.storage.pieces[piece]->received);
    EXPECT_GE(leech.job.inProgress.IndexOf(reinterpret_cast<void*>(intptr_t(piece))), 0);

    // A's second half completes the piece: verified, and B is told.
    ASSERT_TRUE(a.Send(H::U32(16393) + "\x07" + H::U32(uint32_t(piece)) + H::U32(16384) +
                       Data(int64_t(piece) * 32768 + 16384, 16384)));
    bool told = b.ReadUntil(4, &frame, 5000);
    ASSERT_TRUE(told);
    EXPECT_TRUE(leech.job.storage.HasPiece(piece));
    EXPECT_EQ(H::Hex("00000005 04") + H::U32(uint32_t(piece)), frame);
}

TEST_F(PeerWireTest, DownloadCapHoldsInEverySecondOfTheManualClock) {
    qtest::ManualClock clock;
    peertest::DrivenJob leech;
    ASSERT_TRUE(leech.Load(torrent, box.Path("leech/")));
    leech.job.limits.DownloadSpeed = 20;  // 20,480 bytes a second
    FakePeer f;
    Open(leech, f, "127.0.0.5", 'g');
    std::string frame;
    ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));
    ASSERT_TRUE(f.Send(H::Hex("00000003 05 ffe0") + H::Hex("00000001 01")));
    // Answers every request at once, so only the cap holds the data back.
    f.idle = nullptr;
    // Seconds in which data arrived, and the most that arrived in any one of them.
    std::map<int64_t, int32_t> perSecond;
    for (int round = 0; round < 20000 && leech.job.status.DownloadedBytes < 5 * 20480; ++round) {
        while (f.ReadFrame(&frame, 1)) {
            if (frame.size() == 17 && frame[4] == 6) {
                auto u = [&](size_t at) {
                    return int32_t((uint8_t(frame[at]) << 24) | (uint8_t(frame[at + 1]) << 16) |
                                   (uint8_t(frame[at + 2]) << 8) | uint8_t(frame[at + 3]));
                };
                Req r{u(5), u(9), u(13)};
                f.Send(H::U32(uint32_t(r.length) + 9) + "\x07" + H::U32(uint32_t(r.index)) +
                       H::U32(uint32_t(r.begin)) +
                       Data(int64_t(r.index) * 32768 + r.begin, r.length));
            }
        }
        leech.Tick();
        ASSERT_LE(leech.job.receivedThisSecond, 20480) << "round " << round;
        if (leech.job.receivedThisSecond > 0)
            perSecond[leech.job.rateSecond] = leech.job.receivedThisSecond;
    }
    EXPECT_GE(leech.job.status.DownloadedBytes, uint64_t(5 * 20480));
    // The cap spread the data over at least five seconds of the manual clock.
    EXPECT_GE(perSecond.size(), 5u);
    for (const auto& [second, bytes] : perSecond) EXPECT_LE(bytes, 20480) << second;
}

// A remote that holds back a piece's last block: once a piece is verified the queue runs one
// whole piece ahead, and once a second of the remote's rate is known, as many whole pieces
// further as that rate covers; each block once, each piece from its start.
TEST_F(PeerWireTest, RequestsRunAheadIntoFurtherPiecesOnceTheRateIsKnown) {
    qtest::ManualClock clock;
    peertest::DrivenJob leech;
    ASSERT_TRUE(leech.Load(torrent, box.Path("leech/")));
    FakePeer f;
    ASSERT_NO_FATAL_FAILURE(OpenSeeder(leech, f, "127.0.0.5", 'r'));
    f.idle = nullptr;
    std::vector<Req> asked;
    auto pump = [&](int ticks) {
        std::string frame;
        Req r;
        for (int i = 0; i < ticks; ++i) {
            leech.Tick();
            while (f.ReadFrame(&frame, 1))
                if (AsRequest(frame, &r)) asked.push_back(r);
        }
    };
    auto answer = [&](const Req& r) { ASSERT_TRUE(SendBlock(f, r.index, r.begin, r.length)); };
    // The first piece whole, so that one piece is verified.
    for (int i = 0; i < 100 && asked.size() < 2; ++i) pump(1);
    ASSERT_EQ(2u, asked.size());
    answer(asked[0]);
    answer(asked[1]);
    for (int i = 0; i < 100 && asked.size() < 6; ++i) pump(1);
    ASSERT_EQ(6u, asked.size());  // the next piece and one ahead
    ASSERT_EQ(1, leech.job.status.DonePieces);
    // The next piece but its last block: while the rate is unknown, one piece ahead is all.
    const int32_t held = asked[2].index;
    EXPECT_EQ(held, asked[3].index);
    answer(asked[2]);
    pump(20);
    ASSERT_EQ(6u, asked.size());
    // A second later the connection has delivered about 48 KiB in it: a queue of 96 KiB, which
    // takes one more piece of 32 KiB beside the block and the piece still out.
    clock.Advance(1000);
    pump(20);
    ASSERT_EQ(8u, asked.size());
    std::set<std::pair<int32_t, int32_t>> seen;
    for (size_t k = 0; k < asked.size(); ++k) {
        EXPECT_TRUE(seen.insert({asked[k].index, asked[k].begin}).second) << k;
        if (k >= 4) {
            EXPECT_NE(held, asked[k].index) << k;
        }
        EXPECT_EQ(k % 2 == 0 ? 0 : 16384, asked[k].begin) << k;
    }
    EXPECT_NE(asked[4].index, asked[6].index);
}

// The pump that verifies the last piece leaves the job complete, its status saying so, and
// takes no pause for it: the manual clock, which only sleeps move, stands still throughout.
TEST_F(PeerWireTest, TheLastPieceCompletesTheJobWithinItsPump) {
    qtest::ManualClock clock;
    peertest::DrivenJob leech;
    ASSERT_TRUE(leech.Load(torrent, box.Path("leech/")));
    FakePeer f;
    ASSERT_NO_FATAL_FAILURE(OpenSeeder(leech, f, "127.0.0.5", 's'));
    f.idle = nullptr;
    const uint32_t start = sys::TickCount();
    jobtest::JobProbe& job = leech.job;
    std::string frame;
    Req r;
    for (int round = 0; round < 2000 && !job.storage.IsComplete(); ++round) {
        while (f.ReadFrame(&frame, 1)) {
            if (AsRequest(frame, &r)) {
                ASSERT_TRUE(SendBlock(f, r.index, r.begin, r.length));
            }
        }
        job.PumpPeers(int32_t(sys::Now()));
        ASSERT_EQ(job.storage.IsComplete(), job.IsComplete()) << "round " << round;
    }
    ASSERT_TRUE(job.storage.IsComplete());
    EXPECT_EQ(job.status.TotalBytes, job.status.DoneBytes);
    EXPECT_EQ(start, sys::TickCount());
}

// Records the job's socket reads that brought bytes and the quick acknowledgements after them.
class QuickAckRecorder : public sys::NetBackend {
  public:
    int reads = 0;
    std::set<int> unacknowledged;  // sockets read from since their last quick acknowledgement
    int Receive(int handle, void* buffer, int length) override {
        int r = sys::NetBackend::Receive(handle, buffer, length);
        if (r > 0) {
            ++reads;
            unacknowledged.insert(handle);
        }
        return r;
    }
    bool SetQuickAck(int handle) override {
        unacknowledged.erase(handle);
        return sys::NetBackend::SetQuickAck(handle);
    }
};

TEST_F(PeerWireTest, EveryReadOfAPeerIsAcknowledgedAtOnce) {
    peertest::DrivenJob leech;
    ASSERT_TRUE(leech.Load(torrent, box.Path("leech/")));
    QuickAckRecorder net;
    struct Installed {
        sys::NetBackend* previous;
        ~Installed() { sys::SetNetBackend(previous); }
    } installed{sys::SetNetBackend(&net)};
    FakePeer f;
    ASSERT_NO_FATAL_FAILURE(OpenSeeder(leech, f, "127.0.0.5", 'q'));
    std::vector<Req> got = ReadRequests(f, 1);
    ASSERT_EQ(1u, got.size());
    ASSERT_TRUE(SendBlock(f, got[0].index, got[0].begin, got[0].length));
    for (int i = 0; i < 50 && leech.job.status.DownloadedBytes < 16384; ++i) {
        leech.Tick();
        EXPECT_TRUE(net.unacknowledged.empty()) << "tick " << i;
    }
    EXPECT_GE(leech.job.status.DownloadedBytes, 16384u);
    EXPECT_GE(net.reads, 2);  // the handshake, then the messages
    EXPECT_TRUE(net.unacknowledged.empty());
}

TEST_F(PeerWireTest, OutgoingConnectionLeavesFromTheJobsAddressAndAdoptsTheRemoteId) {
    peertest::DrivenJob leech;
    ASSERT_TRUE(leech.Load(torrent, box.Path("leech/")));
    FakePeer f;
    int port = f.Listen("127.0.0.7");
    ASSERT_GT(port, 0);
    QPeerId c;
    c.addressText = QString("127.0.0.7");
    c.address = sys::ParseDottedAddress("127.0.0.7");
    c.port = port;
    ASSERT_TRUE(leech.job.AddCandidate(c));
    f.idle = [&leech] { leech.Tick(); };
    ASSERT_TRUE(f.AcceptOne(5000));
    EXPECT_EQ("127.0.0.2", f.RemoteAddress());
    std::string head;
    ASSERT_TRUE(f.Read(68, &head, 5000));  // the dialling side speaks first
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(leech.job.handshake), 68), head);
    ASSERT_TRUE(f.Send(peertest::RemoteHandshake(leech.InfoHash(), 'i')));
    std::string frame;
    ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));
    QPeer* p = leech.Peer(0);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, p->incoming);
    EXPECT_EQ(1, p->serial);
    EXPECT_EQ("-FK0001-iiiiiiiiiiii", std::string(reinterpret_cast<const char*>(p->id.peerId), 20));
}

TEST_F(PeerWireTest, TheRemotesRequestQueueIsBoundedAndHoldsNoDuplicate) {
    peertest::DrivenJob seed;
    ASSERT_TRUE(seed.Load(torrent, box.Path("seed/")));
    seed.job.limits.UploadSpeed = 1;
    FakePeer f;
    Open(seed, f, "127.0.0.5", 'h');
    std::string frame;
    ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));
    // Request k: all different, inside pieces 0..9 (whole 32 KiB pieces).
    auto key = [](uint32_t k) {
        return QPeerRequest{int32_t(k % 10), int32_t((k / 10) % 2048 * 16),
                            int32_t(1 + k / 10 / 2048)};
    };
    auto message = [&](uint8_t id, uint32_t k) {
        QPeerRequest r = key(k);
        return H::Hex("0000000d") + std::string(1, char(id)) + H::U32(uint32_t(r.index)) +
               H::U32(uint32_t(r.begin)) + H::U32(uint32_t(r.length));
    };
    const uint32_t last = 70000;  // more than the queue takes
    std::string stream = message(6, 0);
    for (uint32_t k = 0; k < last; ++k) stream += message(6, k);  // request 0 twice
    stream += message(8, 1) + message(6, last);  // a cancel frees a place for one more
    ASSERT_TRUE(f.Send(stream));
    QPeer* p = nullptr;
    for (int i = 0; i < 200; ++i) {
        // The upload budget of this second stays used up: nothing is served meanwhile.
        seed.job.sentThisSecond = 1 << 30;
        seed.job.rateSecond = int32_t(sys::Now());
        seed.Tick();
        p = seed.Peer(0);
        ASSERT_NE(nullptr, p);
        if (p->remoteRequests.count > 0 &&
            *p->remoteRequests.At<QPeerRequest>(p->remoteRequests.count - 1) == key(last))
            break;
    }
    ASSERT_EQ(QPeer::kMaxRemoteRequests, p->remoteRequests.count);
    EXPECT_EQ(key(last), *p->remoteRequests.At<QPeerRequest>(QPeer::kMaxRemoteRequests - 1));
    EXPECT_EQ(key(0), *p->remoteRequests.At<QPeerRequest>(0));
    EXPECT_EQ(key(2), *p->remoteRequests.At<QPeerRequest>(1));  // no second 0, 1 cancelled
    EXPECT_EQ(size_t(QPeer::kMaxRemoteRequests), p->remoteRequestSet.size());
    EXPECT_TRUE(p->Valid());
}

// A remote that asks for several pieces at once and waits for them before it asks again: within
// the upload cap they leave in the same tick rather than one piece a tick, and under a small cap
// no second of the manual clock carries more than the cap.
TEST_F(PeerWireTest, ServingKeepsUpWithTheRemoteWithinTheUploadCap) {
    struct Case {
        int32_t capKB;  // the job's upload cap
        int ticks;      // at most this many ticks until every block arrived
    };
    for (const Case c : {Case{4000000, 2}, Case{20, 400}}) {
        SCOPED_TRACE(c.capKB);
        qtest::ManualClock clock;
        peertest::DrivenJob seed;
        ASSERT_TRUE(seed.Load(torrent, box.Path("seed/")));
        seed.job.limits.UploadSpeed = c.capKB;
        FakePeer f;
        Open(seed, f, "127.0.0.5", 'k');
        std::string frame;
        ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));  // unchoked
        f.idle = nullptr;
        std::string asks = H::Hex("00000001 02");  // interested, then pieces 0..3 whole
        for (uint32_t piece = 0; piece < 4; ++piece)
            for (uint32_t begin = 0; begin < 32768; begin += 16384)
                asks += H::Hex("0000000d 06") + H::U32(piece) + H::U32(begin) + H::U32(16384);
        ASSERT_TRUE(f.Send(asks));
        std::map<int64_t, int32_t> perSecond;
        int blocks = 0, ticks = 0;
        for (; ticks < c.ticks && blocks < 8; ++ticks) {
            seed.Tick();
            ASSERT_LE(seed.job.sentThisSecond, int64_t(c.capKB) * 1024) << "tick " << ticks;
            perSecond[seed.job.rateSecond] = seed.job.sentThisSecond;
            while (f.ReadFrame(&frame, 20))
                if (frame.size() == 13 + 16384 && frame[4] == 7) ++blocks;
            clock.Advance(250);
        }
        EXPECT_EQ(8, blocks) << "after " << ticks << " ticks";
        if (c.capKB == 20) {
            EXPECT_GE(perSecond.size(), 6u);  // 131,072 bytes at 20,480 a second
        }
    }
}

TEST(PeerBitField, FirstBitsSet) {
    struct Case {
        std::string bytes;
        int32_t n;
        bool result;
    };
    const Case cases[] = {
        {H::Hex("ffc0"), 10, true},   // exactly the first ten bits
        {H::Hex("ffe0"), 10, false},  // a spare bit set
        {H::Hex("ff80"), 10, false},  // bit 9 missing
        {H::Hex("ff"), 8, true},      // a whole byte, no spare bits
        {H::Hex("ffff"), 8, true},    // bits past n are not looked at in later bytes
        {H::Hex("ff"), 10, false},    // shorter than n
        {H::Hex("ff"), 0, false},     // n below 1
        {"", 1, false},               // empty field
    };
    for (const Case& c : cases) {
        QBitField f;
        if (!c.bytes.empty()) {
            f.size = int32_t(c.bytes.size());
            f.bytes = new uint8_t[c.bytes.size()];
            std::memcpy(f.bytes, c.bytes.data(), c.bytes.size());
        }
        EXPECT_EQ(c.result, f.FirstBitsSet(c.n)) << c.n;
    }
}

TEST(PeerBudget, CapsCombineIn64Bits) {
    jobtest::SettingsGuard settings;
    struct Case {
        int32_t job, app, moved;
        int64_t budget;
    };
    const Case cases[] = {
        {0, 0, 0, -1},                        // both off: unlimited
        {300, 0, 0, 307200},                  // the job's cap alone
        {300, 200, 1000, 204800 - 1000},      // the smaller cap, less what moved
        {300, 0, 307200, 0},                  // used up
        {300, 0, 400000, 0},                  // overrun: never negative
        {4000000, 0, 0, 1048576000},          // the other cap's stand-in is smaller
        {4000000, 3000000, 0, 3072000000LL},  // past 32 bits, not wrapped
    };
    for (const Case& c : cases) {
        jobtest::JobProbe job;
        job.limits.DownloadSpeed = c.job;
        job.limits.UploadSpeed = c.job;
        Engine().GlobalDownloadLimit = c.app;
        Engine().GlobalUploadLimit = c.app;
        job.receivedThisSecond = job.sentThisSecond = c.moved;
        EXPECT_EQ(c.budget, job.DownloadBudget()) << c.job << " " << c.app;
        EXPECT_EQ(c.budget, job.UploadBudget()) << c.job << " " << c.app;
    }
}

}  // namespace
