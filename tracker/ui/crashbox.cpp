/*
 * Passes crash reports from any thread to the user-interface thread, which is the only thread that
 * shows the box. A failing thread queues a Report in gWaiting and sleeps on gChanged until
 * ShowPendingCrashReports has shown and answered it. Inside a UiBlockingCall, a report not yet
 * taken stops waiting, and the later box mails it itself. The waits below retry their lock and
 * show queued reports between tries. After CloseCrashReports, every report goes to standard error.
 */
#include "tracker/ui/crashbox.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/sys/sysclock.h"
#include "platform/sys/sysprocess.h"
#include "platform/sys/systhread.h"
#include "platform/ui/uidialogs.h"

namespace {

// While waited is true, the failing thread owns the report and deletes it after the answer; once
// waited is false, the user-interface thread deletes it after showing it.
struct Report {
    std::string message;
    bool waited = true;  // the failing thread waits for the answer (else the box mails itself)
    bool shown = false;  // taken by the user-interface thread
    bool answered = false;
    bool mail = false;
};

std::mutex gMutex;
std::condition_variable gChanged;
std::deque<Report*> gWaiting;
uint32_t gUiThread = 0;
// Number of open UiBlockingCall scopes; above zero, a failing thread whose report is still queued
// gives up waiting.
int gUiBlocked = 0;
bool gClosed = false;

}  // namespace

void InstallTrackerCrashReport() {
    {
        std::lock_guard<std::mutex> g(gMutex);
        gUiThread = sys::CurrentThreadId();
        gClosed = false;
    }
    SetCrashReportShowsVersion(false);
    SetCrashReportHook(&TrackerCrashReport);
}

bool ShowCrashBox(const std::string& message) {
    std::string text = message + "\n\nPress 'Yes' to send the bug to our support team. Thank you!";
    return MessageBox(nullptr, text, "Oops", MB_YESNO | MB_ICONERROR) == IDYES;
}

bool TrackerCrashReport(const std::string& message) {
    std::unique_lock<std::mutex> g(gMutex);
    if (gClosed || gUiThread == 0) {
        g.unlock();
        std::fprintf(stderr, "%s\n", message.c_str());
        return false;
    }
    if (gUiThread == sys::CurrentThreadId()) {
        g.unlock();
        return ShowCrashBox(message);
    }
    auto* report = new Report;
    report->message = message;
    gWaiting.push_back(report);
    gChanged.notify_all();
    // Woken by an answer, by CloseCrashReports or by a UiBlockingCall starting; a report already
    // taken is always waited for, because its box is up.
    gChanged.wait(g, [&] { return report->answered || (gUiBlocked > 0 && !report->shown); });
    if (!report->answered) {
        // The user-interface thread is held in a call that waits for this thread: the box
        // comes once it is free, and mails the report itself.
        report->waited = false;
        return false;
    }
    bool mail = report->mail;
    delete report;
    return mail;
}

int ShowPendingCrashReports() {
    int shown = 0;
    for (;;) {
        Report* report;
        {
            std::lock_guard<std::mutex> g(gMutex);
            if (gWaiting.empty() || gClosed) return shown;
            report = gWaiting.front();
            gWaiting.pop_front();
            report->shown = true;
        }
        // The box is shown without the lock, so other threads can queue reports meanwhile.
        bool mail = ShowCrashBox(report->message);
        ++shown;
        bool waited;
        {
            std::lock_guard<std::mutex> g(gMutex);
            waited = report->waited;
            report->mail = mail;
            report->answered = true;
        }
        if (waited) {
            gChanged.notify_all();
        } else {
            if (mail) sys::OpenDocument(CrashReportMailLink(report->message).c_str());
            delete report;
        }
    }
}

void CloseCrashReports() {
    std::lock_guard<std::mutex> g(gMutex);
    gClosed = true;
    for (Report* r : gWaiting) {
        std::fprintf(stderr, "%s\n", r->message.c_str());
        // A waiting thread wakes with mail still false and so answers no; a report that nobody
        // waits for is freed here.
        if (r->waited) {
            r->answered = true;
        } else {
            delete r;
        }
    }
    gWaiting.clear();
    gChanged.notify_all();
}

UiBlockingCall::UiBlockingCall() {
    std::lock_guard<std::mutex> g(gMutex);
    ++gUiBlocked;
    gChanged.notify_all();
}

UiBlockingCall::~UiBlockingCall() {
    std::lock_guard<std::mutex> g(gMutex);
    --gUiBlocked;
}

void LockShowingReports(QTMutex& lock) {
    while (!lock.TryLock()) {
        ShowPendingCrashReports();
        sys::Sleep(1);
    }
}

// The captured id marks the body: the loop ends once threadId differs from it. With no thread, or
// when called from the thread itself, it returns at once.
void StopAndWaitShowingReports(QThread& thread) {
    LockShowingReports(thread.lock);
    uint32_t id = thread.threadId;
    if (id == 0 || id == sys::CurrentThreadId()) {
        thread.lock.Unlock();
        return;
    }
    for (;;) {
        bool ended = thread.threadId != id;
        if (!ended) thread.stop = true;
        thread.lock.Unlock();
        if (ended) return;
        ShowPendingCrashReports();
        sys::Sleep(2);
        LockShowingReports(thread.lock);
    }
}

bool StartShowingReports(QThread& thread) {
    bool started;
    {
        UiBlockingCall blocked;
        started = thread.Start(nullptr);
    }
    ShowPendingCrashReports();
    return started;
}
