#include "platform/sys/sysprocess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sys {

bool OpenDocument(const char* target) {
    if (!target || !*target) return false;
    char prog[] = "xdg-open";
    char* argv[] = {prog, const_cast<char*>(target), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands the target to the desktop and returns; reap it so no zombie stays.
    int status;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace sys
