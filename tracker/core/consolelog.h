// The tracker's console: lines written by the service thread wait in a program-wide buffer
// until the window moves them into its memo.
#pragma once
#include <cstdint>
#include <string_view>

#include "toolkit/qstring.h"
#include "toolkit/stllist.h"

// The memo is cleared, not trimmed, when it holds this many lines and more arrive.
constexpr int32_t kConsoleMaxLines = 1000;

// The console output switch, on at start; writers skip composing a line while it is off.
bool ConsoleOutput();
void SetConsoleOutput(bool on);

// Appends one line (an empty or missing text gives an empty line). Any thread.
void LogLine(const char* text);
void LogQStr(const QString& line);

// Moves the pending lines into `memo` (the window's lines): a memo of kConsoleMaxLines lines or
// more is cleared first. Never waits: false, with the lines left pending, when the buffer's lock
// is busy.
bool FlushConsole(QStringList& memo);
// The number of lines waiting to be flushed.
int32_t PendingConsoleLines();

// A copy of an outside text that is safe to show: printable ASCII kept, every other byte as %XX,
// at most kLogSafeMax characters (a longer text ends with "...").
constexpr int32_t kLogSafeMax = 96;
QString LogSafe(std::string_view text);
inline QString LogSafe(const QString& text) { return LogSafe(text.View()); }

// Test seam: holds the buffer's lock for a scope, as a long service write would.
class ConsoleLockHold {
public:
    ConsoleLockHold();
    ~ConsoleLockHold();
    ConsoleLockHold(const ConsoleLockHold&) = delete;
    ConsoleLockHold& operator=(const ConsoleLockHold&) = delete;
};
