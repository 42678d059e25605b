/*
 * Runs batches of indexed calls on a pool of helper threads together with the calling thread. Run
 * publishes the task pointer, the count and a new generation under m_, then wakes the helpers.
 * Each participant takes indices from next_ in Drain and makes its calls with the lock released.
 * The call that brings finished_ to count_ wakes Run, which clears the task only after that.
 * Helpers sit in WaitAndDrain until Shutdown sets quit_.
 */
#include "tracker/core/qsocketworkers.h"

#include <chrono>

#include "toolkit/qthread.h"

class QSocketWorkers::Helper : public QThread {
  public:
    explicit Helper(QSocketWorkers& owner) : owner_(owner) {}
    ~Helper() override { StopAndWait(); }
    void ApplyPendingChanges() override {}
    void Execute() override {
        // Starts at zero, below the first batch's generation of one, so the first Run is always
        // taken as new.
        uint64_t seen = 0;
        while (owner_.WaitAndDrain(seen)) {
            // A stop asked through the thread object alone is seen too.
            QLockGuard g(lock);
            if (stop) break;
        }
    }

  private:
    QSocketWorkers& owner_;
};

QSocketWorkers::QSocketWorkers() = default;

QSocketWorkers::~QSocketWorkers() {
    Shutdown();
}

bool QSocketWorkers::Begin(int32_t helpers) {
    Shutdown();
    {
        std::lock_guard<std::mutex> g(m_);
        quit_ = false;
    }
    for (int32_t i = 0; i < helpers; ++i) {
        auto h = std::make_unique<Helper>(*this);
        // A helper that fails to start ends the loop; the ones already started stay and take part
        // in batches.
        if (!h->Start(nullptr)) break;
        helpers_.push_back(std::move(h));
    }
    // False when fewer helpers started than asked for.
    return static_cast<int32_t>(helpers_.size()) == helpers;
}

void QSocketWorkers::Shutdown() {
    {
        std::lock_guard<std::mutex> g(m_);
        quit_ = true;
    }
    wake_.notify_all();
    for (auto& h : helpers_) h->StopAndWait();
    helpers_.clear();
}

void QSocketWorkers::Drain(std::unique_lock<std::mutex>& l, uint64_t generation) {
    // Stops when no index is left, or when generation_ no longer matches the batch this caller
    // woke for.
    while (generation_ == generation && next_ < count_) {
        const int32_t i = next_++;
        const auto* task = task_;
        l.unlock();
        (*task)(i);
        l.lock();
        // Only the call that brings finished_ up to count_ wakes Run; every earlier one just
        // counts.
        if (++finished_ == count_) done_.notify_all();
    }
}

bool QSocketWorkers::WaitAndDrain(uint64_t& seen) {
    std::unique_lock<std::mutex> l(m_);
    // In slices, so that the thread also looks at its own stop flag now and then.
    wake_.wait_for(l, std::chrono::milliseconds(50), [&] { return quit_ || generation_ != seen; });
    if (quit_) return false;
    if (generation_ == seen) return true;
    seen = generation_;
    Drain(l, seen);
    return true;
}

void QSocketWorkers::Run(int32_t count, const std::function<void(int32_t)>& task,
                         int32_t smallest) {
    if (count <= 0) return;
    if (helpers_.empty() || count < smallest) {
        for (int32_t i = 0; i < count; ++i) task(i);
        return;
    }
    std::unique_lock<std::mutex> l(m_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    const uint64_t generation = ++generation_;
    wake_.notify_all();
    Drain(l, generation);
    // The batch ends only when every call has returned, so no helper holds the task after.
    done_.wait(l, [&] { return finished_ == count_; });
    task_ = nullptr;
    count_ = 0;
}
