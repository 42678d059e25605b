// The built tracker program under Xvfb, as a user meets it: started with a program folder whose
// tracker.cfg listens on loopback with auto start, announced to by aria2, looked at, closed.
// The window tells its status texts and console through its probe folder (Q_TRACKER_PROBE).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "tests/support/sandbox.h"
#include "tests/support/screenimage.h"
#include "tests/tracker/trackerhelpers.h"
#include "tracker/core/qtracker.h"

namespace {

using Clock = std::chrono::steady_clock;

using Process = qtest::SpawnedProcess;

// One status.txt as the window wrote it: its tick, the three status texts, the console.
struct Probe {
    int tick = 0;
    std::string panels, console;
};

Probe ReadProbe(const std::string& path) {
    Probe p;
    std::ifstream in(path);
    std::string first;
    if (!std::getline(in, first) || first.rfind("tick ", 0) != 0) return p;
    p.tick = std::atoi(first.c_str() + 5);
    std::getline(in, p.panels);
    std::stringstream rest;
    rest << in.rdbuf();
    p.console = rest.str();
    return p;
}

// Pixels darker than text in the rectangle.
int DarkIn(const qtest::ScreenImage& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if ((s.At(x, y) & 0xFF) < 0x60) ++n;
    return n;
}

struct TrackerProgramTest : ::testing::Test {
    qtest::Sandbox box;
    int port = 0;
    std::string probe;

    void SetUp() override {
        ASSERT_TRUE(qtest::HaveProgram(Q_TRACKER_EXE)) << "the tracker program is not built";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/aria2c")) << "needs the Debian package aria2";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/mktorrent"))
            << "needs the Debian package mktorrent";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/import"))
            << "needs the Debian package imagemagick";
        port = qtest::FreeLoopbackPort();
        probe = box.Path("probe/");
        mkdir(probe.c_str(), 0755);
        QTracker t;
        t.ListenAddress = "127.0.0.1";
        t.Port = port;
        t.AutoStart = 1;
        t.AutoRun = 0;
        t.SavePath = QString(std::string_view(box.Path("stdata/")));
        ASSERT_TRUE(t.SaveConfig(box.Path("tracker.cfg").c_str()));
        setenv("Q_PROGRAM_FOLDER", box.Dir().c_str(), 1);
        setenv("Q_TRACKER_PROBE", probe.c_str(), 1);
        setenv("XDG_CONFIG_HOME", box.Path("xdg").c_str(), 1);
    }
    // Reads the probe until `done` holds, for at most `seconds`; the last read.
    template <class F>
    Probe WaitProbe(F done, double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        Probe p;
        for (;;) {
            p = ReadProbe(probe + "status.txt");
            if (done(p) || Clock::now() > end) return p;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

TEST_F(TrackerProgramTest, Aria2AnnouncesAndTheWindowShowsItThenCloseWritesTrackerCfg) {
    Process tracker({Q_TRACKER_EXE, "/start", "--bogus"},
                    box.Path("tracker.log"));  // arguments are ignored
    ASSERT_TRUE(tracker.Started());
    Probe p = WaitProbe(
        [](const Probe& q) {
            return q.console.find("[Socket Service]: Started!") != std::string::npos;
        },
        20);
    ASSERT_NE(p.console.find("[Socket Service]: Started!"), std::string::npos)
        << p.console << box.ReadFile("tracker.log");
    EXPECT_NE(p.console.find("[Listen]: 127.0.0.1 : " + std::to_string(port)), std::string::npos)
        << p.console;
    EXPECT_EQ(p.panels, " Running|||");

    // A small torrent for our tracker, and aria2 asking it for peers.
    box.WriteFile("seed/data.bin", std::string(64 * 1024, 'q'));
    std::string announce = "http://127.0.0.1:" + std::to_string(port) + "/announce";
    Process mk({"/usr/bin/mktorrent", "-a", announce, "-o", box.Path("t.torrent"),
                box.Path("seed/data.bin")},
               box.Path("mktorrent.log"));
    ASSERT_EQ(mk.Wait(30), 0) << box.ReadFile("mktorrent.log");
    mkdir(box.Path("leech").c_str(), 0755);
    Process aria(
        {"/usr/bin/aria2c", "--no-conf", "--enable-dht=false", "--enable-dht6=false",
         "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--seed-time=0",
         "--bt-stop-timeout=60", "--listen-port=" + std::to_string(qtest::FreeLoopbackPort()),
         "--dir=" + box.Path("leech"), "--summary-interval=0", "--file-allocation=none",
         box.Path("t.torrent")},
        box.Path("aria2.log"));
    ASSERT_TRUE(aria.Started());

    auto announced = [](const Probe& q) {
        return q.console.find("[Client OK]: ") != std::string::npos;
    };
    p = WaitProbe(announced, 30);
    ASSERT_TRUE(announced(p)) << p.console << box.ReadFile("aria2.log");
    int shownAt = p.tick;
    // The counts follow within two ticks of the line.
    p = WaitProbe(
        [&](const Probe& q) {
            return q.panels == " Running| Jobs: 1| Clients: 1|" || q.tick > shownAt + 2;
        },
        10);
    EXPECT_EQ(p.panels, " Running| Jobs: 1| Clients: 1|")
        << "tick " << p.tick << " after " << shownAt;

    // The window as the screen shows it: white console with text, the status bar below.
    std::string shot = std::string(Q_BUILD_DIR) + "/tracker_window.png";
    ASSERT_EQ(system(("/usr/bin/import -window root '" + shot + "'").c_str()), 0);
    ASSERT_EQ(
        system(("/usr/bin/import -window root -depth 8 '" + box.Path("screen.ppm") + "'").c_str()),
        0);
    qtest::ScreenImage screen;
    ASSERT_TRUE(screen.Load(box.Path("screen.ppm")));
    EXPECT_EQ(screen.At(400, 300), 0xFFFFFFu);      // the console's empty lower part
    EXPECT_GT(DarkIn(screen, 0, 28, 200, 48), 20);  // the first console line's text
    EXPECT_EQ(screen.At(900, 700), 0x000000u);      // the bare screen beside the window

    aria.Stop(SIGTERM, 10);
    // Closing stops the service and writes tracker.cfg anew.
    ASSERT_EQ(unlink(box.Path("tracker.cfg").c_str()), 0);
    box.WriteFile("probe/close", "");
    EXPECT_EQ(tracker.Wait(20), 0) << box.ReadFile("tracker.log");
    QTracker read;
    ASSERT_TRUE(read.LoadConfig(box.Path("tracker.cfg").c_str()));
    EXPECT_EQ(read.Port, port);
    EXPECT_EQ(read.ListenAddress, "127.0.0.1");
    EXPECT_EQ(read.AutoStart, 1);
}

// The usual ways to end a program from outside all take the window's close road: the service
// stops and saves every peer, and tracker.cfg is written.
TEST_F(TrackerProgramTest, TermIntAndHupEachSaveEveryPeerAndWriteTrackerCfg) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::string state = box.Path("stdata/");
        ASSERT_EQ(system(("rm -rf '" + state + "'").c_str()), 0);
        QTracker t;
        t.ListenAddress = "127.0.0.1";
        t.Port = port;
        t.SaveInterval = 1 << 30;  // no periodic save while the test runs: only the stop saves
        t.SavePath = QString(std::string_view(state));
        ASSERT_TRUE(t.SaveConfig(box.Path("tracker.cfg").c_str()));
        unlink((probe + "status.txt").c_str());
        Process tracker({Q_TRACKER_EXE}, box.Path("tracker.log"));
        ASSERT_TRUE(tracker.Started());
        Probe p = WaitProbe([](const Probe& q) { return q.panels.rfind(" Running", 0) == 0; }, 20);
        ASSERT_EQ(p.panels.rfind(" Running", 0), 0u) << p.console << box.ReadFile("tracker.log");
        // Where it listens is told on standard output too.
        EXPECT_NE(box.ReadFile("tracker.log")
                      .find("[Listen]: 127.0.0.1 : " + std::to_string(port) + "\n"),
                  std::string::npos);

        constexpr int kPeers = 30;
        for (int i = 0; i < kPeers; ++i) {
            std::string id = "-QV1200-" + std::string(10, 'a') + std::to_string(10 + i);
            std::string hash(20, static_cast<char>('A' + i % 3));
            std::string reply =
                trk::Request(port, "GET /announce?info_hash=" + hash + "&peer_id=" + id +
                                       "&port=" + std::to_string(7000 + i) + " HTTP/1.0\r\n\r\n");
            ASSERT_EQ(reply.rfind("HTTP/1.0 200 OK", 0), 0u) << reply;
        }
        std::string counts = " Running| Jobs: 3| Clients: " + std::to_string(kPeers) + "|";
        p = WaitProbe([&](const Probe& q) { return q.panels == counts; }, 10);
        ASSERT_EQ(p.panels, counts);

        ASSERT_EQ(unlink(box.Path("tracker.cfg").c_str()), 0);
        tracker.Stop(signal, 30);  // killed only when it has not ended by then
        EXPECT_EQ(tracker.Wait(0), 0) << box.ReadFile("tracker.log");
        QTracker read;
        ASSERT_TRUE(read.LoadConfig(box.Path("tracker.cfg").c_str()));
        EXPECT_EQ(read.Port, port);
        read.LoadAll();
        EXPECT_EQ(read.CountPeers(), kPeers);
        EXPECT_EQ(read.Jobs.count, 3);
    }
}

}  // namespace
