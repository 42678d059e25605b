// The tracker's service: its settings and the tracker.cfg record, the job table and its state
// files, and the thread that listens, serves, sweeps and saves.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/qsocket.h"
#include "toolkit/qstring.h"
#include "toolkit/qthread.h"
#include "toolkit/stllist.h"
#include "tracker/core/qsocketcloser.h"
#include "tracker/core/qsocketworkers.h"
#include "tracker/core/qstatewriter.h"
#include "tracker/core/qtorrentjob.h"

class QDownloader;
namespace sys {
struct ReadyEvent;
}

constexpr int32_t kTrackerConfigSize = 10240;
constexpr int32_t kTrackerTextField = 1024;

// Offsets of the tracker.cfg record.
enum TrackerConfigOffset : int32_t {
    kCfgListenAddress = 0,
    kCfgPort = 1024,
    kCfgInterval = 1028,
    kCfgAnnouncePath = 1032,
    kCfgQueryPath = 2056,
    kCfgSavePath = 3080,
    kCfgSaveInterval = 4104,
    kCfgSocketTimeout = 4108,
    kCfgConnectionExpired = 4112,
    kCfgMaxGive = 4116,
    kCfgAutoStart = 4120,
    kCfgAutoRun = 4124,
    kCfgReserved = 4128,
};

class QTracker : public QThread {
  public:
    int32_t JobCount = 0;  // published at the end of every sweep
    int32_t PeerCount = 0;
    // Whether the listener is open, published by the service thread for the window's status.
    std::atomic<bool> Listening{false};
    // Also writes the "[Listen]: " line to standard output each time the service starts
    // listening (the program sets it; tests and tools leave it off).
    bool EchoListenLine = false;

    int32_t AutoStart = 1;
    int32_t AutoRun = 0;
    QString SavePath;
    int32_t SaveInterval = 600;  // seconds; 0 or less: no state files
    QString AnnouncePath{"/announce"};
    QString QueryPath{"/query"};
    QString QueryFormat{"%d %d %d"};  // not stored in tracker.cfg
    QString ListenAddress;            // empty: the host's own address
    int32_t Port = 6969;
    int32_t Interval = 1800;
    int32_t MaxGive = 600;
    int32_t SocketTimeout = 20;
    int32_t ConnectionExpired = 6000;

    // Bounds of the table, far above real use: past them a new job or peer gets a failure
    // reason instead of growing the table without end.
    int32_t MaxJobs = 1000000;
    int64_t MaxPeers = 4000000;

    QSocket Listener;
    StlList Jobs;     // QTorrentJob*, owned, in order of creation or loading
    StlList Waiting;  // QDownloader*, owned, in order of acceptance

    QTracker();
    ~QTracker() override;

    bool SaveConfig(const char* path);
    bool LoadConfig(const char* path);

    void Execute() override;
    void ApplyPendingChanges() override {}

    // One pass of the loop, as Execute runs it (the lock held): now, or 0 to go round again.
    int64_t SocketService();
    bool ServeClients(int64_t now);
    bool SweepJobs(int64_t now);
    // Saves when `now` falls in a new save slot; 0 saves whatever changed (the service stop).
    bool PeriodicSave(int64_t now);

    void ClearTables();
    void CloseListener();
    void WaitSeconds(int32_t n);
    void ShowStatus();

    QTorrentJob* FindJob(const uint8_t* infoHash, bool create);
    bool Announce(QDownloader* record);
    bool QueryCounts(const uint8_t* infoHash, int32_t& peers, int32_t& seeds);
    void MarkAllJobs(bool value);
    int32_t CountPeers();
    // Whether one more job, or one more peer, still fits the table's bounds.
    bool RoomForJob() const { return Jobs.count < MaxJobs; }
    bool RoomForPeer() const { return tablePeers_ < MaxPeers; }
    void NotePeerJoined() { ++tablePeers_; }

    // Saves every changed job and waits for its files; false when one failed (that job stays
    // changed). The service lock is let go while the files are written.
    bool SaveAll();
    // Takes the file of a job that leaves the table (when it changed and backups are on) for
    // the next batch, and destroys the job.
    void SaveJob(QTorrentJob* job);
    void LoadAll();

    // Writes the state files while the service runs, so that a save never holds up a pass.
    QStateWriter Writer;
    // Takes a served connection out of the readiness set, before its handle goes to the closer
    // (a connection watched no more keeps no record alive in the set).
    void Unwatch(int handle);

    // Closes finished connections while the service runs.
    QSocketCloser Closer;
    // Make the reads and sends of a busy pass side by side while the service runs.
    QSocketWorkers Workers;
    // The fewest calls of one kind (the reads of the ready connections, the sends of the new
    // replies) that a pass shares with the helpers: below it, waking them costs more than the
    // calls they would take over.
    int32_t SharedBatchMin = 32;

    // The longest a readiness wait may hold a pass (a stop is seen within it).
    int32_t WaitSliceMs = 200;
    // After a pass that had something to do, how long the service keeps looking for more
    // before it sleeps in the wait, in microseconds (0: it sleeps at once). A client that
    // announces one connection after another is then served without waking the thread: on a
    // virtual machine that wake-up takes longer than serving the announce. Each look lets any
    // other thread that is ready on the processor run first, so the look takes no time from a
    // client on the same processor.
    int32_t SpinWaitUs = 200;

  private:
    QJobIndex jobIndex_;
    int64_t tablePeers_ = 0;
    int64_t lastSaveSlot_ = -1;
    int32_t saveCursor_ = -1;
    int64_t releasedPeers_ = 0;  // peers gone since the memory was last handed back  // the next
                                 // job of a save still being taken, -1 when none is
    int64_t lastSweep_ = -1;

    // Lets go of the service lock at every depth the caller holds, and takes it back.
    int32_t ReleaseLock();
    void RetakeLock(int32_t depth);
    QStateBatch drops_;  // files of jobs dropped by the current sweep

    void AppendSlash();
    // Appends the job's file, its path and its bytes, to `batch`.
    QStateFile& TakeState(QStateBatch& batch, const QTorrentJob* job);
    // The bytes of the changed jobs from index `from` on, their flags cleared (set again when a
    // file fails). Sliced, it stops once its time is spent and gives the index to go on from;
    // else, and at the end of the table, -1.
    int32_t TakeChanged(QStateBatch& batch, int32_t from, bool sliced);
    // Hands a batch to the writer thread, or writes it here when none runs.
    void Dispatch(QStateBatch&& batch);
    void MarkFailed(const std::vector<std::array<uint8_t, 20>>& hashes);
    void IndexJob(QTorrentJob* job);
    void UnindexJob(QTorrentJob* job);
    void AcceptPending(int64_t now);
    // Enters an accepted connection into the list of those served.
    void AddConnection(int fd, uint32_t address, int port, int64_t now);
    void AcceptFailed(int error);
    // Deletes a record that joined its job and closes one that is done or expired; false when
    // it stays in service.
    bool Retire(QDownloader* r, int64_t now);
    void ShedConnections();

    int64_t lineSecond_ = -1;  // the second whose date text the console lines use
    QString lineDate_;
    int spareHandle_ = -1;  // held back for the moment no descriptor is left
    // The readiness set of the listener and the served connections (service thread only).
    int readySet_ = -1;
    bool lastWaitReady_ = false;   // whether the last wait reported anything
    bool mayKeepLooking_ = false;  // more than one processor: looking takes none from a client
    // A wait of the readiness set that first keeps looking for SpinWaitUs after a busy pass.
    int WaitForEvents(sys::ReadyEvent* events, int max);
    bool listenerWatched_ = false;
    bool OpenReadySet();
    void CloseReadySet();
    // Watches a connection that waits, once, for its request or for room for its reply.
    void Watch(QDownloader* r);
    bool shortOfDescriptors_ = false;
    std::chrono::steady_clock::time_point listenerRestUntil_{};
};

// Lets the program open as many files and connections as the system allows it (the soft
// limit raised to the hard one); false when the limit cannot be read or set.
bool RaiseDescriptorLimit();

// The state-file paths of a folder: every entry but "." and "..", as folder + name.
int32_t WalkFolder(const QString& folder, QStringList& list);
