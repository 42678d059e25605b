// The process and starting other programs, in place of ShellExecuteA's "open" and the process
// resource services.
#pragma once

namespace sys {

// Runs `xdg-open target` detached, with the target as one argument (never through a shell).
// False when the program could not be started.
bool OpenDocument(const char* target);

// Runs a program found on PATH with its arguments (argv: the name first, null at the end),
// never through a shell, its output discarded, and waits for it. False when it is not installed,
// could not be started or did not end with 0.
bool RunAndWait(const char* const argv[]);

// in place of _setmaxstdio: raises the soft limit of open descriptors to the hard limit. False
// when the limit cannot be read or raised.
bool RaiseOpenFileLimit();
// in place of HeapCompact: hands the allocator's free memory back to the system.
void ReleaseFreeMemory();

// in place of SetConsoleCtrlHandler: the signals that ask the process to end (SIGTERM, SIGINT,
// SIGHUP) each write one byte into a pipe. Returns the pipe's read end for an event loop to
// watch (the same one when already caught), -1 when the pipe cannot be made.
int CatchStopSignals();
// Reads away the bytes the signals wrote, so the read end waits for the next one.
void DrainStopSignals();
// Gives the signals back their default action and closes the pipe.
void ReleaseStopSignals();

}  // namespace sys
