// The built client under Xvfb, as a user meets it: one download from a libtorrent seeder found
// through our tracker, a second start handing a torrent to the running window, and the close.
// The window is watched and driven through its probe folder (Q_CLIENT_PROBE).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/qclientcore.h"
#include "client/core/qconfigfile.h"
#include "tests/client_ui/clientsandbox.h"
#include "tests/client_ui/probefiles.h"
#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "tests/support/sandbox.h"
#include "tests/support/screenimage.h"
#include "tracker/core/qtracker.h"

namespace {

using qtest::Joined;
using qtest::LineOf;
using qtest::Lines;
using Clock = std::chrono::steady_clock;
using Process = qtest::SpawnedProcess;

// The value of `key=` in a status line (up to the next blank; the name runs to the end).
std::string Field(const std::string& line, const std::string& key) {
    size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return std::string();
    at += key.size() + 2;
    size_t end = key == "name" ? std::string::npos : line.find(' ', at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

struct ClientProgramTest : ::testing::Test {
    qtest::Sandbox box;
    int trackerPort = 0;
    std::string probe, client, store;
    std::unique_ptr<Process> tracker, seeder;

    void SetUp() override {
        ASSERT_TRUE(qtest::HaveProgram(Q_CLIENT_EXE)) << "the client program is not built";
        ASSERT_TRUE(qtest::HaveProgram(Q_TRACKER_EXE)) << "the tracker program is not built";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/mktorrent"))
            << "needs the Debian package mktorrent";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/import"))
            << "needs the Debian package imagemagick";
        ASSERT_EQ(system("/usr/bin/python3 -c 'import libtorrent' 2>/dev/null"), 0)
            << "needs the Debian package python3-libtorrent";
        probe = box.Path("probe/");
        client = box.Path("client/");
        store = client + "Torrent/";
        for (const char* d : {"probe", "client", "trk", "home", "xdg", "out", "seed"})
            mkdir(box.Path(d).c_str(), 0755);
        qtest::UseSandboxHome(box.Path("home"), box.Path("xdg"), box.Path("home/data"),
                              box.Path("run"));
        unsetenv("Q_TRACKER_PROBE");
    }

    // Our tracker on 127.0.0.1, its program folder its own.
    void StartTracker() {
        trackerPort = qtest::FreeLoopbackPort();
        QTracker t;
        t.ListenAddress = "127.0.0.1";
        t.Port = trackerPort;
        t.AutoStart = 1;
        t.AutoRun = 0;
        t.SavePath = QString(std::string_view(box.Path("trk/stdata/")));
        ASSERT_TRUE(t.SaveConfig(box.Path("trk/tracker.cfg").c_str()));
        setenv("Q_PROGRAM_FOLDER", box.Path("trk/").c_str(), 1);
        tracker = std::make_unique<Process>(std::vector<std::string>{Q_TRACKER_EXE},
                                            box.Path("tracker.log"));
        ASSERT_TRUE(tracker->Started());
        // The tracker answers once it listens.
        auto end = Clock::now() + std::chrono::seconds(20);
        while (box.ReadFile("tracker.log").find("[Listen]") == std::string::npos &&
               Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_NE(box.ReadFile("tracker.log").find("[Listen]"), std::string::npos);
    }

    std::string Announce() const {
        return "http://127.0.0.1:" + std::to_string(trackerPort) + "/announce";
    }

    // A torrent of `data` (a file or a folder) with 32 KiB pieces.
    // A libtorrent seeder of `torrent` over seed/ on 127.0.0.3 that lives `seconds` at most;
    // its port.
    int StartSeeder(const std::string& torrent, int seconds) {
        const int port = qtest::FreeLoopbackPort();
        seeder = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/python3",
                                     qtest::SourceDir() + "/tests/support/lt_peer.py", "seed",
                                     torrent, box.Path("seed"), "127.0.0.3", std::to_string(port),
                                     std::to_string(seconds)},
            box.Path("seeder.log"));
        EXPECT_TRUE(seeder->Started());
        return port;
    }
    // The whole screen into the build folder as `name`, to look at after the run.
    static void Screenshot(const std::string& name) {
        EXPECT_EQ(
            system(("/usr/bin/import -window root '" + std::string(Q_BUILD_DIR) + "/" + name + "'")
                       .c_str()),
            0);
    }
    void MakeTorrent(const std::string& data, const std::string& torrent) {
        Process mk({"/usr/bin/mktorrent", "-a", Announce(), "-l", "15", "-o", torrent, data},
                   box.Path("mktorrent.log"));
        ASSERT_EQ(mk.Wait(30), 0) << box.ReadFile("mktorrent.log");
    }

    // config.torrent of the client: downloads into out/, on 127.0.0.2; a download limit in
    // KB/s when `downloadSpeed` is above 0.
    void WriteClientConfig(int downloadSpeed = 0) {
        ASSERT_TRUE(qtest::WriteClientConfig(client, box.Path("out/"), [&](QAppOption& o) {
            if (downloadSpeed > 0) o.DownloadSpeed = downloadSpeed;
        }));
    }

    std::unique_ptr<Process> StartClient(const std::vector<std::string>& args,
                                         const std::string& log) {
        setenv("Q_PROGRAM_FOLDER", client.c_str(), 1);
        setenv("Q_CLIENT_PROBE", probe.c_str(), 1);
        std::vector<std::string> all{Q_CLIENT_EXE};
        all.insert(all.end(), args.begin(), args.end());
        return std::make_unique<Process>(all, box.Path(log));
    }

    // status.txt until `done` holds, for at most `seconds`; the last read.
    std::vector<std::string> WaitStatus(
        const std::function<bool(const std::vector<std::string>&)>& done, double seconds) {
        return qtest::WaitProbeStatus(probe, done, seconds);
    }
    static int Tick(const std::vector<std::string>& lines) { return qtest::ProbeTick(lines); }
    void Command(const std::string& line) {
        std::ofstream(probe + "commands", std::ios::app) << line << "\n";
    }
};

TEST_F(ClientProgramTest, DownloadsFromASeederThenTakesASecondStartThenCloses) {
    StartTracker();
    // A multi-file payload of 161 pieces of 32 KiB, seeded by libtorrent on 127.0.0.3.
    const int sizes[] = {1500000, 2000000, 1750001};
    const char* names[] = {"a.bin", "b.bin", "c.bin"};
    mkdir(box.Path("seed/payload").c_str(), 0755);
    for (int i = 0; i < 3; ++i) {
        std::string data(size_t(sizes[i]), '\0');
        for (size_t k = 0; k < data.size(); ++k) data[k] = char((k * 131 + size_t(i) * 7) >> 3);
        box.WriteFile(std::string("seed/payload/") + names[i], data);
    }
    MakeTorrent(box.Path("seed/payload"), box.Path("t.torrent"));
    StartSeeder(box.Path("t.torrent"), 240);
    ASSERT_FALSE(HasFailure());

    WriteClientConfig();
    box.WriteFile("probe/answers", "TfrmJob btOK\n");
    auto first = StartClient({box.Path("t.torrent")}, "client.log");
    ASSERT_TRUE(first->Started());

    auto done = [](const std::vector<std::string>& l) {
        return LineOf(l, "job 0 ").rfind("job 0 state=7 running=1 type=1 finished=100 ", 0) == 0;
    };
    std::vector<std::string> status = WaitStatus(done, 180);
    ASSERT_TRUE(done(status)) << Joined(status) << box.ReadFile("client.log")
                              << box.ReadFile("seeder.log");
    EXPECT_EQ(LineOf(status, "startup "), "startup 1");
    std::vector<std::string> shown = Lines(probe + "dialogs.txt");
    ASSERT_EQ(shown.size(), 1u) << Joined(shown);
    EXPECT_EQ(shown[0].rfind("TfrmJob", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find(" -> btOK"), std::string::npos) << shown[0];

    // The stored copy: the store, twelve digits of the clock and "[0].torrent".
    std::string job0 = LineOf(status, "job 0 ");
    std::string local = Field(job0, "local");
    ASSERT_EQ(local.rfind(store, 0), 0u) << job0;
    std::string stem = local.substr(store.size());
    ASSERT_EQ(stem.size(), 12u + 11u) << stem;
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(isdigit(uint8_t(stem[size_t(i)]))) << stem;
    EXPECT_EQ(stem.substr(12), "[0].torrent");
    EXPECT_EQ(Field(job0, "total"), "5250001");

    // Row 0 as the list shows it: seeding, the name, the size and all of it done.
    std::string row0 = LineOf(status, "row 0 ");
    EXPECT_NE(row0.find("payload"), std::string::npos) << row0;
    EXPECT_NE(row0.find(" | 5MB | 5MB (100%)"), std::string::npos) << row0;
    Command("dump lvJobList");
    auto dumped = [&] { return Lines(probe + "dump-lvJobList.txt"); };
    auto end = Clock::now() + std::chrono::seconds(10);
    while (dumped().empty() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(LineOf(dumped(), "row 0 ").find(" img=10 "), std::string::npos) << Joined(dumped());

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(qtest::Sha1Sum(box.Path("out/payload/") + names[i]),
                  qtest::Sha1Sum(box.Path("seed/payload/") + names[i]))
            << names[i];

    // A second start hands its torrent over and ends with 1 once the running window has taken
    // its record; the window then shows the job dialog for the copy in its store. How soon is
    // not measured here: the window's loop and the desktop share a busy machine with the test.
    box.WriteFile("b.bin", std::string(70000, 'b'));
    MakeTorrent(box.Path("b.bin"), box.Path("b.torrent"));
    std::ofstream(probe + "answers", std::ios::app) << "TfrmJob btOK\n";
    auto second = StartClient({box.Path("b.torrent")}, "second.log");
    EXPECT_EQ(second->Wait(20), 1) << box.ReadFile("second.log");
    qtest::PollUntil([&] { return Lines(probe + "dialogs.txt").size() >= 2; }, 20);
    ASSERT_EQ(Lines(probe + "dialogs.txt").size(), 2u);
    EXPECT_EQ(Lines(probe + "dialogs.txt")[1].rfind("TfrmJob", 0), 0u);
    auto added = [](const std::vector<std::string>& l) { return !LineOf(l, "job 1 ").empty(); };
    status = WaitStatus(added, 20);
    ASSERT_TRUE(added(status)) << Joined(status);
    std::string job1 = LineOf(status, "job 1 ");
    EXPECT_EQ(Field(job1, "torrent"), store + "[1]b.torrent") << job1;
    EXPECT_EQ(Field(job1, "local"), store + "[1]b.torrent") << job1;

    // Switches alone hand nothing over: two ticks after the last start has ended, in which
    // the window would have taken a hand-over, there is no third job and no third dialog.
    for (const char* sw : {"/start", "/START"}) {
        auto only = StartClient({sw}, "switch.log");
        EXPECT_EQ(only->Wait(20), 1) << sw << box.ReadFile("switch.log");
    }
    const int before = Tick(Lines(probe + "status.txt"));
    status =
        WaitStatus([&](const std::vector<std::string>& l) { return Tick(l) >= before + 2; }, 20);
    EXPECT_TRUE(LineOf(status, "job 2 ").empty()) << Joined(status);
    EXPECT_EQ(Lines(probe + "dialogs.txt").size(), 2u);

    // The screen: the window with its two rows, row 0 white and row 1 lavender.
    std::string shot = std::string(Q_BUILD_DIR) + "/client_window.png";
    ASSERT_EQ(system(("/usr/bin/import -window root '" + shot + "'").c_str()), 0);
    ASSERT_EQ(
        system(("/usr/bin/import -window root -depth 8 '" + box.Path("screen.ppm") + "'").c_str()),
        0);
    qtest::ScreenImage screen;
    ASSERT_TRUE(screen.Load(box.Path("screen.ppm")));
    // Right of the row images in the job list's first column (the category panel and its
    // splitter are 194 pixels wide): the first lavender band is row 1, and the band above it
    // row 0.
    const int x = 194 + 26;
    int top = -1, height = 0;
    for (int y = 0; y < screen.height && (top < 0 || screen.At(x, y) == 0xE6E6FDu); ++y) {
        if (screen.At(x, y) == 0xE6E6FDu) {
            if (top < 0) top = y;
            ++height;
        }
    }
    ASSERT_GT(top, 0) << "no lavender row at x " << x;
    EXPECT_GE(height, 12);
    EXPECT_EQ(screen.At(x, top + height / 2), 0xE6E6FDu);
    EXPECT_EQ(screen.At(x, top - height / 2 - 1), 0xFFFFFFu);

    // A real click on row 1 (xdotool through the X server) selects it in the model.
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "needs the Debian package xdotool";
    Process click({"/usr/bin/xdotool", "mousemove", std::to_string(x + 200),
                   std::to_string(top + height / 2), "click", "1"},
                  box.Path("xdotool.log"));
    ASSERT_EQ(click.Wait(10), 0) << box.ReadFile("xdotool.log");
    auto selected = [&] { return LineOf(dumped(), "row 1 ").find(" sel=1 ") != std::string::npos; };
    end = Clock::now() + std::chrono::seconds(10);
    do {
        unlink((probe + "dump-lvJobList.txt").c_str());
        Command("dump lvJobList");
        for (int i = 0; i < 20 && dumped().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (!selected() && Clock::now() < end);
    EXPECT_TRUE(selected()) << Joined(dumped());
    EXPECT_NE(LineOf(dumped(), "row 0 ").find(" sel=0 "), std::string::npos) << Joined(dumped());

    box.WriteFile("probe/close", "");
    EXPECT_EQ(first->Wait(20), 0) << box.ReadFile("client.log");
    seeder->Stop(SIGTERM, 10);
    tracker->Stop(SIGTERM, 10);
}

// The detail pages of a job that is still downloading (the client's download limit keeps it
// at it for about a minute): each page shown in turn, its rows the engine's, and a screenshot
// of each in the build folder.
TEST_F(ClientProgramTest, DetailPagesOfARunningJob) {
    StartTracker();
    mkdir(box.Path("seed/pages").c_str(), 0755);
    const char* names[] = {"x.bin", "y.bin"};
    for (int i = 0; i < 2; ++i) {
        std::string data(size_t(1500000 + i * 100000), '\0');
        for (size_t k = 0; k < data.size(); ++k) data[k] = char((k * 37 + size_t(i)) >> 2);
        box.WriteFile(std::string("seed/pages/") + names[i], data);
    }
    MakeTorrent(box.Path("seed/pages"), box.Path("p.torrent"));
    const int seedPort = StartSeeder(box.Path("p.torrent"), 300);
    ASSERT_FALSE(HasFailure());
    WriteClientConfig(40);
    box.WriteFile("probe/answers", "TfrmJob btOK\n");
    auto client = StartClient({box.Path("p.torrent")}, "client.log");
    ASSERT_TRUE(client->Started());

    auto connected = [](const std::vector<std::string>& l) {
        std::string job = LineOf(l, "job 0 ");
        return job.rfind("job 0 state=7 running=1 ", 0) == 0 && Field(job, "peers") != "0" &&
               Field(job, "done") != "0";
    };
    std::vector<std::string> status = WaitStatus(connected, 120);
    ASSERT_TRUE(connected(status)) << Joined(status) << box.ReadFile("client.log");
    Command("select 0");

    // Shows page `page`, then dumps `view` until its rows satisfy `good` (at most 30 s); the
    // rows of the last dump.
    auto show = [&](int page, const std::string& view,
                    const std::function<bool(const std::vector<std::string>&)>& good) {
        Command("tab " + std::to_string(page));
        std::string file = probe + "dump-" + view + ".txt";
        std::vector<std::string> lines;
        auto end = Clock::now() + std::chrono::seconds(30);
        do {
            unlink(file.c_str());
            Command("dump " + view);
            for (int i = 0; i < 50 && Lines(file).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            lines.clear();
            for (const std::string& l : Lines(file))
                if (l.rfind("row ", 0) == 0) lines.push_back(l);
        } while (!good(lines) && Clock::now() < end);
        std::string shot =
            std::string(Q_BUILD_DIR) + "/client_page" + std::to_string(page) + ".png";
        EXPECT_EQ(system(("/usr/bin/import -window root '" + shot + "'").c_str()), 0);
        return lines;
    };
    auto has = [](const std::string& text) {
        return [text](const std::vector<std::string>& l) {
            for (const std::string& line : l)
                if (line.find(text) != std::string::npos) return true;
            return false;
        };
    };

    // The engine's information lines in pairs.
    std::vector<std::string> info =
        show(0, "lvTorrent", [](const std::vector<std::string>& l) { return l.size() >= 4; });
    EXPECT_GE(info.size(), 4u) << Joined(info);
    // The piece map: the pieces done are drawn blue once the engine has published its piece
    // field at the page's request.
    show(1, "lvJobList", [](const std::vector<std::string>&) { return true; });
    int blue = 0;
    for (auto end = Clock::now() + std::chrono::seconds(30); blue < 60 && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::string ppm = box.Path("pieces.ppm");
        ASSERT_EQ(system(("/usr/bin/import -window root -depth 8 '" + ppm + "'").c_str()), 0);
        qtest::ScreenImage screen;
        ASSERT_TRUE(screen.Load(ppm));
        blue = 0;
        for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x < screen.width; ++x) blue += screen.At(x, y) == 0x0000FFu;
    }
    EXPECT_GE(blue, 60) << "no piece drawn as complete";
    Screenshot("client_page1.png");
    // The seeder among the peers.
    const std::string seederCell = "127.0.0.3 : " + std::to_string(seedPort);
    std::vector<std::string> peers = show(2, "lvPeers", has(seederCell));
    EXPECT_TRUE(has(seederCell)(peers)) << Joined(peers);
    // Both files, in torrent order.
    std::vector<std::string> files = show(3, "lvFiles", has("y.bin"));
    ASSERT_EQ(files.size(), 2u) << Joined(files);
    EXPECT_NE(files[0].find("x.bin"), std::string::npos) << files[0];
    EXPECT_NE(files[0].find("1500000"), std::string::npos) << files[0];
    // The job's log, dated.
    std::vector<std::string> log =
        show(4, "lvLog", [](const std::vector<std::string>& l) { return !l.empty(); });
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find(" 20"), std::string::npos) << log[0];

    box.WriteFile("probe/close", "");
    EXPECT_EQ(client->Wait(30), 0) << box.ReadFile("client.log");
    seeder->Stop(SIGTERM, 10);
    tracker->Stop(SIGTERM, 10);
}

// A job downloads to its end while the log page is shown, and is stopped: its Information page
// then reads what it ended with (nothing left, every piece), and its piece map draws every
// piece done, though neither page was on screen while it ran. A screenshot of each page goes
// to the build folder.
TEST_F(ClientProgramTest, AStoppedJobsPagesTellItsEnd) {
    StartTracker();
    // One file of 46 pieces of 32 KiB, seeded by libtorrent on 127.0.0.3.
    std::string data(1500000, '\0');
    for (size_t k = 0; k < data.size(); ++k) data[k] = char((k * 53) >> 3);
    box.WriteFile("seed/end.bin", data);
    MakeTorrent(box.Path("seed/end.bin"), box.Path("e.torrent"));
    StartSeeder(box.Path("e.torrent"), 240);
    ASSERT_FALSE(HasFailure());
    // The limit keeps the job at it for a few seconds, long after the log page came up.
    WriteClientConfig(300);
    box.WriteFile("probe/answers", "TfrmJob btOK\n");
    auto client = StartClient({box.Path("e.torrent")}, "client.log");
    ASSERT_TRUE(client->Started());
    auto added = [](const std::vector<std::string>& l) { return !LineOf(l, "job 0 ").empty(); };
    std::vector<std::string> status = WaitStatus(added, 60);
    ASSERT_TRUE(added(status)) << Joined(status) << box.ReadFile("client.log");
    Command("select 0");
    Command("tab 4");

    auto done = [](const std::vector<std::string>& l) {
        return LineOf(l, "job 0 ").rfind("job 0 state=7 running=1 type=1 finished=100 ", 0) == 0;
    };
    status = WaitStatus(done, 180);
    ASSERT_TRUE(done(status)) << Joined(status) << box.ReadFile("client.log")
                              << box.ReadFile("seeder.log");
    Command("click tbStop");
    auto stopped = [](const std::vector<std::string>& l) {
        return LineOf(l, "job 0 ").find(" running=0 ") != std::string::npos;
    };
    status = WaitStatus(stopped, 30);
    ASSERT_TRUE(stopped(status)) << Joined(status);

    // The finished job has left the downloads for its category: the root node lists it.
    Command("node 0");
    Command("select 0");
    // The Information page, dumped until its lines read the end (at most 30 s).
    Command("tab 0");
    const std::string file = probe + "dump-lvTorrent.txt";
    auto has = [&](const std::string& text) {
        for (const std::string& l : Lines(file))
            if (l.rfind("row ", 0) == 0 && l.find(text) != std::string::npos) return true;
        return false;
    };
    const std::string left = "Left / Total (Bytes) | 0 / 1500000";
    auto end = Clock::now() + std::chrono::seconds(30);
    do {
        unlink(file.c_str());
        Command("dump lvTorrent");
        for (int i = 0; i < 50 && Lines(file).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (!has(left) && Clock::now() < end);
    EXPECT_TRUE(has(left)) << Joined(Lines(file));
    EXPECT_TRUE(has("Downloaded / Total (Pieces) | 46 / 46")) << Joined(Lines(file));
    Screenshot("client_stopped_info.png");

    // The piece map: every piece drawn blue, as done (a done cell has 72 pixels of pure blue).
    // The blue of the rest of the window (the column headers' arrows) is counted on the
    // Information page first.
    auto blue = [&] {
        const std::string ppm = box.Path("screen.ppm");
        int n = -1;
        if (system(("/usr/bin/import -window root -depth 8 '" + ppm + "'").c_str()) != 0) return n;
        qtest::ScreenImage screen;
        if (!screen.Load(ppm)) return n;
        n = 0;
        for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x < screen.width; ++x) n += screen.At(x, y) == 0x0000FFu;
        return n;
    };
    const int before = blue();
    ASSERT_GE(before, 0);
    Command("tab 1");
    int drawn = 0;
    for (end = Clock::now() + std::chrono::seconds(30); drawn < 46 * 50 && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        drawn = blue() - before;
    }
    EXPECT_GE(drawn, 46 * 50) << "not every piece drawn as done";
    Screenshot("client_stopped_pieces.png");

    box.WriteFile("probe/close", "");
    EXPECT_EQ(client->Wait(30), 0) << box.ReadFile("client.log");
    seeder->Stop(SIGTERM, 10);
    tracker->Stop(SIGTERM, 10);
}

// The category tree with a real pointer and keyboard: a job row dragged onto "Music" takes that
// category, and "Music" renamed in place to "Songs" takes the job's category along. Each input
// goes once the window reports that it took the one before (the click, the drag, the node, the
// edit box), never after a set time: a busy window gets the pointer's queued moves as one.
TEST_F(ClientProgramTest, DragsAJobOntoACategoryAndRenamesTheCategoryInPlace) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "needs the Debian package xdotool";
    box.WriteFile("a.bin", std::string(40000, 'a'));
    MakeTorrent(box.Path("a.bin"), box.Path("a.torrent"));
    WriteClientConfig();
    // Added without a start, so that nothing runs while it moves.
    box.WriteFile("probe/answers", "TfrmJob rbManual=1 btOK\n");
    auto client = StartClient({box.Path("a.torrent")}, "client.log");
    ASSERT_TRUE(client->Started());
    auto added = [](const std::vector<std::string>& l) { return !LineOf(l, "job 0 ").empty(); };
    std::vector<std::string> status = WaitStatus(added, 60);
    ASSERT_TRUE(added(status)) << Joined(status) << box.ReadFile("client.log");

    // A fresh dump of a component, with its "at <index> <x> <y>" screen points.
    auto dump = [&](const std::string& name) { return qtest::ProbeDump(probe, name); };
    auto point = qtest::DumpPoint;
    auto xdotool = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        Process p(argv, box.Path("xdotool.log"));
        return p.Wait(10) == 0;
    };
    auto moveTo = [&](int x, int y) {
        return xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    };
    auto until = [](const std::function<bool()>& taken) { return qtest::PollUntil(taken, 30); };
    // The status once `taken` holds, or once the window has ticked twice since the moves before
    // it (its loop has handled them by then).
    auto reported = [&](const std::function<bool(const std::vector<std::string>&)>& taken) {
        const int tick = Tick(Lines(probe + "status.txt"));
        return WaitStatus(
            [&](const std::vector<std::string>& l) { return taken(l) || Tick(l) >= tick + 2; }, 30);
    };
    std::vector<std::string> tree = dump("tvFolder");
    std::vector<std::string> rows = dump("lvJobList");
    ASSERT_NE(LineOf(tree, "node 6 ").find(" Music"), std::string::npos) << Joined(tree);
    int rx = 0, ry = 0, nx = 0, ny = 0;
    ASSERT_TRUE(point(rows, 0, rx, ry)) << Joined(rows);
    ASSERT_TRUE(point(tree, 6, nx, ny)) << Joined(tree);

    // A click selects the row. The press goes down further along it, beyond the distance
    // within which a second press makes a double click, however soon it follows.
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(rx), std::to_string(ry), "click", "1"}));
    ASSERT_TRUE(until([&] {
        rows = dump("lvJobList");
        return LineOf(rows, "row 0 ").find(" sel=1 ") != std::string::npos;
    })) << Joined(rows);
    const int px = rx + 16;
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(px), std::to_string(ry), "mousedown", "1"}));
    struct Button {
        std::function<bool(const std::vector<std::string>&)> run;
        bool down = true;
        ~Button() {
            if (down) run({"mouseup", "1"});
        }
    } button{xdotool};
    // Short strokes along the row, as a hand makes, until the window reports the drag: the
    // list begins one only after a few moves over a row.
    auto dragging = [](const std::vector<std::string>& l) {
        return LineOf(l, "drag ") == "drag lvJobList";
    };
    for (int stroke = 0; stroke < 20 && !dragging(status); ++stroke) {
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(moveTo(px + 4 * ((3 * stroke + i) % 6), ry));
        status = reported(dragging);
    }
    ASSERT_TRUE(dragging(status)) << Joined(status);
    // On to the node in steps, then small moves on it until the tree reports the node as where
    // a release drops.
    const int steps = 10;
    for (int i = 1; i <= steps; ++i)
        ASSERT_TRUE(moveTo(px + (nx - px) * i / steps, ry + (ny - ry) * i / steps));
    bool onMusic = false;
    for (int i = 0; i < 20 && !onMusic; ++i) {
        tree = dump("tvFolder");
        onMusic = LineOf(tree, "drop ") == "drop 6";
        if (!onMusic) {
            ASSERT_TRUE(moveTo(nx + 1 - i % 2, ny));
        }
    }
    ASSERT_TRUE(onMusic) << Joined(tree) << Joined(Lines(probe + "status.txt"));
    button.down = false;
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    auto inCategory = [](const std::string& category) {
        return [category](const std::vector<std::string>& l) {
            return Field(LineOf(l, "job 0 "), "category") == category;
        };
    };
    status = WaitStatus(inCategory("Quorlavin.Downloaded.Music"), 30);
    ASSERT_TRUE(inCategory("Quorlavin.Downloaded.Music")(status)) << Joined(status);
    EXPECT_EQ(Field(LineOf(status, "job 0 "), "deleted"), "0");

    // A click on "Music", F2 once the click has selected it, and the new name once the edit
    // box is open on it; then Return.
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(nx), std::to_string(ny), "click", "1"}));
    ASSERT_TRUE(until([&] {
        tree = dump("tvFolder");
        return LineOf(tree, "node 6 ").find(" sel=1 ") != std::string::npos;
    })) << Joined(tree);
    ASSERT_TRUE(xdotool({"key", "F2"}));
    ASSERT_TRUE(until([&] {
        tree = dump("tvFolder");
        return LineOf(tree, "edit ") == "edit 6";
    })) << Joined(tree);
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "60", "Songs"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    status = WaitStatus(inCategory("Quorlavin.Downloaded.Songs"), 30);
    EXPECT_TRUE(inCategory("Quorlavin.Downloaded.Songs")(status)) << Joined(status);
    EXPECT_NE(LineOf(dump("tvFolder"), "node 6 ").find(" Songs"), std::string::npos);

    box.WriteFile("probe/close", "");
    EXPECT_EQ(client->Wait(20), 0) << box.ReadFile("client.log");
}

}  // namespace
