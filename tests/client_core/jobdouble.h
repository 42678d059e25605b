// A double of the job entry for the driver's tests: its Start runs a stand-in job thread that
// does no work but holds the real thread object's flags and lock, publishes what the test
// sets, and ends when asked to stop or when the test ends it.
#pragma once
#include <atomic>
#include <cstdint>

#include "client/core/qclientcore.h"
#include "engine/qitemtag.h"
#include "engine/qworkthread.h"

namespace qtest {

class StandInJobThread : public QWorkThread {
  public:
    ~StandInJobThread() override { StopAndWait(); }
    void Execute() override;

    // While set, the thread holds its own lock, as a job does while it works.
    std::atomic<bool> holdLock{false};
    std::atomic<bool> holding{false};
};

class JobDouble : public QItemTagEx {
  public:
    explicit JobDouble(QJobType type = jtImmediately, const char* torrent = "/data/a.torrent");

    bool Start() override;
    bool RequestStop() override;

    // The status the thread publishes: checked, done and total bytes, state 7.
    void Publish(uint64_t total, uint64_t done);
    // The job thread ends on its own (seeding over, or an error).
    void End();
    // Holds the job lock on the thread until Release (a busy job); false when it never took it.
    bool Hold();
    void Release();

    bool startFails = false;
    int32_t starts = 0;
    int32_t stopRequests = 0;

  private:
    StandInJobThread* StandIn() const { return static_cast<StandInJobThread*>(Thread); }
};

// Records what the core asks of the window.
class RecordingHost : public QClientHost {
  public:
    void EnableUpdateTimer() override { ++timerEnabled; }
    void ImportTorrentFile(QItemTagEx*) override { ++imports; }
    void AddSpeedGraphSamples(uint32_t download, uint32_t upload) override {
        ++graphSamples;
        lastGraphDownload = download;
    }
    void ShowShutdownDialog(int32_t seconds) override {
        ++shutdownDialogs;
        shutdownSeconds = seconds;
    }
    void ShowJobExists() override { ++jobExists; }
    void ShowNewJobRow(QItemTagEx*) override { ++newRows; }
    void SaveJobList() override { ++jobListSaves; }
    void AddSiteFromUrl(const QString& url) override { sites += url.Str() + ";"; }
    void RemoveJobRow(QItemTagEx*) override { ++removedRows; }

    int32_t timerEnabled = 0, imports = 0, graphSamples = 0, shutdownDialogs = 0;
    uint32_t lastGraphDownload = 0;
    int32_t shutdownSeconds = 0, jobExists = 0, newRows = 0, jobListSaves = 0, removedRows = 0;
    std::string sites;
};

}  // namespace qtest
