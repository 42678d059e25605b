#include "tracker/core/qsocketcloser.h"

#include <chrono>

#include "platform/sys/syssocket.h"

QSocketCloser::~QSocketCloser() {
    Shutdown();
}

bool QSocketCloser::Begin() {
    {
        std::lock_guard<std::mutex> g(m_);
        quit_ = false;
    }
    up_ = Start(nullptr);
    return up_;
}

void QSocketCloser::Shutdown() {
    {
        std::lock_guard<std::mutex> g(m_);
        quit_ = true;
    }
    cv_.notify_all();
    StopAndWait();
    up_ = false;
    // Whatever came after the thread's last look.
    std::vector<int> left;
    {
        std::lock_guard<std::mutex> g(m_);
        left.swap(queue_);
    }
    for (int h : left) sys::Net().Close(h);
}

void QSocketCloser::Post(int handle) {
    if (handle < 0) return;
    if (!up_) {
        sys::Net().Close(handle);
        return;
    }
    std::lock_guard<std::mutex> g(m_);
    queue_.push_back(handle);
}

void QSocketCloser::Kick() {
    int lone = -1;
    bool any;
    {
        std::lock_guard<std::mutex> g(m_);
        // A lone connection is closed here: its client waits for the end of the reply, and a
        // hop to the thread would only add to that wait. Several go to the thread.
        if (queue_.size() == 1) {
            lone = queue_.front();
            queue_.clear();
        }
        any = !queue_.empty();
    }
    if (lone >= 0) sys::Net().Close(lone);
    if (any) cv_.notify_one();
}

void QSocketCloser::Execute() {
    std::vector<int> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> l(m_);
            // In slices, so that a stop asked through the thread object alone is seen too.
            cv_.wait_for(l, std::chrono::milliseconds(50),
                         [this] { return !queue_.empty() || quit_; });
            batch.swap(queue_);
            if (batch.empty()) {
                if (quit_) break;
                l.unlock();
                QLockGuard g(lock);
                if (stop) break;
                continue;
            }
        }
        for (int h : batch) sys::Net().Close(h);
        batch.clear();
    }
}
