// Programs that a test starts (a proxy, a tracker) and stops again.
#pragma once
#include <string>
#include <vector>

namespace qtest {

// A program started by a test and stopped by it (SIGTERM, then SIGKILL after a second).
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // argv[0] is the program's path; output goes to logFile. False when it could not start.
    // workDir, when given, is the program's working folder.
    bool Start(const std::vector<std::string>& argv, const std::string& logFile,
               const std::string& workDir = "");
    void Stop();
    bool Running();

  private:
    int pid_ = -1;
};

// A program started at construction with its output in a file; it reports its exit code and
// takes the stopping signal (a client's stop announce needs SIGTERM and time). Stopped (the
// signal, then SIGKILL) when it goes.
class SpawnedProcess {
  public:
    // workDir, when given, is the program's working folder.
    SpawnedProcess(const std::vector<std::string>& args, const std::string& logFile,
                   const std::string& workDir = "");
    ~SpawnedProcess() { Stop(15 /* SIGTERM */, 5.0); }
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;
    bool Started() const { return pid_ > 0; }
    // Waits up to `seconds` for the end: the exit code (128 + signal when killed), -1 while it
    // runs.
    int Wait(double seconds);
    // Sends `signal`, waits up to `seconds`, then kills.
    void Stop(int signal, double seconds);

  private:
    int pid_ = -1;
    int code_ = -1;
};

// True when `path` is an executable file.
bool HaveProgram(const std::string& path);

}  // namespace qtest
