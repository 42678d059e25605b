// The tracker's console: lines written by the service thread wait in a program-wide buffer
// until the window moves them into its memo.
#pragma once
#include <cstdint>
#include <string_view>

#include "toolkit/qstring.h"
#include "toolkit/stllist.h"

// The memo keeps the newest lines up to this many; older ones are dropped as new ones arrive,
// so that its memory returns when a load ends.
constexpr int32_t kConsoleMaxLines = 1000;

// The console output switch, on at start; writers skip composing a line while it is off.
bool ConsoleOutput();
void SetConsoleOutput(bool on);

// Appends one line (an empty or missing text gives an empty line). Any thread.
void LogLine(const char* text);
void LogQStr(const QString& line);

// Moves the pending lines into `memo` (the window's lines) and drops its oldest lines past
// kConsoleMaxLines; `added` tells how many lines came. Never waits: false, with the lines left
// pending, when the buffer's lock is busy. Lines that would be dropped at once never wait long:
// the buffer itself keeps at most twice kConsoleMaxLines, the newest.
bool FlushConsole(QStringList& memo, int32_t* added = nullptr);
// The number of lines waiting to be flushed.
int32_t PendingConsoleLines();

// A copy of an outside text that is safe to show: printable ASCII kept, every other byte as %XX,
// at most kLogSafeMax characters (a longer text ends with "...").
constexpr int32_t kLogSafeMax = 96;
QString LogSafe(std::string_view text);
inline QString LogSafe(const QString& text) {
    return LogSafe(text.View());
}

// Test seam: holds the buffer's lock for a scope, as a long service write would.
class ConsoleLockHold {
  public:
    ConsoleLockHold();
    ~ConsoleLockHold();
    ConsoleLockHold(const ConsoleLockHold&) = delete;
    ConsoleLockHold& operator=(const ConsoleLockHold&) = delete;
};
