/*
 * Implements the job-test helpers. SettingsGuard saves engine settings on construction and
 * restores them on destruction; both walk EachSetting, so the saved vector's order matches the
 * settings' order. The tooltip flag is restored the same way, and leftover notices and the port
 * map address are cleared. File helpers read and write whole files in binary, WithAnnounce edits a
 * torrent's leading announce string, and MakeData produces repeatable bytes from a seed. LogLines
 * and HasLine turn a job's log into "kind|text" strings, and ScriptJob::Run starts a job thread
 * that runs the test's body.
 */
#include "tests/engine/jobfixture.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "storage/qnotices.h"
#include "tests/support/sandbox.h"

namespace jobtest {

namespace {

// The constructor and the destructor both walk this list; a setting added here is saved and
// restored at the same index.
template <class F>
void EachSetting(F f) {
    EngineSettings& e = Engine();
    f(e.LogLevel);
    f(e.RememberSeeds);
    f(e.DisableUpload);
    f(e.DefaultPort);
    f(e.BindAddress);
    f(e.ErrorRetry);
    f(e.ErrorDelay);
    f(e.QuitOnEmpty);
    f(e.Shutdown);
    f(e.FreeMemory);
    f(e.FreeRatio);
    f(e.GlobalDownloadLimit);
    f(e.GlobalUploadLimit);
    f(e.PortMapEx);
    f(e.FastUpdate);
    f(e.FastUpdateInterval);
    f(e.AutoAdjust);
}

}  // namespace

SettingsGuard::SettingsGuard() : toolTip_(ShowToolTipFlag) {
    // Every setting is widened to int64_t, whatever its atomic type.
    EachSetting([&](auto& v) { saved_.push_back(static_cast<int64_t>(v.load())); });
}

SettingsGuard::~SettingsGuard() {
    size_t i = 0;
    EachSetting([&](auto& v) {
        using T = typename std::remove_reference_t<decltype(v)>::value_type;
        v.store(static_cast<T>(saved_[i++]));
    });
    ShowToolTipFlag = toolTip_;
    // Clearing the port map address and draining all queued notices keeps them from reaching the
    // next test.
    SetPortMapAddress(QString());
    QString text;
    int32_t kind;
    while (TakeNotice(text, kind)) {
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string FixtureBytes(const std::string& name) {
    return ReadFile(qtest::SourceDir() + "/tests/data/torrents/" + name);
}

std::string WithAnnounce(const std::string& torrent, const std::string& url) {
    const std::string head = "d8:announce";
    // A torrent that does not begin with the announce key is returned unchanged.
    if (torrent.compare(0, head.size(), head) != 0) return torrent;
    size_t colon = torrent.find(':', head.size());
    // For "d8:announce3:abc...", the colon after the length is at index 12, so n = 3, and the tail
    // starts at 12 + 1 + 3 = 16.
    size_t n = std::stoul(torrent.substr(head.size(), colon - head.size()));
    return head + std::to_string(url.size()) + ":" + url + torrent.substr(colon + 1 + n);
}

void MakeData(const std::string& path, int64_t size, uint32_t seed) {
    std::string out(static_cast<size_t>(size), '\0');
    uint32_t x = seed;
    for (int64_t i = 0; i < size; ++i) {
        // Byte i is bits 16 to 23 of the state after i + 1 steps.
        x = x * 1103515245u + 12345u;
        out[static_cast<size_t>(i)] = static_cast<char>((x >> 16) & 0xFF);
    }
    WriteFile(path, out);
}

void MakeSingleData(const std::string& folder) {
    MakeData(folder + "single.bin", 100000, 1);
}

std::vector<std::string> LogLines(QWorkThread& job) {
    std::vector<std::string> out;
    QJobSharedAccess shared = job.Shared();
    for (int32_t i = 0; i < shared->JobLog.Count(); ++i) {
        const QString* s = shared->JobLog.Get(i);
        // Empty entries tagged above 65535 are time marks, not log text.
        if (!s || (s->IsEmpty() && s->tag > 65535)) continue;  // a time mark
        out.push_back(std::to_string(s->tag) + "|" + s->Str());
    }
    return out;
}

bool HasLine(QWorkThread& job, const std::string& kindAndText) {
    for (const std::string& l : LogLines(job))
        if (l == kindAndText) return true;
    return false;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Because done is checked before the deadline, a predicate that holds is reported as true even
    // when it is checked late.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool ScriptJob::Run(std::function<void(ScriptJob&)> b) {
    body = std::move(b);
    // Reset before the thread starts, so a waiting test sees this run's end and not a previous
    // one.
    finished = false;
    return Start(new QThreadParam(nullptr, false));
}

}  // namespace jobtest
