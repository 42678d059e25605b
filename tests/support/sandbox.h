// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once
#include <cstdint>
#include <functional>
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
    // `head`, then `hole` zero bytes left a hole (a file of any size costs no disk), then `tail`.
    void WriteFileWithHole(const std::string& relative, const std::string& head, int64_t hole,
                           const std::string& tail = std::string()) const;
    std::string ReadFile(const std::string& relative) const;

  private:
    std::string dir_;
};

// The SHA-1 of a file as sha1sum prints it (40 hex digits), by a tool apart from the code under
// test; empty when it cannot be read.
std::string Sha1Sum(const std::string& path);

// The source tree (for fixtures under tests/data).
std::string SourceDir();

// The bytes the calling thread has read so far, by read calls and copies alike ("rchar" of
// /proc/thread-self/io); -1 when that cannot be read. What a call reads is the difference.
int64_t BytesReadByThisThread();

// What a call did, run on a thread of its own.
struct CallTrace {
    bool ended = false;       // it returned (within a safety bound of a minute)
    int64_t bytesRead = -1;   // what its thread read (BytesReadByThisThread)
    bool openedFifo = false;  // it opened the FIFO named to TraceCall for reading
};
// Runs `call` on a thread of its own. While it runs, when `fifo` names a FIFO, a writer that does
// not wait is offered it again and again: the writer finds a reader only when the call has it
// open for reading, and its open lets an open that waits for a writer go on, so a call that
// would wait for ever is reported, not waited for.
CallTrace TraceCall(const std::function<void()>& call, const std::string& fifo = std::string());

}  // namespace qtest
