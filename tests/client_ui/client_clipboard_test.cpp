// The built client under Xvfb with a real clipboard: paths copied by another program (xclip,
// which owns the text until the test stops it) open the job dialog, watched and answered
// through the probe folder (Q_CLIENT_PROBE).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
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

namespace {

using qtest::Joined;
using qtest::LineOf;
using qtest::Lines;
using Clock = std::chrono::steady_clock;
using Process = qtest::SpawnedProcess;

struct ClientClipboardTest : ::testing::Test {
    qtest::Sandbox box;
    std::string probe, client;
    std::unique_ptr<Process> program;
    std::vector<std::unique_ptr<Process>> copies;

    void SetUp() override {
        ASSERT_TRUE(qtest::HaveProgram(Q_CLIENT_EXE)) << "the client program is not built";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xclip")) << "needs the Debian package xclip";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/mktorrent"))
            << "needs the Debian package mktorrent";
        probe = box.Path("probe/");
        client = box.Path("client/");
        for (const char* d : {"probe", "client", "home", "xdg", "xdgdata", "out"})
            mkdir(box.Path(d).c_str(), 0755);
        qtest::UseSandboxHome(box.Path("home"), box.Path("xdg"), box.Path("xdgdata"),
                              box.Path("run"));
        ASSERT_TRUE(qtest::WriteClientConfig(client, box.Path("out/")));
        // Every job dialog adds its job without starting it.
        box.WriteFile("probe/answers", "TfrmJob rbManual=1 btOK\nTfrmJob rbManual=1 btOK\n");
    }
    void TearDown() override {
        if (program) {
            box.WriteFile("probe/close", "");
            EXPECT_EQ(program->Wait(20), 0) << box.ReadFile("client.log");
        }
        for (auto& c : copies) c->Stop(15 /* SIGTERM */, 5.0);
    }

    // A torrent file made by mktorrent, named `name` in the sandbox.
    std::string MakeTorrent(const std::string& name) {
        box.WriteFile(name + ".bin", std::string(20000, name[0]));
        Process mk({"/usr/bin/mktorrent", "-a", "http://127.0.0.1:9/announce", "-l", "15", "-o",
                    box.Path(name), box.Path(name + ".bin")},
                   box.Path("mktorrent.log"));
        EXPECT_EQ(mk.Wait(30), 0) << box.ReadFile("mktorrent.log");
        return box.Path(name);
    }

    // Puts `text` on the clipboard through xclip and waits until it is served there.
    void Copy(const std::string& text) {
        const std::string n = std::to_string(copies.size());
        box.WriteFile("copy" + n, text);
        copies.push_back(std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/xclip", "-selection", "clipboard", "-quiet",
                                     box.Path("copy" + n)},
            box.Path("xclip" + n + ".log")));
        ASSERT_TRUE(copies.back()->Started());
        std::string served;
        for (auto end = Clock::now() + std::chrono::seconds(20);
             served != text && Clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
            Process out({"/usr/bin/xclip", "-selection", "clipboard", "-o"}, box.Path("out.txt"));
            out.Wait(10);
            served = box.ReadFile("out.txt");
        }
        ASSERT_EQ(served, text);
    }

    void StartClient(const std::vector<std::string>& args) {
        setenv("Q_PROGRAM_FOLDER", client.c_str(), 1);
        setenv("Q_CLIENT_PROBE", probe.c_str(), 1);
        std::vector<std::string> all{Q_CLIENT_EXE};
        all.insert(all.end(), args.begin(), args.end());
        program = std::make_unique<Process>(all, box.Path("client.log"));
        ASSERT_TRUE(program->Started());
    }

    // status.txt once `done` holds, or the last one read after `seconds`.
    std::vector<std::string> WaitStatus(
        const std::function<bool(const std::vector<std::string>&)>& done, double seconds) {
        return qtest::WaitProbeStatus(probe, done, seconds);
    }
    static int Tick(const std::vector<std::string>& lines) { return qtest::ProbeTick(lines); }
    // Lets the window run three more ticks of its probe: a change told before now has been
    // handled by then, since the window takes its events in order.
    void Settle() {
        const int now = Tick(Lines(probe + "status.txt"));
        auto later = [now](const std::vector<std::string>& l) { return Tick(l) >= now + 3; };
        ASSERT_TRUE(later(WaitStatus(later, 30)));
    }
    void WaitStartup() {
        auto started = [](const std::vector<std::string>& l) {
            return LineOf(l, "startup ") == "startup 1";
        };
        ASSERT_TRUE(started(WaitStatus(started, 60))) << box.ReadFile("client.log");
    }
    // Runs a probe command and waits until the window has taken it (its dump is written).
    void Command(const std::string& line) {
        const std::string dump = probe + "dump-frmMain.txt";
        unlink(dump.c_str());
        std::ofstream(probe + "commands", std::ios::app) << line << "\ndump frmMain\n";
        auto end = Clock::now() + std::chrono::seconds(30);
        while (Lines(dump).empty() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_FALSE(Lines(dump).empty()) << line;
    }
};

TEST_F(ClientClipboardTest, CopiedTorrentsOpenTheJobDialogOnceStartedWhileMonitoredAndNew) {
    const std::string x = MakeTorrent("x.torrent");
    const std::string y = MakeTorrent("y.torrent");
    const std::string early = MakeTorrent("early.torrent");
    // On the clipboard before the program starts: never offered.
    Copy(early);
    StartClient({});
    WaitStartup();

    Copy(x);
    auto jobs = [](int n) {
        return [n](const std::vector<std::string>& l) {
            return !LineOf(l, "job " + std::to_string(n - 1) + " ").empty();
        };
    };
    std::vector<std::string> status = WaitStatus(jobs(1), 60);
    ASSERT_TRUE(jobs(1)(status)) << Joined(status) << box.ReadFile("client.log");
    EXPECT_NE(LineOf(status, "job 0 ").find("x.torrent"), std::string::npos) << Joined(status);

    // The same path in other letter case is the job already there.
    std::string upper = x;
    upper[upper.size() - std::string("x.torrent").size()] = 'X';
    Copy(upper);
    Settle();
    // "Monitor Clipboard" off: a new torrent is not offered; on again, the next one is.
    Command("click MonitorClipboard1");
    Copy(box.Path("early.torrent"));
    Settle();
    Command("click MonitorClipboard1");
    Copy(y);
    status = WaitStatus(jobs(2), 60);
    ASSERT_TRUE(jobs(2)(status)) << Joined(status);
    EXPECT_NE(LineOf(status, "job 1 ").find("y.torrent"), std::string::npos) << Joined(status);
    Settle();
    status = Lines(probe + "status.txt");
    EXPECT_TRUE(LineOf(status, "job 2 ").empty()) << Joined(status);
    std::vector<std::string> shown = Lines(probe + "dialogs.txt");
    EXPECT_EQ(shown, (std::vector<std::string>{"TfrmJob -> btOK", "TfrmJob -> btOK"}))
        << Joined(shown);
}

TEST_F(ClientClipboardTest, NoClipboardInUserIniTakesNoNoticeAtAll) {
    const std::string x = MakeTorrent("x.torrent");
    box.WriteFile("client/user.ini", "[Advanced]\nNoClipboard=1\n");
    StartClient({});
    WaitStartup();
    Copy(x);
    Settle();
    EXPECT_TRUE(Lines(probe + "dialogs.txt").empty()) << Joined(Lines(probe + "dialogs.txt"));
    EXPECT_TRUE(LineOf(Lines(probe + "status.txt"), "job 0 ").empty());
}

}  // namespace
