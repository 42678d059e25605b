/*
 * Starts and stops the programs a test runs, in two ways: ChildProcess forks and calls execv, and
 * SpawnedProcess uses posix_spawnp. Both send the child's output to a log file and keep its pid,
 * which is set back to -1 once the child has been reaped. Stopping sends a signal, polls for the
 * exit, and then falls back to SIGKILL.
 */
#include "tests/support/childprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace qtest {

bool HaveProgram(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logFile,
                         const std::string& workDir) {
    // Stopping first means that restarting an object reaps its earlier child before pid_ is
    // overwritten.
    Stop();
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pid = ::fork();
    if (pid < 0) return false;
    // This branch runs in the child: stdout and stderr both go to the log, or stay as inherited if
    // the log cannot be opened. setpgid puts the child in its own process group. Exit 126 marks a
    // failed chdir and 127 a failed execv; the parent still returns true, because all it sees is a
    // successful fork.
    if (pid == 0) {
        int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::setpgid(0, 0);
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    pid_ = pid;
    return true;
}

bool ChildProcess::Running() {
    if (pid_ < 0) return false;
    int status;
    // With WNOHANG, waitpid returns the pid only when the child has ended, and that call also
    // reaps it.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::Stop() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGTERM);
    // There are 100 polls 10 ms apart, so the child gets about one second after SIGTERM before
    // SIGKILL and a blocking reap.
    for (int i = 0; i < 100; ++i) {
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

SpawnedProcess::SpawnedProcess(const std::vector<std::string>& args, const std::string& logFile,
                               const std::string& workDir) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's fd 1 is opened on the log, fd 2 is duplicated from it, and stdin reads
    // /dev/null. posix_spawnp searches PATH for argv[0], unlike execv above. If the spawn fails,
    // pid_ is set to -1 and Started() reports false.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

int SpawnedProcess::Wait(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // The result is the exit status, or 128 plus the signal: SIGTERM (15) gives 143. After
            // reaping, later calls return the stored code_.
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return code_;
        }
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return code_;
}

void SpawnedProcess::Stop(int signal, double seconds) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    // Wait returns -1 when the time runs out and the child has not ended.
    if (Wait(seconds) < 0 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Wait(5.0);
    }
}

}  // namespace qtest
