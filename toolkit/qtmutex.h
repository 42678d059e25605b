// The recursive lock of the system {mutex, owner thread id, depth}.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/sys/systhread.h"

class QTMutex {
  public:
    QTMutex() = default;
    QTMutex(const QTMutex&) = delete;
    QTMutex& operator=(const QTMutex&) = delete;
    // Waits for a lock held by another thread before it goes.
    ~QTMutex();

    // Waits without a time-out; the owner takes it again by raising the depth. A lock left by a
    // thread that ended while holding it is taken over.
    bool Lock();
    // Only the owner unlocks; the mutex is released when the depth falls to 0.
    bool Unlock();
    // Succeeds for the owner, fails at once when another thread holds it, else a zero-wait try.
    bool TryLock();

    bool HeldByCaller() const {
        return owner_.load(std::memory_order_relaxed) == sys::CurrentThreadId();
    }
    uint32_t Owner() const { return owner_.load(std::memory_order_relaxed); }
    int32_t Depth() const { return depth_; }

  private:
    sys::Mutex handle_;
    // Read by other threads to tell whether they hold the lock: only the holder writes it.
    std::atomic<uint32_t> owner_{0};
    int32_t depth_ = 0;
};

// Holds a QTMutex for a scope.
class QLockGuard {
  public:
    explicit QLockGuard(QTMutex& m) : m_(m) { m_.Lock(); }
    ~QLockGuard() { m_.Unlock(); }
    QLockGuard(const QLockGuard&) = delete;
    QLockGuard& operator=(const QLockGuard&) = delete;

  private:
    QTMutex& m_;
};
