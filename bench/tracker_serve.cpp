// Runs the tracker service without its window, for the benchmarks: listens on 127.0.0.1, keeps
// its state files in a folder given, and drains the console once a second as the window does.
//   tracker_serve PORT SECONDS STATE_FOLDER [quiet]  serve until SIGTERM/SIGINT or SECONDS pass;
//                                                    quiet: the console output switched off
//   tracker_serve --memory PEERS STATE_FOLDER        bytes of memory a peer takes once loaded
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/sys/sysclock.h"
#include "platform/sys/sysfile.h"
#include "toolkit/qfile.h"
#include "tracker/core/consolelog.h"
#include "tracker/core/qtorrentjob.h"
#include "tracker/core/qtracker.h"

namespace {

std::atomic<bool> g_quit{false};
void OnSignal(int) {
    g_quit = true;
}

long ResidentBytes() {
    std::ifstream f("/proc/self/statm");
    long size = 0, resident = 0;
    f >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// PEERS peers over files of 100 peers each, written in the state-file form.
void WriteStateFiles(const std::string& folder, long peers) {
    long files = (peers + 99) / 100;
    for (long f = 0; f < files; ++f) {
        uint8_t hash[20];
        for (int k = 0; k < 20; ++k) hash[k] = static_cast<uint8_t>((f >> (8 * (k % 4))) + k);
        std::string body =
            "d9:info_hash20:" + std::string(reinterpret_cast<char*>(hash), 20) + "5:peersl";
        for (long p = 0; p < 100 && f * 100 + p < peers; ++p) {
            long n = f * 100 + p;
            char ip[32];
            std::snprintf(ip, sizeof ip, "10.%ld.%ld.%ld", (n >> 16) & 255, (n >> 8) & 255,
                          n & 255);
            char id[32];
            std::snprintf(id, sizeof id, "-QV1200-%012ld", n % 1000000000000L);
            body += "d2:ip" + std::to_string(std::strlen(ip)) + ":" + ip +
                    "7:peer id20:" + std::string(id, 20) + "4:porti" +
                    std::to_string(1024 + n % 60000) + (n % 3 == 0 ? "e3:pppi1ee" : "ee");
        }
        body += "ee";
        std::string name = folder + "/" + HashToHex(hash).Str() + ".psr";
        sys::ReplaceFileContents(name.c_str(), body.data(), static_cast<int64_t>(body.size()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    SetConsoleOutput(true);
    if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) {
        long peers = std::atol(argv[2]);
        std::string folder = argv[3];
        ForceFolder((folder + "/").c_str(), true);
        WriteStateFiles(folder, peers);
        QTracker t;
        t.SavePath = QString(folder.c_str());
        QStringList drain;
        long before = ResidentBytes();
        t.LoadAll();
        FlushConsole(drain);
        drain.Clear();
        long after = ResidentBytes();
        std::printf("peers=%d jobs=%d bytes_per_peer=%.1f\n", t.PeerCount, t.JobCount,
                    t.PeerCount ? double(after - before) / t.PeerCount : 0.0);
        return 0;
    }
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "quiet") == 0)) {
        std::fprintf(stderr,
                     "usage: %s PORT SECONDS STATE_FOLDER [quiet] | --memory PEERS STATE_FOLDER\n",
                     argv[0]);
        return 2;
    }
    if (argc == 5) SetConsoleOutput(false);  // as the window's Console Output item does
    RaiseDescriptorLimit();                  // as the program does at start-up
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    QTracker t;
    t.ListenAddress = "127.0.0.1";
    t.Port = std::atoi(argv[1]);
    t.SavePath = QString(argv[3]);
    int seconds = std::atoi(argv[2]);
    if (!t.Start(nullptr)) return 1;
    QStringList memo;  // the window's memo: cleared when full, as the window clears it
    for (int i = 0; i < seconds * 100 && !g_quit; ++i) {
        usleep(10000);
        if (i % 100 == 0) FlushConsole(memo);
    }
    t.StopAndWait();
    FlushConsole(memo);
    return 0;
}
