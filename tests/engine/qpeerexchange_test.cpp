// Whole jobs moving a torrent over loopback through opentracker: our jobs among themselves, our
// job with real clients from Debian (aria2, libtorrent, Transmission) on both sides, and a swarm
// of all of them at once. Each side speaks from its own loopback address; small torrents,
// bounded waits, every process stopped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/qengineoptions.h"
#include "engine/qitemtag.h"
#include "engine/qworkthread.h"
#include "platform/sys/sysfile.h"
#include "platform/sys/syssocket.h"
#include "tests/engine/jobfixture.h"
#include "tests/engine/peerfixture.h"
#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "tests/support/sandbox.h"

namespace {

using jobtest::WaitFor;

class PeerExchangeTest : public ::testing::Test {
  protected:
    jobtest::SettingsGuard settings;
    qtest::Sandbox box;
    qtest::ChildProcess tracker;
    std::string torrent;
    std::string announce;

    void SetUp() override {
        // The listen port depends on the process id, so runs in different processes tend to get
        // different ports in 40000..47999; e.g. pid 12345 gives 12345 % 8000 = 4345, so port
        // 44345.
        Engine().DefaultPort = 40000 + (::getpid() % 8000);
        Engine().LogLevel = 1;
        Engine().QuitOnEmpty = false;
        Engine().ErrorDelay = 1;
        // Raised caps: their products pass 32 bits, which the budget must survive.
        Engine().GlobalDownloadLimit = 4000000;
        Engine().GlobalUploadLimit = 4000000;
        // The small tree goes under seed/tree; every seeder and every ExpectSameTree call reads
        // from this copy.
        peertest::MakeTree(box.Path("seed/"), "tree", peertest::kSmallTree);
        std::string error;
        // The announce URL is fixed up after the tracker chose its port.
        std::string first =
            peertest::MakeTorrent(box.Path("seed/"), "tree", 15, "http://127.0.0.1:1/announce",
                                  box.Path("probe.torrent"), &error);
        ASSERT_FALSE(first.empty()) << error;
        // The info hash comes from the probe torrent. The tracker is started for this hash, so a
        // torrent must exist before the tracker does; no job is ever given the probe torrent or
        // its placeholder URL on port 1.
        std::string hex = peertest::InfoHashHex(first, box.Path("seed/"));
        // Forty hex digits are the 20 bytes of a SHA-1 info hash.
        ASSERT_EQ(40u, hex.size());
        // A port of 0 means the tracker did not start; error then carries the reason.
        int port = peertest::StartOpentracker(tracker, box, hex, &error);
        ASSERT_NE(0, port) << error;
        announce = "http://127.0.0.1:" + std::to_string(port) + "/announce";
        // Swapping the announce URL keeps the info hash, since the URL lies outside the info
        // dictionary, so the tracker started for hex serves this torrent too.
        torrent = jobtest::WithAnnounce(first, announce);
        // t.torrent is StartJob's default torrentName and the file each client process is given.
        jobtest::WriteFile(box.Path("t.torrent"), torrent);
    }
    // Only the tracker is stopped here; each test stops its own jobs and client processes.
    void TearDown() override { tracker.Stop(); }

    // An entry of ours on `folder`, speaking from `address`; started.
    void StartJob(QItemTagEx& entry, const std::string& folder, const char* address,
                  const std::string& torrentName = "t.torrent") {
        // The save folder must exist before the entry writes into it; leech folders are first made
        // here.
        sys::MakeDirectory(folder.c_str());
        // BindAddress is engine-wide rather than per entry, so it is set right before Start. The
        // listener wait below keeps the next StartJob from changing it before this job has bound
        // its address.
        Engine().BindAddress = sys::ParseDottedAddress(address);
        entry.Torrent = QString(box.Path(torrentName).c_str());
        entry.Option.SaveTo = QString(folder.c_str());
        entry.Option.Control.DownloadSpeed = 4000000;
        entry.Option.Control.UploadSpeed = 4000000;
        // The probe becomes the entry's thread; tests reach it later by casting entry.Thread back
        // to jobtest::JobProbe.
        auto* job = new jobtest::JobProbe;
        entry.Thread = job;
        ASSERT_TRUE(entry.Start());
        // The job takes its address with its listener.
        ASSERT_TRUE(WaitFor([&] { return Published(job).ListenPort > 0; }, 20000));
    }
    // Four published fields copied out, so they can be compared and printed after the shared
    // access has ended.
    struct Snapshot {
        int State = 0, ListenPort = 0;
        uint64_t DoneBytes = 0, TotalBytes = 0;
    };
    // All four fields are read through one QJobSharedAccess, so they come from the same
    // publication rather than from two.
    static Snapshot Published(jobtest::JobProbe* job) {
        QJobSharedAccess shared = job->Shared();
        return {shared->published.State, shared->published.ListenPort, shared->published.DoneBytes,
                shared->published.TotalBytes};
    }
    // Joins the job's log lines, each ending in a newline, for failure messages.
    static std::string Log(jobtest::JobProbe* job) {
        std::string all;
        for (const std::string& l : jobtest::LogLines(*job)) all += l + "\n";
        return all;
    }
    // Complete needs a known size (otherwise 0 of 0 would pass), every byte done and the job still
    // running; a job that stopped or failed after downloading does not count.
    static bool Complete(jobtest::JobProbe* job) {
        Snapshot s = Published(job);
        return s.TotalBytes > 0 && s.DoneBytes >= s.TotalBytes && s.State == jsRunning;
    }
    // Each file of the small tree under folder/tree must match the seed copy both by SHA-1 and by
    // SameFile; f.path on a failure line names the file that differs.
    void ExpectSameTree(const std::string& folder) {
        for (const auto& f : peertest::kSmallTree) {
            std::string a = box.Path("seed/tree/") + f.path, b = folder + "tree/" + f.path;
            EXPECT_EQ(peertest::Sha1Sum(a), peertest::Sha1Sum(b)) << f.path;
            EXPECT_TRUE(peertest::SameFile(a, b)) << f.path;
        }
    }
};

TEST_F(PeerExchangeTest, TwoOfOurJobsExchangeAMultiFileTorrent) {
    QItemTagEx seed, leech;
    StartJob(seed, box.Path("seed/"), "127.0.0.2");
    // The seeder must report itself complete before the leecher starts, so the leecher's only
    // source already holds the whole tree.
    ASSERT_TRUE(
        WaitFor([&] { return Complete(static_cast<jobtest::JobProbe*>(seed.Thread)); }, 20000));
    // A different loopback address from the seeder's, so the tracker sees two distinct peers.
    StartJob(leech, box.Path("leech/"), "127.0.0.3");
    auto* job = static_cast<jobtest::JobProbe*>(leech.Thread);
    EXPECT_TRUE(WaitFor([&] { return Complete(job); }, 40000))
        << Published(job).DoneBytes << " of " << Published(job).TotalBytes;
    ExpectSameTree(box.Path("leech/"));
    // It goes on: still running, now seeding.
    ::usleep(300000);
    // The state is read 300 ms after completion, so the job has had time to move on from the
    // moment it finished.
    EXPECT_EQ(7, Published(job).State);
    {
        // threadId and the status text are read under the job's lock; a nonzero threadId shows its
        // thread still runs after completing.
        QLockGuard g(job->lock);
        EXPECT_NE(0u, job->threadId);
        EXPECT_EQ("Uploading...", job->GetStatusText().Str());
    }
    // The leecher is stopped before its seeder.
    leech.Stop();
    seed.Stop();
}

TEST_F(PeerExchangeTest, OneOfOurSeedersAndThreeOfOurLeechersAllFinish) {
    QItemTagEx seed, leech[3];
    StartJob(seed, box.Path("seed/"), "127.0.0.2");
    ASSERT_TRUE(
        WaitFor([&] { return Complete(static_cast<jobtest::JobProbe*>(seed.Thread)); }, 20000));
    // Each leecher gets its own loopback address and its own folder, leech0 to leech2.
    const char* addresses[3] = {"127.0.0.3", "127.0.0.5", "127.0.0.6"};
    for (int i = 0; i < 3; ++i)
        StartJob(leech[i], box.Path("leech" + std::to_string(i) + "/"), addresses[i]);
    // The window's side while the transfer runs: ask for the views under the lock, wait until
    // a publication rebuilt them, read them under the lock.
    auto* first = static_cast<jobtest::JobProbe*>(leech[0].Thread);
    {
        QJobSharedAccess shared = first->Shared();
        // Setting a Wanted counter to 1 asks the job to rebuild that view when it next publishes.
        shared->FileRowsWanted = shared->PeerRowsWanted = shared->DetailLinesWanted = 1;
    }
    // The job sets each counter back to 0 once it has rebuilt that view, so a sum of 0 means all
    // three views have been filled.
    EXPECT_TRUE(WaitFor(
        [&] {
            QJobSharedAccess shared = first->Shared();
            return shared->FileRowsWanted + shared->PeerRowsWanted + shared->DetailLinesWanted == 0;
        },
        20000));
    {
        QJobSharedAccess shared = first->Shared();
        // The small tree yields three file rows.
        EXPECT_EQ(3, shared->FileRows.count);
        // DetailLines alternate title and value, so the count is even and holds at least one pair;
        // the first title is "File" and the last pair's title, at Count() - 2, is "Local
        // Uploader".
        ASSERT_GE(shared->DetailLines.Count(), 2);
        EXPECT_EQ(0, shared->DetailLines.Count() % 2);
        EXPECT_EQ("File", shared->DetailLines.Get(0)->Str());
        EXPECT_EQ("Local Uploader",
                  shared->DetailLines.Get(shared->DetailLines.Count() - 2)->Str());
        // Every listed peer carries a port, whatever number of peers is connected at this moment,
        // none included.
        for (int32_t i = 0; i < shared->PeerRows.count; ++i)
            EXPECT_GT(shared->PeerRows.At<QPeerLog>(i)->Port, 0);
    }
    // The leechers are awaited in turn, each with 60 s; a failure also prints that job's log.
    for (int i = 0; i < 3; ++i) {
        auto* job = static_cast<jobtest::JobProbe*>(leech[i].Thread);
        EXPECT_TRUE(WaitFor([&] { return Complete(job); }, 60000))
            << i << ": " << Published(job).DoneBytes << " of " << Published(job).TotalBytes << "\n"
            << Log(job);
    }
    // Trees are compared only after all three leechers report complete.
    for (int i = 0; i < 3; ++i) ExpectSameTree(box.Path("leech" + std::to_string(i) + "/"));
    for (auto& l : leech) l.Stop();
    seed.Stop();
}

// A job that ends or pauses publishes every view once more, so that a page the window did not
// show while the job ran reads the figures it ended with, not the lines of its start. The
// leecher downloads with no page asked for (the window shows the log), from our seeder of the
// whole tree or from one that lacks c.bin and so has part of the pieces.
TEST_F(PeerExchangeTest, AnEndedJobsViewsTellItsEndThoughNoPageWasShown) {
    enum End { kStop, kFinish, kPause };
    struct Case {
        const char* what;
        bool partSeed;  // the seeder lacks c.bin
        End end;
    };
    // Each case pairs a full or partial seeder with one way of ending: a stop, completion without
    // reseeding, or a pause.
    const Case cases[] = {
        {"stopped once complete", false, kStop},
        {"stopped halfway", true, kStop},
        {"finished by itself (no seeding)", false, kFinish},
        {"paused halfway", true, kPause},
    };
    // part/ holds only the first two entries of the small tree, so a seeder on it has some of the
    // 11 pieces but not all.
    peertest::MakeTree(box.Path("part/"), "tree",
                       {peertest::kSmallTree[0], peertest::kSmallTree[1]});
    // The lines of the page, by their titles as the user reads them.
    auto value = [](jobtest::JobProbe* job, const std::string& title) {
        // Walks DetailLines as title/value pairs with k on the titles; k + 1 < Count() keeps a
        // trailing odd line from being read as a title, and a title that is absent yields an empty
        // string.
        QJobSharedAccess s = job->Shared();
        for (int32_t k = 0; k + 1 < s->DetailLines.Count(); k += 2)
            if (s->DetailLines.Get(k)->Str() == title) return s->DetailLines.Get(k + 1)->Str();
        return std::string();
    };
    // One character per piece, '1' for a set bit: e.g. bits 0, 1 and 3 of four set give "1101".
    auto picture = [](const QBitField& bits, int32_t count) {
        std::string out;
        for (int32_t i = 0; i < count; ++i) out += bits.Get(i) ? '1' : '0';
        return out;
    };
    // n numbers the leech folders leech1, leech2 and so on, so no case resumes from data an
    // earlier case downloaded.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QItemTagEx seed, leech;
        // The seeder is awaited only until it runs, not until Complete, because a partial seeder
        // never completes.
        StartJob(seed, box.Path(c.partSeed ? "part/" : "seed/"), "127.0.0.2");
        auto* seeder = static_cast<jobtest::JobProbe*>(seed.Thread);
        ASSERT_TRUE(WaitFor([&] { return Published(seeder).State == jsRunning; }, 20000));
        // What the seeder has is what the leecher can end with.
        std::string pieces;
        // The seeder's piece picture and byte counts, taken once it runs; the leecher can end with
        // exactly these.
        uint64_t has = 0, total = 0;
        {
            QJobSharedAccess s = seeder->Shared();
            pieces = picture(s->PublishedPieceBits, s->published.PieceCount);
            has = s->published.DoneBytes;
            total = s->published.TotalBytes;
        }
        // With the exponent 15 of SetUp, pieces are 32,768 bytes and the small tree spans 11 of
        // them.
        ASSERT_EQ(11u, pieces.size());
        const int32_t count = int32_t(std::count(pieces.begin(), pieces.end(), '1'));
        // A partial seeder must hold some but not all of the 11 pieces, a full one all 11; the
        // picture is printed when this fails.
        ASSERT_EQ(c.partSeed ? count < 11 && count > 0 : count == 11, true) << pieces;

        // Reseeding is off only for kFinish, so that job stops by itself on completion instead of
        // going on to seed.
        leech.Option.Control.Reseed = c.end != kFinish;
        StartJob(leech, box.Path("leech" + std::to_string(++n) + "/"), "127.0.0.3");
        auto* job = static_cast<jobtest::JobProbe*>(leech.Thread);
        {
            // Another page is shown: the window asks for none of these.
            QJobSharedAccess s = job->Shared();
            // With every view request cleared, any view this job shows at its end was published
            // without being asked for.
            s->DetailLinesWanted = s->PeerRowsWanted = s->FileRowsWanted = s->PieceViewWanted = 0;
        }
        EXPECT_TRUE(WaitFor(
            [&] {
                QJobSharedAccess s = job->Shared();
                // The wait ends once the leecher holds as many pieces as the seeder, or once its
                // thread has gone (threadId 0), as for a kFinish job that already stopped.
                return s->published.DonePieces == count || job->threadId == 0;
            },
            40000))
            << Published(job).DoneBytes << " of " << Published(job).TotalBytes << "\n"
            << Log(job);
        // With total T bytes and H held by the seeder, the leecher ends with T - H left: a full
        // seeder gives "0 / T".
        const std::string left = std::to_string(total - has) + " / " + std::to_string(total);
        // A partial seeder with, say, 7 pieces gives "7 / 11"; a full one "11 / 11".
        const std::string done = std::to_string(count) + " / 11";
        if (c.end == kStop) {
            leech.Stop();
        } else if (c.end == kFinish) {
            // A kFinish job must reach jsStopped on its own before Stop is called.
            EXPECT_TRUE(WaitFor([&] { return Published(job).State == jsStopped; }, 20000));
            leech.Stop();
        } else {
            // A pause keeps the job alive; the wait below ends once the pause has been published.
            job->TogglePause();
            // The page is right once the job has reached its pause, without being asked for.
            EXPECT_TRUE(WaitFor([&] { return value(job, "Left / Total (Bytes)") == left; }, 20000))
                << value(job, "Left / Total (Bytes)");
        }
        // For every end, the page shows the end figures though no page was asked for.
        EXPECT_EQ(left, value(job, "Left / Total (Bytes)"));
        EXPECT_EQ(done, value(job, "Downloaded / Total (Pieces)"));
        {
            QJobSharedAccess s = job->Shared();
            // The leecher's picture must equal the seeder's piece for piece, not only in count.
            EXPECT_EQ(pieces, picture(s->PublishedPieceBits, 11));
            EXPECT_EQ(count, s->published.DonePieces);
            // Three named file rows, each marked complete when all 11 pieces arrived.
            EXPECT_EQ(3, s->FileRows.count);
            for (int32_t k = 0; k < s->FileRows.count; ++k) {
                const auto* row = s->FileRows.At<QFileLog>(k);
                EXPECT_FALSE(row->Name.IsEmpty());
                if (count == 11) {
                    EXPECT_EQ(1, row->Complete) << row->Name.Str();
                }
                // An ended job has neither open files nor connections.
                if (c.end != kPause) {
                    EXPECT_EQ(0, row->Open) << row->Name.Str();
                }
            }
            // These hold only for jobs that ended; a paused job is exempt.
            if (c.end != kPause) {
                EXPECT_EQ(0, s->PeerRows.count);
                EXPECT_EQ(0, s->inProgressSnapshot.count);
                EXPECT_EQ("0 / 0", value(job, "Connected Peers / Done Peers"));
            }
        }
        leech.Stop();
        seed.Stop();
    }
}

// aria2c (Debian package aria2) on 127.0.0.4 with DHT, local discovery and peer exchange off,
// so that only the tracker introduces the peers.
std::vector<std::string> Aria2(const std::string& folder, const std::string& torrent, int port,
                               bool seed) {
    std::vector<std::string> a = {"/usr/bin/aria2c",
                                  "--enable-dht=false",
                                  "--enable-dht6=false",
                                  "--enable-peer-exchange=false",
                                  "--bt-enable-lpd=false",
                                  "--disable-ipv6=true",
                                  "--interface=127.0.0.4",
                                  "--listen-port=" + std::to_string(port),
                                  "--file-allocation=none",
                                  "--summary-interval=0",
                                  "--console-log-level=notice",
                                  "--bt-stop-timeout=60",
                                  "-d",
                                  folder};
    // A seed run checks the files it is given before serving them and ends after its seed time; a
    // leech run uses seed time 0, so the process exits once its download is complete.
    if (seed) {
        a.insert(a.end(), {"--check-integrity=true", "--seed-ratio=0.0", "--seed-time=2"});
    } else {
        a.insert(a.end(), {"--seed-time=0"});
    }
    a.push_back(torrent);
    return a;
}

TEST_F(PeerExchangeTest, OurLeecherFromAria2AndAria2FromOurSeeder) {
    // A missing program fails the test rather than skipping it; the message names the package.
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/aria2c")) << "needs the Debian package aria2";
    {
        SCOPED_TRACE("aria2 seeds, we leech");
        qtest::ChildProcess aria2;
        // The client seeds from the same seed/ folder our jobs use and checks that data itself
        // first.
        ASSERT_TRUE(aria2.Start(
            Aria2(box.Path("seed/"), box.Path("t.torrent"), qtest::FreeLoopbackPort(), true),
            box.Path("aria2-seed.log")));
        QItemTagEx leech;
        StartJob(leech, box.Path("leech-a/"), "127.0.0.3");
        auto* job = static_cast<jobtest::JobProbe*>(leech.Thread);
        // A failure prints our byte counts together with the client's own log.
        EXPECT_TRUE(WaitFor([&] { return Complete(job); }, 40000))
            << Published(job).DoneBytes << " of " << Published(job).TotalBytes << "\n"
            << box.ReadFile("aria2-seed.log");
        ExpectSameTree(box.Path("leech-a/"));
        leech.Stop();
        aria2.Stop();
    }
    {
        SCOPED_TRACE("we seed, aria2 leeches");
        QItemTagEx seed;
        StartJob(seed, box.Path("seed/"), "127.0.0.2");
        // Our seeder is complete before the client starts, so the client's only source is already
        // whole.
        ASSERT_TRUE(
            WaitFor([&] { return Complete(static_cast<jobtest::JobProbe*>(seed.Thread)); }, 20000));
        // The client's target folder must exist before it starts.
        sys::MakeDirectory(box.Path("leech-b/").c_str());
        qtest::ChildProcess aria2;
        ASSERT_TRUE(aria2.Start(
            Aria2(box.Path("leech-b/"), box.Path("t.torrent"), qtest::FreeLoopbackPort(), false),
            box.Path("aria2-leech.log")));
        // aria2 ends by itself once the download is complete (seed time 0).
        EXPECT_TRUE(WaitFor([&] { return !aria2.Running(); }, 40000))
            << box.ReadFile("aria2-leech.log");
        aria2.Stop();
        // The tree is compared after the client process has exited, so its writes are done.
        ExpectSameTree(box.Path("leech-b/"));
        seed.Stop();
    }
}

// python3-libtorrent, run with Debian's own python3, on 127.0.0.5 over TCP only.
std::vector<std::string> Libtorrent(const char* mode, const std::string& folder,
                                    const std::string& torrent, int port) {
    return {"/usr/bin/python3",
            qtest::SourceDir() + "/tests/support/lt_peer.py",
            mode,
            torrent,
            folder,
            "127.0.0.5",
            std::to_string(port),
            "45"};
}

bool HaveLibtorrent(const std::string& log) {
    // libtorrent counts as present only when the import exits with 0 and writes nothing, so any
    // output on import counts as absence too.
    return peertest::RunTool({"/usr/bin/python3", "-c", "import libtorrent"}, log, 20000) == 0 &&
           jobtest::ReadFile(log).empty();
}

TEST_F(PeerExchangeTest, OurLeecherFromLibtorrentAndLibtorrentFromOurSeeder) {
    ASSERT_TRUE(HaveLibtorrent(box.Path("import.log")))
        << "needs the Debian package python3-libtorrent: " << box.ReadFile("import.log");
    {
        SCOPED_TRACE("libtorrent seeds, we leech");
        qtest::ChildProcess lt;
        ASSERT_TRUE(lt.Start(
            Libtorrent("seed", box.Path("seed/"), box.Path("t.torrent"), qtest::FreeLoopbackPort()),
            box.Path("lt-seed.log")));
        QItemTagEx leech;
        StartJob(leech, box.Path("leech-a/"), "127.0.0.3");
        auto* job = static_cast<jobtest::JobProbe*>(leech.Thread);
        EXPECT_TRUE(WaitFor([&] { return Complete(job); }, 40000))
            << Published(job).DoneBytes << " of " << Published(job).TotalBytes << "\n"
            << box.ReadFile("lt-seed.log");
        ExpectSameTree(box.Path("leech-a/"));
        leech.Stop();
        lt.Stop();
    }
    {
        SCOPED_TRACE("we seed, libtorrent leeches");
        QItemTagEx seed;
        StartJob(seed, box.Path("seed/"), "127.0.0.2");
        ASSERT_TRUE(
            WaitFor([&] { return Complete(static_cast<jobtest::JobProbe*>(seed.Thread)); }, 20000));
        sys::MakeDirectory(box.Path("leech-b/").c_str());
        qtest::ChildProcess lt;
        ASSERT_TRUE(lt.Start(Libtorrent("leech", box.Path("leech-b/"), box.Path("t.torrent"),
                                        qtest::FreeLoopbackPort()),
                             box.Path("lt-leech.log")));
        // The leeching script is awaited until it exits on its own.
        EXPECT_TRUE(WaitFor([&] { return !lt.Running(); }, 40000)) << box.ReadFile("lt-leech.log");
        lt.Stop();
        // An exit alone does not show success, so the script's log must also contain "complete".
        EXPECT_NE(std::string::npos, box.ReadFile("lt-leech.log").find("complete"))
            << box.ReadFile("lt-leech.log");
        ExpectSameTree(box.Path("leech-b/"));
        seed.Stop();
    }
}

// transmission-daemon (Debian package transmission-daemon) on 127.0.0.6, with DHT, local
// discovery, peer exchange, uTP and port mapping off; the torrent is added with
// transmission-remote. It never dials peers at loopback addresses: where it leeches, our
// seeder dials it. Its announces leave from 127.0.0.1 whatever its bind address, and the
// candidate filter refuses that address, so our job learns it from its known-peer cache.
class Transmission {
  public:
    qtest::ChildProcess daemon;
    int rpcPort = 0;
    int peerPort = 0;
    // Writes a settings file into a per-name config folder, starts the daemon in the foreground on
    // it and reports whether its RPC port answers. folder is spliced into the JSON as it stands,
    // so it must hold no quote or backslash.
    bool Start(qtest::Sandbox& box, const std::string& name, const std::string& folder) {
        std::string config = box.Path(name + "-config/");
        sys::MakeDirectory(config.c_str());
        // Both ports are chosen before the settings are written, since the file names them.
        rpcPort = qtest::FreeLoopbackPort();
        peerPort = qtest::FreeLoopbackPort();
        jobtest::WriteFile(config + "settings.json",
                           "{\n"
                           "\"bind-address-ipv4\": \"127.0.0.6\",\n"
                           "\"bind-address-ipv6\": \"::1\",\n"
                           "\"dht-enabled\": false,\n"
                           "\"lpd-enabled\": false,\n"
                           "\"pex-enabled\": false,\n"
                           "\"utp-enabled\": false,\n"
                           "\"port-forwarding-enabled\": false,\n"
                           "\"encryption\": 0,\n"
                           "\"peer-port\": " +
                               std::to_string(peerPort) +
                               ",\n"
                               "\"rpc-port\": " +
                               std::to_string(rpcPort) +
                               ",\n"
                               "\"rpc-bind-address\": \"127.0.0.1\",\n"
                               "\"rpc-authentication-required\": false,\n"
                               "\"rpc-whitelist-enabled\": false,\n"
                               "\"rpc-host-whitelist-enabled\": false,\n"
                               "\"rename-partial-files\": false,\n"
                               "\"incomplete-dir-enabled\": false,\n"
                               "\"speed-limit-up-enabled\": false,\n"
                               "\"speed-limit-down-enabled\": false,\n"
                               "\"download-dir\": \"" +
                               folder +
                               "\"\n"
                               "}\n");
        if (!daemon.Start({"/usr/bin/transmission-daemon", "-f", "-g", config, "--log-info"},
                          box.Path(name + ".log")))
            return false;
        // Up to 100 tries of WaitForPort; the check after the loop decides the result, so a daemon
        // that never opens the port gives false.
        for (int i = 0; i < 100 && !qtest::WaitForPort(rpcPort, 100); ++i) {
        }
        return qtest::WaitForPort(rpcPort, 100);
    }
    // Adds the torrent over RPC; success is read from the word "success" in the tool's output, not
    // from its exit status.
    bool Add(qtest::Sandbox& box, const std::string& torrent) {
        std::string log = box.Path("remote.log");
        peertest::RunTool(
            {"/usr/bin/transmission-remote", "127.0.0.1:" + std::to_string(rpcPort), "-a", torrent},
            log, 20000);
        return jobtest::ReadFile(log).find("success") != std::string::npos;
    }
    // The known-peer cache beside the torrent, naming this daemon.
    void Remember(const std::string& torrent) {
        // RememberSeeds is engine-wide and stays set for every job started after this.
        Engine().RememberSeeds = true;
        // The entry carries peerPort, so Remember is valid only after Start has chosen it, and it
        // must come before the job that reads the cache starts.
        jobtest::WriteFile(torrent + ".seeds", "ld2:ip9:127.0.0.64:porti" +
                                                   std::to_string(peerPort) +
                                                   "e2:id20:-TR3000-transmissionee");
    }
};

TEST_F(PeerExchangeTest, OurLeecherFromTransmissionAndTransmissionFromOurSeeder) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/transmission-daemon") &&
                qtest::HaveProgram("/usr/bin/transmission-remote"))
        << "needs the Debian package transmission-daemon (and transmission-cli)";
    {
        SCOPED_TRACE("Transmission seeds, we leech");
        Transmission t;
        ASSERT_TRUE(t.Start(box, "tr-seed", box.Path("seed/"))) << box.ReadFile("tr-seed.log");
        ASSERT_TRUE(t.Add(box, box.Path("t.torrent"))) << box.ReadFile("remote.log");
        // The cache is written before our leecher starts, so the job can reach the daemon through
        // it.
        t.Remember(box.Path("t.torrent"));
        QItemTagEx leech;
        StartJob(leech, box.Path("leech-a/"), "127.0.0.3");
        auto* job = static_cast<jobtest::JobProbe*>(leech.Thread);
        EXPECT_TRUE(WaitFor([&] { return Complete(job); }, 40000))
            << Published(job).DoneBytes << " of " << Published(job).TotalBytes << "\n"
            << box.ReadFile("tr-seed.log") << Log(job);
        ExpectSameTree(box.Path("leech-a/"));
        leech.Stop();
        t.daemon.Stop();
    }
    {
        SCOPED_TRACE("we seed, Transmission leeches");
        sys::MakeDirectory(box.Path("leech-b/").c_str());
        Transmission t;
        ASSERT_TRUE(t.Start(box, "tr-leech", box.Path("leech-b/"))) << box.ReadFile("tr-leech.log");
        ASSERT_TRUE(t.Add(box, box.Path("t.torrent"))) << box.ReadFile("remote.log");
        // Here the daemon leeches; our seeder, started after the cache exists, dials it.
        t.Remember(box.Path("t.torrent"));
        QItemTagEx seed;
        StartJob(seed, box.Path("seed/"), "127.0.0.2");
        // The daemon does not exit on completion, so its end is judged by every file in its folder
        // matching the seed.
        auto same = [&] {
            for (const auto& f : peertest::kSmallTree)
                if (!peertest::SameFile(box.Path("seed/tree/") + f.path,
                                        box.Path("leech-b/tree/") + f.path))
                    return false;
            return true;
        };
        EXPECT_TRUE(WaitFor(same, 40000)) << box.ReadFile("tr-leech.log");
        // The daemon is stopped before the SHA-1 comparison, so that comparison sees its final
        // files.
        t.daemon.Stop();
        ExpectSameTree(box.Path("leech-b/"));
        seed.Stop();
    }
}

// Transmission keeps at most 511 requests of a peer and drops the rest without a word: with
// 4 MiB pieces the piece in progress and the two that run ahead are 768 blocks. Our leecher
// completes from it, with large pieces and with small ones.
TEST_F(PeerExchangeTest, OurLeecherCompletesFromTransmissionWithLargeAndSmallPieces) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/transmission-daemon") &&
                qtest::HaveProgram("/usr/bin/transmission-remote"))
        << "needs the Debian package transmission-daemon (and transmission-cli)";
    struct Case {
        int pieceExp;
        int64_t size;
    };
    // First case: 2^22 = 4,194,304-byte pieces over 12,582,912 bytes, three pieces of 256 blocks
    // of 16 KiB, 768 blocks in all. Second: 2^15 = 32,768-byte pieces over 3,145,728 bytes, 96
    // pieces.
    const Case cases[] = {
        {22, 3 * (4 << 20)},  // three pieces of 4 MiB
        {15, 3 << 20},        // 32 KiB pieces, the least mktorrent makes
    };
    int n = 0;
    for (const Case& c : cases) {
        // The trace shows the piece size in bytes, e.g. 4194304 for the first case.
        SCOPED_TRACE(int64_t(1) << c.pieceExp);
        // The names big1 and big2 keep each case's tree, torrent, daemon config and leech folder
        // apart from the other's.
        const std::string name = "big" + std::to_string(++n);
        peertest::MakeTree(box.Path("seed/"), name, {{"data.bin", c.size, uint32_t(n)}});
        std::string error;
        const std::string made = peertest::MakeTorrent(
            box.Path("seed/"), name, c.pieceExp, announce, box.Path(name + ".torrent"), &error);
        ASSERT_FALSE(made.empty()) << error;
        Transmission t;
        ASSERT_TRUE(t.Start(box, "tr-" + name, box.Path("seed/")))
            << box.ReadFile("tr-" + name + ".log");
        ASSERT_TRUE(t.Add(box, box.Path(name + ".torrent"))) << box.ReadFile("remote.log");
        // The cache is written beside this case's torrent, the one the leecher opens.
        t.Remember(box.Path(name + ".torrent"));
        QItemTagEx leech;
        // The leecher opens name.torrent instead of the default t.torrent.
        StartJob(leech, box.Path("leech-" + name + "/"), "127.0.0.3", name + ".torrent");
        auto* job = static_cast<jobtest::JobProbe*>(leech.Thread);
        // Up to 90 s here, more than the other transfers get.
        EXPECT_TRUE(WaitFor([&] { return Complete(job); }, 90000))
            << Published(job).DoneBytes << " of " << Published(job).TotalBytes << "\n"
            << Log(job);
        leech.Stop();
        t.daemon.Stop();
        // Only data.bin is compared, after the daemon has been stopped.
        EXPECT_TRUE(peertest::SameFile(box.Path("seed/" + name + "/data.bin"),
                                       box.Path("leech-" + name + "/" + name + "/data.bin")));
    }
}

// The whole swarm at once: our seeder, and as leechers one of ours, aria2, libtorrent and
// Transmission, all started together. Every leecher must end with the seeder's data.
TEST_F(PeerExchangeTest, MixedSwarmEveryLeecherFinishes) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/aria2c")) << "needs the Debian package aria2";
    ASSERT_TRUE(HaveLibtorrent(box.Path("import.log")))
        << "needs the Debian package python3-libtorrent: " << box.ReadFile("import.log");
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/transmission-daemon") &&
                qtest::HaveProgram("/usr/bin/transmission-remote"))
        << "needs the Debian package transmission-daemon (and transmission-cli)";
    // All four leech folders exist before any client starts.
    for (const char* folder : {"leech-ours/", "leech-aria2/", "leech-lt/", "leech-tr/"})
        sys::MakeDirectory(box.Path(folder).c_str());
    // The daemon is set up and its cache written before our seeder starts, so our seeder can dial
    // it from the moment it runs.
    Transmission tr;
    ASSERT_TRUE(tr.Start(box, "tr-mix", box.Path("leech-tr/"))) << box.ReadFile("tr-mix.log");
    ASSERT_TRUE(tr.Add(box, box.Path("t.torrent"))) << box.ReadFile("remote.log");
    tr.Remember(box.Path("t.torrent"));

    QItemTagEx seed, ours;
    StartJob(seed, box.Path("seed/"), "127.0.0.2");
    // The seeder completes before any leecher starts.
    ASSERT_TRUE(
        WaitFor([&] { return Complete(static_cast<jobtest::JobProbe*>(seed.Thread)); }, 20000));
    qtest::ChildProcess aria2, lt;
    ASSERT_TRUE(aria2.Start(
        Aria2(box.Path("leech-aria2/"), box.Path("t.torrent"), qtest::FreeLoopbackPort(), false),
        box.Path("aria2-mix.log")));
    ASSERT_TRUE(lt.Start(Libtorrent("leech", box.Path("leech-lt/"), box.Path("t.torrent"),
                                    qtest::FreeLoopbackPort()),
                         box.Path("lt-mix.log")));
    // Our leecher is started last, after both client processes.
    StartJob(ours, box.Path("leech-ours/"), "127.0.0.3");
    auto* job = static_cast<jobtest::JobProbe*>(ours.Thread);

    // sameAsSeed compares by SameFile only; the full check with SHA-1 follows once every process
    // has stopped.
    auto sameAsSeed = [&](const std::string& folder) {
        for (const auto& f : peertest::kSmallTree)
            if (!peertest::SameFile(box.Path("seed/tree/") + f.path, folder + "tree/" + f.path))
                return false;
        return true;
    };
    // aria2 and libtorrent end by themselves once their download is complete.
    EXPECT_TRUE(WaitFor(
        [&] {
            // The daemon never ends by itself, so its share of the condition is its folder
            // matching the seed.
            return Complete(job) && !aria2.Running() && !lt.Running() &&
                   sameAsSeed(box.Path("leech-tr/"));
        },
        60000))
        << "ours " << Published(job).DoneBytes << " of " << Published(job).TotalBytes << ", aria2 "
        << (aria2.Running() ? "running" : "ended") << ", libtorrent "
        << (lt.Running() ? "running" : "ended") << "\n"
        << Log(job) << box.ReadFile("aria2-mix.log") << box.ReadFile("lt-mix.log");
    // The script's log must report completion, beyond the process having ended.
    EXPECT_NE(std::string::npos, box.ReadFile("lt-mix.log").find("complete"));
    // Every client process is stopped before the trees are compared; our own jobs are stopped
    // last.
    aria2.Stop();
    lt.Stop();
    tr.daemon.Stop();
    for (const char* folder : {"leech-ours/", "leech-aria2/", "leech-lt/", "leech-tr/"}) {
        SCOPED_TRACE(folder);
        ExpectSameTree(box.Path(folder));
    }
    ours.Stop();
    seed.Stop();
}

}  // namespace
