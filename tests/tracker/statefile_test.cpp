/*
 * Tests that save and load per-job state files in a temporary folder. Each file is one bencoded
 * dictionary holding the 20-byte info_hash and a list of peer dictionaries, and it is named by the
 * hash's upper-case hex with a ".psr" ending. Each test builds its own QTracker, points SavePath
 * at the sandbox and joins peers through the helpers. It then drives SaveAll, LoadAll,
 * PeriodicSave or the writer thread and checks the file bytes, the jobs' Changed flags and the
 * console log, which it reads back through trk::Drain.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/sysfile.h"
#include "tests/support/manualclock.h"
#include "tests/support/sandbox.h"
#include "tests/tracker/trackerhelpers.h"
#include "toolkit/qutility.h"
#include "tracker/core/consolelog.h"

namespace {

using trk::Bytes20;
using trk::HexOf;
using trk::Join;
using trk::MakePeer;
using trk::Rows;

// The hand-written form of one peer dictionary.
std::string PeerDict(const std::string& ip, const std::string& id, int port, bool seed) {
    return "d2:ip" + std::to_string(ip.size()) + ":" + ip + "7:peer id" +
           std::to_string(id.size()) + ":" + id + "4:porti" + std::to_string(port) +
           (seed ? "e3:pppi1ee" : "ee");
}

struct TrackerStateFileTest : ::testing::Test {
    // Peers loaded from a file take this clock's Now() as their Time, which the load test checks.
    qtest::ManualClock clock{2000000};
    qtest::Sandbox box;
    void SetUp() override {
        SetConsoleOutput(true);
        // Empties any log left by earlier tests, because several tests compare the whole drained
        // text.
        trk::Drain();
    }
    // The logged file paths are box.Dir() followed directly by the file name, so the expected log
    // lines are built the same way.
    void Configure(QTracker& t) { t.SavePath = QString(std::string_view(box.Dir())); }
};

TEST_F(TrackerStateFileTest, SaveWritesTheDocumentedBytes) {
    QTracker t;
    Configure(t);
    std::string hash =
        std::string("\x00\x01\x02:e\xff", 6) + std::string(14, 'h');  // raw bytes of any value
    std::string seedId = "-QV1200-" + std::string("\x00\x7f\x80\xfe", 4) + "seedseed";
    QDownloader* seed = MakePeer(t, "10.0.0.1", 6881, 'S', 0);
    std::memcpy(seed->InfoHash, hash.data(), 20);
    std::memcpy(seed->PeerId, seedId.data(), 20);
    ASSERT_TRUE(Join(t, seed));
    QDownloader* leech = MakePeer(t, "192.168.100.200", 51413, 'L', 1);
    std::memcpy(leech->InfoHash, hash.data(), 20);
    ASSERT_TRUE(Join(t, leech));

    ASSERT_TRUE(t.SaveAll());
    // The upper-case hex of the hash bytes: 00 01 02 3A 65 FF, then fourteen 68 for 'h'.
    std::string name =
        "0001023A65FF"
        "6868686868686868686868686868";
    ASSERT_EQ(name.size(), 40u);
    // Peers are written in join order. The seed (left 0) carries ppp 1 and the leecher (left 1)
    // carries none.
    std::string want = "d9:info_hash20:" + hash + "5:peersl" + "d2:ip8:10.0.0.1" +
                       "7:peer id20:" + seedId + "4:porti6881e3:pppi1ee" +
                       "d2:ip15:192.168.100.200" + "7:peer id20:" + Bytes20('L') +
                       "4:porti51413ee" + "ee";
    EXPECT_EQ(box.ReadFile(name + ".psr"), want);
    EXPECT_EQ(trk::Drain().find("[Save]: " + box.Dir() + name + ".psr OK!\n") != std::string::npos,
              true);
    // A successful save clears the job's Changed flag.
    EXPECT_FALSE(t.Jobs.At<QTorrentJob>(0)->Changed);
}

TEST_F(TrackerStateFileTest, LoadReadsHandWrittenFilesByPosition) {
    std::string body = "d9:info_hash20:" + Bytes20('K') + "5:peersl" +
                       PeerDict("10.0.0.1", Bytes20('a'), 6881, true) +   // a seed
                       PeerDict("10.0.0.2", Bytes20('b'), 6882, false) +  // a leecher
                       "d4:porti6883e2:ip8:10.0.0.37:peer id20:" + Bytes20('c') +
                       "e" +  // keys out of order
                       PeerDict("10.0.0.4", std::string(19, 'd'), 6884, false) +  // short peer id
                       PeerDict("10.0.0.5", Bytes20('e'), 0, false) +             // port 0
                       PeerDict("10.0.0.6", Bytes20('f'), 65536, false) +  // port past the range
                       "d2:ip8:10.0.0.87:peer id20:" + Bytes20('h') +
                       "4:porti6888e3:pppi0ee" +  // ppp 0: a leecher
                       "ee";
    box.WriteFile(HexOf('K') + ".psr", body);
    QTracker t;
    Configure(t);
    t.LoadAll();
    ASSERT_EQ(t.Jobs.count, 1);
    QTorrentJob* job = t.Jobs.At<QTorrentJob>(0);
    // Only three of the seven dictionaries survive. The ones with keys out of order, a 19-byte id,
    // port 0 or port 65536 are dropped, and ppp 0 reads as a leecher.
    EXPECT_EQ(Rows(job), "10.0.0.1:6881 a seed\n10.0.0.2:6882 b left\n10.0.0.8:6888 h left\n");
    // Loading does not mark a job as changed, so an unchanged table is not written again at the
    // next save.
    EXPECT_FALSE(job->Changed);
    EXPECT_EQ(job->HexName.Str(), HexOf('K'));
    const QPeerEntry& first = job->Peers[0];
    EXPECT_EQ(first.PeerIdText().Str(), "aaaaaaaaaaaaaaaaaaaa");
    EXPECT_EQ(job->InfoHashText.Str(), UrlEncode(trk::U8(trk::Bytes20('K')), 20).Str());
    EXPECT_EQ(first.Time, clock.Now());
    EXPECT_EQ(t.JobCount, 1);
    EXPECT_EQ(t.PeerCount, 3);
    EXPECT_EQ(trk::Drain(), "[Loading]: " + box.Dir() + HexOf('K') + ".psr\n");
}

TEST_F(TrackerStateFileTest, RoundTripRestoresTheTableAndTheSameFile) {
    QTracker t;
    Configure(t);
    ASSERT_TRUE(Join(t, MakePeer(t, "10.1.1.1", 1000, 'A', 0)));
    ASSERT_TRUE(Join(t, MakePeer(t, "10.1.1.2", 2000, 'B', 9)));
    ASSERT_TRUE(t.SaveAll());
    std::string file = HexOf('H') + ".psr";
    std::string saved = box.ReadFile(file);

    QTracker back;
    Configure(back);
    back.LoadAll();
    ASSERT_EQ(back.Jobs.count, 1);
    EXPECT_EQ(Rows(back.Jobs.At<QTorrentJob>(0)), "10.1.1.1:1000 A seed\n10.1.1.2:2000 B left\n");
    // A freshly loaded job is unchanged, so it is marked here. Otherwise SaveAll would write
    // nothing in place of the file just removed.
    back.MarkAllJobs(true);
    ::unlink(box.Path(file).c_str());
    ASSERT_TRUE(back.SaveAll());
    // Identical bytes show that load then save loses nothing for seeds or leechers.
    EXPECT_EQ(box.ReadFile(file), saved);
}

TEST_F(TrackerStateFileTest, LoadAllPicksPsrNamesInAnyCaseOnly) {
    std::string good = "d9:info_hash20:" + Bytes20('M') + "5:peersl" +
                       PeerDict("10.0.0.1", Bytes20('a'), 1, false) + "ee";
    // The ending is matched without regard to case, so "UPPER.PSR" is the one job that loads.
    box.WriteFile("UPPER.PSR", good);
    box.WriteFile("other.psr.bak", good);  // a further ending: not loaded
    box.WriteFile("empty.psr",
                  "d9:info_hash20:" + Bytes20('N') + "5:peerslee");  // no entries: dropped
    box.WriteFile("broken.psr", "d9:info_hash3:abc5:peerslee");      // no 20-byte hash
    ASSERT_EQ(::mkdir(box.Path("folder.psr").c_str(), 0755), 0);     // tried as a file
    QTracker t;
    Configure(t);
    t.LoadAll();
    ASSERT_EQ(t.Jobs.count, 1);
    EXPECT_EQ(t.Jobs.At<QTorrentJob>(0)->InfoHash[0], 'M');
    std::string log = trk::Drain();
    EXPECT_NE(log.find("[Load]: " + box.Dir() + "folder.psr Failed!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Load]: " + box.Dir() + "broken.psr Failed!\n"), std::string::npos) << log;
    // A file whose peer list is empty is dropped quietly, while a bad hash or a folder is logged
    // as a failed load.
    EXPECT_EQ(log.find("empty.psr Failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("other.psr.bak"), std::string::npos) << log;
}

TEST_F(TrackerStateFileTest, LoadAllOfAnEmptyFolderKeepsTheTable) {
    QTracker t;
    Configure(t);
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 1, 'A', 5)));
    t.LoadAll();
    EXPECT_EQ(t.Jobs.count, 1);
    // With SavePath cleared, LoadAll reads nothing and leaves the joined job in place.
    t.SavePath.Clear();
    t.LoadAll();
    EXPECT_EQ(t.Jobs.count, 1);
}

TEST_F(TrackerStateFileTest, SavePathGainsASlashAndAFailedSaveStaysChanged) {
    QTracker t;
    std::string folder = box.Path("st");
    t.SavePath = QString(std::string_view(folder));
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 1, 'A', 5)));
    ASSERT_TRUE(t.SaveAll());
    // The save creates the missing folder, and SavePath keeps the trailing slash afterwards.
    EXPECT_EQ(t.SavePath.Str(), folder + "/");  // made with every missing level
    std::string file = folder + "/" + HexOf('H') + ".psr";
    std::string before = box.ReadFile("st/" + HexOf('H') + ".psr");

    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.2", 1, 'B', 5)));
    // A folder already sitting at the temporary name makes the write fail. The job's file is first
    // written under the ".tmp" name.
    ASSERT_EQ(::mkdir((file + ".tmp").c_str(), 0755), 0);
    trk::Drain();
    EXPECT_FALSE(t.SaveAll());
    EXPECT_TRUE(t.Jobs.At<QTorrentJob>(0)->Changed);               // tried again next time
    EXPECT_EQ(box.ReadFile("st/" + HexOf('H') + ".psr"), before);  // the old file is kept
    EXPECT_EQ(trk::Drain(), "[Save]: " + file + " Failed!\n");
}

TEST_F(TrackerStateFileTest, NoSavePathSavesNothing) {
    QTracker t;
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 1, 'A', 5)));
    // Without a SavePath, SaveAll reports success but writes nothing and leaves Changed set.
    EXPECT_TRUE(t.SaveAll());
    EXPECT_TRUE(t.Jobs.At<QTorrentJob>(0)->Changed);
    t.SaveInterval = 0;
    Configure(t);
    // SaveInterval 0 stops even the stop-time save (argument 0) from writing.
    EXPECT_TRUE(t.PeriodicSave(0));  // not even at the stop
    EXPECT_TRUE(t.Jobs.At<QTorrentJob>(0)->Changed);
}

TEST_F(TrackerStateFileTest, PeriodicSaveRunsOncePerSlot) {
    QTracker t;
    Configure(t);
    t.SaveInterval = 600;
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 1, 'A', 5)));
    QTorrentJob* job = t.Jobs.At<QTorrentJob>(0);
    // Slots are 600 wide here. Both 1200 and 1799 fall in the slot that starts at 1200, and 1801
    // lies in the next slot, which starts at 1800.
    t.PeriodicSave(1200);  // a new slot: saved
    EXPECT_FALSE(job->Changed);
    job->Changed = true;
    t.PeriodicSave(1799);  // the same slot: not again
    EXPECT_TRUE(job->Changed);
    t.PeriodicSave(1801);  // second 1800 was never seen, the slot still turns
    EXPECT_FALSE(job->Changed);
    job->Changed = true;
    // Time 0 stands for the stop, which saves any changed job whatever the slot.
    t.PeriodicSave(0);  // the stop saves whatever changed
    EXPECT_FALSE(job->Changed);
}

// Many jobs of one to five peers, seeds and leechers, as a busy table holds them.
void FillJobs(QTracker& t, int jobs) {
    // Job j gets j % 5 + 1 peers, and peer p has left = (j + p) % 3. For j = 7 that gives three
    // peers with left 1, 2 and 0, so the third is a seed.
    for (int j = 0; j < jobs; ++j) {
        for (int p = 0; p <= j % 5; ++p) {
            QDownloader* r =
                MakePeer(t, "10.0." + std::to_string(j % 250) + "." + std::to_string(p), 1000 + p,
                         static_cast<char>('a' + p), (j + p) % 3);
            // The first two hash bytes hold j, which keeps the 150 hashes and their file names
            // apart.
            r->InfoHash[0] = static_cast<uint8_t>(j);
            r->InfoHash[1] = static_cast<uint8_t>(j >> 8);
            ASSERT_TRUE(Join(t, r));
        }
    }
}

TEST_F(TrackerStateFileTest, TheWriterThreadWritesTheBytesOfTheOneFileSave) {
    QTracker t;
    Configure(t);
    t.SaveInterval = 600;
    FillJobs(t, 150);  // more than one group of files
    ASSERT_TRUE(t.Writer.Begin());
    trk::Drain();
    // Changed is already cleared once PeriodicSave returns, before the writer thread has written
    // anything.
    ASSERT_TRUE(t.PeriodicSave(1200));
    for (int32_t i = 0; i < t.Jobs.count; ++i) EXPECT_FALSE(t.Jobs.At<QTorrentJob>(i)->Changed);
    // Drain waits for the writer's queued files. It returns false if any file failed, as the
    // failure test shows.
    ASSERT_TRUE(t.Writer.Drain());
    t.Writer.Shutdown();

    std::string log = trk::Drain();
    std::string reference = box.Path("one-by-one/");
    ASSERT_EQ(::mkdir(reference.c_str(), 0755), 0);
    for (int32_t i = 0; i < t.Jobs.count; ++i) {
        QTorrentJob* job = t.Jobs.At<QTorrentJob>(i);
        std::string name = job->HexName.Str() + ".psr";
        // Each file is written again one at a time with SaveState into a separate folder, giving
        // reference bytes to compare against.
        ASSERT_TRUE(job->SaveState((reference + name).c_str()));
        EXPECT_EQ(box.ReadFile(name), box.ReadFile("one-by-one/" + name)) << name;
        EXPECT_NE(log.find("[Save]: " + box.Dir() + name + " OK!\n"), std::string::npos) << name;
        // No temporary file remains once the writer thread is done.
        EXPECT_FALSE(sys::PathExists(box.Path(name + ".tmp").c_str()));
    }
}

TEST_F(TrackerStateFileTest, AFileTheWriterThreadFailsMarksItsJobAgain) {
    QTracker t;
    Configure(t);
    t.SaveInterval = 600;
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 1, 'A', 5)));
    ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.2", 1, 'B', 5, 'G')));
    // Only job H's temporary name is blocked, so job G is still written.
    ASSERT_EQ(::mkdir(box.Path(HexOf('H') + ".psr.tmp").c_str(), 0755), 0);
    ASSERT_TRUE(t.Writer.Begin());
    trk::Drain();
    t.PeriodicSave(1200);
    EXPECT_FALSE(t.Writer.Drain());
    // A second call in the same slot does not save again. It only takes in the writer's results,
    // which puts Changed back on H alone.
    t.PeriodicSave(1201);  // the same slot: only the outcome is taken in
    EXPECT_TRUE(t.FindJob(trk::U8(Bytes20('H')), false)->Changed);  // tried again at the next save
    EXPECT_FALSE(t.FindJob(trk::U8(Bytes20('G')), false)->Changed);
    t.Writer.Shutdown();
    std::string log = trk::Drain();
    EXPECT_NE(log.find("[Save]: " + box.Dir() + HexOf('H') + ".psr Failed!\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[Save]: " + box.Dir() + HexOf('G') + ".psr OK!\n"), std::string::npos)
        << log;
}

TEST_F(TrackerStateFileTest, AJobLeavingTheTableIsSavedSilentlyOnlyWithBackupsOn) {
    for (int interval : {600, 0}) {
        qtest::Sandbox folder;
        QTracker t;
        t.SavePath = QString(std::string_view(folder.Dir()));
        t.SaveInterval = interval;
        ASSERT_TRUE(Join(t, MakePeer(t, "10.0.0.1", 1, 'A', 5)));
        trk::Drain();
        // A sweep this far past ConnectionExpired expires the one peer, so the job leaves the
        // table.
        t.SweepJobs(clock.Now() + t.ConnectionExpired + 1);  // every peer expired
        EXPECT_EQ(t.Jobs.count, 0);
        std::string file = folder.Path(HexOf('H') + ".psr");
        if (interval > 0)
            EXPECT_EQ(folder.ReadFile(HexOf('H') + ".psr"),
                      "d9:info_hash20:" + Bytes20('H') + "5:peerslee");
        else
            EXPECT_FALSE(sys::PathExists(file.c_str())) << "written with Disable Backup";
        // Neither case writes a log line.
        EXPECT_EQ(trk::Drain(), "");
    }
}

}  // namespace
