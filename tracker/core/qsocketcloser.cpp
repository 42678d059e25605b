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
    CloseAll(left);
}

void QSocketCloser::CloseAll(std::vector<int>& handles) {
    for (int h : handles)
        if (h >= 0) sys::Net().Close(h);
    for (int h : handles)
        if (h < 0) sys::Net().Reset(~h);
    handles.clear();
}

void QSocketCloser::Post(int handle, bool reset) {
    if (handle < 0) return;
    if (!up_) {
        if (reset)
            sys::Net().Reset(handle);
        else
            sys::Net().Close(handle);
        return;
    }
    std::lock_guard<std::mutex> g(m_);
    queue_.push_back(reset ? ~handle : handle);
}

void QSocketCloser::Kick() {
    std::vector<int> few;
    bool any;
    {
        std::lock_guard<std::mutex> g(m_);
        // A pass that ended a connection or two closes them here: their clients wait for the
        // end of the reply, and a hop to the thread would only add to that wait. More go to
        // the thread.
        if (!queue_.empty() && queue_.size() <= kClosedHere) few.swap(queue_);
        any = !queue_.empty();
    }
    CloseAll(few);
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
        CloseAll(batch);
    }
}
