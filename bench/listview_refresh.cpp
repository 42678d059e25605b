// The cost of one refresh of a list view after every row's texts changed: 10,000 rows beside
// 100 rows, shown by the wx backend (run under a display; listview_refresh.sh starts Xvfb).
// Prints, for each size, the median over the rounds of the model update (all rows' texts set
// inside BeginUpdate/EndUpdate) and of the refresh (EndUpdate and the paint it causes), and the
// rows the view drew per refresh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchtime.h"
#include "platform/ui/uistdctrls.h"
#include "platform/wx/uiwx.h"

namespace {

using Clock = BenchClock;

struct Result {
    double update, refresh, drawn;
};

Result Measure(int rows, int rounds) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 640, 400);
    auto* lv = new TListView(&form);
    lv->Align = alClient;
    lv->ViewStyle = vsReport;
    lv->Columns = {{"File", 200}, {"Size", 100}, {"Finished", 120}, {"Rate", 120}};
    long drawn = 0;
    lv->OnCustomDrawItem = [&](TObject* sender, TListItem* item, TCustomDrawState, bool&) {
        ++drawn;
        static_cast<TListView*>(sender)->Canvas().Brush.Color =
            item->Index() % 2 ? 0xFDE6E6 : 0xFFFFFF;
    };
    lv->SetParent(&form);
    lv->Items.BeginUpdate();
    for (int i = 0; i < rows; ++i) {
        TListItem* row = lv->Items.Add();
        row->SetCaption("job " + std::to_string(i));
        for (int c = 0; c < 3; ++c) row->SubItems().Add("");
    }
    lv->Items.EndUpdate();
    form.FinishCreate();
    form.Show();
    WxPump(500);
    PaintPending(lv);

    std::vector<double> update, refresh, perRound;
    for (int round = 0; round < rounds; ++round) {
        drawn = 0;
        auto t0 = Clock::now();
        lv->Items.BeginUpdate();
        for (int i = 0; i < rows; ++i) {
            TListSubItems& sub = lv->Items[i]->SubItems();
            sub.SetString(0, std::to_string(round * 7 + i) + "MB");
            sub.SetString(1, std::to_string(round) + "%");
            sub.SetString(2, std::to_string(round + i % 97) + " KB/s");
        }
        auto t1 = Clock::now();
        lv->Items.EndUpdate();
        PaintPending(lv);
        auto t2 = Clock::now();
        update.push_back(Ms(t1 - t0));
        refresh.push_back(Ms(t2 - t1));
        perRound.push_back(double(drawn));
        WxPump(10);
    }
    return Result{Median(update), Median(refresh), Median(perRound)};
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    static char arg0[] = "listview_refresh";
    static char* args[] = {arg0, nullptr};
    if (!StartWxBackend(1, args)) {
        std::fprintf(stderr, "listview_refresh: no display (run under xvfb-run)\n");
        return 1;
    }
    Result small = Measure(100, rounds);
    Result large = Measure(10000, rounds);
    std::printf("rows    update ms  refresh ms  rows drawn\n");
    std::printf("100     %9.3f  %10.3f  %10.0f\n", small.update, small.refresh, small.drawn);
    std::printf("10000   %9.3f  %10.3f  %10.0f\n", large.update, large.refresh, large.drawn);
    std::printf("refresh ratio 10000/100: %.2f\n", large.refresh / small.refresh);
    StopWxBackend();
    return 0;
}
