// The rates a capped job publishes for the window, sampled as the window's timer does, against
// the bytes that really came in, on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "tests/engine/jobfixture.h"
#include "tests/engine/peerfixture.h"
#include "tests/support/fakepeer.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"

namespace {

using qtest::FakePeer;
using H = FakePeer;

class RatesTest : public peertest::SmallTreeTest {
  protected:
    RatesTest() : SmallTreeTest(46000) {}
    // The torrent's bytes: mktorrent lists the files by name.
    std::string Data(int64_t offset, int32_t length) {
        if (all.empty())
            all = jobtest::ReadFile(box.Path("seed/tree/a.bin")) +
                  jobtest::ReadFile(box.Path("seed/tree/c.bin")) +
                  jobtest::ReadFile(box.Path("seed/tree/sub/b.bin"));
        return all.substr(size_t(offset), size_t(length));
    }
    // Answers every request the remote has read so far at once, so only the cap holds the data
    // back.
    void AnswerRequests(FakePeer& f) {
        std::string frame;
        while (f.ReadFrame(&frame, 1)) {
            if (frame.size() != 17 || frame[4] != 6) continue;
            auto u = [&](size_t at) {
                return int32_t((uint8_t(frame[at]) << 24) | (uint8_t(frame[at + 1]) << 16) |
                               (uint8_t(frame[at + 2]) << 8) | uint8_t(frame[at + 3]));
            };
            const int32_t index = u(5), begin = u(9), length = u(13);
            f.Send(H::U32(uint32_t(length) + 9) + "\x07" + H::U32(uint32_t(index)) +
                   H::U32(uint32_t(begin)) + Data(int64_t(index) * 32768 + begin, length));
        }
    }
    std::string all;
};

// A job capped at 20 KB/s, sampled every 1050 ms as the window's timer does, from its third
// second on for 10 s: the mean of the published download rate lies within 10% of the bytes
// that came in over those 10 s, and no sample passes the cap by more than 10%. Bytes counted
// between two samples would not: the cap lets each second's bytes in as one burst, and a
// sample that spans two bursts shows twice the cap.
TEST_F(RatesTest, ThePublishedRateOfACappedJobFollowsItsBytes) {
    qtest::ManualClock clock;
    peertest::DrivenJob leech;
    ASSERT_TRUE(leech.Load(torrent, box.Path("leech/")));
    const int32_t cap = 20;
    leech.job.limits.DownloadSpeed = cap;
    FakePeer f;
    f.idle = [&leech] { leech.Tick(); };
    ASSERT_TRUE(f.Dial("127.0.0.5", "127.0.0.2", leech.Port()));
    std::string head, frame;
    ASSERT_TRUE(f.Read(68, &head, 5000));
    ASSERT_TRUE(f.Send(peertest::RemoteHandshake(leech.InfoHash(), 's')));
    ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));
    ASSERT_TRUE(f.Send(H::Hex("00000003 05 ffe0") + H::Hex("00000001 01")));
    f.idle = nullptr;

    auto published = [&] {
        QJobSharedAccess s = leech.job.Shared();
        return std::pair<int64_t, uint64_t>(s->published.DownloadRate,
                                            s->published.DownloadedBytes);
    };
    const uint32_t start = sys::TickCount();
    uint32_t nextSample = start + 2000;  // the first two seconds fill the request queue
    const uint32_t end = nextSample + 10000;
    uint64_t firstBytes = 0, lastBytes = 0;
    std::vector<int64_t> rates;
    for (int round = 0; round < 20000 && int32_t(sys::TickCount() - end) < 0; ++round) {
        AnswerRequests(f);
        leech.Tick();
        clock.Advance(50);
        if (int32_t(sys::TickCount() - nextSample) < 0) continue;
        const auto [rate, bytes] = published();
        if (rates.empty()) firstBytes = bytes;
        rates.push_back(rate);
        lastBytes = bytes;
        nextSample += 1050;
    }
    ASSERT_GE(rates.size(), 9u);
    ASSERT_LT(lastBytes, leech.job.status.TotalBytes) << "the job completed within the samples";
    const double moved = double(lastBytes - firstBytes) / ((rates.size() - 1) * 1.05);
    double mean = 0;
    for (int64_t r : rates) mean += double(r) / double(rates.size());
    EXPECT_NEAR(mean, moved, moved * 0.1) << "bytes a second " << moved;
    EXPECT_NEAR(mean, cap * 1024.0, cap * 1024.0 * 0.1);
    for (size_t i = 0; i < rates.size(); ++i)
        EXPECT_LE(rates[i], cap * 1024 * 11 / 10) << "sample " << i;
}

}  // namespace
