/*
 * Makes the system mutex recursive: the owner's thread id and a depth let the holder lock again
 * without blocking, and the system mutex is taken at depth 1 and released at depth 0.
 */
#include "toolkit/qtmutex.h"

QTMutex::~QTMutex() {
    // A caller that already holds the lock skips the wait; the depth is then dropped to 0, so one
    // unlock releases the mutex.
    if (!HeldByCaller()) handle_.Lock();
    owner_.store(0, std::memory_order_relaxed);
    depth_ = 0;
    handle_.Unlock();
}

bool QTMutex::Lock() {
    uint32_t self = sys::CurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return true;
    }
    if (!handle_.Lock() && !handle_.Lock()) return false;
    depth_ = 1;
    owner_.store(self, std::memory_order_relaxed);
    return true;
}

bool QTMutex::Unlock() {
    uint32_t self = sys::CurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) != self) return false;
    if (--depth_ > 0) return true;
    owner_.store(0, std::memory_order_relaxed);
    if (handle_.Unlock() || handle_.Unlock()) return true;
    // A failed release restores ownership at depth 1, so the caller still holds the lock.
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return false;
}

bool QTMutex::TryLock() {
    uint32_t self = sys::CurrentThreadId();
    uint32_t owner = owner_.load(std::memory_order_relaxed);
    if (owner == self) {
        ++depth_;
        return true;
    }
    if (owner != 0) return false;
    if (!handle_.TryLock()) return false;
    depth_ = 1;
    owner_.store(self, std::memory_order_relaxed);
    return true;
}
