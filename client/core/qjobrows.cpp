/*
 * Turns one job entry into the list view's row and decides which folder node shows it.
 * RefreshJobRow picks the images through JobRowImage and JobCategoryImage, then fills the cells
 * from the live status while the job runs and from the stored size and progress otherwise. It
 * marks a stopped entry's status as not running, and DownloadsRowStep reads that mark, so a
 * stopped row that was refreshed once is skipped afterwards.
 */
#include "client/core/qjobrows.h"

#include <cinttypes>
#include <cstdio>

#include "engine/qworkthread.h"
#include "toolkit/qutility.h"

namespace {

template <class... Args>
QString Format(const char* format, Args... args) {
    // A negative snprintf result gives an empty text rather than a negative length.
    char buf[96];
    int n = std::snprintf(buf, sizeof buf, format, args...);
    return QString(buf, n < 0 ? 0 : n);
}

// Sizes show in whole MiB, rounded down: 1572864 bytes read as "1MB".
constexpr uint64_t kMiB = 1048576;

}  // namespace

int32_t JobRowImage(QItemTagEx& e) {
    const QWorkStatus& s = e.Status;
    if (e.SeenRunning) {
        if (QWorkThread* t = e.Thread) {
            // Only a try-lock: when the job holds its lock, the row is reported busy rather than
            // the tick waiting.
            QJobTryLock held(t);
            if (!held) return kRowImageBusy;
            if (t->Paused()) return fiPaused;
        }
        // A partly checked storage still shows checking: StorageProgress 500 of TotalBytes 1000
        // gives image 14.
        if (s.StorageProgress == 0 || s.StorageProgress < s.TotalBytes) return fiChecking;
        if (s.DoneBytes < s.TotalBytes) return fiDownloading;
        return fiSeeding;
    }
    // A queued job that does not run yet waits either for a download place (shown like checking)
    // or for its schedule.
    if (!e.NotQueued) return e.Option.Type == jtImmediately ? fiChecking : fiScheduled;
    if (e.ExSize > 0 && e.ExFinished >= 100) return fiFinished;
    return fiStopped;
}

int32_t JobCategoryImage(int32_t nodeImage, const QItemTagEx& e) {
    // Node image 12 with ExFinished 40 gives image 1; any other node image passes through
    // unchanged.
    return e.ExFinished < 100 && nodeImage == fiFinished ? fiDownloads : nodeImage;
}

void RefreshJobRow(QItemTagEx& e, QJobRow& row, int32_t categoryNodeImage) {
    QWorkStatus& s = e.Status;
    row.CategoryImage = JobCategoryImage(categoryNodeImage, e);
    const int32_t image = JobRowImage(e);
    // A busy job keeps the image its row already shows.
    if (image != kRowImageBusy) row.RowImage = image;
    row.SubItems[jcName] = e.ExRecommend;
    row.SubItems[jcTorrent] = e.Torrent;
    row.SubItems[jcJobTime] = FormatDateTime(e.ExStartTime);

    if (!e.SeenRunning) {
        // A job that does not run moves nothing: the texts its row showed while it ran go, or
        // they would read as the rate and time of a job that no longer has either.
        row.SubItems[jcDownload] = row.SubItems[jcUpload] = row.SubItems[jcEstimate] = QString();
    }
    if (s.TotalBytes > 0 && s.State != jsNotRunning) {
        if (e.SeenRunning) {
            // The job's own rates over its last whole second, as the status bar sums them (a
            // paused job reports none, and no estimate).
            row.SubItems[jcDownload] =
                s.DownloadRate >= 0
                    ? Format("%d KB/s (%d/%d)", s.DownloadRate / 1024, s.SeedPeers, s.ActivePeers)
                    : QString();
            row.SubItems[jcUpload] =
                s.UploadRate >= 0 ? Format("%d KB/s", s.UploadRate / 1024) : QString();
            row.SubItems[jcEstimate] = FormatDuration(s.Estimate);
        }
        // TotalBytes 3145728 with DoneBytes 1048576 gives "3MB" and "1MB (33%)".
        row.SubItems[jcSize] = Format("%" PRIu64 "MB", s.TotalBytes / kMiB);
        row.SubItems[jcFinished] = Format("%" PRIu64 "MB (%" PRIu64 "%%)", s.DoneBytes / kMiB,
                                          s.DoneBytes * 100 / s.TotalBytes);
    } else if (e.ExSize > 0) {
        row.SubItems[jcSize] = Format("%dMB", e.ExSize);
        // The product is taken in 64 bits so that a large ExSize cannot overflow: ExSize 700 at
        // 50% gives "350MB (50%)".
        row.SubItems[jcFinished] =
            e.ExFinished >= 100 ? QString("100%")
                                : Format("%" PRId64 "MB (%d%%)",
                                         int64_t{e.ExSize} * e.ExFinished / 100, e.ExFinished);
    }
    // Later refreshes of a stopped entry take the stored size and progress, which the engine
    // keeps from the last status, instead of the old snapshot.
    if (!e.SeenRunning) s.State = jsNotRunning;
}

QFolderNodeKind ClassifyFolderNode(int32_t absoluteIndex, int32_t nodeCount) {
    // The tests run in order, so with two nodes index 1 is "Downloads", not the trash.
    if (absoluteIndex <= 0) return fnRoot;
    if (absoluteIndex == 1) return fnDownloads;
    if (absoluteIndex == nodeCount - 1) return fnTrash;
    return fnCategory;
}

bool CategoryPathWithin(const QString& path, const QString& node) {
    std::string_view p = path.View(), n = node.View();
    if (n.empty() || p.size() < n.size() || p.compare(0, n.size(), n) != 0) return false;
    // The byte after the prefix must be '.': "Video.Clips" lies within "Video", but "Videos" does
    // not.
    return p.size() == n.size() || p[n.size()] == '.';
}

bool NodeShowsEntry(QFolderNodeKind kind, const QString& categoryPath, const QItemTagEx& e) {
    switch (kind) {
        case fnRoot:
            return true;
        case fnDownloads:
            return !e.ExDeleted && (e.SeenRunning || e.ExFinished < 100);
        case fnTrash:
            return e.ExDeleted;
        case fnCategory:
            return e.ExFinished >= 100 && CategoryPathWithin(e.Option.Category, categoryPath);
    }
    return false;
}

QDownloadsRowStep DownloadsRowStep(QItemTagEx& e, bool moveDownloaded,
                                   const std::function<bool(const QString&)>& isCategoryFolder,
                                   const std::function<QString()>& firstCategoryPath) {
    // A finished, stopped entry gets a category that names a folder before it may leave the view,
    // so its category node can show it.
    if (e.ExFinished >= 100 && !e.SeenRunning) {
        if (e.Option.Category.IsEmpty() || !isCategoryFolder(e.Option.Category))
            e.Option.Category = firstCategoryPath();
        if (moveDownloaded) return drRemove;
    }
    return !e.SeenRunning && e.Status.State == jsNotRunning ? drSkip : drRefresh;
}
