#include "toolkit/qthread.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/sys/sysclock.h"
#include "platform/sys/sysprocess.h"
#include "toolkit/qutility.h"

namespace {

constexpr const char* kSupportAddress = "support@quorlavin.org";

std::mutex g_hookMutex;
CrashReportHook g_hook;
bool g_showsVersion = true;

bool DefaultCrashHook(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
}

}  // namespace

void SetCrashReportHook(CrashReportHook hook) {
    std::lock_guard<std::mutex> g(g_hookMutex);
    g_hook = std::move(hook);
}

void SetCrashReportShowsVersion(bool shows) {
    std::lock_guard<std::mutex> g(g_hookMutex);
    g_showsVersion = shows;
}

std::string MaskUrlQueries(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t scheme = text.find("://", i);
        if (scheme == std::string_view::npos) break;
        // The URL runs to the next blank, quote or angle bracket.
        size_t end = scheme + 3;
        while (end < text.size() && !std::strchr(" \t\r\n\"'<>", text[end])) ++end;
        size_t q = text.find('?', scheme);
        if (q != std::string_view::npos && q < end) {
            size_t frag = text.find('#', q);
            size_t stop = (frag != std::string_view::npos && frag < end) ? frag : end;
            out.append(text.substr(i, q + 1 - i));
            out.append("(hidden)");
            i = stop;
        } else {
            out.append(text.substr(i, end - i));
            i = end;
        }
    }
    out.append(text.substr(i));
    return out;
}

std::string CrashReportMessage(const QString& crashText) {
    bool shows;
    {
        std::lock_guard<std::mutex> g(g_hookMutex);
        shows = g_showsVersion;
    }
    std::string message = "Oops! ";
    if (shows) message += FormatVersionString().Str();
    message += "\n";
    message += MaskUrlQueries(crashText.View());
    return message;
}

std::string CrashReportMailLink(const std::string& message) {
    QString encoded = UrlEncode(reinterpret_cast<const uint8_t*>(message.data()),
                                static_cast<int32_t>(message.size()));
    return std::string("mailto:") + kSupportAddress + "?subject=bug&body=" + encoded.Str();
}

QThread::~QThread() {
    StopAndWait();
}

bool QThread::Start(QThreadParam* newParam) {
    QLockGuard g(lock);
    if (threadId != 0 && running) return false;
    param = nullptr;
    reserved = 0;
    stop = pause = running = false;
    threadId = 0;
    startTime = 0;
    busy = 0;
    uint32_t id = 0;
    if (!sys::StartThread(&QThread::ThreadProc, this, &id) || id == 0) {
        delete newParam;
        return false;
    }
    threadId = id;
    param = newParam;
    while (threadId == id && !running) {
        lock.Unlock();
        sys::Sleep(0);
        lock.Lock();
    }
    // A short body may have run to its end before the lock came back: it started all the same.
    return running || threadId != id;
}

void QThread::ThreadProc(void* object) {
    auto* self = static_cast<QThread*>(object);
    if (!self) return;
    uint32_t me = sys::CurrentThreadId();
    self->lock.Lock();
    if (self->threadId != me) {
        self->lock.Unlock();
        return;
    }
    self->running = true;
    self->startTime = sys::Now();
    bool stopped = self->stop;
    self->lock.Unlock();
    sys::Sleep(0);
    sys::Sleep(0);
    if (!stopped) {
        try {
            self->Execute();
        } catch (...) {
            self->ReportCrash();  // ends the run itself
            return;
        }
    }
    self->FinishRun();
}

// The end of a run: from here on StopAndWait of another thread returns, and the object may be
// deleted as soon as the lock is free, so nothing touches it afterwards.
void QThread::FinishRun() {
    lock.Lock();
    if (threadId == sys::CurrentThreadId()) {
        delete param;
        param = nullptr;
        threadId = 0;
        running = false;
        busy = 0;
    }
    lock.Unlock();
}

void QThread::ReportCrash() {
    if (!crashText.IsEmpty()) {
        std::string message = CrashReportMessage(crashText);
        CrashReportHook hook;
        {
            std::lock_guard<std::mutex> g(g_hookMutex);
            hook = g_hook;
        }
        bool mail = hook ? hook(message) : DefaultCrashHook(message);
        if (mail) sys::OpenDocument(CrashReportMailLink(message).c_str());
    }
    // Give up every level of the lock that the failed body still held. The levels are counted
    // first: once the last one is released another thread may delete this object.
    int32_t levels = lock.HeldByCaller() ? lock.Depth() : 0;
    FinishRun();
    for (int32_t i = 0; i < levels; ++i) {
        lock.Unlock();
        sys::Sleep(100);
    }
}

bool QThread::StopAndWait() {
    QLockGuard g(lock);
    if (threadId == 0) return true;
    uint32_t id = threadId;
    if (id == sys::CurrentThreadId()) return false;
    while (threadId == id) {
        stop = true;
        lock.Unlock();
        sys::Sleep(2);
        lock.Lock();
    }
    return true;
}

bool QThread::StorageServicePoint() {
    QLockGuard g(lock);
    WaitWhilePaused();
    return threadId == 0 || !running || stop;
}

void QThread::WaitWhilePaused() {
    while (threadId != 0 && !stop && pause) {
        lock.Unlock();
        sys::Sleep(1000);
        lock.Lock();
    }
}
