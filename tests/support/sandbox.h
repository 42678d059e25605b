// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once
#include <string>

namespace qtest {

class Sandbox {
  public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // The folder, with a trailing "/".
    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& relative) const { return dir_ + relative; }
    void WriteFile(const std::string& relative, const std::string& content) const;
    std::string ReadFile(const std::string& relative) const;

  private:
    std::string dir_;
};

// The source tree (for fixtures under tests/data).
std::string SourceDir();

}  // namespace qtest
