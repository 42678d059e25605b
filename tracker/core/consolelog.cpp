#include "tracker/core/consolelog.h"

#include <atomic>
#include <cstring>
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

// Removes the first `n` lines of `list`, keeping the order of the rest.
void DropOldest(QStringList& list, int32_t n) {
    StlList& l = list.list;
    if (n <= 0) return;
    if (n > l.count) n = l.count;
    for (int32_t i = 0; i < n; ++i) delete l.At<QString>(i);
    std::memmove(l.items, l.items + n, sizeof(void*) * static_cast<size_t>(l.count - n));
    l.count -= n;
}

}  // namespace

bool ConsoleOutput() {
    return g_output.load(std::memory_order_relaxed);
}
void SetConsoleOutput(bool on) {
    g_output.store(on, std::memory_order_relaxed);
}

void LogLine(const char* text) {
    ConsoleBuffer& b = Buffer();
    if (!b.lock.Lock()) b.lock.Lock();
    if (ConsoleOutput()) {
        // Lines the memo would drop at once need not wait: half the buffer goes in one step, so
        // that a line costs the same however long the window has not looked.
        if (b.lines.Count() >= 2 * kConsoleMaxLines) DropOldest(b.lines, kConsoleMaxLines);
        b.lines.Add(text ? text : "", -1, 0);
    }
    if (!b.lock.Unlock()) b.lock.Unlock();
}

void LogQStr(const QString& line) {
    LogLine(line.IsEmpty() ? "" : line.text);
}

bool FlushConsole(QStringList& memo, int32_t* added) {
    if (added) *added = 0;
    ConsoleBuffer& b = Buffer();
    if (!b.lock.TryLock()) return false;
    // Only the hand-over happens under the lock: the service never waits while the memo fills.
    QStringList pending;
    pending.list = std::move(b.lines.list);
    if (!b.lock.Unlock()) b.lock.Unlock();
    const int32_t n = pending.Count();
    if (added) *added = n;
    if (n == 0) return true;
    // Only the lines that will stay are moved in.
    const int32_t first = n > kConsoleMaxLines ? n - kConsoleMaxLines : 0;
    DropOldest(memo, memo.Count() + (n - first) - kConsoleMaxLines);
    for (int32_t i = first; i < n; ++i) {
        QString* s = pending.Get(i);
        if (s && !s->IsEmpty())
            memo.Add(s->text, s->length, 0);
        else
            memo.Add("", 0, 0);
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

ConsoleLockHold::ConsoleLockHold() {
    Buffer().lock.Lock();
}
ConsoleLockHold::~ConsoleLockHold() {
    Buffer().lock.Unlock();
}
