// The job against hostile data and a failing disk, each case played by a fake remote from
// hand-written bytes: forged pieces whose fast-check words match, a bad block in a large piece,
// a disk that refuses the verified pieces, and a flood of requests at the most talkative log
// level.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysfile.h"
#include "storage/qstorageoptions.h"
#include "tests/engine/jobfixture.h"
#include "tests/engine/peerfixture.h"
#include "tests/support/fakepeer.h"
#include "tests/support/manualclock.h"

namespace {

using qtest::FakePeer;
using H = FakePeer;

struct Req {
    int32_t index, begin, length;
};

int32_t At(const std::string& frame, size_t at) {
    return int32_t((uint8_t(frame[at]) << 24) | (uint8_t(frame[at + 1]) << 16) |
                   (uint8_t(frame[at + 2]) << 8) | uint8_t(frame[at + 3]));
}

std::string Block(int32_t index, int32_t begin, const std::string& bytes) {
    return H::U32(uint32_t(bytes.size()) + 9) + "\x07" + H::U32(uint32_t(index)) +
           H::U32(uint32_t(begin)) + bytes;
}

std::string Request(int32_t index, int32_t begin, int32_t length) {
    return H::Hex("0000000d 06") + H::U32(uint32_t(index)) + H::U32(uint32_t(begin)) +
           H::U32(uint32_t(length));
}

// Answers every request that has arrived with the bytes `answer` gives (none: left unanswered);
// the requests answered.
int AnswerRequests(FakePeer& f, const std::function<std::string(const Req&)>& answer) {
    int answered = 0;
    std::string frame;
    while (f.ReadFrame(&frame, 1)) {
        if (frame.size() != 17 || frame[4] != 6) continue;
        const Req r{At(frame, 5), At(frame, 9), At(frame, 13)};
        std::string bytes = answer(r);
        if (bytes.empty()) continue;
        f.Send(Block(r.index, r.begin, bytes));
        ++answered;
    }
    return answered;
}

// The fast-check words of a torrent's pieces as a maker writes them for `content`: per piece
// the CRC-32 of its first four bytes and of the whole piece, each seeded from the previous
// piece's words read in the opposite byte order, stored big-endian.
std::string FastCheckWords(const std::string& content, int32_t pieceLength) {
    std::string words;
    uint32_t seedA = 0, seedB = 0;
    for (size_t at = 0; at < content.size(); at += size_t(pieceLength)) {
        const auto* p = reinterpret_cast<const Bytef*>(content.data() + at);
        const size_t n = std::min(content.size() - at, size_t(pieceLength));
        const uint32_t a = uint32_t(crc32(seedA, p, uInt(std::min<size_t>(n, 4))));
        const uint32_t b = uint32_t(crc32(seedB, p, uInt(n)));
        words += H::U32(a) + H::U32(b);
        seedA = __builtin_bswap32(a);
        seedB = __builtin_bswap32(b);
    }
    return words;
}

// The torrent with fast-check words for `content` added to its info dictionary (a new info
// hash, which no tracker needs here).
std::string WithFastCheck(const std::string& torrent, const std::string& content,
                          int32_t pieceLength) {
    const std::string words = FastCheckWords(content, pieceLength);
    const size_t info = torrent.find("4:infod");
    if (info == std::string::npos) return "";
    return torrent.substr(0, info + 7) + "3:QVS" + std::to_string(words.size()) + ":" + words +
           torrent.substr(info + 7);
}

// The have field of the job as one character a piece.
std::string HavePicture(jobtest::JobProbe& job) {
    std::string s;
    for (int32_t i = 0; i < job.storage.pieceCount; ++i) s += job.storage.HasPiece(i) ? '1' : '0';
    return s;
}

class HostileDataTest : public peertest::SmallTreeTest {
  protected:
    HostileDataTest() : SmallTreeTest(34000) {}
    // Dials the job from 127.0.0.5 and trades handshakes; the remote's first frames are read up
    // to our unchoke. The job ticks whenever the remote waits.
    void Open(peertest::DrivenJob& d, FakePeer& f, char idByte) {
        f.idle = [&d] { d.Tick(); };
        ASSERT_TRUE(f.Dial("127.0.0.5", "127.0.0.2", d.Port()));
        std::string head, frame;
        ASSERT_TRUE(f.Read(68, &head, 5000));
        ASSERT_TRUE(f.Send(peertest::RemoteHandshake(d.InfoHash(), idByte)));
        ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));
    }
    // The small tree's bytes in torrent order (mktorrent lists the files by name).
    std::string TreeBytes(const std::string& root) {
        return jobtest::ReadFile(root + "a.bin") + jobtest::ReadFile(root + "c.bin") +
               jobtest::ReadFile(root + "sub/b.bin");
    }
    void WriteTree(const std::string& root, const std::string& bytes) {
        sys::MakeDirectory(root.c_str());
        sys::MakeDirectory((root + "sub").c_str());
        jobtest::WriteFile(root + "a.bin", bytes.substr(0, 100000));
        jobtest::WriteFile(root + "c.bin", bytes.substr(100000, 100000));
        jobtest::WriteFile(root + "sub/b.bin", bytes.substr(200000));
    }
};

// A forger who solves four bytes of each piece makes its CRC-32 match: here the words are made
// for the forged bytes outright. Every odd piece is forged, every even one genuine.
TEST_F(HostileDataTest, ForgedPiecesWithMatchingFastCheckWordsAreNeverTakenNorServed) {
    UseQVSFlag = 1;
    const int32_t piece = 32768;
    const std::string genuine = TreeBytes(box.Path("seed/tree/"));
    std::string forged = genuine;
    for (size_t at = piece; at < forged.size(); at += 2 * size_t(piece)) forged[at + 100] ^= 0x5A;
    const std::string qvsTorrent = WithFastCheck(torrent, forged, piece);
    ASSERT_FALSE(qvsTorrent.empty());

    {
        SCOPED_TRACE("blocks from a peer");
        peertest::DrivenJob leech;
        ASSERT_TRUE(leech.Load(qvsTorrent, box.Path("leech/")));
        ASSERT_EQ(1, leech.job.storage.qvsPresent);
        FakePeer f;
        Open(leech, f, 'a');
        ASSERT_TRUE(f.Send(H::Hex("00000003 05 ffe0 00000001 01")));
        // Blocks sent a piece; a forged piece is asked for again after each failed check.
        std::map<int32_t, int> blocks;
        int forgedBlocks = 0;
        std::string taken;  // forged pieces ever marked done
        for (int round = 0; round < 3000 && forgedBlocks < 20 && taken.empty(); ++round) {
            AnswerRequests(f, [&](const Req& r) {
                ++blocks[r.index];
                if (r.index % 2) ++forgedBlocks;
                return forged.substr(size_t(r.index) * piece + size_t(r.begin), size_t(r.length));
            });
            leech.Tick();
            for (int32_t i = 1; i < 11; i += 2)
                if (leech.job.storage.HasPiece(i)) taken += char('0' + i);
        }
        EXPECT_EQ("", taken) << "forged pieces marked done";
        EXPECT_GE(forgedBlocks, 20);
        // A genuine piece sent whole is taken.
        for (const auto& [index, count] : blocks)
            EXPECT_TRUE(index % 2 || count < 2 || leech.job.storage.HasPiece(index)) << index;
    }
    {
        SCOPED_TRACE("pieces read back for upload");
        // Forged data on disk passes the opening check, whose fast check stands; a read for
        // upload checks with SHA-1 and serves nothing of it.
        sys::MakeDirectory(box.Path("forged/").c_str());
        WriteTree(box.Path("forged/tree/"), forged);
        peertest::DrivenJob seed;
        ASSERT_TRUE(seed.Load(qvsTorrent, box.Path("forged/")));
        ASSERT_EQ("11111111111", HavePicture(seed.job));
        FakePeer f;
        Open(seed, f, 'b');
        ASSERT_TRUE(f.Send(H::Hex("00000001 02") + Request(1, 0, 16384) + Request(2, 0, 16384)));
        std::string frame;
        ASSERT_TRUE(f.ReadUntil(7, &frame, 5000));
        EXPECT_EQ(H::Hex("00004009 07 00000002 00000000"), frame.substr(0, 13));
        EXPECT_TRUE(genuine.substr(2 * piece, 16384) == frame.substr(13));
        EXPECT_FALSE(seed.job.storage.HasPiece(1));
    }
}

// One block of a 16 MiB piece arrives bad the first time it is sent. The cost is counted in
// bytes run through SHA-1: a clean piece is hashed once, a spoilt one at most twice.
TEST_F(HostileDataTest, OneBadBlockInA16MiBPieceCostsAtMostASecondCheck) {
    const int32_t size = 16 * 1024 * 1024;
    sys::MakeDirectory(box.Path("big/").c_str());
    jobtest::MakeData(box.Path("big/one.bin"), size, 21);
    std::string error;
    const std::string bigTorrent =
        peertest::MakeTorrent(box.Path("big/"), "one.bin", 24, "http://127.0.0.1:1/announce",
                              box.Path("big.torrent"), &error);
    ASSERT_FALSE(bigTorrent.empty()) << error;
    const std::string genuine = jobtest::ReadFile(box.Path("big/one.bin"));
    struct Case {
        const char* what;
        int32_t badBegin;  // the block sent bad once; -1 none
        int64_t maxHashed;
    };
    const Case cases[] = {
        {"clean", -1, size},
        {"the fourth block bad once", 3 * 16384, 2 * int64_t(size)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = box.Path("get" + std::to_string(n++) + "/");
        sys::MakeDirectory(folder.c_str());
        peertest::DrivenJob leech;
        ASSERT_TRUE(leech.Load(bigTorrent, folder));
        FakePeer f;
        Open(leech, f, 'c');
        ASSERT_TRUE(f.Send(H::Hex("00000002 05 80 00000001 01")));
        bool spoilt = false;
        for (int round = 0; round < 5000 && !leech.job.storage.HasPiece(0); ++round) {
            AnswerRequests(f, [&](const Req& r) {
                std::string bytes = genuine.substr(size_t(r.begin), size_t(r.length));
                if (r.begin == c.badBegin && !spoilt) {
                    spoilt = true;
                    bytes[7] ^= 1;
                }
                return bytes;
            });
            leech.Tick();
        }
        ASSERT_TRUE(leech.job.storage.HasPiece(0));
        EXPECT_LE(leech.job.storage.hashedBytes, c.maxHashed);
        EXPECT_TRUE(peertest::SameFile(box.Path("big/one.bin"), folder + "one.bin"));
    }
}

// Every request is a line at log level 3: the log stays under its cap while they come in.
TEST_F(HostileDataTest, ARequestFloodAtLogLevel3KeepsTheLogUnderItsCap) {
    peertest::DrivenJob seed;
    ASSERT_TRUE(seed.Load(torrent, box.Path("seed/")));
    Engine().LogLevel = 3;
    FakePeer f;
    Open(seed, f, 'e');
    std::string flood = H::Hex("00000001 02");
    for (int32_t k = 0; k < 3000; ++k) flood += Request(k % 10, (k / 10) * 64, 64);
    ASSERT_TRUE(f.Send(flood));
    int32_t most = 0, served = 0;
    std::string frame;
    for (int round = 0; round < 2000 && served < 3000; ++round) {
        seed.Tick();
        most = std::max(most, seed.job.Shared()->JobLog.Count());
        while (f.ReadFrame(&frame, 1))
            if (frame.size() > 4 && frame[4] == 7) ++served;
    }
    EXPECT_EQ(3000, served);
    EXPECT_LE(most, QWorkThread::kMaxLogEntries);
}

}  // namespace
