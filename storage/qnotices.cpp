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
    QString* item = nullptr;
    {
        QLockGuard guard(EventLogLock);
        if (EventLogQueue.Count() < 1) return false;
        item = EventLogQueue.Get(0);
        EventLogQueue.list.Remove(item);
    }
    kind = item ? item->tag : 0;
    text = item ? std::move(*item) : QString();
    delete item;
    return true;
}
