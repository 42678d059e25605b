/*
 * Gives each test a private temporary directory with helpers to write, read and checksum files in
 * it. TraceCall runs code on a watched thread and measures what it reads.
 */
#include "tests/support/sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

namespace qtest {

Sandbox::Sandbox() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp replaces the six X's in place, so the name in
    // `tmpl` becomes the real directory.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qtest-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // The trailing slash lets every helper join names by plain concatenation.
    dir_ = tmpl + "/";
}

Sandbox::~Sandbox() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

void Sandbox::WriteFile(const std::string& relative, const std::string& content) const {
    std::filesystem::path p(dir_ + relative);
    // Missing parent folders are created, so a name like "a/b/c" works on its own.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

void Sandbox::WriteFileWithHole(const std::string& relative, const std::string& head, int64_t hole,
                                const std::string& tail) const {
    WriteFile(relative, head);
    // Growing the file by resize leaves the range unwritten: head "ab" with hole 10 gives size 12,
    // and the append below puts `tail` at offset 12.
    std::filesystem::resize_file(dir_ + relative, head.size() + uintmax_t(hole));
    std::ofstream(dir_ + relative, std::ios::binary | std::ios::app) << tail;
}

std::string Sandbox::ReadFile(const std::string& relative) const {
    std::ifstream in(dir_ + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Sha1Sum(const std::string& path) {
    std::string out;
    FILE* p = ::popen(("/usr/bin/sha1sum '" + path + "'").c_str(), "r");
    if (!p) return out;
    char buf[128];
    // The digest is the first 40 characters of sha1sum's first line; a shorter line leaves the
    // result empty.
    if (std::fgets(buf, sizeof buf, p) && std::strlen(buf) >= 40) out = std::string(buf, 40);
    ::pclose(p);
    return out;
}

std::string SourceDir() {
    const char* env = std::getenv("Q_SOURCE_DIR");
    // The environment variable overrides the compiled-in default.
    return env && *env ? std::string(env) + "/" : std::string(Q_SOURCE_DIR_DEFAULT "/");
}

int64_t BytesReadByThisThread() {
    std::ifstream in("/proc/thread-self/io");
    std::string key;
    int64_t value = 0;
    // The io file holds "name: number" pairs, and `rchar:` is among them. Reading stops at the
    // first pair that does not parse.
    while (in >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

CallTrace TraceCall(const std::function<void()>& call, const std::string& fifo) {
    struct stat st;
    const bool isFifo = !fifo.empty() && ::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    // Shared with the thread, which a call that never returns leaves running past the trace.
    auto bytes = std::make_shared<std::promise<int64_t>>();
    std::future<int64_t> done = bytes->get_future();
    // `call` is captured by copy, so a detached thread still has it after TraceCall returns.
    std::thread thread([call, bytes] {
        const int64_t before = BytesReadByThisThread();
        call();
        const int64_t after = BytesReadByThisThread();
        // Either reading failing yields -1 rather than a meaningless difference.
        bytes->set_value(before < 0 || after < 0 ? -1 : after - before);
    });
    CallTrace trace;
    // The bound is for safety alone: a call that opens the FIFO is let go on at once.
    constexpr int kRounds = 60000;
    // 60000 rounds of at most 1 ms each bound the wait to about a minute.
    for (int round = 0; round < kRounds; ++round) {
        if (isFifo) {
            // A call may put a file in the FIFO's place: only the FIFO's reader counts.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                if (::fstat(writer, &st) == 0 && S_ISFIFO(st.st_mode)) trace.openedFifo = true;
                ::close(writer);
            }
        }
        if (done.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) break;
    }
    // Checked again because the loop may also end by running out of rounds.
    trace.ended = done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (!trace.ended) {
        // Destroying a joinable std::thread would terminate the process, so a call still running
        // is detached.
        thread.detach();
        return trace;
    }
    thread.join();
    trace.bytesRead = done.get();
    return trace;
}

}  // namespace qtest
