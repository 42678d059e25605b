/*
 * Starts detached threads and hands back their kernel thread id, and also reports the processor
 * count, yields the processor and wraps a robust, error-checking pthread mutex. StartThread and
 * Trampoline share a heap Start record with two references. The new thread publishes its id and
 * drops its reference before running the routine, while the creator waits for the id and then
 * drops its own. Whichever side drops last frees the record.
 */
#include "platform/sys/systhread.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace sys {
namespace {

// Shared by the creator and the new thread until both are done with it: the new thread
// reports its id through it, so the creator can hand the id back as CreateThread does.
struct Start {
    ThreadRoutine routine;
    void* arg;
    // 0 means not yet published; a thread id from gettid is never 0.
    std::atomic<uint32_t> tid{0};
    std::atomic<int> refs{2};
};

void Release(Start* s) {
    // fetch_sub returns the old count, so 1 means this was the last reference.
    if (s->refs.fetch_sub(1) == 1) delete s;
}

void* Trampoline(void* p) {
    auto* s = static_cast<Start*>(p);
    // Both are copied out before Release, because the creator may free s as soon as its own
    // reference is gone.
    ThreadRoutine routine = s->routine;
    void* arg = s->arg;
    s->tid.store(CurrentThreadId());
    s->tid.notify_one();
    Release(s);
    routine(arg);
    return nullptr;
}

}  // namespace

bool StartThread(ThreadRoutine routine, void* arg, uint32_t* id) {
    if (!routine) return false;
    auto* s = new (std::nothrow) Start{routine, arg};
    if (!s) return false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t t;
    int rc = pthread_create(&t, &attr, Trampoline, s);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // The thread never ran, so both references are still held here and the creator frees the
        // record alone.
        delete s;
        return false;
    }
    uint32_t tid;
    while ((tid = s->tid.load()) == 0) s->tid.wait(0);
    Release(s);
    if (id) *id = tid;
    return true;
}

uint32_t CurrentThreadId() {
    // The system call is made once per thread and cached in a thread_local.
    static thread_local uint32_t tid = static_cast<uint32_t>(::syscall(SYS_gettid));
    return tid;
}

int32_t ProcessorCount() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // Clamped to 1 through 4096, so a sysconf failure (-1) reads as 1.
    return n < 1 ? 1 : n > 4096 ? 4096 : static_cast<int32_t>(n);
}

void YieldThread() {
    ::sched_yield();
}

Mutex::Mutex() {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    // With error checking, a relock by the holder fails instead of deadlocking, and Unlock by a
    // non-holder returns false.
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&m_, &a);
    pthread_mutexattr_destroy(&a);
}

Mutex::~Mutex() {
    pthread_mutex_destroy(&m_);
}

bool Mutex::Lock() {
    int rc = pthread_mutex_lock(&m_);
    if (rc == EOWNERDEAD) {  // the holder ended: take it over
        // Marking the mutex consistent lets later lockers proceed normally; the data it guarded is
        // taken over as the dead holder left it.
        pthread_mutex_consistent(&m_);
        return true;
    }
    return rc == 0;
}

bool Mutex::TryLock() {
    int rc = pthread_mutex_trylock(&m_);
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(&m_);
        return true;
    }
    return rc == 0;
}

bool Mutex::Unlock() {
    return pthread_mutex_unlock(&m_) == 0;
}

}  // namespace sys
