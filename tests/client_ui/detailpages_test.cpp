// The detail pages of the main window without a display: a job entry whose thread object holds
// what a running job publishes (the thread itself is not started), the pages filled from it,
// the piece map drawn into a bitmap, the log page and its menu.
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "client/core/msgtable.h"
#include "client/core/qdetailrows.h"
#include "engine/qengineoptions.h"
#include "engine/qworkthread.h"
#include "storage/qnotices.h"
#include "tests/client_ui/clientuitest.h"
#include "tests/ui/nullbackend.h"
#include "toolkit/qmemorypool.h"
#include "toolkit/qutility.h"

namespace cltui {
namespace {

using namespace std::chrono_literals;

// Some tests run the window's tick: it is made as for those.
struct DetailPagesTest : TickingWindowTest {
    QItemTagEx* entry = nullptr;
    QWorkThread* thread = nullptr;
    int32_t savedLevel = 2;

    void SetUp() override {
        TickingWindowTest::SetUp();
        savedLevel = Engine().LogLevel;
        auto* e = new QItemTagEx();
        e->Torrent = e->LocalTorrent = QString("/t/a.torrent");
        e->Option.SaveTo = QString("/tmp/out/");
        e->ExRecommend = QString("name");
        ASSERT_TRUE(f->Core.AddTorrentFile(e));
        entry = f->Core.JobAt(0);
        // The entry owns its thread object, as after a first start.
        entry->Thread = thread = new QWorkThread();
        entry->SeenRunning = true;
        ASSERT_EQ(f->lvJobList->Items.Count(), 1);
    }
    void TearDown() override {
        // The stand-ins' routines never ran: whatever line a failed assertion left the test on,
        // none counts as running any more, or closing the window would wait for it for good.
        for (int32_t i = 0; QItemTagEx* e = f->Core.JobAt(i); ++i) {
            if (!e->Thread) continue;
            QLockGuard g(e->Thread->lock);
            e->Thread->threadId = 0;
            e->Thread->running = false;
        }
        Engine().LogLevel = savedLevel;
        TickingWindowTest::TearDown();
    }
    TListItem* Row() { return f->lvJobList->Items[0]; }
    void Select() { Row()->SetSelected(true); }
    void ShowPage(int page) { f->tcTorrent->SetTabIndex(page); }
    void Refresh() { f->JobRows->Refresh(f->JobRows->Selected(), true); }
    void AddPeer(const char* address, int port, int serial, int32_t connectTime) {
        auto* p = new QPeerLog;
        p->Address = inet_addr(address);
        p->Port = port;
        p->Serial = serial;
        p->ConnectTime = connectTime;
        thread->Shared()->PeerRows.Add(p);
    }
    void AddFile(const char* name, int64_t length) {
        auto* file = new QFileLog;
        file->Name = QString(name);
        file->Length = length;
        thread->Shared()->FileRows.Add(file);
    }
    void Log(int32_t time, const char* text, int32_t kind) {
        QJobSharedAccess s = thread->Shared();
        s->JobLog.Add(nullptr, 0, time);
        s->JobLog.Add(text, int32_t(std::strlen(text)), kind);
    }
    static std::string Cells(TListItem* row) {
        std::string s = row->Caption();
        for (int i = 0; i < row->SubItems().Count(); ++i) s += "|" + row->SubItems().Strings(i);
        return s;
    }
    // The done pieces that the Information page reads from the job's lines; -1 when it shows
    // the entry's stored fields instead.
    int InformationMoment() {
        const std::string title = EngineText("TorrentTotalPieces").Str();
        for (int i = 0; i < f->lvTorrent->Items.Count(); ++i) {
            TListItem* row = f->lvTorrent->Items[i];
            if (row->Caption() == title && row->SubItems().Count() > 0)
                return std::atoi(row->SubItems().Strings(0).c_str());
        }
        EXPECT_EQ(f->lvTorrent->Items.Count() > 0 ? Cells(f->lvTorrent->Items[0]) : "",
                  std::string(MessageText(miTorrentSavedFile)) + "|/tmp/out/name");
        return -1;
    }
};

// The job holds its lock on a thread of its own while this lives, as a job does while it works.
class BusyJob {
  public:
    explicit BusyJob(QWorkThread* t)
        : job_([this, t] {
              t->lock.Lock();
              step_ = 1;
              for (int i = 0; i < 60000 && step_ != 2; ++i) std::this_thread::sleep_for(1ms);
              t->lock.Unlock();
          }) {
        for (int i = 0; i < 60000 && step_ != 1; ++i) std::this_thread::sleep_for(1ms);
    }
    ~BusyJob() {
        step_ = 2;
        job_.join();
    }

  private:
    std::atomic<int> step_{0};
    std::thread job_;
};

TEST_F(DetailPagesTest, PeerRowsAndTheStopPeerCommand) {
    AddPeer("10.0.0.5", 6881, 7, 0);
    AddPeer("127.0.0.2", 51413, 9, 1);
    Select();
    ShowPage(2);
    EXPECT_EQ(f->nbTorrent->PageIndex(), 2);
    EXPECT_EQ(entry->DetailPage, 2);  // the page is remembered for the job
    ASSERT_EQ(f->lvPeers->Items.Count(), 2);
    TListItem* first = f->lvPeers->Items[0];
    EXPECT_EQ(first->SubItems().Strings(1), "10.0.0.5 : 6881");
    EXPECT_EQ(first->SubItems().Strings(5), "Connecting");
    EXPECT_EQ(thread->Shared()->PeerRowsWanted, 1);

    // The selected peer is queued once for the engine, however often the command is given.
    first->SetSelected(true);
    f->tbStopPeerClick(f->tbStopPeer);
    f->tbStopPeerClick(f->tbStopPeer);
    {
        QJobSharedAccess s = thread->Shared();
        ASSERT_EQ(s->PeersToClose.count, 1);
        EXPECT_EQ(reinterpret_cast<intptr_t>(s->PeersToClose.items[0]), 7);
        // The engine closes it and publishes the rows without it.
        delete s->PeerRows.At<QPeerLog>(0);
        s->PeerRows.Remove(s->PeerRows.items[0]);
    }
    Refresh();
    ASSERT_EQ(f->lvPeers->Items.Count(), 1);
    EXPECT_EQ(f->lvPeers->Items[0]->SubItems().Strings(1), "127.0.0.2 : 51413");
}

TEST_F(DetailPagesTest, FileRowsSkipNamelessFilesAndCarryTheFileNumber) {
    AddFile("a.bin", 10);
    AddFile("", 20);
    AddFile("c.bin", 30);
    Select();
    ShowPage(3);
    ASSERT_EQ(f->lvFiles->Items.Count(), 2);
    EXPECT_EQ(Cells(f->lvFiles->Items[1]), "|30|c.bin");
    // Row 1 is file 2 of the torrent.
    EXPECT_EQ(reinterpret_cast<intptr_t>(f->lvFiles->Items[1]->Data), 2);
}

// A backend whose one watched list view counts how often its control is told that rows came
// or went: the control lays its rows out anew each time.
class RowCountBackend : public TNullBackend {
  public:
    TWinControl* Watched = nullptr;
    int Counts = 0;
    std::unique_ptr<TWinPeer> CreatePeer(TWinControl* c) override {
        if (c != Watched) return nullptr;
        return std::make_unique<Peer>(Counts);
    }

  private:
    class Peer : public TNullListViewPeer {
      public:
        explicit Peer(int& counts) : counts_(counts) {}
        void RowCountChanged() override { ++counts_; }

      private:
        int& counts_;
    };
};

TEST_F(DetailPagesTest, ARefreshTellsAPagesListOnceOfAllTheRowsItAddsOrDrops) {
    // A page of many files or peers paid one new layout of its control for every row.
    struct Case {
        const char* name;
        int page;
        TListView* TfrmMain::*view;
        std::function<void(DetailPagesTest&, int)> publish;  // that many rows
    };
    const Case cases[] = {
        {"files", 3, &TfrmMain::lvFiles,
         [](DetailPagesTest& t, int n) {
             t.thread->Shared()->FileRows.ForEachAndFree(&DeleteFileLogItem, nullptr);
             for (int i = 0; i < n; ++i) t.AddFile(("f" + std::to_string(i)).c_str(), i);
         }},
        {"peers", 2, &TfrmMain::lvPeers,
         [](DetailPagesTest& t, int n) {
             t.thread->Shared()->PeerRows.ForEachAndFree(&DeletePeerLogItem, nullptr);
             for (int i = 0; i < n; ++i) t.AddPeer("127.0.0.2", 1000 + i, i + 1, 0);
         }},
        {"information", 0, &TfrmMain::lvTorrent,
         [](DetailPagesTest& t, int n) {
             QJobSharedAccess s = t.thread->Shared();
             s->DetailLines.Clear();
             for (int i = 0; i < 2 * n; ++i) s->DetailLines.Add("line", 4, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TListView* view = f->*c.view;
        // Alone, the view's peer is made without the window's.
        TWinControl* parent = view->Parent();
        view->SetParent(nullptr);
        RowCountBackend backend;
        backend.Watched = view;
        SetUiBackend(&backend);
        view->HandleNeeded();
        ASSERT_TRUE(view->HandleAllocated());
        c.publish(*this, 300);
        Select();
        ShowPage(c.page);
        Refresh();
        EXPECT_EQ(view->Items.Count(), 300);
        const int afterFill = backend.Counts;
        EXPECT_LE(afterFill, 2);  // the page's first showing may refresh it twice
        c.publish(*this, 3);
        Refresh();
        EXPECT_EQ(view->Items.Count(), 3);
        EXPECT_EQ(backend.Counts, afterFill + 1);
        view->DestroyHandle();
        SetUiBackend(nullptr);
        view->SetParent(parent);
        Row()->SetSelected(false);
    }
}

TEST_F(DetailPagesTest, DetailLinesInPairsAndTheStoredFieldsWhenThereAreNone) {
    {
        QJobSharedAccess s = thread->Shared();
        for (const char* line : {"T1", "V1", "T2", "V2", "T3"}) s->DetailLines.Add(line, 2, 0);
    }
    Select();
    ASSERT_EQ(f->nbTorrent->PageIndex(), 0);
    ASSERT_EQ(f->lvTorrent->Items.Count(), 2);  // the fifth line's row goes again
    EXPECT_EQ(Cells(f->lvTorrent->Items[1]), "T2|V2");

    // Nothing published yet: the stored fields, and the job lock is not left held.
    thread->Shared()->DetailLines.Clear();
    entry->ExPieceSize = 262144;
    Refresh();
    EXPECT_FALSE(thread->lock.HeldByCaller());
    EXPECT_EQ(thread->lock.Depth(), 0);
    ASSERT_EQ(f->lvTorrent->Items.Count(), 8);
    EXPECT_EQ(Cells(f->lvTorrent->Items[0]),
              std::string(MessageText(miTorrentSavedFile)) + "|/tmp/out/name");
    EXPECT_EQ(f->lvTorrent->Items[5]->SubItems().Strings(0), "256KB");
}

TEST_F(DetailPagesTest, BusyJobKeepsThePageAndNoSelectionEmptiesEverything) {
    AddPeer("10.0.0.5", 6881, 7, 0);
    Select();
    ShowPage(2);
    ASSERT_EQ(f->lvPeers->Items.Count(), 1);
    entry->Status.TotalBytes = 100;
    entry->Status.StorageProgress = 100;
    entry->Status.DoneBytes = 40;
    entry->Status.State = jsRunning;
    Refresh();
    EXPECT_EQ(f->StatusLine->Progress, 40);

    // While the job holds its lock the page keeps what it shows.
    AddPeer("10.0.0.6", 6881, 8, 0);
    {
        BusyJob busy(thread);
        f->Details->Refresh(Row());  // the pages alone: the row's image waits for the lock
        EXPECT_EQ(f->lvPeers->Items.Count(), 1);
    }
    Refresh();
    EXPECT_EQ(f->lvPeers->Items.Count(), 2);

    // The selection goes: every list empties and the gauge shows 0.
    Log(1700000000, "line", 1);
    ShowPage(4);
    ASSERT_EQ(f->lvLog->Items.Count(), 1);
    Row()->SetSelected(false);
    for (TListView* v : {f->lvTorrent, f->lvPeers, f->lvFiles, f->lvLog})
        EXPECT_EQ(v->Items.Count(), 0) << v->Name;
    EXPECT_EQ(f->StatusLine->Progress, 0);
}

// A running job's thread as the window meets it: its routine counts as running (it is not
// started), and it publishes as a job does, the detail lines and the piece view built by the
// engine from the figures of a moment that the test sets. Peer and file rows need connections
// and files: where a publication built them, the moment's own rows stand in.
class PublishingJob : public QWorkThread {
  public:
    PublishingJob() {
        threadId = 1;
        running = true;
    }
    ~PublishingJob() override { threadId = 0; }  // nothing to wait for
    // Moment k: k of 46 pieces done, a peer on port 6000 + k, a file named "mk.bin".
    void MoveTo(int32_t k) {
        moment_ = k;
        status.State = jsRunning;
        status.PieceCount = 46;
        status.DonePieces = k;
        status.TotalBytes = 46 * 65536;
        status.DoneBytes = uint64_t(k) * 65536;
        have.Allocate(46);
        have.SetFirst(k);
    }
    // A publication of the tick (`all`: one that builds every view, as at the job's start).
    void Publish(bool all = false) {
        bool peers, files;
        {
            QJobSharedAccess s = Shared();
            peers = all || s->PeerRowsWanted;
            files = all || s->FileRowsWanted;
        }
        PublishStatus(true, all);
        QJobSharedAccess s = Shared();
        if (peers) {
            auto* row = new QPeerLog;
            row->Address = inet_addr("127.0.0.2");
            row->Port = 6000 + moment_;
            row->Pieces.Allocate(46);
            row->Pieces.SetFirst(46);
            s->PeerRows.Add(row);
        }
        if (files) {
            s->FileRows.ForEachAndFree(&DeleteFileLogItem, nullptr);
            auto* row = new QFileLog;
            row->Name = QString(("m" + std::to_string(moment_) + ".bin").c_str());
            s->FileRows.Add(row);
        }
    }

  private:
    int32_t moment_ = 0;
};

// The entry's thread becomes a job that published every view at its start (moment 0) and then
// moved on to moment 1, published with no page asking for its views.
PublishingJob* JobPastItsStart(DetailPagesTest& t) {
    auto* job = new PublishingJob();
    delete t.entry->Thread;
    t.entry->Thread = t.thread = job;
    job->MoveTo(0);
    job->Publish(true);
    job->MoveTo(1);
    job->Publish();
    return job;
}

TEST_F(DetailPagesTest, APageJustShownReadsNoFiguresThatTheJobBuiltBeforeItAsked) {
    // What a page reads: the moment whose figures it shows, -1 for none of the job's.
    struct Case {
        const char* name;
        int page;
        std::function<int(DetailPagesTest&)> moment;
    };
    const Case cases[] = {
        {"information", dpInformation, [](DetailPagesTest& t) { return t.InformationMoment(); }},
        {"pieces", dpPieces,
         [](DetailPagesTest& t) {
             // One line of 50 cells: the done pieces drawn complete, -1 when none is drawn.
             t.f->pbLog->Align = alNone;
             t.f->pbLog->SetBounds(0, 0, 50 * 10 + 6, 10 + 6);
             TBitmap screen(t.f->pbLog->Width(), t.f->pbLog->Height());
             t.f->pbLog->PaintOn(screen, TPoint{}, Rect(0, 0, screen.Width(), screen.Height()));
             const TColor done = t.f->ilPieces->Image(piComplete)->Pixel(5, 5);
             const TColor missing = t.f->ilPieces->Image(piMissing)->Pixel(5, 5);
             int complete = 0, drawn = 0;
             for (int k = 0; k < 50; ++k) {
                 const TColor c = screen.Pixel(k * 10 + 3 + 5, 3 + 5);
                 complete += c == done;
                 drawn += c == done || c == missing;
             }
             return drawn == 0 ? -1 : complete;
         }},
        {"peers", dpPeers,
         [](DetailPagesTest& t) {
             // The map under the list is drawn from the same rows: with none, it draws nothing
             // and tells no verdict.
             TBitmap surface(106, 30);
             t.f->pbPeer->SetBounds(0, 0, 106, 30);
             t.f->pbPeer->PaintOn(surface, TPoint{}, Rect(0, 0, 106, 30));
             EXPECT_EQ(t.f->pnGood->Caption(), t.f->lvPeers->Items.Count() ? "Nice (100%)" : "");
             if (t.f->lvPeers->Items.Count() != 1) return -t.f->lvPeers->Items.Count() - 1;
             const std::string address = t.f->lvPeers->Items[0]->SubItems().Strings(1);
             return std::atoi(address.substr(address.rfind(' ') + 1).c_str()) - 6000;
         }},
        {"files", dpFiles,
         [](DetailPagesTest& t) {
             if (t.f->lvFiles->Items.Count() != 1) return -t.f->lvFiles->Items.Count() - 1;
             return std::atoi(t.f->lvFiles->Items[0]->SubItems().Strings(1).c_str() + 1);
         }},
    };
    entry->Status.PieceCount = 46;  // as the driver copies it from the job
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PublishingJob* job = JobPastItsStart(*this);
        auto reads = [&] { return c.moment(*this); };

        // Selected with the page shown: never the start's figures, the present ones once the
        // job has published.
        entry->DetailPage = c.page;
        Select();
        ASSERT_EQ(f->nbTorrent->PageIndex(), c.page);
        EXPECT_EQ(reads(), -1) << "the figures of the job's start";
        Refresh();
        EXPECT_EQ(reads(), -1);
        job->Publish();
        Refresh();
        EXPECT_EQ(reads(), 1);

        // While the page stays shown it reads the last publication at every refresh.
        job->MoveTo(2);
        Refresh();
        EXPECT_EQ(reads(), 1);
        job->Publish();
        Refresh();
        EXPECT_EQ(reads(), 2);

        // Shown again after another page: not the figures of its last showing, nor of the
        // publication that its last request made after it was left.
        ShowPage(dpLog);
        job->MoveTo(3);
        job->Publish();
        job->MoveTo(4);
        job->Publish();
        ShowPage(c.page);
        EXPECT_EQ(reads(), -1) << "figures of an earlier moment";
        job->Publish();
        Refresh();
        EXPECT_EQ(reads(), 4);

        // Shown again while the job holds its lock: nothing that the page showed before.
        ShowPage(dpLog);
        job->MoveTo(5);
        job->Publish();
        {
            BusyJob busy(job);
            ShowPage(c.page);
            EXPECT_EQ(reads(), -1) << "a busy job's page from before";
        }
        Refresh();
        EXPECT_EQ(reads(), -1);
        job->Publish();
        Refresh();
        EXPECT_EQ(reads(), 5);

        // A job that ended published its end last: that reads at once.
        ShowPage(dpLog);
        job->MoveTo(6);
        job->Publish(true);
        job->threadId = 0;
        ShowPage(c.page);
        EXPECT_EQ(reads(), 6);
        Row()->SetSelected(false);
    }
}

TEST_F(DetailPagesTest, TheTickBringsAWaitingPageItsJobsFiguresInEveryView) {
    entry->Status.PieceCount = 46;
    PublishingJob* job = JobPastItsStart(*this);
    // The root view: the tick refreshes none of its rows, nor the pages with them.
    f->tvFolder->SetSelected(f->tvFolder->Items[0]);
    ASSERT_EQ(f->lvJobList->Items.Count(), 1);
    entry->DetailPage = dpInformation;
    Select();
    EXPECT_EQ(InformationMoment(), -1);
    job->MoveTo(2);
    job->Publish();
    f->tUpdateTimer(nullptr);
    EXPECT_EQ(InformationMoment(), 2) << "the job published, the page went on waiting";
    // Once the page shows the job's figures, the view's own rule holds again: no refresh here.
    job->MoveTo(3);
    job->Publish();
    f->tUpdateTimer(nullptr);
    EXPECT_EQ(InformationMoment(), 2);
    Row()->SetSelected(false);
}

TEST_F(DetailPagesTest, PieceMapScrollsByLinesAndDrawsCompleteOverActive) {
    f->pbLog->Align = alNone;
    f->pbLog->SetBounds(0, 0, 50 * 10 + 6, 3 * 10 + 6);  // 50 columns, 3 rows
    entry->Status.PieceCount = 1000;
    entry->Status.TotalBytes = entry->Status.StorageProgress = 1000;
    {
        // What the job publishes; the page takes its own copy.
        QJobSharedAccess s = thread->Shared();
        s->PublishedPieceBits.Allocate(1000);
        s->PublishedPieceBits.Set(950, true);
        s->PublishedPieceBits.Set(952, true);
        for (intptr_t p : {951, 952}) s->inProgressSnapshot.Add(reinterpret_cast<void*>(p));
    }
    Select();
    ShowPage(1);
    EXPECT_EQ(entry->PieceList.count, 2);
    EXPECT_TRUE(entry->PieceBits.Get(952));

    // Every change of the scroll bar while the map paints is the paint's own.
    std::vector<int> busyAtChange;
    TNotifyEvent own = f->sbLog->OnChange;
    f->sbLog->OnChange = [&](TObject* s) {
        busyAtChange.push_back(f->PaintBusy);
        own(s);
    };
    TBitmap screen(f->pbLog->Width(), f->pbLog->Height());
    f->pbLog->Canvas().Attach(&screen, TPoint{}, Rect(0, 0, screen.Width(), screen.Height()));
    f->sbLog->SetPosition(5);
    f->pbLogPaint(f->pbLog);
    EXPECT_EQ(f->sbLog->Max(), 20);
    EXPECT_EQ(f->sbLog->Position(), 0);  // a new range starts at the top
    EXPECT_EQ(busyAtChange, (std::vector<int>{0, 1}));
    EXPECT_EQ(f->PaintBusy, 0);

    // The last line at the top: pieces 950.. in the first cells.
    f->sbLog->UserScroll(scPosition, 20);
    f->pbLogPaint(f->pbLog);
    auto cell = [&](int k) { return screen.Pixel((k % 50) * 10 + 3 + 5, (k / 50) * 11 + 3 + 5); };
    auto image = [&](int i) { return f->ilPieces->Image(i)->Pixel(5, 5); };
    ASSERT_NE(image(piComplete), image(piActive));
    ASSERT_NE(image(piMissing), image(piActive));
    EXPECT_EQ(cell(0), image(piComplete));
    EXPECT_EQ(cell(1), image(piActive));
    EXPECT_EQ(cell(2), image(piComplete));  // active and complete
    EXPECT_EQ(cell(3), image(piMissing));
    EXPECT_EQ(cell(50), ColorToRGB(clBtnFace));  // nothing after piece 999
}

TEST_F(DetailPagesTest, LogPageAppendsOnlyNewLinesAndStartsOverAfterAReset) {
    for (int i = 0; i < 10; ++i) Log(1700000000 + i, "old", 1);
    Select();
    ShowPage(4);
    ASSERT_EQ(f->lvLog->Items.Count(), 10);
    Log(1700000100, "new one", 3);
    Log(1700000200, "new two", 6);
    Refresh();
    ASSERT_EQ(f->lvLog->Items.Count(), 12);
    EXPECT_EQ(Cells(f->lvLog->Items[10]), FormatDateTime(1700000100).Str() + "|new one");
    EXPECT_EQ(f->lvLog->Items[10]->ImageIndex(), 4);
    EXPECT_EQ(f->lvLog->Items[11]->ImageIndex(), 3);
    EXPECT_EQ(reinterpret_cast<intptr_t>(f->lvLog->Items[11]->Data), 6);

    // The engine empties a log that passed its limit: the view starts over.
    {
        QJobSharedAccess s = thread->Shared();
        s->MakeLogRoom(500, QWorkThread::kMaxLogEntries);
    }
    Log(1700000300, "after", 1);
    Refresh();
    ASSERT_EQ(f->lvLog->Items.Count(), 1);
    EXPECT_EQ(f->lvLog->Items[0]->SubItems().Strings(0), "after");

    // "Clear Log" empties the job's log; the page follows at the next refresh.
    f->ClearLog1Click(f->ClearLog1);
    EXPECT_EQ(thread->Shared()->JobLog.Count(), 0);
    Refresh();
    EXPECT_EQ(f->lvLog->Items.Count(), 0);
}

TEST_F(DetailPagesTest, LogMenuCopiesTextAndSetsTheLevel) {
    Log(1700000000, "one", 1);
    Log(1700000001, "two", 1);
    Select();
    ShowPage(4);
    f->CopyEventlog1Click(f->CopyEventlog1);
    const std::string t0 = FormatDateTime(1700000000).Str(), t1 = FormatDateTime(1700000001).Str();
    EXPECT_EQ(clipboard.Content.value_or("?"), t0 + " ; one ;;\n" + t1 + " ; two ;;\n");
    f->CopyEventlog1Click(f->CopySelected1);  // nothing selected
    EXPECT_EQ(clipboard.Content.value_or("?"), "");
    f->SelectAll2Click(f->SelectAll2);
    EXPECT_EQ(f->lvLog->SelCount(), 2);

    struct Case {
        int32_t level;
        TMenuItem* checked;
    };
    const Case cases[] = {{4, f->DetailedLog1},
                          {3, f->DetailedLog1},
                          {2, f->TypicalLog1},
                          {1, f->MinimunLog1},
                          {0, f->NoLog1}};
    for (const Case& c : cases) {
        Engine().LogLevel = c.level;
        f->pmLogger->Popup(0, 0);
        for (TMenuItem* m : {f->DetailedLog1, f->TypicalLog1, f->MinimunLog1, f->NoLog1})
            EXPECT_EQ(m->Checked(), m == c.checked) << c.level << " " << m->Name;
    }
    f->DetailedLog1->Click();
    EXPECT_EQ(Engine().LogLevel, 4);
    EXPECT_EQ(f->Core.AppOption.EventLog, 4);
}

TEST_F(MainWindowTest, NoSelectedJobDisablesTheJobCommands) {
    TfrmMain* f = Make();
    for (TControl* c : std::initializer_list<TControl*>{f->tbStart, f->tbStop, f->tbDelete,
                                                        f->tbEdit, f->tbComment, f->tbRun,
                                                        f->tbPause, f->tbStopPeer, f->pnGood})
        EXPECT_FALSE(c->Enabled()) << c->Name;
    EXPECT_EQ(f->tbPause->ImageIndex(), 1);
    f->pmOperation->Popup(0, 0);
    EXPECT_EQ(f->pmOperation->Tag, -1);
    EXPECT_FALSE(f->Start2->Enabled());
    EXPECT_FALSE(f->EditTorrent2->Enabled());
    EXPECT_FALSE(f->StartAll2->Enabled());
}

TEST_F(DetailPagesTest, CommandsOfAPausedJobAndOfAWaitingOne) {
    thread->threadId = 1;  // as while its routine runs
    thread->pause = true;
    Select();
    EXPECT_EQ(f->tbPause->ImageIndex(), 0);
    EXPECT_TRUE(f->tbPause->Enabled() && f->tbStop->Enabled() && f->tbStopPeer->Enabled());
    EXPECT_FALSE(f->tbStart->Enabled() || f->tbDelete->Enabled());
    thread->threadId = 0;

    // Waiting in the download queue: it can be stopped, not started, deleted or checked.
    entry->SeenRunning = false;
    entry->NotQueued = false;
    entry->Option.Type = jtImmediately;
    f->pmOperation->Popup(0, 0);
    EXPECT_EQ(f->pmOperation->Tag, 0);
    EXPECT_TRUE(f->Stop2->Enabled() && f->EditTorrent2->Enabled() && f->MoveUp2->Enabled());
    for (TMenuItem* m : {f->Start2, f->PauseResume2, f->Delete2, f->CheckDownloads2, f->Launch2,
                         f->Upload2, f->StopAll2})
        EXPECT_FALSE(m->Enabled()) << m->Name;
    EXPECT_EQ(f->PauseResume2->ImageIndex, 1);
}

TEST_F(MainWindowTest, StatusBarTextsBalloonAndPoolPacking) {
    TfrmMain* f = Make();
    f->Core.RunningCount = f->Core.DownloadingCount = 1;
    f->Core.DownloadRate = {3, 4};
    QMemoryPool& pool = GlobalMemoryPool();
    MemPoolPack(pool);
    int64_t used = 0;
    ASSERT_EQ(MemPoolUsage(pool, used), 0) << "the pool is not empty at the start";
    // Eight blocks of 1 MiB, two of them in use: 8192 K, 25% in use.
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(MemPoolGet(pool, 1048576));
    for (int i = 2; i < 8; ++i) MemPoolRelease(pool, blocks[size_t(i)]);
    f->StatusLine->Update(false);
    EXPECT_EQ(f->StatusBar1->Panels[1]->Text(), "Mem Pool: 8192 K (25%)");
    EXPECT_EQ(f->StatusBar1->Panels[3]->Text(), "3.4 KB/s");
    EXPECT_EQ(f->StatusBar1->Panels[5]->Text(),
              "  1 Running (1 Downloading, 0 Seeding), 0 Waiting, 0 Scheduled");
    // A job runs and 25 is below 70: the free blocks went back.
    EXPECT_EQ(MemPoolUsage(pool, used), 2 * 1048576);
    EXPECT_EQ(f->stTrayIcon->Balloon(), "");  // only the minimise road asks for the balloon

    const uint8_t savedSwitch = ShowToolTipFlag;
    ShowToolTipFlag = 1;
    f->StatusLine->Update(true);
    EXPECT_EQ(f->stTrayIcon->Balloon(),
              "1 Running (1 Downloading, 0 Seeding), 0 Waiting, 0 Scheduled");
    ShowToolTipFlag = savedSwitch;
    for (int i = 0; i < 2; ++i) MemPoolRelease(pool, blocks[size_t(i)]);
    MemPoolPack(pool);

    // Panel 0 takes what the other panels leave of a bar wider than 750 pixels.
    struct Case {
        int width, panel0;
    };
    for (const Case& c : {Case{1000, 250}, Case{700, 250}, Case{1200, 450}}) {
        f->StatusBar1->SetWidth(c.width);
        f->StatusBar1Resize(f->StatusBar1);
        EXPECT_EQ(f->StatusBar1->Panels[0]->Width(), c.panel0) << c.width;
    }
}

TEST_F(MainWindowTest, LogMenuWithoutAJobDoesNothing) {
    TfrmMain* f = Make();
    f->ClearLog1Click(f->ClearLog1);
    f->CopyEventlog1Click(f->CopyEventlog1);
    EXPECT_EQ(clipboard.Content.value_or("?"), "");
}

// The split between the job list and the detail pane is the user's: the window shrunk to its
// least size, at once or step by step as a dragged frame does it, and grown back shows the list
// as high as before; the pane takes half of what the window gains; a drag of the splitter sets
// a new split, which then survives the same.
TEST_F(MainWindowTest, TheSplitReturnsAfterTheWindowWasShrunkToItsLeastAndGrownBack) {
    TfrmMain* f = Make();
    f->SetBounds(0, 0, 1000, 700);
    const int least = f->MinClientSize().cy;
    ASSERT_GT(least, 0);
    ASSERT_LT(least, 700);
    auto resizeTo = [&](int height, int step) {
        while (f->Height() != height) {
            int next = f->Height() < height ? std::min(height, f->Height() + step)
                                            : std::max(height, f->Height() - step);
            f->SetBounds(0, 0, f->Width(), next);
        }
    };
    const int list = f->lvJobList->Height();
    const int pane = f->pnDetails->Height();
    ASSERT_GT(list, 90);
    for (int step : {1000, 7, 13}) {  // at once; in steps, odd ones that halve unevenly
        resizeTo(least, step);
        EXPECT_LT(f->lvJobList->Height(), list) << "step " << step << ": not squeezed";
        resizeTo(700, step);
        EXPECT_EQ(f->lvJobList->Height(), list) << "step " << step;
        EXPECT_EQ(f->pnDetails->Height(), pane) << "step " << step;
    }
    resizeTo(800, 1000);
    EXPECT_EQ(f->pnDetails->Height(), pane + 50);
    resizeTo(700, 1000);

    ASSERT_TRUE(f->Splitter2->BeginSizing());
    f->Splitter2->SizeBy(60);
    f->Splitter2->EndSizing();
    const int dragged = f->lvJobList->Height();
    EXPECT_EQ(dragged, list + 60);
    resizeTo(least, 1000);
    resizeTo(700, 1000);
    EXPECT_EQ(f->lvJobList->Height(), dragged);
}

}  // namespace
}  // namespace cltui
