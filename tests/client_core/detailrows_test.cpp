// The detail pages' rows as data: peer and file rows, the stored job information, the piece
// map's window and cells, the job log's new lines, the status bar and the command states.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "client/core/msgtable.h"
#include "client/core/qclientcore.h"
#include "client/core/qdetailrows.h"
#include "client/core/qjobrows.h"
#include "toolkit/qutility.h"

namespace {

TEST(DetailRows, PeerIdKeepsLettersAndDigitsAndEscapesEveryOtherByte) {
    uint8_t id[20];
    std::memcpy(id, "-QV1000-", 8);
    for (int i = 0; i < 12; ++i) id[8 + i] = uint8_t(i);
    EXPECT_EQ(FormatPeerId(id).Str(), "%2DQV1000%2D%00%01%02%03%04%05%06%07%08%09%0A%0B");
    // Twenty bytes are read even when the tail is zero; high bytes in upper-case hex.
    uint8_t tail[20] = {'A', 'z', '9', 0xFF, 0xab};
    std::string zeros;
    for (int i = 0; i < 15; ++i) zeros += "%00";
    EXPECT_EQ(FormatPeerId(tail).Str(), "Az9%FF%AB" + zeros);
    EXPECT_TRUE(FormatPeerId(nullptr).IsEmpty());
}

TEST(DetailRows, PeerRowShowsAddressRatesQueuesAndConnectingTime) {
    QPeerLog p;
    p.Address = inet_addr("10.0.0.5");
    p.Port = 6881;
    p.ReceivedBytes = 5000000000ULL;  // past 32 bits
    p.SentBytes = 12;
    p.AverageSent = 1536;
    p.AverageReceived = 1535;  // (1536 + 1535) / 1024 = 2.99 -> 2
    p.OurRequests = 4;
    p.ReceiveCapacity = 16384;
    p.RemoteRequests = 1;
    p.SendCapacity = 32768;
    p.Serial = 77;
    p.Incoming = 1;
    QPeerRow row;
    BuildPeerRow(p, 1000, row);
    EXPECT_EQ(row.Serial, 77);
    EXPECT_EQ(row.RowImage, 2);   // incoming
    EXPECT_EQ(row.SeedImage, 5);  // not a seed
    const char* want[9] = {"",
                           "10.0.0.5 : 6881",
                           "5000000000",
                           "12",
                           "2",
                           "Connecting",
                           "4 (16384)",
                           "1 (32768)",
                           "%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00%00"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(row.SubItems[i], want[i]) << i;

    p.ConnectTime = 1000 - 3725;
    p.Choked = 1;
    p.Complete = 1;
    BuildPeerRow(p, 1000, row);
    EXPECT_EQ(row.SubItems[5], "01:02:05");
    EXPECT_EQ(row.RowImage, 28);  // choked wins over incoming
    EXPECT_EQ(row.SeedImage, 3);
}

TEST(DetailRows, FileRowImageByState) {
    struct Case {
        uint8_t paused, complete, open;
        int32_t image;
    };
    const Case cases[] = {
        {1, 1, 1, 28},  // paused first
        {0, 1, 1, 3},   // complete
        {0, 0, 1, 2},   // open
        {0, 0, 0, 6},   // idle
    };
    for (const Case& c : cases) {
        QFileLog f;
        f.Name = QString("d/a.bin");
        f.Length = 3LL << 30;  // 3 GiB keeps its size
        f.PartFlag = c.paused;
        f.Complete = c.complete;
        f.Open = c.open;
        QFileRow row;
        BuildFileRow(f, row);
        EXPECT_EQ(row.Image, c.image);
        EXPECT_EQ(row.Size, "3221225472");
        EXPECT_EQ(row.Name, "d/a.bin");
    }
}

TEST(DetailRows, StoredInformationSkipsEmptyFiguresAndAnUnsetDoneTime) {
    QItemTagEx e;
    e.Option.SaveTo = QString("/dl/");
    e.Option.Rename = QString("sub/");
    e.ExRecommend = QString("name");
    e.Torrent = QString("/t/a.torrent");
    e.ExPieceSize = 262144;
    e.ExFinished = 40;
    e.ExStartTime = 1700000000;
    auto rows = StoredJobInfoRows(e);
    std::vector<std::string> titles;
    for (auto& r : rows) titles.push_back(r.first);
    const TMessageId expected[] = {
        miTorrentSavedFile, miTorrentTorrentFile,  miTorrentRefer,       miTorrentComment,
        miTorrentInfoHash,  miTorrentJobPieceSize, miTorrentJobFinished, miTorrentJobTime};
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(titles[i], MessageText(expected[i])) << i;
    EXPECT_EQ(rows[0].second, "/dl/sub/name");
    EXPECT_EQ(rows[5].second, "256KB");
    EXPECT_EQ(rows[6].second, "40%");
    EXPECT_EQ(rows[7].second, FormatDateTime(1700000000).Str());

    e.ExDoneTime = 1700003600;
    e.ExPieces = 12;
    e.ExSize = 3;
    rows = StoredJobInfoRows(e);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[6].second, "12");
    EXPECT_EQ(rows[7].second, "3MB");
    EXPECT_EQ(rows[10].first, MessageText(miTorrentJobDoneTime));
    EXPECT_EQ(rows[10].second, FormatDateTime(1700003600).Str());
}

TEST(DetailRows, PieceMapWindowFollowsTheScrollPosition) {
    const QPieceGrid grid = PieceMapGrid(50 * 10 + 6, 5 * 10 + 6);
    ASSERT_EQ(grid.Cols, 50);
    ASSERT_EQ(grid.Rows, 5);
    EXPECT_EQ(PieceMapLines(1000, 50), 20);
    EXPECT_EQ(PieceMapLines(30, 50), 1);  // less than a line still scrolls over one
    struct Case {
        int32_t pieces, position, first, cells;
    };
    const Case cases[] = {
        {1000, 0, 0, 300},     // (rows + 1) lines
        {1000, 20, 950, 50},   // the last line at the top
        {1000, 25, 950, 50},   // past the end: the last line
        {1000, 18, 900, 100},  // two lines left
        {30, 0, 0, 30},        // fewer pieces than one line
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t first = -1, cells = -1;
        PieceMapWindow(c.pieces, grid, c.position, first, cells);
        EXPECT_EQ(first, c.first) << c.pieces << "@" << c.position;
        EXPECT_EQ(cells, c.cells) << c.pieces << "@" << c.position;
    }
    int32_t first = -1, cells = -1;
    PieceMapWindow(1000, PieceMapGrid(15, 100), 0, first, cells);  // no whole column
    EXPECT_EQ(cells, 0);
}

TEST(DetailRows, PieceCellCompleteWinsOverActive) {
    QBitField bits;
    bits.Allocate(16);
    bits.Set(3, true);
    StlList active;
    for (intptr_t p : {3, 5}) active.Add(reinterpret_cast<void*>(p));
    EXPECT_EQ(PieceMapImage(bits, active, 3, true), piComplete);
    EXPECT_EQ(PieceMapImage(bits, active, 5, true), piActive);
    EXPECT_EQ(PieceMapImage(bits, active, 5, false), piMissing);  // before the check covered all
    EXPECT_EQ(PieceMapImage(bits, active, 40, true), piMissing);  // beyond the field
    active.ForEachAndReset(nullptr, nullptr);
}

// The gauge, read as the window reads it, after the row's refresh: a running check shows how far
// it has gone; a job stopped in its check what it found, as its row does; a job never run this
// session, its stored figure.
TEST(DetailRows, GaugeFollowsTheCheckOnlyWhileItRuns) {
    struct Case {
        const char* what;
        bool running;
        QJobState state;
        uint64_t checked, found;
        int32_t percent;
        const char* finished;  // the row's "Finished" cell
    };
    const Case cases[] = {
        {"checking", true, jsChecking, 600, 300, 60, "0MB (30%)"},
        {"stopped in its check", false, jsStopped, 600, 300, 30, "0MB (30%)"},
        {"checked, downloading", true, jsRunning, 1000, 450, 45, "0MB (45%)"},
        {"not run this session", false, jsNotRunning, 0, 0, 70, "0MB (70%)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QItemTagEx e;
        e.SeenRunning = c.running;
        e.Status.State = c.state;
        e.Status.TotalBytes = 1000;
        e.Status.StorageProgress = c.checked;
        e.Status.DoneBytes = c.found;
        e.ExSize = 1;
        // A job that ran keeps the share its last status found.
        e.ExFinished = c.state == jsNotRunning ? 70 : int32_t(c.found * 100 / 1000);
        QJobRow row;
        RefreshJobRow(e, row, 0);
        EXPECT_EQ(row.SubItems[jcFinished].Str(), c.finished);
        EXPECT_EQ(JobProgressPercent(e), c.percent);
    }
}

// A job log as the engine writes it: a time marker, then the line with its kind.
void WriteLine(QStringList& log, int32_t time, const char* text, int32_t kind) {
    log.Add(nullptr, 0, time);
    log.Add(text, int32_t(std::strlen(text)), kind);
}

TEST(DetailRows, LogRowsAfterThoseShownCarryTheirOwnTimes) {
    QStringList log;
    for (int i = 0; i < 10; ++i) WriteLine(log, 1700000000 + i, "old", 1);
    WriteLine(log, 1700000100, "new one", 3);
    WriteLine(log, 1700000200, "new two", 6);
    std::vector<QLogRow> rows;
    CollectNewLogRows(log, 10, rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Time, FormatDateTime(1700000100).Str());
    EXPECT_EQ(rows[0].Text, "new one");
    EXPECT_EQ(rows[0].Kind, 3);
    EXPECT_EQ(rows[1].Time, FormatDateTime(1700000200).Str());
    EXPECT_EQ(rows[1].Kind, 6);
    rows.clear();
    CollectNewLogRows(log, 12, rows);
    EXPECT_TRUE(rows.empty());
}

TEST(DetailRows, LogLineOfKindZeroTakesThePreviousKind) {
    QStringList log;
    log.Add("first", 5, 0);  // kind 1 at the start of a pass
    log.Add(nullptr, 0, 1700000000);
    log.Add(nullptr, 0, 5);  // a head without text sets the kind only
    log.Add("block", 5, 0);
    std::vector<QLogRow> rows;
    CollectNewLogRows(log, 0, rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Kind, 1);
    EXPECT_EQ(rows[0].Time, "");
    EXPECT_EQ(rows[1].Kind, 5);
    EXPECT_EQ(rows[1].Time, FormatDateTime(1700000000).Str());
    const int32_t images[][2] = {{4, 1}, {5, 2}, {6, 3}, {3, 4}, {2, 42}, {1, 0}, {9, 0}};
    for (auto& k : images) EXPECT_EQ(LogKindImage(k[0]), k[1]) << k[0];
}

TEST(DetailRows, StatusBarTextsAndPoolPacking) {
    QClientCore core;
    core.RunningCount = 1;
    core.DownloadingCount = 1;
    core.DownloadRate = {12, 3};
    core.UploadRate = {0, 5};
    QStatusBarTexts t = BuildStatusBarTexts(core, 8192LL * 1024, 2048LL * 1024, 70);
    EXPECT_EQ("  " + t.Counts, "  1 Running (1 Downloading, 0 Seeding), 0 Waiting, 0 Scheduled");
    EXPECT_EQ(t.Pool, "Mem Pool: 8192 K (25%)");
    EXPECT_EQ(t.Download, "12.3 KB/s");
    EXPECT_EQ(t.Upload, "0.5 KB/s");
    EXPECT_TRUE(t.Pack);  // a job runs and 25 is below 70

    struct Case {
        const char* what;
        int64_t totalKB, usedKB;
        int32_t running;
        bool pack;
        const char* pool;
    };
    const Case cases[] = {
        {"75% in use while a job runs", 8192, 6144, 1, false, "Mem Pool: 8192 K (75%)"},
        {"nothing runs", 8192, 6144, 0, true, "Mem Pool: 8192 K (75%)"},
        {"a small pool", 4096, 0, 0, false, "Mem Pool: 4096 K (0%)"},
        {"a busy pool", 0, 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        core.RunningCount = c.running;
        t = BuildStatusBarTexts(core, c.totalKB * 1024, c.usedKB * 1024, 70);
        EXPECT_EQ(t.Pack, c.pack) << c.what;
        EXPECT_EQ(t.Pool, c.pool) << c.what;
    }
}

TEST(DetailRows, CommandStatesFollowTheSelectedJob) {
    // Nothing selected: everything off, the pause button shows "pause".
    QCommandStates none = JobCommandStates(false, nullptr, false);
    EXPECT_FALSE(none.Start || none.Pause || none.Stop || none.Delete || none.Edit ||
                 none.Comment || none.Run || none.PeerControls);
    EXPECT_EQ(none.PauseImage, 1);

    QItemTagEx waiting;  // in the download queue
    waiting.NotQueued = false;
    waiting.Option.Type = jtImmediately;
    QCommandStates w = JobCommandStates(true, &waiting, false);
    EXPECT_TRUE(w.Stop && w.Edit && w.Comment);
    EXPECT_FALSE(w.Start || w.Delete || w.Run || w.Pause || w.PeerControls);

    QItemTagEx running;
    running.SeenRunning = true;
    QCommandStates r = JobCommandStates(true, &running, true);
    EXPECT_TRUE(r.Stop && r.Pause && r.PeerControls);
    EXPECT_EQ(r.PauseImage, 0);

    QItemTagEx stopped;
    QCommandStates s = JobCommandStates(true, &stopped, false);
    EXPECT_TRUE(s.Start && s.Delete && s.Run && s.Edit);
    EXPECT_FALSE(s.Stop || s.Pause);
}

}  // namespace
