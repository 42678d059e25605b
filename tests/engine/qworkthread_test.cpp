// The job thread object: its defaults and reset, pieces in progress, serve buffers, the window's
// queued requests, storage notices, candidates, the tracker choice and the peer cache.
#include "engine/qworkthread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/qengineoptions.h"
#include "platform/sys/syssocket.h"
#include "storage/qnotices.h"
#include "tests/engine/jobfixture.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"

namespace {

using jobtest::LogLines;

void Fill(QMemoryStream& s, const char* text) {
    s.Append(text, int64_t(std::strlen(text)));
}

uint32_t Addr(const char* dotted) {
    return sys::ParseDottedAddress(dotted);
}

QPeerId Candidate(const char* text, uint32_t address, int32_t port, uint8_t idByte) {
    QPeerId c;
    std::memset(c.peerId, idByte, 20);
    c.addressText = QString(text);
    c.address = address;
    c.port = port;
    return c;
}

// A job whose storage holds single_32k.torrent over complete data in a sandbox.
struct LoadedJob {
    qtest::Sandbox box;
    std::string torrent;
    jobtest::JobProbe job;
    explicit LoadedJob(const std::string& url = "http://127.0.0.1:6969/announce") {
        jobtest::MakeSingleData(box.Dir());
        torrent = jobtest::WithAnnounce(jobtest::FixtureBytes("single_32k.torrent"), url);
        job.storage.folder = QString(box.Dir().c_str());
    }
    // Loaded as a job's open does, but without a running thread (whose service point would
    // end the check at once).
    bool Load() {
        job.storage.owner = nullptr;
        bool ok = job.storage.LoadMetainfo(torrent.data(), int32_t(torrent.size()), 0);
        job.storage.owner = &job;
        return ok;
    }
};

TEST(WorkThreadObject, NewObjectDefaults) {
    jobtest::JobProbe job;
    EXPECT_EQ(1, job.status.State);
    EXPECT_EQ(1, job.Shared()->published.State);
    EXPECT_EQ(1, job.Shared()->PieceViewWanted);
    EXPECT_EQ(1, job.Shared()->PeerRowsWanted);
    EXPECT_EQ(1, job.Shared()->FileRowsWanted);
    EXPECT_EQ(1, job.Shared()->LogReset);
    EXPECT_EQ(1, job.Shared()->trackerListChanged);
    EXPECT_EQ(1, job.Shared()->AllFilesSelected);
    const QJobControl& l = job.limits;
    EXPECT_EQ(
        (std::vector<int>{10, 18, 900, 6, 22, 60, 1, 12, 300, 100}),
        (std::vector<int>{l.MaxDownload, l.MaxUpload, l.ErrorRetry, l.ErrorDelay, l.UploadRatio,
                          l.CacheSize, l.Reseed, l.ReseedTime, l.DownloadSpeed, l.UploadSpeed}));
    EXPECT_EQ(0, job.handshake[0]);
    EXPECT_EQ(&job, job.storage.owner);
}

TEST(WorkThreadObject, ResetKeepsOrClearsTheLogAndLeavesTheWindowsFields) {
    jobtest::SettingsGuard settings;
    jobtest::JobProbe job;
    job.WriteLog(QString("hello"), lkInformation);
    job.referrer = QString("http://site/page");
    job.limits.MaxDownload = 33;
    job.Shared()->published.State = jsRunning;
    job.Shared()->trackerList.Add("http://t/announce", -1, 0);
    job.Shared()->AllFilesSelected = 0;
    job.status.State = jsRunning;
    job.retries = 5;
    job.handshake[0] = 19;

    job.Reset(false);
    EXPECT_EQ(std::vector<std::string>{"1|hello"}, LogLines(job));
    EXPECT_EQ(0, job.Shared()->LogReset);
    EXPECT_EQ(1, job.status.State);
    EXPECT_EQ(0, job.retries);
    EXPECT_EQ(0, job.handshake[0]);
    EXPECT_EQ("http://site/page", job.referrer.Str());
    EXPECT_EQ(33, job.limits.MaxDownload);
    EXPECT_EQ(7, job.Shared()->published.State);
    EXPECT_EQ(1, job.Shared()->trackerList.Count());
    EXPECT_EQ(0, job.Shared()->AllFilesSelected);

    job.Reset(true);
    EXPECT_TRUE(LogLines(job).empty());
    EXPECT_EQ(1, job.Shared()->LogReset);
}

TEST(WorkThreadObject, PiecesInProgressAndServeBuffers) {
    jobtest::JobProbe job;
    EXPECT_TRUE(job.SetPieceFetching(7, true));
    EXPECT_TRUE(job.SetPieceFetching(7, true));
    EXPECT_TRUE(job.SetPieceFetching(0, true));
    EXPECT_TRUE(job.SetPieceFetching(7, false));
    EXPECT_EQ(-1, job.inProgress.IndexOf(reinterpret_cast<void*>(7)));
    EXPECT_FALSE(job.SetPieceFetching(7, false));
    EXPECT_TRUE(job.SetPieceFetching(0, false));  // piece 0 is a number like the others
    EXPECT_EQ(0, job.inProgress.count);

    // No size and no piece length: nothing, and no lock taken.
    EXPECT_EQ(nullptr, job.LockStatusText(0));
    EXPECT_FALSE(job.lock.HeldByCaller());
    uint8_t* a = job.LockStatusText(1000);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1, job.lock.Depth());
    job.UnlockStatusText(nullptr);  // a foreign buffer leaves the hold of the lock call
    EXPECT_EQ(1, job.lock.Depth());
    job.UnlockStatusText(a);
    EXPECT_FALSE(job.lock.HeldByCaller());
}

TEST(WorkThreadPending, FileFiltersQueueOneChoiceAFile) {
    jobtest::JobProbe job;
    EXPECT_FALSE(job.SetFileFilter(-1, 1, QString()));
    EXPECT_EQ(0, job.Shared()->FileFilterList.count);
    EXPECT_TRUE(job.SetFileFilter(3, 1, QString()));
    EXPECT_TRUE(job.SetFileFilter(3, 0, QString()));
    ASSERT_EQ(1, job.Shared()->FileFilterList.count);
    auto* f = job.Shared()->FileFilterList.At<QFileFilter>(0);
    EXPECT_EQ(3, f->fileNumber);
    EXPECT_EQ(0, f->skip);
    EXPECT_TRUE(f->name.IsEmpty());
    EXPECT_EQ(1, job.Shared()->filtersChanged);
}

TEST(WorkThreadPending, RequestsWaitForTheRunningStateAndNeedStorage) {
    LoadedJob t;
    jobtest::JobProbe& job = t.job;
    // Not loaded: the service point changes nothing, not even the counters.
    job.status.State = jsRunning;
    job.Shared()->UpdatePeersRequest = 1;
    job.ApplyPendingChanges();
    EXPECT_EQ(0, job.status.PieceCount);
    EXPECT_EQ(1, job.Shared()->UpdatePeersRequest);

    ASSERT_TRUE(t.Load());
    QAnnounce* a = job.storage.trackers.Get(0);
    ASSERT_NE(nullptr, a);
    a->lastTime = 12345;
    a->failures = 3;
    job.status.State = jsChecking;  // checking: queued, not applied
    job.ApplyPendingChanges();
    EXPECT_EQ(4, job.status.PieceCount);
    EXPECT_EQ(100000u, job.status.TotalBytes);
    EXPECT_EQ("single.bin", job.status.Name.Str());
    EXPECT_EQ(1, job.have.size);
    EXPECT_EQ(1, job.Shared()->UpdatePeersRequest);
    EXPECT_EQ(12345, a->lastTime);

    job.status.State = jsRunning;
    job.ApplyPendingChanges();
    EXPECT_EQ(0, job.Shared()->UpdatePeersRequest);
    EXPECT_EQ(0, a->lastTime);  // every tracker is due again
    EXPECT_EQ(0, a->failures);
    EXPECT_EQ(7, job.Shared()->published.State);  // published on the way
}

TEST(WorkThreadPending, LimitsFromTheWindowReachTheJobAtItsServicePoint) {
    LoadedJob t;
    jobtest::JobProbe& job = t.job;
    job.limits.RecheckRequest = true;
    QJobControl c;
    c.DownloadSpeed = 55;
    c.MaxDownload = 500;  // out of range
    {
        QJobSharedAccess s = job.Shared();
        s->Limits = c;
        s->LimitsChanged = 1;
    }
    EXPECT_EQ(300, job.limits.DownloadSpeed);  // not before the service point
    job.ApplyPendingChanges();                 // also without storage
    EXPECT_EQ(55, job.limits.DownloadSpeed);
    EXPECT_EQ(10, job.limits.MaxDownload);
    EXPECT_TRUE(job.limits.RecheckRequest);  // the run's own request stays
    EXPECT_EQ(0, job.Shared()->LimitsChanged);
}

TEST(WorkThreadPending, StorageNoticesKeepHaveBitsAndPendingHaves) {
    LoadedJob t;
    jobtest::JobProbe& job = t.job;
    ASSERT_TRUE(t.Load());
    job.status.State = jsRunning;
    job.ApplyPendingChanges();  // makes `have`
    ASSERT_EQ(1, job.have.size);
    job.have.bytes[0] = 0;

    QStorageNotice n{ncPieceMarked, 1, nkPiece, 2};
    int64_t progress = job.storage.progress;
    job.storage.progress = 0;  // a pass runs: the bit changes, no HAVE is queued
    job.Notify(&n);
    EXPECT_EQ(0x20, job.have.bytes[0]);
    EXPECT_EQ(0, job.pendingHaves.count);
    job.storage.progress = progress;
    job.SetPieceFetching(2, true);
    job.Notify(&n);
    job.Notify(&n);
    EXPECT_EQ(2, job.pendingHaves.count);  // no search for a copy already there
    EXPECT_EQ(0, job.inProgress.count);

    QStorageNotice unmark{ncPieceMarked, 0, nkPiece, 2};
    job.Notify(&unmark);
    EXPECT_EQ(0x00, job.have.bytes[0]);
    QStorageNotice all{ncAllPieces, 1, nkWhole, 0};
    job.Notify(&all);
    // Every existing piece, and no spare bit behind the last one.
    ASSERT_LT(job.storage.pieceCount, 8);
    EXPECT_EQ(uint8_t(0xFF << (8 - job.storage.pieceCount)), job.have.bytes[0]);
    QStorageNotice odd{ncPieceMarked, 1, 7, 2};  // a kind that no row knows
    job.Notify(&odd);
    job.Notify(nullptr);
    EXPECT_EQ(2, job.pendingHaves.count);
}

TEST(WorkThreadPending, TrackerListIsRebuiltWhenMarkedChanged) {
    jobtest::JobProbe job;
    job.Shared()->trackerList.Add("http://a/announce", -1, 0);
    job.Shared()->trackerList.Add("", 0, 0);  // an empty URL adds nothing
    job.Shared()->trackerList.Add("http://b/announce", -1, 0);
    job.ApplyAnnounceList();
    ASSERT_EQ(2, job.trackers.Count());
    EXPECT_EQ(480, job.trackers.Get(0)->interval);
    EXPECT_EQ(0, job.Shared()->trackerListChanged);
    job.trackers.Get(0)->failures = 2;
    job.ApplyAnnounceList();  // not marked: untouched
    EXPECT_EQ(2, job.trackers.Get(0)->failures);
}

// Tracker choice: due items, failure counts, resting, FastUpdate and a clock set back.
TEST(WorkThreadTrackers, PickDueAnnounce) {
    jobtest::SettingsGuard settings;
    struct Item {
        int lastTime, interval, failures;
    };
    struct Case {
        const char* what;
        std::vector<Item> items;
        bool fast;
        int now;
        int pick;  // index, -1 none
        std::vector<int> failuresAfter;
    };
    const Case cases[] = {
        {"fewest failures wins", {{0, 480, 2}, {0, 480, 1}}, false, 1000, 1, {2, 2}},
        {"a tie goes to the first", {{0, 480, 1}, {0, 480, 1}}, false, 1000, 0, {2, 1}},
        {"four failures rest it", {{0, 480, 4}, {0, 480, 3}}, false, 1000, 1, {0, 4}},
        {"not due yet", {{900, 480, 0}}, false, 1000, -1, {0}},
        {"due after its interval", {{500, 480, 0}}, false, 1000, 0, {1}},
        {"FastUpdate interval", {{900, 1800, 0}}, true, 960, 0, {1}},
        {"clock set back", {{5000, 1800, 0}}, false, 1000, 0, {1}},
    };
    for (const Case& c : cases) {
        Engine().FastUpdate = c.fast;
        Engine().FastUpdateInterval = 60;
        QAnnounceList list;
        for (size_t i = 0; i < c.items.size(); ++i) {
            std::string url = "http://t" + std::to_string(i) + "/announce";
            QAnnounce* a = list.Add(QString(url.c_str()), QString(), 0, c.items[i].interval, 0);
            a->lastTime = c.items[i].lastTime;
            a->failures = c.items[i].failures;
        }
        QAnnounce* pick = QWorkThread::PickDueAnnounce(list, c.now);
        EXPECT_EQ(c.pick < 0 ? nullptr : list.Get(c.pick), pick) << c.what;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(c.failuresAfter[i], list.Get(int32_t(i))->failures) << c.what << " " << i;
    }
    // A rested tracker counts as announced now, with a renewal.
    QAnnounceList list;
    QAnnounce* a = list.Add(QString("http://x/announce"), QString(), 0, 480, 0);
    a->failures = 4;
    EXPECT_EQ(nullptr, QWorkThread::PickDueAnnounce(list, 777));
    EXPECT_EQ(777, a->lastTime);
    EXPECT_EQ(1, a->cycles);
    EXPECT_TRUE(DueTrackerUrl(list, 778).IsEmpty());
}

TEST(WorkThreadTrackers, NextTrackerUrlAsksTheMetainfoListFirst) {
    jobtest::JobProbe job;
    job.storage.trackers.Add(QString("http://meta/announce"), QString("-1"), 0, 480, 0);
    job.Shared()->trackerList.Add("http://own/announce", -1, 0);
    EXPECT_EQ("http://meta/announce", job.NextTrackerUrl(1000).Str());
    job.storage.trackers.Get(0)->lastTime = 1000;
    EXPECT_EQ("http://own/announce", job.NextTrackerUrl(1001).Str());
    job.trackers.Get(0)->lastTime = 1001;
    EXPECT_TRUE(job.NextTrackerUrl(1002).IsEmpty());
}

// The candidate filters: loopback, the job's own listener and peer id, duplicates.
TEST(WorkThreadCandidates, AddCandidateFilters) {
    jobtest::SettingsGuard settings;
    LoadedJob t;
    jobtest::JobProbe& job = t.job;
    ASSERT_TRUE(t.Load());
    // Before the template is built the own peer id is 20 zero bytes.
    EXPECT_FALSE(job.AddCandidate(Candidate("10.1.1.1", Addr("10.1.1.1"), 6881, 0)));
    Engine().BindAddress = Addr("127.0.0.2");
    Engine().DefaultPort = 30000 + (::getpid() % 5000);
    ASSERT_TRUE(job.StartNetwork());
    const int32_t port = job.listenSocket.localPort;
    EXPECT_EQ("127.0.0.2", job.status.LocalAddress.Str());
    EXPECT_EQ(port, job.status.ListenPort);

    struct Case {
        const char* what;
        QPeerId c;
        bool added;
    };
    const Case cases[] = {
        {"loopback by number", Candidate("x", Addr("127.0.0.1"), 6881, 1), false},
        {"loopback by text", Candidate("127.0.0.1", Addr("10.0.0.9"), 6881, 1), false},
        {"a text that only begins so", Candidate("127.0.0.1 ", Addr("10.0.0.9"), 6881, 1), true},
        {"own listener", Candidate("127.0.0.2", Addr("127.0.0.2"), port, 1), false},
        {"own address, other port", Candidate("127.0.0.2", Addr("127.0.0.2"), port + 1, 1), true},
        {"own peer id", Candidate("10.0.0.7", Addr("10.0.0.7"), 7000, 0), false},
        {"a plain peer", Candidate("10.0.0.8", Addr("10.0.0.8"), 7000, 2), true},
        {"the same address and port again", Candidate("other", Addr("10.0.0.8"), 7000, 3), true},
        {"from an incoming connection", Candidate("10.0.0.9", Addr("10.0.0.9"), 0, 4), true},
    };
    for (Case c : cases) {
        if (std::string(c.what) == "own peer id") std::memcpy(c.c.peerId, job.handshake + 48, 20);
        EXPECT_EQ(c.added, job.AddCandidate(c.c)) << c.what;
    }
    EXPECT_EQ(4, job.candidates.count);
    EXPECT_EQ(3, job.status.ValidCandidates);  // the port-0 entry is not usable
    auto* kept = job.candidates.At<QPeerId>(2);
    EXPECT_EQ("10.0.0.8", kept->addressText.Str());  // the first offer stays
    EXPECT_EQ(2, kept->peerId[0]);
    EXPECT_EQ(1, kept->state);
}

TEST(WorkThreadCandidates, ListenerPortsAndHandshakeTemplate) {
    jobtest::SettingsGuard settings;
    LoadedJob t;
    ASSERT_TRUE(t.Load());
    jobtest::JobProbe& job = t.job;
    Engine().BindAddress = Addr("127.0.0.3");
    Engine().DefaultPort = 70000;  // outside the range: 16881 and up
    ASSERT_TRUE(job.StartNetwork());
    EXPECT_GE(job.status.ListenPort, 16881);
    EXPECT_LT(job.status.ListenPort, 16881 + 256);
    const uint8_t* h = job.handshake;
    EXPECT_EQ(19, h[0]);
    EXPECT_EQ(0, std::memcmp(h + 1, "BitTorrent protocol", 19));
    EXPECT_EQ(std::string(8, '\0'), std::string(reinterpret_cast<const char*>(h + 20), 8));
    // single_32k.torrent's info hash, as infohash.py gives it.
    const uint8_t hash[20] = {0x13, 0x3e, 0xe7, 0x47, 0xee, 0xf8, 0x7a, 0xbb, 0xfd, 0xac,
                              0xcb, 0xb1, 0x06, 0x9c, 0x3a, 0x23, 0xd0, 0xfd, 0x74, 0x1a};
    EXPECT_EQ(0, std::memcmp(h + 28, hash, 20));
    EXPECT_EQ(0, std::memcmp(h + 48, "\0\0QV", 4));
    EXPECT_TRUE(job.MatchHandshake(h, 68));
    EXPECT_FALSE(job.MatchHandshake(h, 67));
    std::string id(reinterpret_cast<const char*>(h + 48), 20);
    int32_t firstPort = job.status.ListenPort;
    ASSERT_TRUE(job.StartNetwork());  // the peer id stays, the listener is opened again
    EXPECT_EQ(id, std::string(reinterpret_cast<const char*>(job.handshake + 48), 20));
    EXPECT_EQ(firstPort, job.status.ListenPort);

    Engine().DisableUpload = true;
    ASSERT_TRUE(job.StartNetwork());
    EXPECT_EQ("Service Disabled!", job.status.LocalAddress.Str());
    EXPECT_EQ(0, job.status.ListenPort);
    EXPECT_FALSE(job.listenSocket.HasHandle());
}

// The HTTP progress callback driven by hand, as the client calls it.
TEST(WorkThreadHttpWait, StagesAreLoggedOnceAndTheWordsFollowTheReply) {
    jobtest::SettingsGuard settings;
    qtest::ManualClock clock;
    jobtest::JobProbe job;
    HttpWaitContext ctx;
    ctx.job = &job;
    ctx.timeOut = 90;
    QMemoryStream empty, request, head, body;
    Fill(request, "GET /a HTTP/1.0\r\nHost: h\r\n\r\n");
    Fill(head, "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n");
    Fill(body, "d1:xi1ee");
    QString url("http://h/a");
    Engine().LogLevel = 2;

    uint32_t before = clock.TickCount();
    for (int i = 0; i < 3; ++i)
        jobtest::JobProbe::HttpStatus(url, 0, empty, empty, 0, &ctx);  // connecting, three steps
    EXPECT_GE(clock.TickCount() - before, 60u);  // two job ticks ran between the steps
    jobtest::JobProbe::HttpStatus(url, 0, request, empty, 0, &ctx);
    jobtest::JobProbe::HttpStatus(url, -1, empty, empty, 0, &ctx);
    jobtest::JobProbe::HttpStatus(url, 9, empty, head, 0, &ctx);
    EXPECT_EQ(9, job.status.RequestLength);
    EXPECT_EQ(0, job.status.RequestReceived);
    jobtest::JobProbe::HttpStatus(url, 9, body, empty, 0, &ctx);
    EXPECT_EQ(8, job.status.RequestReceived);
    std::vector<std::string> expected = {
        "1|Connecting to server: http://h/a",
        "2|Sending Command...",
        "4|",
        "0|GET /a HTTP/1.0",
        "0|Host: h",
        "0|",
        "2|Receiving Response...",
        "5|",
        "0|HTTP/1.0 200 OK",
        "0|Content-Length: 9",
        "0|",
        "2|Accept data...",
    };
    EXPECT_EQ(expected, LogLines(job));

    // Level 0: no lines, yet the words still follow the reply.
    jobtest::JobProbe quiet;
    HttpWaitContext q;
    q.job = &quiet;
    Engine().LogLevel = 0;
    jobtest::JobProbe::HttpStatus(url, 9, empty, head, 0, &q);
    jobtest::JobProbe::HttpStatus(url, 9, body, empty, 0, &q);
    EXPECT_TRUE(LogLines(quiet).empty());
    EXPECT_EQ(8, quiet.status.RequestReceived);
}

TEST(WorkThreadHttpWait, RedirectRefusalAndTimeOut) {
    jobtest::SettingsGuard settings;
    qtest::ManualClock clock;
    jobtest::JobProbe job;
    HttpWaitContext ctx;
    ctx.job = &job;
    ctx.timeOut = 90;
    ctx.stage = 0;
    QMemoryStream empty, head;
    Fill(head, "HTTP/1.0 302 Found\r\nLocation: http://b/\r\n\r\n");
    // A redirect goes on even past the time-out and logs the new place.
    EXPECT_TRUE(jobtest::JobProbe::HttpStatus(QString("http://b/"), -3, empty, head, 500, &ctx));
    EXPECT_EQ(-1, ctx.stage);
    EXPECT_TRUE(jobtest::HasLine(job, "1|Redirect: http://b/"));
    // The time-out ends the wait without a line.
    size_t lines = LogLines(job).size();
    EXPECT_FALSE(jobtest::JobProbe::HttpStatus(QString("http://b/"), -1, empty, empty, 90, &ctx));
    EXPECT_EQ(lines, LogLines(job).size());
    // A refusal is a notice: "[name] Bad request or File not found!" as an error balloon.
    ShowToolTipFlag = 1;
    job.storage.name = QString("film");
    ctx.stopOnRefusal = 1;
    jobtest::JobProbe::HttpStatus(QString("http://b/"), -4, empty, head, 1, &ctx);
    EXPECT_TRUE(jobtest::HasLine(job, "3|Bad request or File not found!"));
    EXPECT_EQ(-1, ctx.notFound);
    EXPECT_EQ(1, job.status.Error);
    QString text;
    int32_t kind = -1;
    ASSERT_TRUE(TakeNotice(text, kind));
    EXPECT_EQ("[film] Bad request or File not found!", text.Str());
    EXPECT_EQ(2, kind);
}

// The peer cache, read from hand-written bytes and written byte for byte.
TEST(WorkThreadSeeds, ReadsUsableEntriesAndWritesTheKnownForm) {
    jobtest::SettingsGuard settings;
    qtest::Sandbox box;
    jobtest::JobProbe job;
    job.localTorrent = QString(box.Path("job.torrent").c_str());
    job.handshake[48] = 0x55;  // an own peer id that differs from the cached ones
    const std::string id20(20, 'A');
    auto entry = [](const std::string& ip, const std::string& port, const std::string& id) {
        return "d2:ip" + std::to_string(ip.size()) + ":" + ip + "4:port" + port + "2:id" +
               std::to_string(id.size()) + ":" + id + "e";
    };
    std::string file = "l" + entry("10.0.0.1", "i6881e", id20) +            // usable
                       entry("10.0.0.2", "i6881e", std::string(19, 'B')) +  // id 19 bytes
                       entry("10.0.0.3", "i6881e", std::string(21, 'C')) +  // id 21 bytes
                       entry("10.0.0.4", "", id20) +                        // port 0
                       entry("10.0.0.5", "i70000e", id20) +                 // port too large
                       entry("127.0.0.1", "i6881e", id20) +                 // loopback
                       entry("10.0.0.6", "i7000e", std::string(20, '\0')) + "e";
    jobtest::WriteFile(box.Path("job.torrent.seeds"), file);

    Engine().RememberSeeds = false;
    job.LoadSeeds();
    EXPECT_EQ(0, job.candidates.count);

    Engine().RememberSeeds = true;
    job.LoadSeeds();
    ASSERT_EQ(2, job.candidates.count);
    EXPECT_EQ(2, job.status.ValidCandidates);
    auto* first = job.candidates.At<QPeerId>(0);
    EXPECT_EQ("10.0.0.1", first->addressText.Str());
    EXPECT_EQ(6881, first->port);

    // A candidate never found usable (state 0) is not written.
    job.candidates.At<QPeerId>(1)->state = 0;
    job.SaveSeeds();
    EXPECT_EQ("ld2:ip8:10.0.0.14:porti6881e2:id20:" + id20 + "ee",
              jobtest::ReadFile(box.Path("job.torrent.seeds")));

    // A dictionary at the top level adds nothing; nothing usable leaves the file as it was.
    jobtest::JobProbe other;
    other.localTorrent = job.localTorrent;
    jobtest::WriteFile(box.Path("job.torrent.seeds"), entry("10.0.0.1", "i6881e", id20));
    other.LoadSeeds();
    EXPECT_EQ(0, other.candidates.count);
    other.SaveSeeds();
    EXPECT_EQ(entry("10.0.0.1", "i6881e", id20), jobtest::ReadFile(box.Path("job.torrent.seeds")));
}

TEST(WorkThreadObject, ScanStartPieceFollowsTheFileOfTheTick) {
    qtest::ManualClock clock(1000000000, 100000);
    qtest::Sandbox box;
    jobtest::JobProbe job;
    EXPECT_EQ(0, job.ScanStartPiece());  // nothing loaded
    std::string torrent = jobtest::FixtureBytes("multi_64k.torrent");
    job.storage.folder = QString(box.Dir().c_str());
    job.storage.owner = nullptr;
    ASSERT_TRUE(job.storage.LoadMetainfo(torrent.data(), int32_t(torrent.size()), 0));
    job.storage.owner = &job;
    // Files of 5000, 0, 70000 and 33000 bytes with 64 KiB pieces: the tick modulo 4 picks the
    // file, the result is the piece after the one in which it begins.
    const struct {
        uint32_t tick;
        int32_t piece;
    } cases[] = {{100000, 1}, {100001, 1}, {100002, 1}, {100003, 2}};
    uint32_t now = clock.TickCount();
    for (auto c : cases) {
        clock.Advance(c.tick - now);
        now = c.tick;
        EXPECT_EQ(c.piece, job.ScanStartPiece()) << c.tick;
    }
}

TEST(WorkThreadObject, StatusTextFollowsTheState) {
    jobtest::JobProbe job;
    const struct {
        int state;
        uint64_t total, done;
        const char* text;
    } cases[] = {
        {jsStopped, 0, 0, "Job Thread Stopped!"},
        {jsFetching, 0, 0, "Downloading Torrent..."},
        {jsChecking, 0, 0, "Checking Torrent file..."},
        {jsAnnouncing, 0, 0, "Retrieve peer info from Tracker..."},
        {jsRunning, 0, 0, "Downloading..."},  // nothing known yet
        {jsRunning, 10, 9, "Downloading..."},
        {jsRunning, 10, 10, "Uploading..."},
        {jsQueued, 0, 0, ""},  // the window's own states have no text here
        {-1, 0, 0, ""},
    };
    for (auto c : cases) {
        job.status.State = QJobState(c.state);
        job.status.TotalBytes = c.total;
        job.status.DoneBytes = c.done;
        EXPECT_EQ(c.text, job.GetStatusText().Str()) << c.state;
    }
    EXPECT_TRUE(job.GetTorrentFullPath().IsEmpty());
}

// "Reset All Connections", and a listener that died: a new listener, a new peer id, and every
// tracker due again.
TEST(WorkThreadPending, NetworkResetsGiveANewIdentity) {
    jobtest::SettingsGuard settings;
    qtest::ManualClock clock;
    LoadedJob t;
    ASSERT_TRUE(t.Load());
    jobtest::JobProbe& job = t.job;
    Engine().BindAddress = Addr("127.0.0.3");
    Engine().DefaultPort = 24000 + (::getpid() % 8000);
    ASSERT_TRUE(job.StartNetwork());
    auto id = [&] { return std::string(reinterpret_cast<const char*>(job.handshake + 48), 20); };
    std::string first = id();
    job.storage.trackers.Get(0)->lastTime = 5;

    clock.Advance(1);  // the id is made from the tick count among others
    job.status.State = jsRunning;
    job.Shared()->ResetConnectionsRequest = 1;
    job.Shared()->UpdatePeersRequest = 1;
    job.ApplyPendingChanges();
    EXPECT_EQ(0, job.Shared()->ResetConnectionsRequest);
    EXPECT_EQ(0, job.Shared()->UpdatePeersRequest);
    EXPECT_NE(first, id());
    EXPECT_TRUE(job.listenSocket.listening);
    EXPECT_EQ(0, job.storage.trackers.Get(0)->lastTime);

    std::string second = id();
    job.storage.trackers.Get(0)->lastTime = 5;
    job.listenSocket.Close();
    clock.Advance(1);
    EXPECT_EQ(0, job.AcceptIncoming());
    EXPECT_TRUE(job.listenSocket.listening);
    EXPECT_NE(second, id());
    EXPECT_EQ(0, job.storage.trackers.Get(0)->lastTime);

    // Uploading off: nothing is taken and the listener is not looked at.
    Engine().DisableUpload = true;
    job.listenSocket.Close();
    EXPECT_EQ(0, job.AcceptIncoming());
    EXPECT_FALSE(job.listenSocket.HasHandle());
}

QString FrenchText(const char* key) {
    return std::string(key) == "STOPPED" ? QString("Tâche arrêtée !") : QString();
}

TEST(EngineTexts, LanguageHookAndTheTablesCopiedAtStart) {
    EngineUnitExit();
    EngineUnitInit();
    EXPECT_STREQ("Choked by:", ReceivedEventNames[0]);
    EXPECT_STREQ("Receive Cancel From:", ReceivedEventNames[8]);
    EXPECT_EQ(nullptr, ReceivedEventNames[9]);
    EXPECT_STREQ("Send Have To:", SentEventNames[4]);
    SetEngineTextHook(&FrenchText);
    EXPECT_EQ("Tâche arrêtée !", EngineText("STOPPED").Str());
    EXPECT_EQ("Job Finished!", EngineText("JOBFINISHED").Str());  // the hook had none
    EXPECT_TRUE(EngineText("NOSUCHKEY").IsEmpty());
    EngineUnitInit();  // a language loaded later does not change the copies
    EXPECT_STREQ("Choked by:", ReceivedEventNames[0]);
    SetEngineTextHook(nullptr);
    EngineUnitExit();
}

}  // namespace
