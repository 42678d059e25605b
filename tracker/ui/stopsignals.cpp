/*
 * Turns stop signals into a callback on the wx event loop through a non-blocking pipe. The handler
 * writes a byte, the loop sees the read end readable, and StopWatch drains it and calls onStop.
 * Watching and unwatching share the pipe and the source through file-level state.
 */
#include "tracker/ui/stopsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Both ends are -1 whenever no watch is installed.
int g_pipe[2] = {-1, -1};

// Only what is safe in a signal handler: one byte into the pipe. A full pipe already holds a
// wake-up, so a lost byte loses nothing.
void OnStopSignal(int) {
    // The handler can interrupt code between a failing call and its errno check.
    int saved = errno;
    char byte = 1;
    if (::write(g_pipe[1], &byte, 1) < 0) {
    }
    errno = saved;
}

class StopWatch : public wxEventLoopSourceHandler {
public:
    std::function<void()> onStop;
    void OnReadWaiting() override {
        char buf[64];
        // The read end is non-blocking, so the loop ends once the pipe is empty. Several signals
        // that arrive before the loop runs give one onStop call.
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        if (onStop) onStop();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}
};

StopWatch g_watch;
wxEventLoopSource* g_source = nullptr;

}  // namespace

bool WatchStopSignals(std::function<void()> onStop) {
    // A second call keeps the first watch and its callback.
    if (g_source) return true;
    // Non-blocking ends keep the handler's write and the drain from ever blocking. O_CLOEXEC keeps
    // child processes from inheriting them.
    if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    g_watch.onStop = std::move(onStop);
    g_source = wxEventLoopBase::AddSourceForFD(g_pipe[0], &g_watch, wxEVENT_SOURCE_INPUT);
    if (!g_source) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART restarts system calls the signal interrupts instead of failing them with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int s : kStopSignals) ::sigaction(s, &sa, nullptr);
    return true;
}

void UnwatchStopSignals() {
    if (!g_source) return;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    // The handlers are reset before the pipe closes, so a late signal cannot write into a closed
    // or reused descriptor.
    for (int s : kStopSignals) ::sigaction(s, &sa, nullptr);
    delete g_source;
    g_source = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_watch.onStop = nullptr;
}
