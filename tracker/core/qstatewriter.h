// State files written away from the service: the bytes of each changed job are taken while the
// service lock is held (they are small), and written, flushed and renamed into place here, in
// batches, while the service goes on answering.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/qthread.h"

// One ".psr" file to write, with the whole of its content.
struct QStateFile {
    std::string path;
    std::string bytes;
    std::array<uint8_t, 20> infoHash{};  // the job's, to mark it changed again after a failure
    bool dropped = false;  // the save of a job leaving the table: no console line, not retried
    bool written = false;  // set by the writer
};
using QStateBatch = std::vector<QStateFile>;

// Writes every file of `batch` beside its old one and renames it into place, so that a crash
// leaves either file whole: each file's data reaches the disk before its rename, and each folder
// is flushed once after its renames. Writes the "[Save]: " line of every file that is not
// dropped. True when every file was written.
bool WriteStateBatch(QStateBatch& batch);

// The thread that writes posted batches in the order they came.
class QStateWriter : public QThread {
  public:
    ~QStateWriter() override;

    bool Begin();
    // Writes what is queued, then ends the thread.
    void Shutdown();
    bool Up() const { return up_.load(); }

    void Post(QStateBatch&& batch);
    // Waits until every batch posted so far is written; true when all of their files were.
    bool Drain();
    // The info hashes of the files that failed since the last call (dropped ones aside).
    bool HasFailures() const { return hasFailures_.load(); }
    std::vector<std::array<uint8_t, 20>> TakeFailures();

    // Test seam: runs on the writer's thread before each batch.
    std::function<void()> BeforeBatch;

    void Execute() override;
    void ApplyPendingChanges() override {}

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<QStateBatch> queue_;
    std::vector<std::array<uint8_t, 20>> failures_;
    bool busy_ = false;
    bool quit_ = false;
    bool allWritten_ = true;  // since the last Drain
    std::atomic<bool> up_{false};
    std::atomic<bool> hasFailures_{false};
};
