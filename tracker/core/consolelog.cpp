#include "tracker/core/consolelog.h"

#include <atomic>
#include <utility>

#include "platform/sys/systhread.h"

namespace {

std::atomic<bool> g_output{true};

// The buffer lives as long as the program; it is built on first use so that lines written
// during static initialisation of other units find it.
struct ConsoleBuffer {
    sys::Mutex lock;
    QStringList lines;
};

ConsoleBuffer& Buffer() {
    static ConsoleBuffer* buffer = new ConsoleBuffer();  // never destroyed: threads may log late
    return *buffer;
}

}  // namespace

bool ConsoleOutput() { return g_output.load(std::memory_order_relaxed); }
void SetConsoleOutput(bool on) { g_output.store(on, std::memory_order_relaxed); }

void LogLine(const char* text) {
    ConsoleBuffer& b = Buffer();
    if (!b.lock.Lock()) b.lock.Lock();
    if (ConsoleOutput()) b.lines.Add(text ? text : "", -1, 0);
    if (!b.lock.Unlock()) b.lock.Unlock();
}

void LogQStr(const QString& line) { LogLine(line.IsEmpty() ? "" : line.text); }

bool FlushConsole(QStringList& memo) {
    ConsoleBuffer& b = Buffer();
    if (!b.lock.TryLock()) return false;
    // Only the hand-over happens under the lock: the service never waits while the memo fills.
    QStringList pending;
    pending.list = std::move(b.lines.list);
    if (!b.lock.Unlock()) b.lock.Unlock();
    if (pending.Count() > 0) {
        if (memo.Count() >= kConsoleMaxLines) memo.Clear();
        for (int32_t i = 0; i < pending.Count(); ++i) {
            QString* s = pending.Get(i);
            if (s && !s->IsEmpty())
                memo.Add(s->text, s->length, 0);
            else
                memo.Add("", 0, 0);
        }
    }
    return true;
}

int32_t PendingConsoleLines() {
    ConsoleBuffer& b = Buffer();
    b.lock.Lock();
    int32_t n = b.lines.Count();
    b.lock.Unlock();
    return n;
}

QString LogSafe(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    size_t fit = 0;  // length of the output up to the last piece that leaves room for "..."
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        if (out.size() <= static_cast<size_t>(kLogSafeMax) - 3) fit = out.size();
        if (out.size() > static_cast<size_t>(kLogSafeMax)) {
            out.resize(fit);
            out += "...";
            break;
        }
    }
    return QString(std::string_view(out));
}

ConsoleLockHold::ConsoleLockHold() { Buffer().lock.Lock(); }
ConsoleLockHold::~ConsoleLockHold() { Buffer().lock.Unlock(); }
