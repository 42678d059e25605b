// Threads and plain mutexes, in place of CreateThread and the Win32 mutex objects.
#pragma once
#include <pthread.h>

#include <cstdint>

namespace sys {

using ThreadRoutine = void (*)(void* arg);

// in place of CreateThread: starts a detached thread running routine(arg) and stores its id.
// False when the thread could not be created.
bool StartThread(ThreadRoutine routine, void* arg, uint32_t* id);
// in place of GetCurrentThreadId: a non-zero id, unique among the live threads of the process.
uint32_t CurrentThreadId();
// in place of GetSystemInfo's processor count: the processors online, at least 1.
int32_t ProcessorCount();
// in place of SwitchToThread: lets another thread that is ready to run on this processor have
// it now; returns at once when none is.
void YieldThread();

// A plain non-recursive mutex, in place of an unnamed Win32 mutex. A mutex left held by a
// thread that ended is taken over by the next Lock (the robust-mutex owner-died case), as
// WAIT_ABANDONED lets a Win32 waiter take it.
class Mutex {
  public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    bool Lock();     // waits without a time-out
    bool TryLock();  // zero-wait
    bool Unlock();   // false when the caller does not hold it

  private:
    pthread_mutex_t m_;
};

}  // namespace sys
