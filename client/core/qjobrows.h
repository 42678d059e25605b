// The job list view's rows as data: which entries a category node shows, the row images and the
// cell texts of one entry. The window copies a QJobRow into its list view.
#pragma once
#include <cstdint>
#include <functional>

#include "engine/qitemtag.h"
#include "toolkit/qstring.h"

// Indices of ilFolder that the job list uses.
enum QFolderImage : int32_t {
    fiDownloads = 1,     // the "Downloads" node: a document with a green arrow
    fiSeeding = 10,      // complete and seeding
    fiDownloading = 11,  // downloading
    fiFinished = 12,     // finished and stopped
    fiChecking = 14,     // checking, or waiting in the download queue
    fiStopped = 15,      // stopped and unfinished, or size unknown
    fiScheduled = 16,    // waiting in the scheduled queue
    fiPaused = 19,       // paused
};

// The columns after the row image: sub-item i is column i + 1.
enum QJobColumn : int32_t {
    jcName = 0,
    jcSize = 1,
    jcFinished = 2,
    jcDownload = 3,  // "%d KB/s (seeds/peers)"
    jcUpload = 4,
    jcEstimate = 5,
    jcTorrent = 6,
    jcJobTime = 7,
    kJobColumns = 8,
};

struct QJobRow {
    int32_t RowImage = 0;
    int32_t CategoryImage = 0;  // the image of sub-item 0
    QString SubItems[kJobColumns];
};

// The row image, first matching: paused 19; running and checking 14; running and downloading
// 11; running 10; waiting for a download place 14; scheduled 16; finished 12; else 15. A
// running job that holds its lock just then gives kRowImageBusy: the tick never waits for a
// job, and its row keeps the image it shows.
constexpr int32_t kRowImageBusy = -1;
int32_t JobRowImage(QItemTagEx& entry);
// The image of the category node of the entry, with the finished-folder image 12 shown as the
// download image 1 while the entry is unfinished.
int32_t JobCategoryImage(int32_t nodeImage, const QItemTagEx& entry);
// The row half of RefreshViews: rewrites the row's images and texts from the entry. The cells
// of the rates and the estimate are empty while the entry does not run, and keep their texts
// while it runs without a live status; the row image (as `row` brings it) stays while the job
// is busy. A stopped entry's status is marked 8, so that later refreshes take its stored size
// and progress.
void RefreshJobRow(QItemTagEx& entry, QJobRow& row, int32_t categoryNodeImage);

// The four kinds of node of tvFolder, tested in this order: the root (absolute index 0), the
// "Downloads" node (1), the trash (the last node), any other a category node.
enum QFolderNodeKind : int32_t { fnRoot, fnDownloads, fnTrash, fnCategory };
QFolderNodeKind ClassifyFolderNode(int32_t absoluteIndex, int32_t nodeCount);
// Whether the node shows the entry; `categoryPath` is the path of a category node (unused for
// the others). A category shows the finished entries of its path and of the paths below it.
bool NodeShowsEntry(QFolderNodeKind kind, const QString& categoryPath, const QItemTagEx& entry);
// True when `path` equals `node` or lies below it ("node." + more), byte-wise.
bool CategoryPathWithin(const QString& path, const QString& node);

// What the tick's refresh of the "Downloads" view does with one row.
enum QDownloadsRowStep : int32_t {
    drRefresh,  // rewrite the row from its entry
    drSkip,     // a stopped entry whose row already shows its stored figures
    drRemove,   // a finished entry leaves the view for its category ("MoveDownloaded")
};
// RefreshDownloadsView's decision for the row of one entry. A finished entry that no longer runs
// and whose "Category" names no category folder (`isCategoryFolder`: a node other than the root
// and "Downloads" has that path) gets `firstCategoryPath()` as its category first.
QDownloadsRowStep DownloadsRowStep(QItemTagEx& entry, bool moveDownloaded,
                                   const std::function<bool(const QString&)>& isCategoryFolder,
                                   const std::function<QString()>& firstCategoryPath);
