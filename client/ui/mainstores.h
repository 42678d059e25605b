// The main window's files in the program folder beside config.torrent: the job list file and
// the program's known trackers (tracker.torrent).
#pragma once
#include <string>

#include "client/core/qclientcore.h"
#include "storage/qannounce.h"

class QMainStores {
  public:
    explicit QMainStores(QClientCore& core) : Core(core) {}

    // The job list file (a replace waits for every job to stop under the busy cursor).
    bool OpenJobList(const std::string& path, bool replace);
    // An empty path writes the program's own job list file.
    bool WriteJobList(const std::string& path) const;
    std::string JobListPath() const;
    // The tracker list from tracker.torrent (at start-up), and written back (an empty list
    // too); the former file stays when that fails.
    void LoadTrackers();
    void SaveTrackers();

    // The program's known trackers.
    QAnnounceList TrackerList;

  private:
    QClientCore& Core;
};
