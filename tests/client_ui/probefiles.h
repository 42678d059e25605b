// Reading the files a running client's probe writes (status.txt, dialogs.txt, ...), shared by
// the tests that start the real program.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qtest {

// The lines of a probe file, or none while it does not exist.
inline std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// The first line that begins with `prefix`, or "".
inline std::string LineOf(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return l;
    return std::string();
}

// The probe's tick count in a status.txt, 0 before the first.
inline int ProbeTick(const std::vector<std::string>& status) {
    std::string t = LineOf(status, "tick ");
    return t.empty() ? 0 : std::atoi(t.c_str() + 5);
}

// Whether `done` holds, asked until it does or `seconds` have passed (a safety net only:
// callers wait on what the program reports).
inline bool PollUntil(const std::function<bool()>& done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The probe folder's status.txt once `done` holds, or the last one read after `seconds`.
inline std::vector<std::string> WaitProbeStatus(
    const std::string& probe, const std::function<bool(const std::vector<std::string>&)>& done,
    double seconds) {
    std::vector<std::string> lines;
    PollUntil([&] { return done(lines = Lines(probe + "status.txt")); }, seconds);
    return lines;
}

// The probe's dump of the component `name`, asked afresh: its lines once written, or none
// after `seconds` (a safety net only).
inline std::vector<std::string> ProbeDump(const std::string& probe, const std::string& name,
                                          double seconds = 30) {
    const std::string file = probe + "dump-" + name + ".txt";
    std::remove(file.c_str());
    std::ofstream(probe + "commands", std::ios::app) << "dump " << name << "\n";
    PollUntil([&] { return !Lines(file).empty(); }, seconds);
    return Lines(file);
}

// The screen point of a dump's "at <index> <x> <y>" line; false where it has none.
inline bool DumpPoint(const std::vector<std::string>& dump, int index, int& x, int& y) {
    const std::string line = LineOf(dump, "at " + std::to_string(index) + " ");
    return std::sscanf(line.c_str(), "at %*d %d %d", &x, &y) == 2;
}

}  // namespace qtest
