// The job against hostile data, each case played by a fake remote from hand-written bytes: a
// flood of requests at the most talkative log level.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "tests/engine/jobfixture.h"
#include "tests/engine/peerfixture.h"
#include "tests/support/fakepeer.h"

namespace {

using qtest::FakePeer;
using H = FakePeer;

std::string Request(int32_t index, int32_t begin, int32_t length) {
    return H::Hex("0000000d 06") + H::U32(uint32_t(index)) + H::U32(uint32_t(begin)) +
           H::U32(uint32_t(length));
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
};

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
