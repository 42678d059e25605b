// The rates that the job row and the status bar show for a real capped job, driven on the manual
// clock against a remote that answers every request at once, compared with the bytes that the
// job wrote to its folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/core/qclientcore.h"
#include "client/core/qdetailrows.h"
#include "client/core/qjobrows.h"
#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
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

// The smallest pieces mktorrent makes, two blocks each: the job writes a piece to its file once
// both blocks came, so the folder holds the bytes the job moved to within a piece, some 1% of
// what a capped job moves over the samples.
constexpr int32_t kPiece = 32768;
const std::vector<peertest::DataFile> kTree = {
    {"a.bin", 4 * 1048576, 21}, {"b.bin", 2 * 1048576 + 5000, 22},  // a short last piece
};

// An entry over the job that the test drives on its own thread: the job is not the entry's to
// stop.
class DrivenEntry : public QItemTagEx {
  public:
    explicit DrivenEntry(QWorkThread* job) { Thread = job; }
    ~DrivenEntry() override { Thread = nullptr; }
};

class JobRates : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine().BindAddress = sys::ParseDottedAddress("127.0.0.2");
        Engine().DefaultPort = 52000 + (::getpid() % 8000);
        Engine().LogLevel = 1;
        Engine().GlobalDownloadLimit = 0;
        Engine().GlobalUploadLimit = 0;
        peertest::MakeTree(box.Path("seed/"), "tree", kTree);
        sys::MakeDirectory(box.Path("leech/").c_str());
        std::string error;
        torrent =
            peertest::MakeTorrent(box.Path("seed/"), "tree", 15, "http://127.0.0.1:1/announce",
                                  box.Path("t.torrent"), &error);
        ASSERT_FALSE(torrent.empty()) << error;
        // mktorrent lists the files by name.
        for (const auto& f : kTree) all += jobtest::ReadFile(box.Path("seed/tree/") + f.path);
    }

    // Answers every request that has come so far; the answers wait in `out` until the socket
    // takes them, so only the job's cap holds the data back.
    bool Serve(FakePeer& f) {
        std::string frame;
        while (f.ReadFrame(&frame, 1)) {
            if (frame.size() != 17 || frame[4] != 6) continue;
            auto u = [&](size_t at) {
                return uint32_t((uint8_t(frame[at]) << 24) | (uint8_t(frame[at + 1]) << 16) |
                                (uint8_t(frame[at + 2]) << 8) | uint8_t(frame[at + 3]));
            };
            const uint32_t index = u(5), begin = u(9), length = u(13);
            out += H::U32(length + 9) + "\x07" + H::U32(index) + H::U32(begin) +
                   all.substr(size_t(index) * kPiece + begin, length);
        }
        const int64_t n = f.SendNow(out, sent);
        if (n < 0) return false;
        sent += size_t(n);
        if (sent > (1u << 20)) {
            out.erase(0, sent);
            sent = 0;
        }
        return true;
    }

    // The bytes of the pieces in the job's folder that hold the torrent's data.
    uint64_t BytesInFolder() {
        std::string folder;
        for (const auto& f : kTree) {
            std::string bytes = jobtest::ReadFile(box.Path("leech/tree/") + f.path);
            bytes.resize(size_t(f.size));  // a file not yet made, or not yet grown, reads as zeros
            folder += bytes;
        }
        uint64_t bytes = 0;
        for (size_t at = 0; at < all.size(); at += kPiece) {
            const size_t n = std::min(all.size() - at, size_t(kPiece));
            if (folder.compare(at, n, all, at, n) == 0) bytes += n;
        }
        return bytes;
    }

    jobtest::SettingsGuard settings;
    qtest::Sandbox box;
    std::string torrent, all, out;
    size_t sent = 0;
};

// A job capped at 300 KB/s, its row and the status bar read at every tick of the window's timer
// for ten seconds once its request queue has filled: the mean of the row's download rate and the
// mean of the status bar's each lie within 10% of the bytes that reached the job's folder in
// those seconds, and no reading passes the cap by more than 10%. The cap lets each second's bytes
// in as one burst: a rate counted between two ticks would show twice the cap after a tick that
// spans two bursts.
TEST_F(JobRates, TheRowAndTheStatusBarShowTheBytesACappedJobMoved) {
    qtest::ManualClock clock;
    peertest::DrivenJob leech;
    ASSERT_TRUE(leech.Load(torrent, box.Path("leech/")));
    const int32_t cap = 300;
    leech.job.limits.DownloadSpeed = cap;
    QClientCore core;
    auto* entry = new DrivenEntry(&leech.job);
    core.JobList.Add(entry);

    FakePeer f;
    f.idle = [&leech] { leech.Tick(); };
    ASSERT_TRUE(f.Dial("127.0.0.5", "127.0.0.2", leech.Port()));
    std::string head, frame;
    ASSERT_TRUE(f.Read(68, &head, 5000));
    ASSERT_TRUE(f.Send(peertest::RemoteHandshake(leech.InfoHash(), 's')));
    ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));
    // A seeder: every piece in its bit field, then unchoked.
    const int32_t pieces = leech.job.storage.pieceCount;
    std::string field(size_t(pieces + 7) / 8, '\xff');
    if (pieces % 8) field.back() = char(0xff << (8 - pieces % 8));
    ASSERT_TRUE(
        f.Send(H::U32(uint32_t(field.size()) + 1) + "\x05" + field + H::Hex("00000001 01")));
    f.idle = nullptr;

    // The window opens as the clock enters a second, before the job's first pump in it, once
    // the request queue has filled, and closes as it enters the tenth second after: it holds
    // ten whole seconds of the cap's bursts, whatever the phase of the timer's ticks.
    const int64_t kWarmSeconds = 3, kSeconds = 10;
    const int64_t open = sys::Now() + kWarmSeconds, close = open + kSeconds;
    uint32_t nextTick = sys::TickCount() + kUpdateTimerInterval;
    bool opened = false;
    uint64_t firstBytes = 0;
    std::vector<int> rowRates;        // KB/s, as the row shows them
    std::vector<double> statusRates;  // KB/s with tenths, as the status bar shows them
    for (int round = 0; round < 100000 && sys::Now() < close; ++round) {
        ASSERT_TRUE(Serve(f));
        // The clock moves in the test's steps and in the job's own sleeps.
        const int64_t second = sys::Now();
        if (second == open && !opened) {
            firstBytes = BytesInFolder();
            opened = true;
        }
        leech.Tick();
        clock.Advance(50);
        if (int32_t(sys::TickCount() - nextTick) < 0) continue;
        nextTick += kUpdateTimerInterval;
        core.tUpdateTimer();
        if (!opened || sys::Now() >= close) continue;
        QJobRow row;
        RefreshJobRow(*entry, row, 0);
        const std::string cell = row.SubItems[jcDownload].Str();
        const std::string bar = BuildStatusBarTexts(core, 0, 0, 0).Download;
        ASSERT_NE(std::string::npos, cell.find(" KB/s (")) << cell;
        ASSERT_NE(std::string::npos, bar.find(" KB/s")) << bar;
        rowRates.push_back(std::stoi(cell));
        statusRates.push_back(std::stod(bar));
    }
    ASSERT_EQ(close, sys::Now()) << "the window never closed";
    const uint64_t lastBytes = BytesInFolder();
    ASSERT_LT(lastBytes, all.size()) << "the job completed within the window";
    ASSERT_GE(rowRates.size(), 9u);  // a tick every 1050 ms
    // KB a second.
    const double moved = double(lastBytes - firstBytes) / 1024 / kSeconds;
    double rowMean = 0, statusMean = 0;
    std::string samples;
    for (size_t i = 0; i < rowRates.size(); ++i) {
        rowMean += double(rowRates[i]) / double(rowRates.size());
        statusMean += statusRates[i] / double(statusRates.size());
        samples += " " + std::to_string(rowRates[i]) + "|" + std::to_string(statusRates[i]);
    }
    samples = "; KB a second moved " + std::to_string(moved) + ", row|status bar:" + samples;
    EXPECT_NEAR(rowMean, moved, moved * 0.1) << samples;
    EXPECT_NEAR(statusMean, moved, moved * 0.1) << samples;
    // The cap is what holds the job back, so that its bytes come in bursts.
    EXPECT_GT(moved, cap * 0.9) << samples;
    for (size_t i = 0; i < rowRates.size(); ++i) {
        EXPECT_LE(rowRates[i], cap * 1.1) << "row, tick " << i << samples;
        EXPECT_LE(statusRates[i], cap * 1.1) << "status bar, tick " << i << samples;
    }
}

}  // namespace
