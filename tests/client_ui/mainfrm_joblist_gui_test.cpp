// Under Xvfb: the job list of the main window while jobs finish and leave "Downloads" at the
// tick, and while the view is filled again: no paint shows the list without its rows, and the
// job the user clicked keeps the selection and the focus, the view its top row.
#include <string>
#include <vector>

#include "platform/wx/uiwx.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/ui/wxtest.h"

namespace cltui {
namespace {

struct JobListOnScreen : TickingWindowTest {
    std::vector<QItemTagEx*> jobs;
    // A stopped job that has not finished: "Downloads" shows it.
    void Add(int i) {
        auto* job = new QItemTagEx;
        job->Option.Type = jtManual;
        job->Torrent = job->LocalTorrent = QString(std::string_view(box.Path(std::to_string(i))));
        job->ExRecommend = QString(std::string_view("job " + std::to_string(i)));
        job->ExSize = 10;
        job->ExFinished = 50;
        f->Core.JobList.Add(job);
        jobs.push_back(job);
    }
    QItemTagEx* EntryAt(int row) const {
        return static_cast<QItemTagEx*>(f->lvJobList->Items[row]->Data);
    }
};

TEST_F(JobListOnScreen, JobsThatFinishAndLeaveNeverLeaveTheListDrawnEmpty) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "install the Debian package xdotool";
    for (int i = 0; i < 60; ++i) Add(i);
    f->Core.AppOption.MoveDownloaded = true;
    f->tvFolder->SetSelected(f->tvFolder->Items[1]);  // "Downloads"
    f->JobRows->Fill();
    TListView* lv = f->lvJobList;
    ASSERT_EQ(lv->Items.Count(), 60);
    f->Show();
    ASSERT_TRUE(wxtest::PumpUntil([&] { return lv->HandleAllocated(); }));
    WxPump(300);
    lv->Items[40]->MakeVisible(false);
    std::vector<TListPaint> paints;
    ASSERT_TRUE(WatchListViewPaints(lv, &paints));
    ASSERT_TRUE(wxtest::PumpUntil([&] {
        lv->Invalidate();
        WxPump(50);
        return !paints.empty();
    }));
    const int top = paints.back().Top;
    ASSERT_GT(top, 10);
    const QItemTagEx* topJob = EntryAt(top);
    const TRect r = lv->Items[top + 2]->DisplayRect(drLabel);
    ASSERT_TRUE(wxtest::XClick(lv, r.Left + 20, r.Top + r.Height() / 2));
    ASSERT_TRUE(wxtest::PumpUntil([&] { return lv->Items[top + 2]->Selected(); }));
    const QItemTagEx* chosen = EntryAt(top + 2);

    // Each round, some jobs above the view, in it and below it finish and leave at the tick;
    // the last round fills the view again (as the category editor and the commands do) after
    // more have finished.
    const std::vector<std::vector<int>> rounds = {{0}, {1, 2, 3}, {top + 5, 50}, {4, 55}, {5, 6}};
    for (size_t k = 0; k < rounds.size(); ++k) {
        SCOPED_TRACE("round " + std::to_string(k));
        WatchListViewPaints(lv, nullptr);
        paints.clear();
        ASSERT_TRUE(WatchListViewPaints(lv, &paints));
        for (int i : rounds[k]) jobs[size_t(i)]->ExFinished = 100;
        const int rows = lv->Items.Count() - int(rounds[k].size());
        if (k + 1 < rounds.size())
            f->tUpdateTimer(nullptr);
        else
            f->JobRows->Fill();
        ASSERT_EQ(lv->Items.Count(), rows);
        ASSERT_TRUE(wxtest::PumpUntil([&] {
            return !paints.empty() && paints.back().Drawn > 0 && paints.back().Count == rows;
        }));
        WxPump(100);
        for (const TListPaint& p : paints) {
            EXPECT_GT(p.Drawn, 0) << "a paint showed none of " << p.Rows << " rows";
            EXPECT_EQ(p.Count, p.Rows) << "a paint showed rows the view did not have";
        }
        const TListPaint& last = paints.back();
        ASSERT_GE(last.Top, 0);
        EXPECT_EQ(EntryAt(last.Top), topJob);
        ASSERT_GE(last.Focused, 0);
        EXPECT_EQ(EntryAt(last.Focused), chosen);
        ASSERT_EQ(lv->SelCount(), 1);
        EXPECT_EQ(lv->Selected()->Data, chosen);
    }
    WatchListViewPaints(lv, nullptr);
    EXPECT_TRUE(wxtest::Screenshot(f, std::string(Q_BUILD_DIR) + "/mainfrm_joblist_left.png"));
}

}  // namespace
}  // namespace cltui
