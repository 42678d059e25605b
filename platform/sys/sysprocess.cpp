/*
 * Starts external programs with posix_spawn and reaps them, raises the open-file limit, returns
 * freed heap to the system, and turns stop signals into bytes on a pipe. CatchStopSignals makes a
 * non-blocking pipe and installs a handler for SIGTERM, SIGINT and SIGHUP that writes one byte to
 * it. The program watches the returned read end in its event loop and empties it with
 * DrainStopSignals. ReleaseStopSignals restores the default actions and closes the pipe. gStopPipe
 * is the state these three share.
 */
#include "platform/sys/sysprocess.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// -1 means not caught; the catch and release calls test it to decide whether to act.
int gStopPipe[2] = {-1, -1};

// Only what is safe in a signal handler: one byte into the pipe. A full pipe already holds a
// wake-up, so a lost byte loses nothing.
void OnStopSignal(int) {
    // The write may change errno in the middle of the code the signal interrupted.
    int saved = errno;
    char byte = 1;
    if (::write(gStopPipe[1], &byte, 1) < 0) {
    }
    errno = saved;
}

void SetStopAction(void (*action)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = action;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    for (int s : kStopSignals) ::sigaction(s, &sa, nullptr);
}

}  // namespace

namespace sys {

bool OpenDocument(const char* target) {
    if (!target || !*target) return false;
    char prog[] = "xdg-open";
    char* argv[] = {prog, const_cast<char*>(target), nullptr};
    pid_t pid;
    // Searched on PATH; the child inherits the environment and standard handles.
    if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands the target to the desktop and returns; reap it so no zombie stays.
    int status;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunAndWait(const char* const argv[]) {
    if (!argv || !argv[0] || !*argv[0]) return false;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    // The child's stdin and stdout are /dev/null and its stderr a copy of stdout, so its output
    // never reaches the program's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int failed =
        posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status;
    pid_t ended;
    do {
        // Retried on EINTR, so a caught signal does not lose the child's status.
        ended = waitpid(pid, &status, 0);
    } while (ended < 0 && errno == EINTR);
    return ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    // Already at the hard limit. The soft limit can rise to the hard one without privilege.
    if (limit.rlim_cur == limit.rlim_max) return true;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

void ReleaseFreeMemory() {
    ::malloc_trim(0);
}

int CatchStopSignals() {
    // A second call returns the same read end instead of a new pipe.
    if (gStopPipe[0] >= 0) return gStopPipe[0];
    if (::pipe2(gStopPipe, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    // With SA_RESTART, calls interrupted elsewhere are restarted instead of failing with EINTR.
    SetStopAction(OnStopSignal, SA_RESTART);
    return gStopPipe[0];
}

void DrainStopSignals() {
    char buf[64];
    // The read end is non-blocking, so the loop ends once the pipe is empty.
    while (gStopPipe[0] >= 0 && ::read(gStopPipe[0], buf, sizeof buf) > 0) {
    }
}

void ReleaseStopSignals() {
    if (gStopPipe[0] < 0) return;
    // Default actions come back before the pipe closes, so no later signal writes to a closed
    // handle.
    SetStopAction(SIG_DFL, 0);
    ::close(gStopPipe[0]);
    ::close(gStopPipe[1]);
    gStopPipe[0] = gStopPipe[1] = -1;
}

}  // namespace sys
