#include "tests/support/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qtest {

Sandbox::Sandbox() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qtest-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl + "/";
}

Sandbox::~Sandbox() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void Sandbox::WriteFile(const std::string& relative, const std::string& content) const {
    std::filesystem::path p(dir_ + relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

void Sandbox::WriteFileWithHole(const std::string& relative, const std::string& head, int64_t hole,
                                const std::string& tail) const {
    WriteFile(relative, head);
    std::filesystem::resize_file(dir_ + relative, head.size() + uintmax_t(hole));
    std::ofstream(dir_ + relative, std::ios::binary | std::ios::app) << tail;
}

std::string Sandbox::ReadFile(const std::string& relative) const {
    std::ifstream in(dir_ + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string SourceDir() {
    const char* env = std::getenv("Q_SOURCE_DIR");
    return env && *env ? std::string(env) + "/" : std::string(Q_SOURCE_DIR_DEFAULT "/");
}

int64_t BytesReadByThisThread() {
    std::ifstream in("/proc/thread-self/io");
    std::string key;
    int64_t value = 0;
    while (in >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

}  // namespace qtest
