// The tracker's crash report: a thread whose body failed hands its "Oops!" message to the
// user-interface thread, which shows the box, and waits for the answer.
#pragma once
#include <string>

#include "toolkit/qthread.h"
#include "toolkit/qtmutex.h"

// Installs the box as the toolkit's crash report hook (without a version text) and records
// the calling thread as the one that shows it.
void InstallTrackerCrashReport();
// The hook itself. On another thread it waits until the user-interface thread has shown the
// box; on the user-interface thread it shows it at once. True when the user asked to mail it.
bool TrackerCrashReport(const std::string& message);
// User-interface thread: shows every waiting report, one box each. Returns how many.
int ShowPendingCrashReports();
// From now on reports are no longer shown (the windows are gone): waiting and later ones go
// to standard error and answer no.
void CloseCrashReports();
// Shows the message as the box does and returns whether the user chose to mail it.
bool ShowCrashBox(const std::string& message);

// Waits that the user-interface thread makes on the service. A failing service thread keeps
// its lock until its report is answered, so these waits show waiting reports while they wait
// instead of blocking the thread that must answer them.
void LockShowingReports(QTMutex& lock);
// As QThread::StopAndWait, with the same unbounded wait for the body to end.
void StopAndWaitShowingReports(QThread& thread);
// QThread::Start with a null parameter. Start waits for the new body on its lock, where a
// body that fails at once would hold it while its report waits: such a report does not wait,
// and its box is shown when Start has returned.
bool StartShowingReports(QThread& thread);

// Marks a call in which the user-interface thread cannot show reports: a failing thread
// does not wait for its box meanwhile (the box follows later and mails the report itself).
class UiBlockingCall {
  public:
    UiBlockingCall();
    ~UiBlockingCall();
    UiBlockingCall(const UiBlockingCall&) = delete;
    UiBlockingCall& operator=(const UiBlockingCall&) = delete;
};
