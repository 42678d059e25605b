// The job commands of the main window that need no window: the start-type commands, stopping
// everything, the queue order and the files a deleted job leaves.
#pragma once
#include <cstdint>

#include "client/core/qclientcore.h"
#include "engine/qitemtag.h"
#include "toolkit/qstring.h"

// The commands that start the selected job, each with what it sets before the start.
enum QStartCommand : uint8_t {
    scStart,            // jtImmediately
    scSchedule,         // jtScheduled: waits in the schedule queue
    scUpload,           // jtImmediately, seed afterwards ("Reseed" 1, "ReseedTime" 12 when unset)
    scUploadFastCheck,  // as scUpload, with the storage's fast check on opening
    scCheckDownloads,   // only checks the data, past the running limit
    scDownloadAgain,    // a job added from a link fetches its torrent again
};

// Sets the entry up for the command and starts it through the driver; the start's result
// (a job only queued counts as started). A check or fetch-again request is left only when the
// job's thread does not run. False for a null entry.
bool RunStartCommand(QClientCore& core, QItemTagEx* entry, QStartCommand command);

// The job thread exists and runs (read under the thread's lock).
bool JobThreadRuns(const QItemTagEx* entry);

// Stops every job of the list: the running and waiting ones leave their state, every entry is
// asked to stop before the first is waited for, so that all threads wind down together, and
// then each one with a thread is stopped through the driver.
void StopAllCommand(QClientCore& core);

// Exchanges the places of two entries in the job list; false (nothing changed) unless both are
// non-null, differ and are in the list. Entries between them keep their places.
bool SwapJobEntries(QClientCore& core, QItemTagEx* a, QItemTagEx* b);
// Moves the entry to the start (`top`) or the end of the job list; false when it is not there.
bool MoveJobToEnd(QClientCore& core, QItemTagEx* entry, bool top);

// The stored torrent and the job's ".bits", ".part" and ".seeds" files, each when it exists.
void DeleteJobListFiles(const QItemTagEx& entry);
// Deletes the job's downloaded data. The path comes only from the job's data path: a job with
// no name, or one whose name or sub-folder would lead outside its download folder, has nothing
// to delete. True when something was deleted.
bool DeleteJobData(QClientHost* host, const QItemTagEx& entry);

// What Launch opens: the job's data path when "SaveTo" is set and the path is safe and exists;
// empty otherwise.
QString LaunchTarget(const QItemTagEx* entry);
// The folder Explorer opens, ending in "/": the folder of the job's data (the data itself when it
// is a folder), else "SaveTo" + "Rename", else "SaveTo", each only when it exists; without a job,
// or when none of them exists, `categoryFolder`. Empty when that does not exist either. An unsafe
// data path or sub-folder counts as one that does not exist.
QString ExplorerFolder(const QItemTagEx* entry, const QString& categoryFolder);
