// One of our jobs on a torrent, for transfer_vs_aria2.sh: seeds or leeches with the caps raised,
// speaking from the given loopback address. A leecher prints the seconds from its start to the
// complete data and ends; a seeder ends after the given seconds or when stopped (TERM, INT).
// Either prints its event log to standard error as it goes (Q_EVENT_LOG sets its level).
//   q_transfer_job seed|leech TORRENT FOLDER ADDRESS SECONDS
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qitemtag.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "platform/sys/syssocket.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
}

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: q_transfer_job seed|leech TORRENT FOLDER ADDRESS SECONDS\n");
        return 2;
    }
    const bool leech = std::strcmp(argv[1], "leech") == 0;
    EngineUnitInit();
    // Q_EVENT_LOG=3 logs every peer's traffic.
    const char* level = std::getenv("Q_EVENT_LOG");
    Engine().LogLevel = level ? std::atoi(level) : 1;
    Engine().QuitOnEmpty = false;
    // A ".seeds" cache beside the torrent may name peers the tracker cannot.
    Engine().RememberSeeds = true;
    Engine().GlobalDownloadLimit = 0;
    Engine().GlobalUploadLimit = 0;
    Engine().DefaultPort = 20000 + int(sys::TickCount() % 20000);
    Engine().BindAddress = sys::ParseDottedAddress(argv[4]);
    QItemTagEx entry;
    entry.Torrent = QString(argv[2]);
    std::string folder = argv[3];
    if (folder.empty() || folder.back() != '/') folder += '/';
    entry.Option.SaveTo = QString(folder.c_str());
    entry.Option.Control.DownloadSpeed = 4000000;
    entry.Option.Control.UploadSpeed = 4000000;
    entry.Option.Control.UploadRatio = 10240;
    entry.Option.Control.MaxDownload = 8;
    auto* job = new QWorkThread;
    entry.Thread = job;
    uint32_t start = sys::TickCount();
    if (!entry.Start()) return 1;
    const uint32_t limit = uint32_t(std::atoi(argv[5])) * 1000u;
    int rc = 1;
    // A TERM or INT ends the job as the time limit does.
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    // The event log goes to standard error as it grows, each line after the milliseconds since
    // the start (the job empties its log now and then: printing starts again from its top).
    int32_t printed = 0;
    auto printLog = [&](const QJobShared& shared) {
        if (shared.JobLog.Count() < printed) printed = 0;
        for (; printed < shared.JobLog.Count(); ++printed)
            if (const QString* line = shared.JobLog.Get(printed); line && !line->IsEmpty())
                std::fprintf(stderr, "%6u %s\n", sys::TickCount() - start, line->Str().c_str());
    };
    while (!stopRequested && sys::TickCount() - start < limit) {
        sys::Sleep(20);
        QJobSharedAccess shared = job->Shared();
        printLog(*shared);
        const QWorkStatus& s = shared->published;
        if (leech && s.State == jsRunning && s.TotalBytes > 0 && s.DoneBytes >= s.TotalBytes) {
            std::printf("%.3f\n", double(sys::TickCount() - start) / 1000.0);
            rc = 0;
            break;
        }
    }
    if (!leech) rc = 0;
    entry.Stop();
    return rc;
}
