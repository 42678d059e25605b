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

    // The sources a second start handed over, while the call that offers them runs: such a
    // source that is the second start's copy in the store, refused because its torrent is a
    // job's already, is deleted with the refusal (the job holds its own copy).
    std::vector<QString> HandedOver;

  private:
    bool IsRefusedHandOverCopy(const QItemTagEx& job) const;

    QClientCore& Core;
    QJobRows& Rows;
    QStatusLine& Status;
};
