// A job waiting on an HTTP request: the stage lines, the job's tick while it waits, the
// time-out, and pause and stop passed through to the waiting thread.
#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "platform/sys/syssocket.h"
#include "toolkit/qhost.h"

namespace {

int32_t Len(const QMemoryStream& s) {
    return s.data && s.length > 0 ? s.length : 0;
}

// Under the job lock: a time item, an empty line of the given kind, then the text's lines.
void LogBlock(QWorkThread* job, QLogKind kind, const QMemoryStream& text) {
    if (Engine().LogLevel.load() < 2) return;
    QJobSharedAccess s = job->Shared();
    s->MakeLogRoom(3 + LineBreaks(text), QWorkThread::kMaxLogEntries);
    s->JobLog.Add(nullptr, 0, static_cast<int32_t>(sys::Now()));
    s->JobLog.Add(nullptr, 0, kind);
    SplitLines(s->JobLog, text.c_str());
}

}  // namespace

bool QWorkThread::HttpStatus(const QString& url, int32_t code, QMemoryStream& body,
                             QMemoryStream& head, int64_t elapsed, void* context) {
    auto logStage3 = [](QWorkThread* job, const QMemoryStream& head) {
        job->WriteLogKey("RECVHTTP", lkProgress);
        LogBlock(job, lkAnswerHead, head);
    };
    auto* ctx = static_cast<HttpWaitContext*>(context);
    QWorkThread* job = ctx ? ctx->job : nullptr;
    const int32_t B = Len(body);
    const int32_t H = Len(head);

    int32_t stage = -2;  // -2: none of the stages
    if (code == 0 && B == 0 && H == 0)
        stage = 0;
    else if (code == 0 && B > 0 && H == 0)
        stage = 1;
    else if (code == -1 && B == 0)
        stage = 2;
    else if (code == -3 && B == 0) {
        if (job) {
            if (H > 0) logStage3(job, head);
            job->WriteLog(QString::Concat(EngineText("REDIRECT"), url), lkInformation);
            ctx->stage = -1;
        }
        sys::Sleep(0);
        return true;
    } else if (code == -4 && B == 0) {
        if (job) {
            job->WriteLogKey("HTTP40X", lkError, true);
            ctx->notFound = -1;
            if (ctx->stopOnRefusal) job->RequestStopSelf();
        }
    } else if (code > 0 && B == 0 && H > 0)
        stage = 3;
    else if (code > 0 && H == 0)
        stage = 4;
    else
        sys::Sleep(1000);

    if (stage >= 0 && ctx) {
        if (ctx->stage != stage) {
            ctx->stage = stage;
            if (job) {
                switch (stage) {
                    case 0:
                        job->WriteLog(QString::Concat(EngineText("CONNECTING"), url),
                                      lkInformation);
                        break;
                    case 1:
                        job->WriteLogKey("SENDHTTP", lkProgress);
                        LogBlock(job, lkRequestHead, body);
                        break;
                    case 3:
                        logStage3(job, head);
                        job->status.RequestLength = code;
                        job->status.RequestReceived = 0;
                        break;
                    case 4:
                        job->WriteLogKey("RECVDATA", lkProgress);
                        break;
                    default:
                        break;
                }
            }
        } else if (job) {
            job->PeerTick();
        }
        if (stage == 4 && job) {
            job->status.RequestLength = code;
            job->status.RequestReceived = B;
        }
    }

    int32_t timeOut = ctx && ctx->timeOut >= 1 ? ctx->timeOut : 600;
    if (elapsed >= timeOut) {
        if (ctx) ctx->timedOut = timeOut;
        return false;
    }
    // Connecting, sending or waiting with nothing of the reply yet: a server that took the
    // request and stays silent is left well before the whole exchange's time-out.
    const bool replyBegun = code > 0 || code < -1 || H > 0;
    if (ctx && ctx->replyTimeOut >= 1 && !replyBegun && elapsed >= ctx->replyTimeOut) {
        ctx->timedOut = ctx->replyTimeOut;
        return false;
    }
    if (!ctx || !job) return true;
    return !job->ServicePoint();
}

void QWorkThread::RequestStopSelf() {
    QLockGuard g(lock);
    if (threadId != 0) stop = true;
}

bool QWorkThread::LookupWait(const QString&, void* arg) {
    auto* job = static_cast<QWorkThread*>(arg);
    if (!job) return false;
    uint32_t now = sys::TickCount();
    // Pause, stop and the window's requests reach a job that waits on a lookup every second.
    if (now - job->lookupServiceTick >= 1000) {
        job->lookupServiceTick = now;
        if (job->ServicePoint()) return false;
    }
    if (static_cast<int32_t>(job->lookupDeadline - now) > 0) return true;
    // A stop asked since the last service point still ends the lookup as a stop.
    job->lookupTimedOut = !job->ServicePoint();
    return false;
}

uint32_t QWorkThread::ResolveForJob(const QString& text, uint32_t budgetMs) {
    if (text.IsEmpty()) return sys::kNoAddress;
    uint32_t dotted = sys::ParseDottedAddress(text.c_str());
    if (dotted != sys::kNoAddress) return dotted;
    uint32_t now = sys::TickCount();
    if (budgetMs > 0) {
        lookupServiceTick = now;
        lookupDeadline = now + budgetMs;
    } else if (static_cast<int32_t>(lookupDeadline - now) <= 0) {
        return sys::kNoAddress;  // the shared budget is spent
    }
    return static_cast<uint32_t>(::ResolveHost(text.c_str(), &QWorkThread::LookupWait, this));
}
