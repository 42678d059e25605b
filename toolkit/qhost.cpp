/*
 * Runs blocking name lookups on a pool of worker threads. Resolve, under the process-wide pool
 * lock, picks an idle worker or adds one, hands it the name with SetHost, starts it when needed,
 * then drops the pool lock while it polls IsBusy and the caller's callback. Execute on the worker
 * takes the name, drops the worker's own lock during the system lookup and stores the address.
 * ResolveHost makes the pool on first use, Resolve prunes it when it holds more than four workers,
 * and ResolverUnitExit deletes it at exit.
 */
#include "toolkit/qhost.h"

#include <cstdlib>

#include "platform/sys/sysclock.h"
#include "toolkit/qsocket.h"
#include "toolkit/qtmutex.h"

namespace {

// A function-local static, so the lock is made on first use whatever the order of static
// initialisation.
QTMutex& PoolLock() {
    static QTMutex lock;
    return lock;
}

QHostManager* g_manager = nullptr;  // guarded by the pool lock
bool g_exitRegistered = false;      // guarded by the pool lock

// Used by ForEachAndFree in the manager's destructor: each worker is stopped and waited for before
// it is deleted.
bool StopHostThreadCallback(void* item, int32_t, void*) {
    auto* worker = static_cast<QHostThread*>(item);
    if (worker) {
        worker->StopAndWait();
        delete worker;
    }
    return true;
}

}  // namespace

QHostThread::~QHostThread() {
    StopAndWait();
}

bool QHostThread::HasHost() {
    QLockGuard g(lock);
    return !host.IsEmpty();
}

int32_t QHostThread::GetAddress() {
    QLockGuard g(lock);
    return address;
}

int32_t QHostThread::UseCount() {
    QLockGuard g(lock);
    // A worker whose thread is not running counts no users, so it can be picked again.
    return (threadId != 0 && running) ? users : 0;
}

bool QHostThread::IsBusy() {
    QLockGuard g(lock);
    return threadId != 0 && running && (!host.IsEmpty() || looking);
}

bool QHostThread::SetHost(const QString& name) {
    QLockGuard g(lock);
    // Refused while a name is pending or a lookup runs, or while another caller still holds this
    // worker.
    if (name.IsEmpty() || IsBusy() || UseCount() > 0) return false;
    host = name;
    address = -1;
    ++users;
    return true;
}

void QHostThread::Release() {
    QLockGuard g(lock);
    host.Clear();
    address = -1;
    --users;
}

void QHostThread::Execute() {
    lock.Lock();
    for (;;) {
        if (threadId != 0 && busy == 0) {
            busy = 1;
            ApplyPendingChanges();
            busy = 0;
        }
        if (pause) WaitWhilePaused();
        if (threadId == 0 || stop) break;
        // The lock is dropped during the 100 ms idle sleep so that SetHost can hand in a name.
        if (host.IsEmpty()) {
            lock.Unlock();
            sys::IdleSleep(100);
            lock.Lock();
            continue;
        }
        // The name is copied before the lock is dropped for the blocking lookup; `looking` keeps
        // IsBusy true until the address is stored.
        QString name = host;
        address = -1;
        looking = true;
        lock.Unlock();
        uint32_t result = QSocket::ResolveHost(name.c_str());
        lock.Lock();
        looking = false;
        // `host` is cleared and `looking` reset together with storing the address, so a polling
        // caller sees the worker idle only once the answer is in place.
        host.Clear();
        address = static_cast<int32_t>(result);
    }
    // On stop the worker forgets its name, address and users.
    host.Clear();
    address = -1;
    users = 0;
    lock.Unlock();
}

QHostManager::~QHostManager() {
    list.ForEachAndFree(&StopHostThreadCallback, nullptr);
}

QHostThread* QHostManager::AddThread() {
    QLockGuard g(PoolLock());
    auto* worker = new QHostThread;
    list.Add(worker);
    return worker;
}

int32_t QHostManager::Count() {
    QLockGuard g(PoolLock());
    return list.count;
}

void QHostManager::Prune() {
    QLockGuard g(PoolLock());
    const int32_t start = list.count;
    int32_t removed = 0;
    // At most start - 2 entries go, so at least two stay: with 6 idle workers, 4 are deleted and 2
    // kept. Slots are nulled first and the nulls removed in one pass after, so indexes stay stable
    // during the loop.
    for (int32_t i = 0; i < list.count && removed < start - 2; ++i) {
        auto* worker = list.At<QHostThread>(i);
        if (!worker) {
            ++removed;
            continue;
        }
        if (worker->UseCount() <= 0 && !worker->IsBusy()) {
            list.items[i] = nullptr;
            worker->StopAndWait();
            delete worker;
            ++removed;
        }
    }
    list.RemoveAll(nullptr);
}

int32_t QHostManager::Resolve(const char* name, KeepWaitingCallback keepWaiting, void* arg,
                              bool* gaveUp) {
    if (gaveUp) *gaveUp = false;
    // Without a name or a callback the lookup blocks on the calling thread.
    if (!name || !*name || !keepWaiting) return static_cast<int32_t>(QSocket::ResolveHost(name));
    QString copy(name);
    int32_t result = -1;
    QTMutex& pool = PoolLock();
    pool.Lock();
    QHostThread* worker = nullptr;
    // The first worker with no user and nothing pending is reused.
    for (int32_t i = 0; i < list.count && !worker; ++i) {
        auto* w = list.At<QHostThread>(i);
        if (w && w->UseCount() <= 0 && !w->IsBusy()) worker = w;
    }
    if (!worker) worker = AddThread();
    if (worker->SetHost(copy)) {
        bool runs;
        {
            QLockGuard g(worker->lock);
            runs = worker->threadId != 0 && worker->running;
        }
        if (!runs && !worker->Start(nullptr)) {
            // Give the name back, or the worker would count a user that never comes back.
            worker->Release();
        } else {
            // The pool lock is dropped while waiting so other callers can resolve meanwhile; the
            // worker's user count keeps it from being picked or pruned.
            pool.Unlock();
            bool looking;
            while ((looking = worker->IsBusy()) && keepWaiting(copy, arg)) sys::Sleep(5);
            pool.Lock();
            result = worker->GetAddress();
            // An answer that came as the caller gave up still counts; only no answer at all is
            // the caller's doing.
            if (gaveUp) *gaveUp = looking && result == -1;
            worker->Release();
        }
    }
    if (list.count > 4) Prune();
    pool.Unlock();
    return result;
}

int32_t ResolveHost(const char* name, KeepWaitingCallback keepWaiting, void* arg, bool* gaveUp) {
    QHostManager* manager;
    {
        QLockGuard g(PoolLock());
        // The pool is made lazily under the pool lock.
        if (!g_manager) {
            g_manager = new QHostManager;
            // The pool ends at exit before the objects that were made before it (the clock
            // its workers sleep on, the pool lock): an exit handler registered now runs first.
            if (!g_exitRegistered) {
                g_exitRegistered = true;
                std::atexit(&ResolverUnitExit);
            }
        }
        manager = g_manager;
    }
    return manager->Resolve(name, keepWaiting, arg, gaveUp);
}

void ResolverUnitInit() {
    // Touching the pool lock makes it at program start, before the first pool exists.
    PoolLock();
}

void ResolverUnitExit() {
    QLockGuard g(PoolLock());
    // Deleting the manager stops every worker; the next ResolveHost makes a new pool.
    delete g_manager;
    g_manager = nullptr;
}

int32_t ResolverPoolSize() {
    QLockGuard g(PoolLock());
    return g_manager ? g_manager->list.count : 0;
}
