// One of our jobs on a torrent, for transfer_vs_aria2.sh: seeds or leeches with the caps raised,
// speaking from the given loopback address. A leecher prints the seconds from its start to the
// complete data and ends; a seeder ends after the given seconds.
//   q_transfer_job seed|leech TORRENT FOLDER ADDRESS SECONDS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qengineoptions.h"
#include "engine/qitemtag.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysclock.h"
#include "platform/sys/syssocket.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: q_transfer_job seed|leech TORRENT FOLDER ADDRESS SECONDS\n");
        return 2;
    }
    const bool leech = std::strcmp(argv[1], "leech") == 0;
    EngineUnitInit();
    Engine().EventLog = 1;
    Engine().QuitOnEmpty = false;
    Engine().DownloadSpeed = 0;
    Engine().UploadSpeed = 0;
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
    while (sys::TickCount() - start < limit) {
        sys::Sleep(20);
        QLockGuard g(job->lock);
        const QWorkStatus& s = job->published;
        if (leech && s.State == 7 && s.TotalBytes > 0 && s.DoneBytes >= s.TotalBytes) {
            std::printf("%.3f\n", double(sys::TickCount() - start) / 1000.0);
            rc = 0;
            break;
        }
    }
    if (!leech) rc = 0;
    entry.Stop();
    return rc;
}
