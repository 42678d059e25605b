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

    // The remote dials the job, as a seeder: every piece in its bit field, then unchoked.
    void ConnectSeeder(peertest::DrivenJob& leech, FakePeer& f) {
        f.idle = [&leech] { leech.Tick(); };
        ASSERT_TRUE(f.Dial("127.0.0.5", "127.0.0.2", leech.Port()));
        std::string head, frame;
        ASSERT_TRUE(f.Read(68, &head, 5000));
        ASSERT_TRUE(f.Send(peertest::RemoteHandshake(leech.InfoHash(), 's')));
        ASSERT_TRUE(f.ReadUntil(1, &frame, 5000));
        const int32_t pieces = leech.job.storage.pieceCount;
        std::string field(size_t(pieces + 7) / 8, '\xff');
        if (pieces % 8) field.back() = char(0xff << (8 - pieces % 8));
        ASSERT_TRUE(
            f.Send(H::U32(uint32_t(field.size()) + 1) + "\x05" + field + H::Hex("00000001 01")));
        f.idle = nullptr;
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
    ASSERT_NO_FATAL_FAILURE(ConnectSeeder(leech, f));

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

// The job above, paused as the Pause command pauses it: from the next tick on, its row, the
// status bar and the mini window (which shows the core's rates) read no rate and no estimate,
// while the bytes in its folder stay flat and the counts panel still counts it running. Resumed,
// it shows its rates again; stopped, its row's rates and estimate are empty, also after a
// refresh of the row that came before the tick had the job's last status.
TEST_F(JobRates, APausedOrStoppedJobShowsNoRateAndAResumedOneShowsItsRatesAgain) {
    qtest::ManualClock clock;
    peertest::DrivenJob leech;
    ASSERT_TRUE(leech.Load(torrent, box.Path("leech/")));
    const int32_t cap = 300;
    leech.job.limits.DownloadSpeed = cap;
    QClientCore core;
    auto* entry = new DrivenEntry(&leech.job);
    core.JobList.Add(entry);
    FakePeer f;
    ASSERT_NO_FATAL_FAILURE(ConnectSeeder(leech, f));

    // The list view's row keeps its texts from one refresh to the next.
    QJobRow row;
    struct Reading {
        std::string download, upload, estimate;  // the row
        std::string bar, barUp, counts;          // the status bar
        std::string mini, miniUp;                // the mini window: the core's rates
    };
    auto refreshRow = [&] {
        if (DownloadsRowStep(
                *entry, false, [](const QString&) { return true; }, [] { return QString(); }) ==
            drRefresh)
            RefreshJobRow(*entry, row, 0);
    };
    auto read = [&] {
        const QStatusBarTexts t = BuildStatusBarTexts(core, 0, 0, 0);
        return Reading{row.SubItems[jcDownload].Str(),
                       row.SubItems[jcUpload].Str(),
                       row.SubItems[jcEstimate].Str(),
                       t.Download,
                       t.Upload,
                       t.Counts,
                       FormatRate(core.DownloadRate).Str(),
                       FormatRate(core.UploadRate).Str()};
    };
    auto shown = [](const Reading& r) {
        return r.download + " | " + r.upload + " | " + r.estimate + " | bar " + r.bar + " " +
               r.barUp + " | mini " + r.mini + " " + r.miniUp;
    };
    // Runs the job and the remote until the window's next tick, which refreshes the row. A
    // paused job waits at its service point, where it publishes its status every second.
    uint32_t nextTick = sys::TickCount() + kUpdateTimerInterval;
    uint32_t nextPublish = 0;
    bool ended = false;
    auto untilTick = [&]() -> Reading {
        for (int round = 0; round < 1000; ++round) {
            if (ended) {
                // The job's thread has ended: nothing of it runs.
            } else if (!leech.job.Paused()) {
                EXPECT_TRUE(Serve(f));
                leech.Tick();
            } else if (int32_t(sys::TickCount() - nextPublish) >= 0) {
                EXPECT_TRUE(Serve(f));
                leech.job.PublishStatus(leech.job.status.State == jsRunning, false);
                nextPublish = sys::TickCount() + 1000;
            }
            clock.Advance(50);
            if (int32_t(sys::TickCount() - nextTick) >= 0) break;
        }
        nextTick += kUpdateTimerInterval;
        core.tUpdateTimer();
        refreshRow();
        return read();
    };

    // Running at its cap, with an estimate.
    Reading before;
    for (int tick = 0; tick < 10; ++tick) {
        before = untilTick();
        if (std::atoi(before.download.c_str()) >= cap / 2 && std::stod(before.bar) >= cap / 2)
            break;
    }
    ASSERT_GE(std::atoi(before.download.c_str()), cap / 2) << shown(before);
    ASSERT_GE(std::stod(before.mini), cap / 2) << shown(before);
    ASSERT_FALSE(before.estimate.empty()) << shown(before);

    leech.job.TogglePause();  // what the Pause command does
    nextPublish = sys::TickCount();
    const uint64_t bytes = BytesInFolder();
    for (int tick = 0; tick < 5; ++tick) {
        const Reading r = untilTick();
        EXPECT_EQ(0u, r.download.rfind("0 KB/s (", 0))
            << "paused, tick " << tick << ": " << shown(r);
        EXPECT_EQ("0 KB/s", r.upload) << "paused, tick " << tick;
        EXPECT_EQ("", r.estimate) << "paused, tick " << tick;
        EXPECT_EQ("0.0 KB/s", r.bar) << "paused, tick " << tick << ": " << shown(r);
        EXPECT_EQ("0.0 KB/s", r.barUp) << "paused, tick " << tick;
        EXPECT_EQ("0.0", r.mini) << "paused, tick " << tick;
        EXPECT_EQ("0.0", r.miniUp) << "paused, tick " << tick;
        EXPECT_EQ(before.counts, r.counts) << "paused, tick " << tick;
    }
    EXPECT_EQ(bytes, BytesInFolder()) << "the paused job wrote on";

    leech.job.TogglePause();
    Reading after;
    for (int tick = 0; tick < 6; ++tick) {
        after = untilTick();
        if (std::atoi(after.download.c_str()) >= cap / 2 && std::stod(after.bar) >= cap / 2) break;
    }
    EXPECT_GE(std::atoi(after.download.c_str()), cap / 2) << "resumed: " << shown(after);
    EXPECT_GE(std::stod(after.bar), cap / 2) << "resumed: " << shown(after);
    EXPECT_GE(std::stod(after.mini), cap / 2) << "resumed: " << shown(after);
    EXPECT_LT(bytes, BytesInFolder()) << "the resumed job wrote nothing";
    ASSERT_LT(BytesInFolder(), all.size()) << "the job completed before it was stopped";

    // Stopped, as the Stop command stops it: the job thread sees the stop request at its service
    // point and ends, and the window, waiting for that, counts it stopped. A click on the row
    // refreshes it at once, before the tick takes the job's last status.
    {
        QLockGuard g(leech.job.lock);
        leech.job.stop = true;
    }
    leech.job.PublishStopped();
    leech.job.Reset(false);
    {
        QLockGuard g(leech.job.lock);
        leech.job.threadId = 0;
        leech.job.running = false;
    }
    ended = true;
    ASSERT_TRUE(core.StopJob(entry));
    RefreshJobRow(*entry, row, 0);
    for (int tick = 0; tick < 3; ++tick) {
        const Reading r = tick == 0 ? read() : untilTick();
        EXPECT_EQ("", r.download) << "stopped, tick " << tick << ": " << shown(r);
        EXPECT_EQ("", r.upload) << "stopped, tick " << tick;
        EXPECT_EQ("", r.estimate) << "stopped, tick " << tick;
        if (tick > 0) {
            EXPECT_EQ("0.0 KB/s", r.bar) << "stopped, tick " << tick;
        }
    }
    // The ended job's last status, which the window takes when it has not refreshed the row
    // before, says that it moves nothing.
    QJobSharedAccess last = leech.job.Shared();
    EXPECT_EQ(0, last->published.DownloadRate);
    EXPECT_EQ(0, last->published.Estimate);
}

}  // namespace
