// The built client under Xvfb with a window manager (openbox), as a new user meets it: every
// form it opens is laid out by the desktop's own fonts and checked control by control through
// the widget layer (each text has its natural size, each control lies inside its parent, no
// two siblings overlap, no label shows a mnemonic's "&"), with a screenshot of each in the
// build folder (look/form-<Name>-<n>.png); GTK prints no critical or warning meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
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
    // The version list: held back until the test lets it go, so that the new-version
    // question comes when the test is ready for it, then naming a version above the program's.
    std::atomic<bool> newVersion{false};
    qtest::ScriptedHttpServer updates{[this](const std::string&) {
        for (int i = 0; i < 1800 && !newVersion; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        qtest::HttpScript s;
        s.chunks = {"HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n16908517"};
        return s;
    }};

    void TearDown() override { newVersion = true; }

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
        qtest::UseSandboxHome(box.Path("home"), box.Path("xdg"), box.Path("home/data"),
                              box.Path("run"));
        wm = std::make_unique<Process>(std::vector<std::string>{"/usr/bin/openbox"},
                                       box.Path("openbox.log"));
        ASSERT_TRUE(wm->Started());
        ASSERT_TRUE(qtest::WriteClientConfig(client, box.Path("out/"), [](QAppOption& o) {
            o.QuitOnClose = false;
            o.MaxRunning = 1;
            o.CheckNewVersion = true;
            o.MiniBar = true;
        }));
        setenv("Q_UPDATE_URL", updates.Url("/QVupdate.txt").c_str(), 1);
        // The countdown is answered with Cancel; should it not be, no power-off may follow.
        unsetenv("Q_ALLOW_POWEROFF");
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
    std::string Out(const std::vector<std::string>& argv) {
        Process(argv, box.Path("tool.out")).Wait(30);
        return box.ReadFile("tool.out");
    }
    bool XDo(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Process(argv, box.Path("xdotool.log")).Wait(30) == 0;
    }
    bool WaitFor(const std::function<bool()>& done) {
        auto end = Clock::now() + std::chrono::seconds(30);
        bool ok = false;
        while (!(ok = done()) && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return ok;
    }
    // The top left corner of the main window (the program's window of that title) on the
    // screen, once it is there.
    bool MainWindowCorner(int& x, int& y) {
        return WaitFor([&] {
            std::string ids =
                Out({"/usr/bin/xdotool", "search", "--onlyvisible", "--classname", "^quorlavin$"});
            for (size_t from = 0, end; from < ids.size(); from = end + 1) {
                end = ids.find('\n', from);
                if (end == std::string::npos) end = ids.size();
                std::string id = ids.substr(from, end - from);
                if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
                std::string info = Out({"/usr/bin/xwininfo", "-id", id});
                auto field = [&](const char* name, int& v) {
                    size_t at = info.find(name);
                    return at != std::string::npos &&
                           std::sscanf(info.c_str() + at + std::strlen(name), " %d", &v) == 1;
                };
                if (info.find(" \"Quorlavin\"\n") != std::string::npos &&
                    field("Absolute upper-left X:", x) && field("Absolute upper-left Y:", y))
                    return true;
            }
            return false;
        });
    }
    std::vector<std::string> Dump(const std::string& name) { return qtest::ProbeDump(probe, name); }
};

// A private X server of another size, on the first free display number.
struct OtherScreen {
    std::unique_ptr<Process> server;
    std::string display;
    bool Start(qtest::Sandbox& box, const std::string& size) {
        if (!qtest::HaveProgram("/usr/bin/Xvfb")) return false;
        std::string numberFile = box.Path("display-" + size);
        // Xvfb writes the display number it took to descriptor 3 once it is ready. It keeps
        // going when its last client leaves (-noreset): a server that starts over then turns
        // away the next one, and the test's own probes come and go while the window manager
        // starts.
        server = std::make_unique<Process>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "exec /usr/bin/Xvfb -displayfd 3 -noreset -screen 0 " + size +
                                         " -nolisten tcp 3>" + numberFile},
            box.Path("xvfb-" + size + ".log"));
        // The number is whole once its newline follows (the "1" of a "12" names another
        // display), and the server is taken as ready once a client's connection succeeds.
        auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            std::ifstream in(numberFile);
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            if (text.size() > 1 && text.back() == '\n') {
                display = ":" + text.substr(0, text.size() - 1);
                Process ask({"/usr/bin/xprop", "-display", display, "-root", "-len", "0"},
                            box.Path("xvfb-" + size + "-probe.log"));
                if (ask.Wait(20) == 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_F(ClientLookTest, EveryFormShowsItsTextsWholeAtTheSmallScreenSize) {
    std::string one = Torrent(0), two = Torrent(1), three = Torrent(2);
    // The job dialog on both pages, accepted, so that the list has a job to act on.
    Answer("TfrmJob layout pcMain=#1 layout btOK");
    Answer(
        "TfrmOption layout PageControl1=#1 layout PageControl1=#2 layout "
        "PageControl1=#3 layout Button2");
    // A category chosen, so that its name and folder fill the fields.
    Answer("TfrmBrowse tvFolder=#1 layout");
    Answer("OpenDialog " + two + "\t" + three);
    Answer("TfrmAddMulti layout");
    Answer("TfrmDeleteJob layout");
    Answer("TfrmComment layout");
    Answer("TfrmSite layout");
    Answer("TfrmAbout layout");
    Answer("TfrmAutoClose layout btCancel");
    Answer("TfrmShutdown layout Button2");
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
    // The new-version question, with its countdown in the caption.
    newVersion = true;
    look.Shoot(14);
    // The shut-down countdown, as it opens when the last job stops with "shut down when done".
    // It opens when the last job leaves the running and waiting ones by itself: a stop by the
    // user takes a running job off at once, a waiting one only on the next tick. So a second
    // job waits behind the first (one may run), and both are stopped.
    Answer("OpenDialog " + two);
    Answer("TfrmJob btOK");
    Command("click OpenTorrent1");
    auto waiting = [](const std::vector<std::string>& l) {
        return LineOf(l, "counts ").find(" running=1 ") != std::string::npos &&
               LineOf(l, "counts ").find(" queued=1 ") != std::string::npos;
    };
    status = qtest::WaitProbeStatus(probe, waiting, 60);
    EXPECT_TRUE(waiting(status)) << Joined(status);
    Command("click tbShutdown");
    Command("click StopAll1");
    look.Shoot(15);
    EXPECT_EQ(look.layouts, 15u) << Joined(Lines(probe + "status.txt"))
                                 << Joined(Lines(probe + "dialogs.txt"))
                                 << box.ReadFile("client.log");
    // Maximised on the small screen, the status bar shows every panel's text whole (the pool
    // is in use by now).
    int x = 0, y = 0;
    ASSERT_TRUE(MainWindowCorner(x, y))
        << Out({"/usr/bin/xdotool", "search", "--onlyvisible", "--classname", "^quorlavin$"})
        << Out({"/usr/bin/xwininfo", "-root", "-tree"});
    ASSERT_TRUE(XDo({"mousemove", std::to_string(x + 150), std::to_string(y - 8), "click",
                     "--repeat", "2", "--delay", "80", "1"}));
    std::vector<std::string> window;
    EXPECT_TRUE(WaitFor([&] {
        window = Dump("frmMain");
        return LineOf(window, "size ").rfind("size 1024 ", 0) == 0;
    })) << Joined(window);
    auto pool = [](const std::vector<std::string>& l) {
        return LineOf(l, "panels ").find("|Mem Pool: ") != std::string::npos;
    };
    status = qtest::WaitProbeStatus(probe, pool, 60);
    EXPECT_TRUE(pool(status)) << Joined(status);
    Command("layout frmMain");
    look.Shoot(16);

    // The mini window, shown while the main window is hidden to the notification area.
    Command("closebox");
    auto mini = [](const std::vector<std::string>& l) { return LineOf(l, "mini ") == "mini 1"; };
    status = qtest::WaitProbeStatus(probe, mini, 60);
    EXPECT_TRUE(mini(status)) << Joined(status);
    Command("layout frmTip");
    look.Shoot(17);
    EXPECT_EQ(look.layouts, 17u) << "forms laid out: " << Joined(look.forms)
                                 << Joined(Lines(probe + "dialogs.txt"))
                                 << box.ReadFile("client.log");

    EXPECT_TRUE(look.faults.empty()) << Joined(look.faults);
    EXPECT_TRUE(look.Ampersands().empty()) << Joined(look.Ampersands());
    EXPECT_GT(look.labels.size(), 20u);
    std::ofstream(shots + "client-labels.txt") << Joined(look.labels);
    // The labels beside fields, measured in the screenshots: none drawn smaller than its
    // field's text.
    std::vector<std::string> small;
    std::vector<std::string> ink = look.InkTable(box.Path("shot.pgm"), small);
    for (const char* form : {"frmJob", "frmOption", "frmBrowse", "frmAddMulti"}) {
        bool measured = false;
        for (const std::string& row : ink) measured |= row.rfind(std::string(form) + "-", 0) == 0;
        EXPECT_TRUE(measured) << form << " has no label measured beside its field\n"
                              << Joined(ink) << box.ReadFile("client.log");
    }
    // The mini window's rates have no field beside them: they are measured against the rates
    // in the main window's status bar, drawn in the desktop's font.
    auto rate = [](const qtest::LayoutShots::Text& t, const std::string& form) {
        return t.form == form && t.text.find("KB/s") != std::string::npos;
    };
    const qtest::LayoutShots::Text* bar = nullptr;
    for (const auto& t : look.texts)
        if (!bar && rate(t, "frmMain-16") && t.name.find(".StatusBar1.") != std::string::npos)
            bar = &t;
    EXPECT_TRUE(bar) << "no rate in the status bar's panels";
    // Inside the panel's bevel.
    const int barInk = bar ? look.InkOf(*bar, box.Path("shot.pgm"), 3, 1) : 0;
    EXPECT_GT(barInk, 0) << (bar ? bar->name : "");
    int miniRates = 0;
    for (const auto& t : look.texts) {
        if (!bar || !rate(t, "frmTip-17")) continue;
        const int mini = look.InkOf(t, box.Path("shot.pgm"), 0, 0);
        std::string row = t.form + " " + t.name + " " + std::to_string(mini) + " " + bar->name +
                          " " + std::to_string(barInk);
        ink.push_back(row);
        if (mini * 10 < barInk * 9) small.push_back(row);
        ++miniRates;
    }
    EXPECT_EQ(miniRates, 2) << "the mini window's two rates measured\n" << Joined(ink);
    std::ofstream(shots + "client-label-heights.txt") << Joined(ink);
    EXPECT_TRUE(small.empty()) << "labels drawn smaller than their fields' text:\n"
                               << Joined(small);

    Answer("MessageBox QUERYEXIT IDYES");
    Command("click ExitBitTorrent1");
    EXPECT_EQ(program->Wait(30), 0) << box.ReadFile("client.log");
    std::string log = box.ReadFile("client.log");
    for (const char* bad : {"Gtk-CRITICAL", "Gtk-WARNING", "GLib-GObject-CRITICAL"})
        EXPECT_EQ(log.find(bad), std::string::npos) << log;
}

TEST_F(ClientLookTest, TheLogTabIsOnTheScreenAndARealClickOnItShowsTheLogPage) {
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/xdotool")) << "needs the Debian package xdotool";
    ASSERT_TRUE(qtest::HaveProgram("/usr/bin/Xvfb")) << "needs the Debian package xvfb";
    enum { kLogPage = 4 };
    struct Case {
        const char* screen;  // null: the test's own 1024x768 display
        int width, height;
        bool maximise;  // by a double click on the title bar, as openbox offers
    };
    const Case cases[] = {
        {nullptr, 1024, 768, false},       // the first size on the small screen
        {"1280x800x24", 1280, 800, true},  // maximised on a laptop's screen
        {"1024x768x24", 1024, 768, true},  // maximised on the small screen
    };
    const std::string ownDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("Q_PROGRAM_FOLDER", client.c_str(), 1);
    setenv("Q_CLIENT_PROBE", probe.c_str(), 1);
    for (const Case& c : cases) {
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                           (c.maximise ? "-maximised" : "");
        SCOPED_TRACE(name);
        OtherScreen other;
        std::unique_ptr<Process> otherWm;
        if (c.screen) {
            ASSERT_TRUE(other.Start(box, c.screen))
                << box.ReadFile("xvfb-" + std::string(c.screen) + ".log");
            setenv("DISPLAY", other.display.c_str(), 1);
            otherWm = std::make_unique<Process>(std::vector<std::string>{"/usr/bin/openbox"},
                                                box.Path("openbox-" + name + ".log"));
            ASSERT_TRUE(WaitFor([&] {
                return Out({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                           .find("window id") != std::string::npos;
            })) << other.display
                << "\n"
                << box.ReadFile("openbox-" + name + ".log")
                << box.ReadFile("xvfb-" + std::string(c.screen) + ".log");
        }
        for (const char* f : {"status.txt", "commands", "answers", "dialogs.txt"})
            unlink((probe + f).c_str());
        std::string log = box.Path("client-" + name + ".log");
        program = std::make_unique<Process>(std::vector<std::string>{Q_CLIENT_EXE}, log);
        ASSERT_TRUE(program->Started());
        auto started = [](const std::vector<std::string>& l) {
            return LineOf(l, "startup ") == "startup 1" && LineOf(l, "visible ") == "visible 1";
        };
        std::vector<std::string> status = qtest::WaitProbeStatus(probe, started, 60);
        ASSERT_TRUE(started(status)) << Joined(status) << box.ReadFile(log);

        if (c.maximise) {
            // A double click on the title bar, just above the window.
            int x = 0, y = 0;
            ASSERT_TRUE(MainWindowCorner(x, y));
            ASSERT_TRUE(XDo({"mousemove", std::to_string(x + 150), std::to_string(y - 8), "click",
                             "--repeat", "2", "--delay", "80", "1"}));
            std::string wide = "size " + std::to_string(c.width) + " ";
            std::vector<std::string> window;
            EXPECT_TRUE(WaitFor([&] {
                window = Dump("frmMain");
                return LineOf(window, "size ").rfind(wide, 0) == 0;
            })) << Joined(window);
        }
        int x = 0, y = 0;
        std::vector<std::string> tabs = Dump("tcTorrent");
        ASSERT_TRUE(qtest::DumpPoint(tabs, kLogPage, x, y)) << Joined(tabs);
        EXPECT_LT(x, c.width) << "the Log tab is right of the screen";
        EXPECT_LT(y, c.height) << "the Log tab is below the screen";
        ASSERT_TRUE(XDo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
        EXPECT_TRUE(WaitFor([&] {
            return LineOf(Dump("nbTorrent"), "page 4 ").find(" sel=1 ") != std::string::npos;
        })) << Joined(Dump("nbTorrent"));
        Process({"/usr/bin/import", "-window", "root", shots + "log-tab-" + name + ".png"},
                box.Path("import.log"))
            .Wait(30);

        Command("click ExitBitTorrent1");
        EXPECT_EQ(program->Wait(30), 0) << box.ReadFile(log);
        program.reset();
        std::string text = box.ReadFile(log);
        for (const char* bad : {"Gtk-CRITICAL", "Gtk-WARNING", "GLib-GObject-CRITICAL"})
            EXPECT_EQ(text.find(bad), std::string::npos) << text;
        otherWm.reset();
        setenv("DISPLAY", ownDisplay.c_str(), 1);
    }
}

}  // namespace
