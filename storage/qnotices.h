// The program-wide notice queue that job threads feed and the main window drains, and the
// storage locks.
#pragma once
#include <cstdint>

#include "platform/sys/systhread.h"
#include "toolkit/qstring.h"
#include "toolkit/qtmutex.h"
#include "toolkit/stllist.h"

// A plain non-recursive lock that keeps no owner; a lock left by a thread that ended is taken
// over by the next waiter.
class QSMutex {
  public:
    sys::Mutex* handle = nullptr;  // null when there is none

    QSMutex() = default;
    QSMutex(const QSMutex&) = delete;
    QSMutex& operator=(const QSMutex&) = delete;
    // Waits for a holder to let go before the mutex goes.
    ~QSMutex() { Destroy(); }

    void Create();
    void Destroy();
    bool Lock();
    bool Unlock();
};

// The kind of a notice: the balloon the window shows it in.
enum QEventKind : int32_t {
    ekInformation = 0,
    ekWarning = 1,
    ekError = 2,
};

// Items {text, kind in the tag}.
extern QStringList EventLogQueue;
extern QTMutex EventLogLock;
// Lets one hash-check pass at a time read the disk, across all jobs.
extern QSMutex DiskCheckLock;
// Mirrors the option "ShowToolTip": notices are queued only while it is set.
extern uint8_t ShowToolTipFlag;

void PiecesUnitInit();
void PiecesUnitExit();

// Queues {text, kind} when the notice switch is set.
void QueueNotice(const QString& text, QEventKind kind);
// Takes the first notice; false when the queue is empty.
bool TakeNotice(QString& text, int32_t& kind);
// Removes and frees the item at the 0-based index, the later ones moving down; false (nothing
// changed) for a negative index or one past the end. The caller holds EventLogLock.
bool RemoveEventLogEntry(QStringList& queue, int32_t index);
