// The one road by which a job enters the job list from the window: the entry made by the core,
// the job dialog, then the entry added and started, or deleted.
#pragma once
#include <vector>

#include "client/core/qclientcore.h"
#include "client/ui/mainjoblist.h"
#include "client/ui/mainstatus.h"

class QAddJobRoad {
  public:
    QAddJobRoad(QClientCore& core, QJobRows& rows, QStatusLine& status)
        : Core(core), Rows(rows), Status(status) {}

    // Shows the job dialog for `entry` (null: the dialog makes a new one), then adds the job and
    // starts it, or deletes the entry; true when the job was added.
    bool Offer(QItemTagEx* entry);
    // A job for a source (none for an empty source or one that is a job's already), with the
    // comment and the referrer, offered as above.
    bool FromSource(const QString& source, const QString& comment, const QString& refer);
    // Starts the entry unless it is a manual job or runs already, then updates the commands.
    void StartAndRefresh(QItemTagEx* entry);

    // The copies that a second start made in the store and marked as its own in the hand-over,
    // while the call that offers them runs: such a copy is deleted when it is refused, because
    // its torrent is a job's already (the job holds its own copy) or because the job dialog's OK
    // found that it does not parse. A copy the user cancels without a refusal stays, and so does
    // every other file handed over, the user's own, whatever its name and folder.
    std::vector<QString> HandedOverCopies;

  private:
    // Whether `path` is a second start's copy: marked as one in the hand-over, named as such a
    // copy in the store, and the source of no job.
    bool IsHandedOverCopy(const QString& path) const;
    bool IsRefusedHandOverCopy(const QItemTagEx& job) const;

    QClientCore& Core;
    QJobRows& Rows;
    QStatusLine& Status;
};
