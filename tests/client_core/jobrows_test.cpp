// The job list's rows as data: cell texts, the row image precedence and which entries a
// category node shows.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "client/core/qjobrows.h"
#include "engine/qworkthread.h"

namespace {

constexpr uint64_t kMiB = 1048576;

std::string Cells(const QJobRow& row, int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += row.SubItems[i].Str() + (i < to ? "|" : "");
    return s;
}

TEST(JobRows, StoredSizeAndProgressOfAStoppedEntry) {
    QItemTagEx e;
    e.ExSize = 700;
    e.ExFinished = 45;
    e.ExRecommend = "film.avi";
    e.Torrent = "/t/a.torrent";
    QJobRow row;
    RefreshJobRow(e, row, fiFinished);
    EXPECT_EQ("film.avi|700MB|315MB (45%)", Cells(row, jcName, jcFinished));
    EXPECT_EQ("/t/a.torrent", row.SubItems[jcTorrent].Str());
    EXPECT_EQ(fiDownloads, row.CategoryImage);  // unfinished: the finished folder's image is not
    EXPECT_EQ(jsNotRunning, e.Status.State);    // later refreshes take the stored figures

    e.ExFinished = 100;
    RefreshJobRow(e, row, fiFinished);
    EXPECT_EQ("700MB|100%", Cells(row, jcSize, jcFinished));
    EXPECT_EQ(fiFinished, row.CategoryImage);
}

TEST(JobRows, LiveStatusAndRateCells) {
    QItemTagEx e;
    e.SeenRunning = true;
    e.Status.State = jsRunning;
    e.Status.TotalBytes = 700 * kMiB;
    e.Status.DoneBytes = 350 * kMiB;
    e.Status.SeedPeers = 2;
    e.Status.ActivePeers = 5;
    e.Status.Estimate = 3725;
    e.Status.DownloadRate = 1023;  // the job's own rates, whatever came since the last tick
    e.Status.UploadRate = 2048;
    e.DownloadedSinceTick = 2 * 1024 * 1024;
    e.UploadedSinceTick = 0;
    QJobRow row;
    RefreshJobRow(e, row, 0);
    EXPECT_EQ("700MB|350MB (50%)|0 KB/s (2/5)|2 KB/s|01:02:05", Cells(row, jcSize, jcEstimate));
    EXPECT_EQ(jsRunning, e.Status.State);

    // Not counted as running: no rate and no estimate while the status is still live ...
    e.SeenRunning = false;
    RefreshJobRow(e, row, 0);
    EXPECT_EQ("700MB|350MB (50%)|||", Cells(row, jcSize, jcEstimate));
    // ... nor from what the row showed before, when a later refresh takes the stored figures.
    e.ExSize = 700;
    e.ExFinished = 50;
    row.SubItems[jcDownload] = "30 KB/s (1/1)";
    row.SubItems[jcEstimate] = "00:04:27";
    RefreshJobRow(e, row, 0);
    EXPECT_EQ("700MB|350MB (50%)|||", Cells(row, jcSize, jcEstimate));
    // Running without a live status yet (started again, its size not known): the row keeps
    // its texts until the job reports.
    e.SeenRunning = true;
    e.Status.TotalBytes = 0;
    row.SubItems[jcEstimate] = "kept";
    RefreshJobRow(e, row, 0);
    EXPECT_EQ("kept", row.SubItems[jcEstimate].Str());
}

TEST(JobRows, RowImagePrecedence) {
    struct Case {
        bool running, paused;
        uint64_t checked, done;
        bool waiting;
        QJobType type;
        int32_t exSize, exFinished;
        int32_t image;
    };
    const uint64_t total = 10 * kMiB;
    const Case cases[] = {
        {true, true, total, total, false, jtImmediately, 10, 100, fiPaused},  // paused above all
        {true, false, 0, 0, false, jtImmediately, 0, 0, fiChecking},          // nothing checked yet
        {true, false, total / 2, 0, false, jtImmediately, 0, 0, fiChecking},  // checking
        {true, false, total, total / 2, false, jtImmediately, 0, 0, fiDownloading},
        {true, false, total, total, false, jtImmediately, 10, 100, fiSeeding},
        {false, false, 0, 0, true, jtImmediately, 0, 0, fiChecking},  // download queue
        {false, false, 0, 0, true, jtScheduled, 0, 0, fiScheduled},   // scheduled queue
        {false, false, 0, 0, false, jtImmediately, 10, 100, fiFinished},
        {false, false, 0, 0, false, jtImmediately, 0, 100, fiStopped},  // size unknown
        {false, false, 0, 0, false, jtImmediately, 10, 99, fiStopped},
    };
    for (const Case& c : cases) {
        QItemTagEx e;
        e.SeenRunning = c.running;
        e.Status.TotalBytes = total;
        e.Status.StorageProgress = c.checked;
        e.Status.DoneBytes = c.done;
        e.NotQueued = !c.waiting;
        e.Option.Type = c.type;
        e.ExSize = c.exSize;
        e.ExFinished = c.exFinished;
        if (c.paused) {
            e.Thread = new QWorkThread;
            e.Thread->threadId = 1;  // a started thread, as far as the view reads it
            e.Thread->pause = true;
        }
        EXPECT_EQ(c.image, JobRowImage(e)) << "row image " << c.image;
        if (e.Thread) e.Thread->threadId = 0;
    }
}

TEST(JobRows, BusyJobKeepsItsRowImage) {
    // The tick never waits for a job: while the job holds its lock the row keeps the image it
    // shows, and takes the paused image once the lock is free again.
    const uint64_t total = 10 * kMiB;
    QItemTagEx e;
    e.SeenRunning = true;
    e.Status.TotalBytes = e.Status.StorageProgress = total;
    e.Status.DoneBytes = total / 2;
    e.Thread = new QWorkThread;
    e.Thread->threadId = 1;  // a started thread, as far as the view reads it
    e.Thread->pause = true;
    std::atomic<bool> held{false}, release{false};
    std::thread job([&] {
        e.Thread->lock.Lock();
        held = true;
        while (!release) std::this_thread::yield();
        e.Thread->lock.Unlock();
    });
    while (!held) std::this_thread::yield();
    QJobRow row;
    row.RowImage = fiDownloading;
    RefreshJobRow(e, row, 0);
    EXPECT_EQ(row.RowImage, fiDownloading);
    EXPECT_EQ(JobRowImage(e), kRowImageBusy);
    release = true;
    job.join();
    RefreshJobRow(e, row, 0);
    EXPECT_EQ(row.RowImage, fiPaused);
    e.Thread->threadId = 0;
}

TEST(JobRows, NodeFilter) {
    QItemTagEx running, unfinished, deleted, music, musical;
    running.SeenRunning = true;
    running.ExFinished = 100;
    running.Option.Category = "Quorlavin.Downloaded";
    unfinished.ExFinished = 40;
    deleted.ExDeleted = true;
    deleted.ExFinished = 30;
    music.ExFinished = 100;
    music.Option.Category = "Quorlavin.Downloaded.Music";
    musical.ExFinished = 100;
    musical.Option.Category = "Quorlavin.Downloaded.Musical";

    struct Case {
        int32_t index;
        const char* path;
        const char* shown;  // running, unfinished, deleted, music, musical
    };
    const Case cases[] = {
        {0, "", "11111"},                              // the root: deleted entries too
        {1, "", "11000"},                              // "Downloads": never deleted ones
        {4, "", "00100"},                              // the trash, the last node
        {2, "Quorlavin.Downloaded", "10011"},          // finished, at and below the path
        {3, "Quorlavin.Downloaded.Music", "00010"},    //
        {3, "Quorlavin.Downloaded.Mus", "00000"},      // a prefix is not a parent
        {3, "Quorlavin.Downloaded.Musical", "00001"},  //
    };
    for (const Case& c : cases) {
        QFolderNodeKind kind = ClassifyFolderNode(c.index, 5);
        std::string shown;
        for (const QItemTagEx* e : {&running, &unfinished, &deleted, &music, &musical})
            shown += NodeShowsEntry(kind, QString(c.path), *e) ? '1' : '0';
        EXPECT_EQ(c.shown, shown) << c.index << " " << c.path;
    }
    // With two nodes there is no trash: the second is "Downloads".
    EXPECT_EQ(fnDownloads, ClassifyFolderNode(1, 2));
}

}  // namespace

namespace {

TEST(JobRows, DownloadsViewSteps) {
    const auto isFolder = [](const QString& p) { return p == "Quorlavin.Downloaded"; };
    const auto first = [] { return QString("Quorlavin.Downloaded"); };
    struct Case {
        bool running;
        int32_t finished;
        QJobState state;
        const char* category;
        bool move;
        QDownloadsRowStep step;
        const char* categoryAfter;
    };
    const Case cases[] = {
        {false, 100, jsStopped, "", true, drRemove, "Quorlavin.Downloaded"},  // given a category
        {false, 100, jsStopped, "Quorlavin.Gone", false, drRefresh, "Quorlavin.Downloaded"},
        {false, 100, jsNotRunning, "Quorlavin.Downloaded", false, drSkip, "Quorlavin.Downloaded"},
        {true, 100, jsRunning, "", true, drRefresh, ""},  // seeding stays in the view
        {false, 40, jsNotRunning, "", true, drSkip, ""},  // stopped, shown already
        {true, 40, jsNotRunning, "", true, drRefresh, ""},
    };
    for (const Case& c : cases) {
        QItemTagEx e;
        e.SeenRunning = c.running;
        e.ExFinished = c.finished;
        e.Status.State = c.state;
        e.Option.Category = c.category;
        EXPECT_EQ(c.step, DownloadsRowStep(e, c.move, isFolder, first)) << c.category;
        EXPECT_EQ(c.categoryAfter, e.Option.Category.Str());
    }
}

}  // namespace
