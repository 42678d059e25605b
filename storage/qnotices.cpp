/*
 * Holds the notice queue shared between threads under EventLogLock, and the disk-check lock, which
 * is created at unit init and destroyed at exit. QueueNotice adds a notice only while
 * ShowToolTipFlag is set. TakeNotice takes the oldest notice, moving its text out before
 * RemoveEventLogEntry frees the item.
 */
#include "storage/qnotices.h"

QStringList EventLogQueue;
QTMutex EventLogLock;
QSMutex DiskCheckLock;
uint8_t ShowToolTipFlag = 0;

void QSMutex::Create() {
    if (!handle) handle = new sys::Mutex;
}

void QSMutex::Destroy() {
    if (!handle) return;
    sys::Mutex* m = handle;
    // If the take fails, the handle is kept and nothing is freed; clearing the handle before
    // unlocking makes later Lock calls return false.
    if (!m->Lock()) return;
    handle = nullptr;
    m->Unlock();
    delete m;
}

bool QSMutex::Lock() {
    return handle && handle->Lock();
}
bool QSMutex::Unlock() {
    return handle && handle->Unlock();
}

void PiecesUnitInit() {
    EventLogQueue.Clear();
    DiskCheckLock.Create();
}

void PiecesUnitExit() {
    DiskCheckLock.Destroy();
    QLockGuard guard(EventLogLock);
    EventLogQueue.Clear();
}

void QueueNotice(const QString& text, QEventKind kind) {
    if (!__atomic_load_n(&ShowToolTipFlag, __ATOMIC_RELAXED)) return;
    QLockGuard guard(EventLogLock);
    EventLogQueue.Add(text.c_str(), -1, kind);
}

bool TakeNotice(QString& text, int32_t& kind) {
    QLockGuard guard(EventLogLock);
    if (EventLogQueue.Count() < 1) return false;
    QString* item = EventLogQueue.Get(0);
    kind = item ? item->tag : 0;
    text = item ? std::move(*item) : QString();
    RemoveEventLogEntry(EventLogQueue, 0);
    return true;
}

bool RemoveEventLogEntry(QStringList& queue, int32_t index) {
    if (index < 0 || index >= queue.Count()) return false;
    QString* item = queue.Get(index);
    queue.list.Remove(item);  // each item is in the list once
    delete item;
    return true;
}
