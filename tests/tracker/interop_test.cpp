// Real BitTorrent clients against the tracker on 127.0.0.1: a libtorrent seeder and an aria2
// leecher that can only find each other through it, and Transmission announcing, updating
// and stopping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/childprocess.h"
#include "tests/support/sandbox.h"
#include "tests/tracker/trackerhelpers.h"
#include "tracker/core/consolelog.h"

namespace {

using Process = qtest::SpawnedProcess;

// Fixture that builds on trk::ServiceTest, using its tracker t, sandbox box, port, Start, WaitFor
// and log, and adds a shared torrent and a view of the tracker's table.
struct TrackerInteropTest : trk::ServiceTest {
    void SetUp() override {
        ServiceTest::SetUp();
        // The tracker's state files go under st/ in the sandbox, so nothing is written outside the
        // test's folder.
        t.SavePath = QString(std::string_view(box.Path("st/")));
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/mktorrent"))
            << "needs the Debian package mktorrent";
    }
    // A 300 KiB file of fixed random bytes in seed/, and its torrent made by mktorrent.
    std::string MakeTorrent() {
        // A fixed seed gives the same 300 KiB on every run, so a failed comparison of the
        // leecher's copy can be reproduced.
        std::mt19937 rng(20261212);
        std::string data(300 * 1024, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        mkdir(box.Path("seed").c_str(), 0755);
        box.WriteFile("seed/data.bin", data);
        std::string announce = "http://127.0.0.1:" + std::to_string(port) + "/announce";
        // With -l 15 mktorrent uses 2^15 = 32 KiB pieces, so the 300 KiB file makes 10 pieces, the
        // last one 12 KiB.
        Process mk({"/usr/bin/mktorrent", "-a", announce, "-l", "15", "-o", box.Path("t.torrent"),
                    box.Path("seed/data.bin")},
                   box.Path("mktorrent.log"));
        // A nonzero exit leaves t.torrent missing or stale, and mktorrent's own log is printed
        // with the failure.
        EXPECT_EQ(mk.Wait(30), 0) << box.ReadFile("mktorrent.log");
        return data;
    }
    // The job's rows, read under the service lock.
    std::string TableRows() {
        // The service's threads change the job list while the test reads it, so the lock is held
        // for the whole walk over t.Jobs.
        QLockGuard g(t.lock);
        std::string rows;
        for (int32_t i = 0; i < t.Jobs.count; ++i) rows += trk::Rows(t.Jobs.At<QTorrentJob>(i));
        return rows;
    }
};

TEST_F(TrackerInteropTest, Aria2DownloadsFromALibtorrentSeedFoundThroughTheTracker) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/aria2c")) << "needs the Debian package aria2";
    // Exit status 0 means the Python bindings import; the seeder script needs them.
    ASSERT_EQ(system("/usr/bin/python3 -c 'import libtorrent' 2>/dev/null"), 0)
        << "needs the Debian package python3-libtorrent";
    Start();
    std::string data = MakeTorrent();
    // The seeder listens on its own loopback port, so its row in the table can be found by that
    // port.
    int seedPort = qtest::FreeLoopbackPort();
    Process seeder(
        {"/usr/bin/python3", qtest::SourceDir() + "/tests/support/lt_peer.py", "seed",
         box.Path("t.torrent"), box.Path("seed"), "127.0.0.1", std::to_string(seedPort), "90"},
        box.Path("seeder.log"));
    ASSERT_TRUE(seeder.Started());
    // The seeder must have announced before the leecher starts, or aria2 could get an empty peer
    // list.
    ASSERT_TRUE(WaitFor("[Client OK]: ", 1, 30)) << log << box.ReadFile("seeder.log");
    // The trailing space stops port 6881 from matching a longer port such as 68810.
    EXPECT_NE(TableRows().find("127.0.0.1:" + std::to_string(seedPort) + " "), std::string::npos)
        << TableRows();

    mkdir(box.Path("leech").c_str(), 0755);
    // DHT, local discovery and peer exchange are off, so the tracker is the leecher's only way to
    // find the seeder.
    Process leecher({"/usr/bin/aria2c", "--no-conf", "--enable-dht=false", "--enable-dht6=false",
                     "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--seed-time=0",
                     "--listen-port=" + std::to_string(qtest::FreeLoopbackPort()),
                     "--dir=" + box.Path("leech"), "--summary-interval=0", "--bt-stop-timeout=60",
                     "--file-allocation=none", box.Path("t.torrent")},
                    box.Path("aria2.log"));
    ASSERT_TRUE(leecher.Started());
    // Exit code 0 comes only after aria2 finished and verified the download.
    EXPECT_EQ(leecher.Wait(90), 0) << box.ReadFile("aria2.log") << log;
    EXPECT_EQ(box.ReadFile("leech/data.bin"), data);
    EXPECT_TRUE(WaitFor("[Client OK]: ", 2, 30)) << log;  // the leecher joined too
    // The seeder keeps running until stopped here, so the leecher never depends on its timing out.
    seeder.Stop(SIGTERM, 5);
}

TEST_F(TrackerInteropTest, TransmissionIsListedUpdatedAndUnlisted) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/transmission-daemon") &&
                qtest::HaveProgram("/usr/bin/transmission-remote"))
        << "needs the Debian packages transmission-daemon and transmission-cli";
    // With an interval of 2 seconds a re-announce comes well inside the 30-second wait for the
    // Updated line.
    t.Interval = 2;  // Transmission comes back this soon
    Start();
    MakeTorrent();
    int peerPort = qtest::FreeLoopbackPort();
    std::string rpc = "127.0.0.1:" + std::to_string(qtest::FreeLoopbackPort());
    mkdir(box.Path("cfg").c_str(), 0755);
    box.WriteFile("cfg/settings.json",
                  "{\"dht-enabled\": false, \"lpd-enabled\": false, \"pex-enabled\": false, "
                  "\"utp-enabled\": false,"
                  " \"port-forwarding-enabled\": false, \"rpc-authentication-required\": false}\n");
    // The daemon's options repeat settings.json, so it binds to loopback and can find peers only
    // through the tracker.
    Process daemon({"/usr/bin/transmission-daemon", "-f", "-g", box.Path("cfg"), "-r", "127.0.0.1",
                    "-p", rpc.substr(rpc.find(':') + 1), "-T", "-P", std::to_string(peerPort), "-i",
                    "127.0.0.1", "-O", "-Y", "-M", "--no-utp", "-w", box.Path("seed")},
                   box.Path("daemon.log"));
    ASSERT_TRUE(daemon.Started());
    // The remote retries while the daemon comes up.
    auto remote = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all = {"/usr/bin/transmission-remote", rpc};
        all.insert(all.end(), args.begin(), args.end());
        // At most 50 tries, each waiting up to 10 seconds, with 100 ms between failed tries.
        for (int i = 0; i < 50; ++i) {
            Process r(all, box.Path("remote.log"));
            if (r.Wait(10) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(remote({"-a", box.Path("t.torrent"), "-w", box.Path("seed")}))
        << box.ReadFile("remote.log");
    ASSERT_TRUE(WaitFor("[Client OK]: ", 1, 30)) << log << box.ReadFile("daemon.log");
    // The peer port plus a space identifies Transmission's row, as in the aria2 test.
    std::string listed = "127.0.0.1:" + std::to_string(peerPort) + " ";
    EXPECT_NE(TableRows().find(listed), std::string::npos) << TableRows();
    EXPECT_TRUE(WaitFor("[Client Updated]: ", 1, 30)) << log;

    ASSERT_TRUE(remote({"-t", "all", "--stop"})) << box.ReadFile("remote.log");
    EXPECT_TRUE(WaitFor("[Client Stopped]: ", 1, 30)) << log << box.ReadFile("daemon.log");
    std::string rows = TableRows();
    // With a 2-second interval a sweep may already have removed the stopped peer and its job,
    // leaving no rows at all.
    EXPECT_TRUE(rows.empty() || rows.find("(stopped)") != std::string::npos) << rows;
    // The next sweep removes it; a job without peers goes with it.
    for (int i = 0; i < 40 && !TableRows().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The loop above waits at most 40 × 100 ms = 4 seconds for the sweep.
    EXPECT_EQ(TableRows(), "");
    daemon.Stop(SIGTERM, 10);
}

}  // namespace
