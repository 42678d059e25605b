// Spreads the socket calls of a busy pass over a few threads: the reads of the connections that
// are ready and the sends of the replies just made. Each call touches only its own connection's
// socket, so they may run side by side; whatever touches the tables stays on the service thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QSocketWorkers {
  public:
    QSocketWorkers();
    ~QSocketWorkers();
    QSocketWorkers(const QSocketWorkers&) = delete;
    QSocketWorkers& operator=(const QSocketWorkers&) = delete;

    // Starts `helpers` threads; with none, Run makes every call on the caller's thread.
    bool Begin(int32_t helpers);
    void Shutdown();
    bool Up() const { return !helpers_.empty(); }
    // The threads a batch runs on: the helpers and the caller.
    int32_t Lanes() const { return static_cast<int32_t>(helpers_.size()) + 1; }

    // Calls task(i) for every i below `count` on the helpers and the calling thread, and returns
    // once every call has returned. A batch of fewer than `smallest` calls runs on the caller:
    // for a few short calls, waking a helper costs more.
    void Run(int32_t count, const std::function<void(int32_t)>& task, int32_t smallest = 4);

  private:
    class Helper;
    friend class Helper;
    std::vector<std::unique_ptr<Helper>> helpers_;

    // The current batch; every field below is guarded by m_.
    std::mutex m_;
    std::condition_variable wake_;
    std::condition_variable done_;
    uint64_t generation_ = 0;
    const std::function<void(int32_t)>* task_ = nullptr;
    int32_t count_ = 0;
    int32_t next_ = 0;
    int32_t finished_ = 0;
    bool quit_ = false;

    // Takes the batch's calls one by one until none is left (or the batch is another one).
    void Drain(std::unique_lock<std::mutex>& l, uint64_t generation);
    // A helper's loop; false once it is asked to end.
    bool WaitAndDrain(uint64_t& seen);
};
