// The thread object: the base of every thread the programs start themselves.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/qstring.h"
#include "toolkit/qtmutex.h"

// Anything a thread parameter may own: deleted through its virtual destructor.
class QBaseObject {
  public:
    virtual ~QBaseObject() = default;
};

// The record handed to QThread::Start.
class QThreadParam {
  public:
    QBaseObject* object = nullptr;
    bool owns = false;

    QThreadParam(QBaseObject* o, bool own) : object(o), owns(own) {}
    QThreadParam(const QThreadParam&) = delete;
    QThreadParam& operator=(const QThreadParam&) = delete;
    ~QThreadParam() {
        if (owns) delete object;
    }
};

struct QStorageNotice;  // a notice from a job's storage

class QThread : public QBaseObject {
  public:
    QTMutex lock;  // guards every field below
    QThreadParam* param = nullptr;
    uint32_t threadId = 0;
    bool running = false;
    bool stop = false;
    bool pause = false;
    int32_t reserved = 0;
    int64_t startTime = 0;  // seconds since 1970 at which the routine began
    // 1 while a service point of the thread takes up its pending changes (its loop's
    // ApplyPendingChanges, or a job's steps at any of its service points): a service point
    // reached from inside them (a name lookup, a storage pass) takes up nothing again.
    int32_t busy = 0;
    QString crashText;  // shown by the crash report; no report while empty

    QThread() = default;
    QThread(const QThread&) = delete;
    QThread& operator=(const QThread&) = delete;
    // Derived destructors call StopAndWait first (the body must not run on a half-destroyed
    // object); this one does it again for classes that did not.
    ~QThread() override;

    virtual void Execute() = 0;
    // The changes asked of the thread, taken up by its own loop at its service points, under
    // `lock` with `busy` set.
    virtual void ApplyPendingChanges() = 0;
    virtual void Notify(const QStorageNotice* notice) {}
    // The service point of a storage pass that runs on this thread (a write, a fill, a check)
    // between two units of its work. True when the pass must stop. This one only waits while a
    // pause is asked: it takes up no pending change, since a change may pull what the pass
    // holds lower on the stack from under it. A thread with changes that are safe there takes
    // those up in its own override.
    virtual bool StorageServicePoint();

    // Starts the thread with `param`; false when it already runs or could not be created.
    bool Start(QThreadParam* param);
    // Asks the thread to stop and waits for its routine to end; false when called from itself.
    bool StopAndWait();
    // Called by the body with `lock` held: waits while a pause is asked.
    void WaitWhilePaused();

  private:
    static void ThreadProc(void* object);
    void FinishRun();
    void ReportCrash();
};

// The crash report goes through a hook that the windowed programs install (the "Oops!" box, on
// the UI thread); it gets the whole message and answers whether to mail the report. The default
// writes the message to standard error and answers no.
using CrashReportHook = std::function<bool(const std::string& message)>;
void SetCrashReportHook(CrashReportHook hook);
// The tracker shows no version text in its crash report.
void SetCrashReportShowsVersion(bool shows);
// The report text for a crash text: "Oops! " + version + "\n" + the text, URL queries masked.
std::string CrashReportMessage(const QString& crashText);
// The mail link that sends a report's message to the support address.
std::string CrashReportMailLink(const std::string& message);
// Replaces the query part of every URL in `text` (it may carry a private passkey).
std::string MaskUrlQueries(std::string_view text);
