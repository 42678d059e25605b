// The built client under Xvfb with a window manager (openbox), as a new user meets it: every
// form it opens is laid out by the desktop's own fonts and checked control by control through
// the widget layer (each text has its natural size, each control lies inside its parent, no
// two siblings overlap, no label shows a mnemonic's "&"), with a screenshot of each in the
// build folder (look/form-<Name>-<n>.png); GTK prints no critical or warning meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/qclientcore.h"
#include "client/core/qconfigfile.h"
#include "tests/client_ui/clientsandbox.h"
#include "tests/client_ui/probefiles.h"
#include "tests/support/childprocess.h"
#include "tests/support/httpserver.h"
#include "tests/support/layoutshots.h"
#include "tests/support/sandbox.h"

namespace {

using qtest::Joined;
using qtest::LineOf;
using qtest::Lines;
using Clock = std::chrono::steady_clock;
using Process = qtest::SpawnedProcess;

struct ClientLookTest : ::testing::Test {
    qtest::Sandbox box;
    std::string probe, client, shots;
    std::unique_ptr<Process> wm, program;
    qtest::LayoutShots look;

    void SetUp() override {
        ASSERT_TRUE(qtest::HaveProgram(Q_CLIENT_EXE)) << "the client program is not built";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/mktorrent"))
            << "needs the Debian package mktorrent";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/import"))
            << "needs the Debian package imagemagick";
        ASSERT_TRUE(qtest::HaveProgram("/usr/bin/openbox")) << "needs the Debian package openbox";
        probe = box.Path("probe/");
        client = box.Path("client/");
        shots = std::string(Q_BUILD_DIR) + "/look/";
        mkdir(shots.c_str(), 0755);
        look.probe = probe;
        look.shots = shots;
        for (const char* d : {"probe", "client", "home", "xdg", "out", "data"})
            mkdir(box.Path(d).c_str(), 0755);
        qtest::UseSandboxHome(box.Path("home"), box.Path("xdg"), box.Path("home/data"));
        wm = std::make_unique<Process>(std::vector<std::string>{"/usr/bin/openbox"},
                                       box.Path("openbox.log"));
        ASSERT_TRUE(wm->Started());
        ASSERT_TRUE(qtest::WriteClientConfig(client, box.Path("out/"),
                                             [](QAppOption& o) { o.QuitOnClose = false; }));
    }

    std::string Torrent(int i) {
        std::string name = "data/f" + std::to_string(i) + ".bin";
        box.WriteFile(name, std::string(size_t(40000 + i), char('a' + i)));
        std::string torrent = box.Path("t" + std::to_string(i) + ".torrent");
        std::string announce =
            "http://127.0.0.1:" + std::to_string(qtest::FreeLoopbackPort()) + "/announce";
        Process mk(
            {"/usr/bin/mktorrent", "-a", announce, "-l", "15", "-o", torrent, box.Path(name)},
            box.Path("mktorrent.log"));
        EXPECT_EQ(mk.Wait(30), 0) << box.ReadFile("mktorrent.log");
        return torrent;
    }

    void Answer(const std::string& line) {
        std::ofstream(probe + "answers", std::ios::app) << line << "\n";
    }
    void Command(const std::string& line) {
        std::ofstream(probe + "commands", std::ios::app) << line << "\n";
    }
};

TEST_F(ClientLookTest, EveryFormShowsItsTextsWholeAtTheSmallScreenSize) {
    std::string one = Torrent(0), two = Torrent(1), three = Torrent(2);
    // The job dialog on both pages, accepted, so that the list has a job to act on.
    Answer("TfrmJob layout pcMain=#1 layout btOK");
    Answer(
        "TfrmOption layout PageControl1=#1 layout PageControl1=#2 layout "
        "PageControl1=#3 layout Button2");
    Answer("TfrmBrowse layout");
    Answer("OpenDialog " + two + "\t" + three);
    Answer("TfrmAddMulti layout");
    Answer("TfrmDeleteJob layout");
    Answer("TfrmComment layout");
    Answer("TfrmSite layout");
    Answer("TfrmAbout layout");
    setenv("Q_PROGRAM_FOLDER", client.c_str(), 1);
    setenv("Q_CLIENT_PROBE", probe.c_str(), 1);
    program = std::make_unique<Process>(std::vector<std::string>{Q_CLIENT_EXE, one},
                                        box.Path("client.log"));
    ASSERT_TRUE(program->Started());
    look.Shoot(2);
    auto started = [](const std::vector<std::string>& l) {
        return LineOf(l, "startup ") == "startup 1" &&
               LineOf(l, "counts ").rfind("counts jobs=1 ", 0) == 0;
    };
    std::vector<std::string> status = qtest::WaitProbeStatus(probe, started, 60);
    ASSERT_TRUE(started(status)) << Joined(status) << box.ReadFile("client.log");
    Command("layout frmMain");
    look.Shoot(3);
    Command("click Preferrence1");
    look.Shoot(7);
    Command("click EditCategory1");
    look.Shoot(8);
    Command("click OpenTorrent1");
    look.Shoot(9);
    Command("select 0");
    Command("click Delete1");
    look.Shoot(10);
    Command("click Comment2");
    look.Shoot(11);
    Command("click sbAddSite");
    look.Shoot(12);
    Command("click AboutQuorlavin1");
    look.Shoot(13);
    EXPECT_EQ(look.layouts, 13u) << "forms laid out: " << Joined(look.forms)
                                 << Joined(Lines(probe + "dialogs.txt"))
                                 << box.ReadFile("client.log");

    EXPECT_TRUE(look.faults.empty()) << Joined(look.faults);
    EXPECT_TRUE(look.Ampersands().empty()) << Joined(look.Ampersands());
    EXPECT_GT(look.labels.size(), 20u);
    std::ofstream(shots + "client-labels.txt") << Joined(look.labels);

    Answer("MessageBox QUERYEXIT IDYES");
    Command("click ExitBitTorrent1");
    EXPECT_EQ(program->Wait(30), 0) << box.ReadFile("client.log");
    std::string log = box.ReadFile("client.log");
    for (const char* bad : {"Gtk-CRITICAL", "Gtk-WARNING", "GLib-GObject-CRITICAL"})
        EXPECT_EQ(log.find(bad), std::string::npos) << log;
}

}  // namespace
