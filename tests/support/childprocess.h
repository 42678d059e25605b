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

// True when `path` is an executable file.
bool HaveProgram(const std::string& path);

}  // namespace qtest
