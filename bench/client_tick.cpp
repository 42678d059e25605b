// The client's periodic tick with a large job list: the main window's timer handler and the
// paint it causes, on the user-interface thread, with N entries in the job list (a few of them
// running real jobs that seed local data, the rest stopped) and the job list view showing all of
// them. Prints the median over the ticks and the rows the view drew per tick, for 10 entries
// and for 1,000 (run under a display; client_tick.sh starts Xvfb).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/benchtime.h"
#include "client/ui/mainfrm.h"
#include "platform/wx/uiwx.h"
#include "toolkit/qbencode.h"

namespace {

using Clock = BenchClock;

void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A single-file torrent of `data` made with the tree's own tools: name, 32 KiB pieces.
void MakeTorrent(const std::string& folder, const std::string& name, int index) {
    std::string data(256 * 1024, char('a' + index % 26));
    for (size_t i = 0; i < data.size(); i += 4096) data[i] = char(index);
    WriteFile(folder + "data/" + name, data);
    std::string cmd = "/usr/bin/mktorrent -a http://127.0.0.1:9/announce -l 15 -o '" + folder +
                      name + ".torrent' '" + folder + "data/" + name + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "client_tick: mktorrent failed\n");
}

struct Result {
    double tick = 0, drawn = 0;                // the jobs as they are
    double changedTick = 0, changedDrawn = 0;  // every stopped row's progress changed
    int running = 0;
};

Result Measure(const std::string& folder, int entries, int running, int ticks) {
    auto* form = new TfrmMain(nullptr);
    form->SetBounds(0, 0, 1000, 740);
    form->Core.AppOption.MaxRunning = 99;
    form->Core.AppOption.GetAddress = false;
    form->Core.AppOption.Address = QString("127.0.0.1");
    form->ApplyOptions();
    long drawn = 0;
    form->lvJobList->OnCustomDrawItem = [form, &drawn](TObject* s, TListItem* i,
                                                       TCustomDrawState st, bool& d) {
        ++drawn;
        form->lvTorrentCustomDrawItem(s, i, st, d);
    };
    for (int i = 0; i < entries; ++i) {
        auto* e = new QItemTagEx();
        std::string name = "job" + std::to_string(i % 20) + ".bin";
        e->Torrent = QString(std::string_view(folder + name + ".torrent"));
        e->Option.SaveTo = QString(std::string_view(folder + "data/"));
        e->Option.Type = jtManual;
        e->ExRecommend = QString(std::string_view(name));
        e->ExSize = 1;
        e->ExFinished = 45;
        form->Core.JobList.Add(e);
    }
    form->Show();
    form->JobRows->Fill();
    // The last entries run real jobs over the data beside their torrents; the rows in sight
    // are stopped ones.
    for (int i = entries - running; i < entries; ++i) {
        QItemTagEx* e = form->Core.JobAt(i);
        e->Option.Type = jtImmediately;
        form->Core.StartJob(e, false);
    }
    for (int i = 0; i < 30; ++i) {
        form->tUpdateTimer(nullptr);
        WxPump(100);
    }
    std::vector<double> times, rows;
    for (int t = 0; t < ticks; ++t) {
        drawn = 0;
        auto t0 = Clock::now();
        form->tUpdateTimer(nullptr);
        PaintPending(form->lvJobList);
        times.push_back(Ms(Clock::now() - t0));
        rows.push_back(double(drawn));
        WxPump(20);
    }
    std::vector<double> changedTimes, changedRows;
    for (int t = 0; t < ticks; ++t) {
        // Every stopped entry shows new progress: its status is no longer marked stopped.
        for (int i = 0; i < entries - running; ++i) {
            QItemTagEx* e = form->Core.JobAt(i);
            e->ExFinished = (t + i) % 100;
            e->Status.State = jsStopped;
        }
        drawn = 0;
        auto t0 = Clock::now();
        form->tUpdateTimer(nullptr);
        PaintPending(form->lvJobList);
        changedTimes.push_back(Ms(Clock::now() - t0));
        changedRows.push_back(double(drawn));
        WxPump(20);
    }
    Result r{Median(times), Median(rows), Median(changedTimes), Median(changedRows),
             form->Core.RunningCount};
    form->Core.StopAllJobs();
    delete form;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    char folderTemplate[] = "/tmp/q_client_tick.XXXXXX";
    if (!mkdtemp(folderTemplate)) return 1;
    std::string folder = std::string(folderTemplate) + "/";
    mkdir((folder + "data").c_str(), 0755);
    for (int i = 0; i < 20; ++i) MakeTorrent(folder, "job" + std::to_string(i) + ".bin", i);
    setenv("Q_PROGRAM_FOLDER", folder.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    static char arg0[] = "client_tick";
    static char* args[] = {arg0, nullptr};
    if (!StartWxBackend(1, args)) {
        std::fprintf(stderr, "client_tick: no display (run under xvfb-run)\n");
        return 1;
    }
    Result small = Measure(folder, 10, 2, ticks);
    Result large = Measure(folder, 1000, 20, ticks);
    std::printf("entries  running  tick ms  rows drawn  all-changed tick ms  rows drawn\n");
    for (const auto& [n, r] : {std::pair{10, small}, std::pair{1000, large}})
        std::printf("%-7d  %7d  %7.3f  %10.0f  %19.3f  %10.0f\n", n, r.running, r.tick, r.drawn,
                    r.changedTick, r.changedDrawn);
    std::printf("tick ratio 1000/10: %.2f\n", large.tick / small.tick);
    std::printf("all-changed tick ratio 1000/10: %.2f\n", large.changedTick / small.changedTick);
    StopWxBackend();
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
