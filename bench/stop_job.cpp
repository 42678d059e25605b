// The stop of a job over a torrent of many tiny files, for stop_job.sh: makes the files and
// the torrent in a fresh folder, runs a job on them until it has checked them and seeds, then
// stops it and prints the seconds the stop took (the time the program's exit waits for it) and
// the processor seconds it cost.
// A small tracker on 127.0.0.1 answers the announces with no peers.
// The files go under $TMPDIR (default /tmp).
//   q_stop_job FILES
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/manyfiles.h"
#include "engine/qengineoptions.h"
#include "engine/qitemtag.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "platform/sys/syssocket.h"

namespace {

// Answers every request on its loopback listener with an announce reply that lists no peer.
class Tracker {
  public:
    int port = 0;

    bool Start() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), n) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return false;
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
        return true;
    }

    ~Tracker() {
        done_ = true;
        if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }

  private:
    int listener_ = -1;
    std::atomic<bool> done_{false};
    std::thread thread_;

    void Serve() {
        static const char kReply[] =
            "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nd8:intervali1800e5:peers0:e";
        while (!done_) {
            int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) continue;
            std::string request;
            char buf[2048];
            for (int reads = 0; reads < 64 && request.find("\r\n\r\n") == std::string::npos;
                 ++reads) {
                ssize_t got = ::recv(c, buf, sizeof buf, 0);
                if (got <= 0) break;
                request.append(buf, size_t(got));
            }
            (void)!::send(c, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
            ::close(c);
        }
    }
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds(const timeval& from, const timeval& to) {
    return double(to.tv_sec - from.tv_sec) + double(to.tv_usec - from.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int32_t count = argc == 2 ? std::atoi(argv[1]) : 0;
    if (count < 1) {
        std::fprintf(stderr, "usage: q_stop_job FILES\n");
        return 2;
    }
    Tracker tracker;
    if (!tracker.Start()) {
        std::fprintf(stderr, "no tracker listener\n");
        return 1;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qstop-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    const std::string folder = pattern;
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } removeAtEnd{folder};
    const std::string torrent = folder + "/job.torrent";
    std::ofstream(torrent, std::ios::binary) << manyfiles::Make(
        folder, count, "http://127.0.0.1:" + std::to_string(tracker.port) + "/announce");

    EngineUnitInit();
    Engine().LogLevel = 1;
    Engine().QuitOnEmpty = false;
    Engine().DefaultPort = 20000 + int(sys::TickCount() % 20000);
    Engine().BindAddress = sys::ParseDottedAddress("127.0.0.1");
    QItemTagEx entry;
    entry.Torrent = QString(torrent.c_str());
    entry.Option.SaveTo = QString((folder + "/").c_str());
    auto* job = new QWorkThread;
    entry.Thread = job;
    auto start = std::chrono::steady_clock::now();
    if (!entry.Start()) return 1;
    // Seeding: every file checked and complete.
    bool seeding = false;
    while (!seeding && std::chrono::steady_clock::now() - start < std::chrono::minutes(30)) {
        sys::Sleep(50);
        QJobSharedAccess shared = job->Shared();
        const QWorkStatus& s = shared->published;
        seeding = s.State == jsRunning && s.TotalBytes > 0 && s.DoneBytes >= s.TotalBytes;
    }
    if (!seeding) {
        std::fprintf(stderr, "the job did not reach seeding\n");
        return 1;
    }
    auto running = std::chrono::steady_clock::now();
    sys::Sleep(1000);
    auto stopping = std::chrono::steady_clock::now();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    entry.Stop();
    auto stopped = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &after);
    std::fprintf(stderr, "check and start %.3f s; the stop took %.3f s user, %.3f s system\n",
                 Seconds(running - start), CpuSeconds(before.ru_utime, after.ru_utime),
                 CpuSeconds(before.ru_stime, after.ru_stime));
    // The wall time, then the processor time of the whole program (a busy machine stretches
    // the first, hardly the second).
    std::printf(
        "%.3f %.3f\n", Seconds(stopped - stopping),
        CpuSeconds(before.ru_utime, after.ru_utime) + CpuSeconds(before.ru_stime, after.ru_stime));
    std::fflush(stdout);
    return std::filesystem::file_size(torrent + ".bits") > 0 ? 0 : 1;
}
