// How long an announce waits while the tracker saves many changed jobs: the service runs on
// 127.0.0.1 with JOBS jobs of one peer each, all changed; one client announces every 50 ms while
// the state files are written. Run once with the service's own save (the writer thread) and once
// with the one-file-at-a-time save under the service lock, as a reference.
//   tracker_save PORT JOBS STATE_FOLDER
// Prints one line a run: "<run> announces=<n> failed=<n> max_wait_ms=<m> p50_ms=<p> save_s=<s>
// files=<f>".
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_request.h"
#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "toolkit/qfile.h"
#include "toolkit/qutility.h"
#include "tracker/core/consolelog.h"
#include "tracker/core/qdownloader.h"
#include "tracker/core/qtorrentjob.h"
#include "tracker/core/qtracker.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One announce of the same peer; the time to the closed reply, or -1.
double AnnounceOnce(int port) {
    static const std::string request = "GET /announce?info_hash=" + std::string(20, 'Z') +
                                       "&peer_id=" + std::string(20, 'z') +
                                       "&port=7000&left=0 HTTP/1.0\r\n\r\n";
    auto start = Clock::now();
    std::string reply;
    bool ok = LoopbackRequest(port, request, 600, reply);  // the one-file save holds it minutes
    if (!ok || reply.compare(0, 12, "HTTP/1.0 200") != 0) return -1;
    return Ms(Clock::now() - start);
}

long CountFiles(const std::string& folder) {
    long n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strstr(e->d_name, ".psr") && !std::strstr(e->d_name, ".tmp")) ++n;
        ::closedir(d);
    }
    return n;
}

// JOBS jobs of one peer each, entered as announces would enter them, all changed.
void Fill(QTracker& t, long jobs) {
    QLockGuard g(t.lock);
    for (long j = 0; j < jobs; ++j) {
        auto* r = new QDownloader(nullptr, &t);
        for (int k = 0; k < 20; ++k)
            r->InfoHash[k] = static_cast<uint8_t>((j >> (8 * (k % 4))) + k);
        char id[40];
        std::snprintf(id, sizeof id, "-QV1200-%012ld", j % 1000000000000L);
        std::memcpy(r->PeerId, id, 20);
        r->InfoHashText = UrlEncode(r->InfoHash, 20);
        r->PeerIdText = UrlEncode(r->PeerId, 20);
        char ip[32];
        std::snprintf(ip, sizeof ip, "10.%ld.%ld.%ld", (j >> 16) & 255, (j >> 8) & 255, j & 255);
        r->Ip = QString(ip);
        r->Port = 6881;
        r->Left = j % 2;
        if (t.Announce(r) && r->Job) r->Finish();
        delete r;
    }
    t.MarkAllJobs(true);
}

void Run(const char* label, bool reference, int port, long jobs, const std::string& folder) {
    std::string dir = folder + "/" + label + "/";
    ForceFolder(dir.c_str(), true);
    QTracker t;
    t.ListenAddress = "127.0.0.1";
    t.Port = port;
    t.SavePath = QString(dir.c_str());
    t.SaveInterval = 3600;  // only the save below, not the clock's
    if (!t.Start(nullptr)) return;
    QStringList memo;
    for (int i = 0; i < 500 && !t.Listener.listening; ++i) usleep(10000);
    Fill(t, jobs);
    FlushConsole(memo);
    memo.Clear();

    std::atomic<bool> done{false};
    std::vector<double> waits;
    long failed = 0;
    std::thread client([&] {
        while (!done) {
            auto next = Clock::now() + std::chrono::milliseconds(50);
            double ms = AnnounceOnce(port);
            if (ms < 0)
                ++failed;
            else
                waits.push_back(ms);
            std::this_thread::sleep_until(next);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few announces before
    auto begin = Clock::now();
    if (reference) {
        // One file at a time, each flushed, the service lock held throughout.
        QLockGuard g(t.lock);
        for (int32_t i = 0; i < t.Jobs.count; ++i) {
            auto* job = t.Jobs.At<QTorrentJob>(i);
            std::string name = dir + job->HexName.Str() + ".psr";
            if (job->SaveState(name.c_str())) job->Changed = false;
        }
    } else {
        // The service's save as a pass makes it: the bytes under the lock, the files by the writer.
        {
            QLockGuard g(t.lock);
            auto took = Clock::now();
            t.PeriodicSave(sys::Now() + t.SaveInterval);  // a new slot of the interval
            std::printf("lock held for the bytes: %.1f ms\n", Ms(Clock::now() - took));
        }
        for (int i = 0; i < 600000 && CountFiles(dir) < jobs; ++i) {
            usleep(20000);
            FlushConsole(memo);
            memo.Clear();
        }
    }
    double saveSeconds = Ms(Clock::now() - begin) / 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few announces after
    done = true;
    client.join();
    t.StopAndWait();
    FlushConsole(memo);
    std::sort(waits.begin(), waits.end());
    double p50 = waits.empty() ? 0 : waits[waits.size() / 2];
    std::printf(
        "%-9s announces=%zu failed=%ld max_wait_ms=%.1f p50_ms=%.2f save_s=%.2f files=%ld\n", label,
        waits.size(), failed, waits.empty() ? 0 : waits.back(), p50, saveSeconds, CountFiles(dir));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PORT JOBS STATE_FOLDER\n", argv[0]);
        return 2;
    }
    int port = std::atoi(argv[1]);
    long jobs = std::clamp(std::atol(argv[2]), 1L, 1000000L);
    if (port < 1 || port > 65535) return 2;
    SetConsoleOutput(true);
    Run("ours", false, port, jobs, argv[3]);
    Run("one-file", true, port, jobs, argv[3]);
    return 0;
}
